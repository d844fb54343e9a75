#pragma once

#include "editor/PresetDialogs.h"
#include "framework/Program.h"

#include <functional>

namespace Pyrane::juce_ext
{
class AudioApplication;
}

// Switching presets from the editor and the in-memory commands of the preset menu: choosing a
// program, stepping with the previous and next buttons, Revert, Copy and Paste. A program that
// is in no bank file (restored from a session) is only left after the person agrees to discard
// it. The editor owns one; message thread only.
class PresetSwitcher
{
public:
    // Which cabinet views a switch turns between built-in and user impulse responses.
    struct CabinetRepaint
    {
        bool chainA = false;
        bool chainB = false;
    };

    // presetsChanged runs after each switch and command (the editor shows the new name).
    PresetSwitcher(Pyrane::juce_ext::AudioApplication& application, PresetDialogs& dialogs,
                   std::function<void()> presetsChanged);

    // The program after (direction 1) or before (-1) index in a bank of count, round at the ends.
    static int stepIndex(int index, int count, int direction);
    // A chain needs its cabinet view repainted when one program plays a user impulse response in
    // either of its cabinets and the other plays none.
    static CabinetRepaint cabinetRepaint(const Pyrane::Program& from, const Pyrane::Program& to);

    // Program of bank (both from 0), as chosen from the menu.
    CabinetRepaint choose(int bank, int program);
    // The previous or next program of the current bank.
    CabinetRepaint step(int direction);
    // Runs proceed at once for a program of a bank file, else after "Yes"; cancel (may be empty)
    // after anything else.
    void confirmDiscardUnsaved(const Pyrane::Program& program, std::function<void()> proceed,
                               std::function<void()> cancel);

    void revertPreset();
    void copyPreset();
    void pastePreset();

private:
    Pyrane::juce_ext::AudioApplication& application;
    PresetDialogs& dialogs;
    std::function<void()> presetsChanged;
};
