// Feeds arbitrary bytes to setStateInformation, as a host restoring a damaged or hostile
// project would. Whatever is accepted must leave a current program, finite host values in
// 0..1, and a state that is written with its one terminating zero and reads back.

#include "tests/framework/juce_ext/TestApplication.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "state fuzzer: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The application's call queue runs on JUCE's message thread: this one. JUCE is left
    // running at exit; shutting it down from a static destructor races its own statics.
    static juce::MessageManager* const messageThread = juce::MessageManager::getInstance();
    (void)messageThread;
    if (size > (1u << 20))
        return 0;

    PyraneTest::TestApplication app;
    app.setStateInformation(data, static_cast<int>(size));
    if (app.getProgramBankAggregator().getCurrentBank() == nullptr ||
        app.getProgramBankAggregator().getCurrentBank()->getCurrentProgram() == nullptr)
        fail("no current program");
    for (auto* parameter : app.getParameters())
    {
        const float value = parameter->getValue();
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
            fail("host value outside 0..1");
    }

    juce::MemoryBlock saved;
    app.getStateInformation(saved);
    const char* bytes = static_cast<const char*>(saved.getData());
    if (saved.getSize() == 0 || bytes[saved.getSize() - 1] != 0 || std::strlen(bytes) != saved.getSize() - 1)
        fail("saved state without its single terminating zero");
    // What the application writes reads back as the same program. (The first generation may
    // differ: bytes that pass the lenient UTF-8 check are normalised when they are written.)
    PyraneTest::TestApplication again;
    again.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock savedAgain;
    again.getStateInformation(savedAgain);
    PyraneTest::TestApplication third;
    third.setStateInformation(savedAgain.getData(), static_cast<int>(savedAgain.getSize()));
    if (third.current().getName().toStdString() != again.current().getName().toStdString())
        fail("saved state restores another program");
    return 0;
}
