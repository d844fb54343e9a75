// Feeds arbitrary bytes to setStateInformation, as a host restoring a damaged or hostile
// project would. Whatever is accepted must leave a current program, finite host values in
// 0..1, and a state that is written with its one terminating zero and reads back.

#include "tests/framework/juce_ext/TestApplication.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static juce::MessageManager* messages = juce::MessageManager::getInstance();
    (void)messages;
    if (size > (1u << 20))
        return 0;

    PyraneTest::TestApplication app;
    app.setStateInformation(data, static_cast<int>(size));
    if (app.getProgramBankAggregator().getCurrentBank() == nullptr ||
        app.getProgramBankAggregator().getCurrentBank()->getCurrentProgram() == nullptr)
        std::abort();
    for (auto* parameter : app.getParameters())
    {
        const float value = parameter->getValue();
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
            std::abort();
    }

    juce::MemoryBlock saved;
    app.getStateInformation(saved);
    const char* bytes = static_cast<const char*>(saved.getData());
    if (saved.getSize() == 0 || bytes[saved.getSize() - 1] != 0 || std::strlen(bytes) != saved.getSize() - 1)
        std::abort();
    PyraneTest::TestApplication again;
    again.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    if (again.current().getName().toStdString() != app.current().getName().toStdString())
        std::abort();
    return 0;
}
