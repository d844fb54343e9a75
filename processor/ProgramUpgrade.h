#pragma once

#include "core/HashMap.h"
#include "framework/Program.h"

// Rewrites programs saved before version code 1100: the old four-way cabinet selector becomes
// a built-in cabinet name (or the user response), the former impulse-response files that
// shipped with the product become built-in cabinets, and the cabinet settings that did not
// exist then take their defaults. Writes only to the program; message thread.
class ProgramUpgrade
{
public:
    static constexpr int firstCurrentVersion = 1100;

    ProgramUpgrade();

    // Always succeeds; afterwards the program carries versionCode.
    void upgradeProgram(Pyrane::Program& program, int versionCode) const;

    // "01 IR.wav" -> "Cab 4" ... "17 IR.wav" -> "Cab 20".
    const Pyrane::HashMap<Pyrane::String, Pyrane::String>& getBuiltInIRNames() const { return builtInIRNames; }

private:
    Pyrane::HashMap<Pyrane::String, Pyrane::String> builtInIRNames{16, 0.75f};
};
