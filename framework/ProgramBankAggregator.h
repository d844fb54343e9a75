#pragma once

#include "core/JSON.h"
#include "framework/ProgramBank.h"

#include <memory>
#include <vector>

namespace Pyrane
{

// Every bank of an application with a current bank; its JSON form is the bank set. Bank names
// are unique ignoring case. Message thread only.
//
// The current index may lie outside the banks (after removeAllBanks, or read from a file):
// getCurrentBank then answers null.
class ProgramBankAggregator : public JSON::Convertible, private Uncopyable
{
public:
    // The most programs a bank set read from JSON may hold over all its banks.
    static constexpr int maximumPrograms = 4 * ProgramBank::maximumPrograms;

    // No banks, no current bank (-1).
    explicit ProgramBankAggregator(const ApplicationDescriptor& descriptor);

    // A copy replaces the bank of the same name, or is appended. select makes it current; so
    // does appending while no held bank is current.
    void addBank(const ProgramBank& bank, bool select);
    bool containsBank(const String& name) const { return findBank(name) >= 0; }
    // -1 for a null name or no match.
    int findBank(const String& name) const;
    // Null outside the banks.
    ProgramBank* getBank(int index) const;
    int getNumBanks() const noexcept { return static_cast<int>(banks.size()); }
    ProgramBank* getCurrentBank() const { return getBank(currentBankIndex); }
    int getCurrentBankIndex() const noexcept { return currentBankIndex; }
    // Stored as given.
    void setCurrentBankIndex(int index) noexcept { currentBankIndex = index; }
    // A bank before the current one moves the current index back; callers select another
    // bank before removing the current one. An index outside the banks changes nothing.
    void removeBank(int index);
    // The current index stays as it was.
    void removeAllBanks() { banks.clear(); }

    // "Program Banks" and "Default Program Bank".
    void toJSON(Variant& object) const override;
    // Replaces every bank by those the set holds, each read from the descriptor's placeholder
    // parameters; unreadable banks and later banks of a name already read are dropped. The
    // current index read is brought into the banks read (0), or -1 when there are none. More
    // than maximumPrograms programs in all are refused.
    Result fromJSON(const Variant& value) override;

    const ApplicationDescriptor& getDescriptor() const noexcept { return *descriptor; }

private:
    std::vector<std::unique_ptr<ProgramBank>> banks;
    int currentBankIndex = -1;
    const ApplicationDescriptor* descriptor;
};

} // namespace Pyrane
