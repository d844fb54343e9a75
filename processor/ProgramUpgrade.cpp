/*
 * Converts an old program in place to the current cabinet parameters and metadata. The first pass
 * decodes the four selectors; the second looks at cabinets left on a user response and matches
 * their file names against the table built by the constructor. It depends on the model values
 * written by the first pass, so their order matters. The settings are reset afterwards, and the
 * version and read-only flag are set last.
 */
#include "processor/ProgramUpgrade.h"

#include "processor/HostParameter.h"

#include <array>
#include <cstdio>
#include <utility>

using namespace Pyrane;
using namespace HostParameter;

namespace
{

struct CabinetSelector
{
    int model;         // the cabinet's model parameter
    const char* path;  // its user-response path key
    const char* named; // its built-in cabinet key
};

constexpr std::array<CabinetSelector, 4> selectors = {{
    {cabAModel, "IRPathA", "InternalCabinetA"},
    {cabA2Model, "IRPathA2", "InternalCabinetA2"},
    {cabBModel, "IRPathB", "InternalCabinetB"},
    {cabB2Model, "IRPathB2", "InternalCabinetB2"},
}};

// Microphone, filter, phase, level and balance settings of the four cabinets, with their
// declared defaults, in the order they are reset.
std::array<std::pair<int, float>, 40> cabinetSettings()
{
    std::array<std::pair<int, float>, 40> settings{};
    std::size_t next = 0;
    const float firstSeven[] = {0.3f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}; // Mic X..Resonance
    // Fills nine entries: seven consecutive indices from firstMic, then two from phase. Four
    // cabinets and two balances make 4 x 9 + 2 = 40, which must match the array size because next
    // is not checked.
    const auto cabinet = [&](int firstMic, int phase)
    {
        for (int i = 0; i < 7; ++i)
            settings[next++] = {firstMic + i, firstSeven[i]};
        settings[next++] = {phase, 0.0f};
        settings[next++] = {phase + 1, 0.5f};
    };
    cabinet(cabAMicX, cabAPhase);
    cabinet(cabA2MicX, cabA2Phase);
    cabinet(cabBMicX, cabBPhase);
    cabinet(cabB2MicX, cabB2Phase);
    settings[next++] = {cabsABalance, 0.0f};
    settings[next++] = {cabsBBalance, 0.0f};
    return settings;
}

String fileNameOf(const String& path)
{
    const int64_t slash = path.lastIndexOf(static_cast<uint32_t>('/'));
    // Without a slash the whole text is the file name.
    return slash < 0 ? path : path.substring(slash + 1);
}

} // namespace

ProgramUpgrade::ProgramUpgrade()
{
    for (int n = 1; n <= 17; ++n)
    {
        char file[16];
        std::snprintf(file, sizeof file, "%02d IR.wav", n);
        builtInIRNames.put(String(file), String("Cab ") + (n + 3));
    }
}

void ProgramUpgrade::upgradeProgram(Program& program, int versionCode) const
{
    // Leaves newer programs untouched, their version included.
    if (program.getVersion() >= firstCurrentVersion)
        return;
    // Both flags are read before the first write, so that the upgrade's own changes do not affect
    // them.
    const bool readOnly = program.isReadOnly();
    const bool modified = program.isModified();
    program.setReadOnly(false);

    for (const CabinetSelector& selector : selectors)
    {
        // The old selector works in quarters: 0.25 gives 1 and so "Cab 2", while 0.75 gives 3, the
        // user response. A full 1.0 gives 4 and is folded into 3.
        int n = static_cast<int>(4.0f * program.getParameterValue(selector.model));
        if (n >= 4)
            n -= 1;
        program.setParameterValue(selector.model, n == 3 ? 1.0f : 0.0f);
        if (n < 3)
            program.setMetadataValue(selector.named, Variant(String("Cab ") + (n + 1)));
    }
    for (const CabinetSelector& selector : selectors)
    {
        const Variant& path = program.getMetadataValue(selector.path);
        if (program.getParameterValue(selector.model) < 0.5f || !path.isString())
            continue;
        // Only the file name counts, not its folder: "x/03 IR.wav" becomes "Cab 6", its model
        // returns to 0 and its path is emptied. An unlisted file stays a user response.
        const auto* entry = builtInIRNames.findEntry(fileNameOf(path.asString()));
        if (entry == nullptr)
            continue;
        const String cabinet = entry->value;
        program.setParameterValue(selector.model, 0.0f);
        program.setMetadataValue(selector.named, Variant(cabinet));
        program.setMetadataValue(selector.path, Variant(String("")));
    }
    for (const auto& [index, value] : cabinetSettings())
        program.setParameterValue(index, value);

    // The upgrade alone is not an edit of the user's.
    if (!modified)
        program.storeCurrentAsDefaults();
    program.setBankNameAndVersion(program.getBankName(), versionCode);
    program.setReadOnly(readOnly);
}
