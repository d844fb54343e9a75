// Feeds arbitrary bytes to the bank and bank-set readers, as a bank file or a host's state
// would. Whatever they accept must leave a usable current bank and program, and must write a
// bank set that reads back.

#include "core/JSON.h"
#include "framework/ApplicationDescriptor.h"
#include "framework/ProgramBankAggregator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
const Pyrane::AudioApplicationDescriptor& descriptor()
{
    static const Pyrane::AudioApplicationDescriptor identity = []
    {
        Pyrane::AudioApplicationDescriptor d(false);
        d.setName("Test Amp");
        d.setNumParameters(3);
        return d;
    }();
    return identity;
}

// The current index names a held element, or there is none.
template <typename Holder> bool usable(int count, const Holder* current)
{
    return count == 0 ? current == nullptr : current != nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Pyrane::String text =
        Pyrane::String::fromBytes(reinterpret_cast<const char*>(data), 0, static_cast<std::int64_t>(size));
    Pyrane::Variant value;
    if (!Pyrane::JSON::parse(text, value).ok)
        return 0;

    Pyrane::ProgramBank bank("Default", descriptor());
    if (bank.fromJSON(value).ok && !usable(bank.getNumPrograms(), bank.getCurrentProgram()))
        std::abort();

    Pyrane::ProgramBankAggregator set(descriptor());
    if (!set.fromJSON(value).ok)
        return 0;
    if (!usable(set.getNumBanks(), set.getCurrentBank()))
        std::abort();
    Pyrane::Variant written(Pyrane::Variant::TypeObject);
    set.toJSON(written);
    Pyrane::Variant reread;
    Pyrane::ProgramBankAggregator again(descriptor());
    if (!Pyrane::JSON::parse(Pyrane::JSON::toString(written), reread).ok || !again.fromJSON(reread).ok ||
        !usable(again.getNumBanks(), again.getCurrentBank()))
        std::abort();
    return 0;
}
