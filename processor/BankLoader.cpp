/*
 * Fills a bank set from a folder and places a restored program into it. loadBanks settles which
 * bank is current, and restoreSessionProgram falls back on that choice when the program's own bank
 * is not found. adaptProgramBank works on a single bank, independently of the other two.
 */
#include "processor/BankLoader.h"

#include "core/Array.h"

using namespace Pyrane;

const String& BankLoader::firstFactoryBankName()
{
    static const String name("01 Orsk Talvo Presets");
    return name;
}

void BankLoader::loadBanks(ProgramBankAggregator& banks, const Program& prototype, const File& folder,
                           const ApplicationDescriptor& descriptor)
{
    if (folder.existsAsDirectory())
    {
        Array<File> entries(16);
        for (FileIterator it = folder.getFileIterator(); it.hasNext();)
        {
            const File entry = it.next();
            const String name = entry.getFileName(true);
            if (!name.equals(".") && !name.equals(".."))
                entries.add(entry);
        }
        // Sorted before loading because the order decides which of two banks with the same name
        // stays.
        entries.sort(File::CaseInsensitiveTypeAndNameComparator::getInstance());
        for (int i = 0; i < entries.size(); ++i)
        {
            const File& entry = entries[i];
            // The extension counts byte for byte: ".BANK" is not a bank file.
            if (!entry.getExtension(true).equals(".bank"))
                continue;
            ProgramBank bank("Default", prototype, descriptor);
            // A file that fails to read is skipped, and the rest still load.
            if (bank.readFromFile(entry).ok)
                banks.addBank(bank, false);
        }
    }

    const int first = banks.findBank(firstFactoryBankName());
    if (first >= 0 && banks.getBank(first)->getCurrentProgram() != nullptr)
    {
        banks.setCurrentBankIndex(first);
        return;
    }
    ProgramBank fallback("Default", prototype, descriptor);
    banks.addBank(fallback, true);
}

void BankLoader::adaptProgramBank(ProgramBank& bank, const std::function<void(Program&)>& upgrade, int versionCode)
{
    for (int i = 0; i < bank.getNumPrograms(); ++i)
        upgrade(*bank.getProgram(i));
    // The read-only flag is lifted just for the version stamp and then put back. The stamp follows
    // the upgrades, so upgrade still runs before the version changes.
    const bool readOnly = bank.isReadOnly();
    bank.setReadOnly(false);
    bank.setVersion(versionCode);
    bank.setReadOnly(readOnly);
}

void BankLoader::restoreSessionProgram(ProgramBankAggregator& banks, const Program& restored)
{
    const int own = restored.getBankName().isEmpty() ? -1 : banks.findBank(restored.getBankName());
    if (own >= 0)
    {
        // Selected before the program is looked up, so that if the lookup fails, getCurrentBank
        // below returns this same bank.
        banks.setCurrentBankIndex(own);
        ProgramBank& bank = *banks.getBank(own);
        const int index = bank.findProgram(restored.getName());
        if (index >= 0)
        {
            bank.setCurrentProgramIndex(index);
            bank.getProgram(index)->copyValuesFrom(restored);
            return;
        }
    }
    ProgramBank* bank = banks.getCurrentBank();
    if (bank == nullptr)
        return;
    Program added(restored);
    added.setUnsaved(true);
    added.setReadOnly(false);
    if (own < 0)
    {
        // A taken "Lead" becomes "Lead 2", then "Lead 2 2". The program's own bank skips this, as
        // the lookup above found no such name there.
        while (bank->containsProgram(added.getName()))
            added.setName(added.getName() + " 2");
    }
    bank->addProgram(added, true);
}
