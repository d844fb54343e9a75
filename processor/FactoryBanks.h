#pragma once

#include "core/File.h"
#include "core/String.h"

#include <vector>

// A banks folder for the factory bank writer. The writers of one process take turns on one
// process-wide lock; those of other processes are kept apart by how each file is linked into place.
struct FactoryBankFolder
{
    explicit FactoryBankFolder(const Pyrane::File& banksFolder) : folder(banksFolder) {}
    // The product's banks folder, named by the environment as it is now.
    static FactoryBankFolder product();

    const Pyrane::File folder;
};

// The three read-only factory banks built into the program (from data/FactoryBanks.json) and
// their writer, which puts any that is missing into the banks folder. A file that exists is
// never compared, repaired or replaced.
namespace FactoryBanks
{

struct BankText
{
    Pyrane::String fileName; // "01 Orsk Talvo Presets.bank", ...
    Pyrane::String bankName;
    Pyrane::String text; // the bank object as one line of JSON, UTF-8
    int numPrograms = 0;
};

// In file order; built once per process.
const std::vector<BankText>& getTexts();

// True when the file exists afterwards. The text goes to a temporary file that is then linked
// into place, so a reader never sees a cut file and two processes writing at once never
// overwrite each other's file.
bool writeTextIfMissing(const Pyrane::File& file, const Pyrane::String& text);

// Creates the folder when needed, then writes the three files in order, stopping at the first
// that cannot be written; true when all three exist afterwards.
bool writeFactoryBanks(const FactoryBankFolder& folder);

} // namespace FactoryBanks
