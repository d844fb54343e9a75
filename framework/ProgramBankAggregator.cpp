/*
 * Owns the banks and tracks the current one by index, adding them as copies and converting the
 * whole set to and from JSON. Each bank reads and writes its own part; this code enforces unique
 * names, the limit on programs over all banks and a usable current index after reading.
 */
#include "framework/ProgramBankAggregator.h"

namespace Pyrane
{

namespace
{
const String nameMember("Name");
const String banksMember("Program Banks");
const String defaultBankMember("Default Program Bank");
} // namespace

ProgramBankAggregator::ProgramBankAggregator(const ApplicationDescriptor& applicationDescriptor)
    : descriptor(&applicationDescriptor)
{
}

void ProgramBankAggregator::addBank(const ProgramBank& bank, bool select)
{
    // Copied before the lookup and the replacement, so the argument may be a bank already held
    // here.
    auto copy = std::make_unique<ProgramBank>(bank);
    const int index = findBank(bank.getName());
    if (index >= 0)
    {
        banks[static_cast<size_t>(index)] = std::move(copy);
        if (select)
            currentBankIndex = index;
        return;
    }
    // After removeAllBanks the index may still be 2, say, with no bank there; the first bank
    // appended then becomes current at 0.
    const bool noneCurrent = getCurrentBank() == nullptr;
    banks.push_back(std::move(copy));
    if (select || noneCurrent)
        currentBankIndex = getNumBanks() - 1;
}

int ProgramBankAggregator::findBank(const String& name) const
{
    for (int i = 0; i < getNumBanks(); ++i)
        if (banks[static_cast<size_t>(i)]->getName().equalsIgnoreCase(name))
            return i;
    return -1;
}

ProgramBank* ProgramBankAggregator::getBank(int index) const
{
    return index >= 0 && index < getNumBanks() ? banks[static_cast<size_t>(index)].get() : nullptr;
}

void ProgramBankAggregator::removeBank(int index)
{
    if (getBank(index) == nullptr)
        return;
    banks.erase(banks.begin() + index);
    // With current index 2, removing bank 0 gives 1. Removing bank 2 leaves 2, which then means
    // the following bank, or none.
    if (index < currentBankIndex)
        --currentBankIndex;
}

void ProgramBankAggregator::toJSON(Variant& object) const
{
    Variant array(Variant::TypeArray);
    for (const auto& bank : banks)
    {
        Variant element(Variant::TypeObject);
        bank->toJSON(element);
        array.asArray().add(element);
    }
    object.setProperty(banksMember, std::move(array));
    object.setProperty(defaultBankMember, Variant(static_cast<int32_t>(currentBankIndex)));
}

Result ProgramBankAggregator::fromJSON(const Variant& value)
{
    if (!value.isObject())
        return Result::failure("JSON root is not an Object.");
    const Variant& array = value.getProperty(banksMember);
    if (!array.isArray())
        return Result::failure("Program Banks not found.");
    // Both checks come first, so a value of the wrong shape leaves the banks as they were.
    removeAllBanks();
    int numPrograms = 0;
    for (const Variant& element : array.asArray())
    {
        if (!element.isObject() || !element.hasProperty(nameMember))
            continue;
        auto bank = std::make_unique<ProgramBank>("Default", *descriptor);
        // The name is known only after reading, so duplicates are found here and the first bank of
        // a name wins.
        if (!bank->fromJSON(element).ok || containsBank(bank->getName()))
            continue;
        // Every program is a full copy of the prototype; a state or file asking for more than
        // any real set holds is refused.
        numPrograms += bank->getNumPrograms();
        // Only banks that are kept count. The limit is 4 * 4096 = 16384, so four full banks pass.
        if (numPrograms > maximumPrograms)
            return Result::failure("Too many programs.");
        banks.push_back(std::move(bank));
    }
    // Later callers expect a valid index, whatever the file said or how many banks it lost.
    const Variant& defaultBank = value.getProperty(defaultBankMember);
    // A stored index of 3 with two banks read becomes 0.
    currentBankIndex = defaultBank.isInt() ? defaultBank.getInt() : 0;
    if (banks.empty())
        currentBankIndex = -1;
    else if (getCurrentBank() == nullptr)
        currentBankIndex = 0;
    return Result::success();
}

} // namespace Pyrane
