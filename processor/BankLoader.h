#pragma once

#include "framework/ProgramBankAggregator.h"

#include <functional>

// Loads the bank files of the banks folder into a bank set when a processor is built, and
// brings loaded or edited banks to the product's version. Message thread only.
class BankLoader
{
public:
    // The bank made current after loading when present and holding programs.
    static const Pyrane::String& firstFactoryBankName();

    // Adds every readable ".bank" file of folder (sorted folders first, then names ignoring
    // case; later files replace earlier banks of the same name). Makes the first factory bank
    // current, or else adds a "Default" bank of the prototype and makes that current. A bank
    // without programs is kept in the set but never made current, so a current program exists.
    static void loadBanks(Pyrane::ProgramBankAggregator& banks, const Pyrane::Program& prototype,
                          const Pyrane::File& folder, const Pyrane::ApplicationDescriptor& descriptor);

    // Where a program restored from a plug-in state goes: into its own bank when that exists
    // (over the program of its name, or added as a new unsaved program), else into the current
    // bank as a new unsaved program whose name gets " 2" appended while it is taken. Either way
    // the program is selected; "Default" names are kept.
    static void restoreSessionProgram(Pyrane::ProgramBankAggregator& banks, const Pyrane::Program& restored);

    // Runs upgrade on every program, then stamps the bank and its programs with versionCode,
    // read-only banks included; the bank's read-only attribute is kept.
    static void adaptProgramBank(Pyrane::ProgramBank& bank, const std::function<void(Pyrane::Program&)>& upgrade,
                                 int versionCode);
};
