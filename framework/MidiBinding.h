#pragma once

#include "core/HashMap.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Variant.h"

#include <cstdint>

namespace Pyrane
{

// One MIDI binding: which CC or PC number drives which parameter (by index) or which editor
// feature, with the value range a message maps to, an optional payload and a tap flag. Two
// bindings are equal when their targets are, so a set holds one binding per target.
struct MidiBinding
{
    enum Scope : int
    {
        Preset = 0,
        Global = 1
    };

    enum Kind : int
    {
        CC = 0,
        PC = 1,
        None = 3
    };

    // Feature targets sit above every parameter index.
    enum Feature : int
    {
        PresetNext = 0x10000,
        PresetPrevious = 0x10001,
        PresetUserSelected = 0x10002,
        TunerShowHide = 0x10003,
        TapTempo = 0x10004
    };

    static constexpr int firstFeature = PresetNext;
    static constexpr int lastFeature = TapTempo;

    static bool isFeature(int target) noexcept { return target >= firstFeature && target <= lastFeature; }
    // The text that names a feature in the bindings files; null for any other target.
    static String getFeatureName(int target);
    // The feature of that exact name, or -1.
    static int findFeature(const String& name);

    bool isEmpty() const noexcept { return target < 0; }
    bool isFeature() const noexcept { return isFeature(target); }

    friend bool operator==(const MidiBinding& a, const MidiBinding& b) noexcept { return a.target == b.target; }
    friend bool operator!=(const MidiBinding& a, const MidiBinding& b) noexcept { return a.target != b.target; }

    int scope = Preset;
    int target = -1;
    int kind = None;
    int number = -1;
    float min = 0.0f;
    float max = 1.0f;
    Variant data;
    bool tap = false;
};

// The message handed to a learn, and the kind and number the removals look for.
struct MidiLearnEvent
{
    int kind = MidiBinding::CC; // CC or PC
    int number = 0;             // 0 to 127
    float value = 0.0f;         // CC value / 127; 0 for PC
    float velocity = 0.0f;      // note velocity / 127, so 0 for CC and PC; not read by the learn
};

using MidiBindingSet = Set<MidiBinding>;
using MidiBindingTable = HashMap<uint8_t, MidiBindingSet>;

// The four binding tables of an instance, by scope and kind. The queries implement the lookup
// that MIDI dispatch uses: a preset binding on a number hides the global ones.
struct MidiBindingTables
{
    MidiBindingTable& get(int scope, int kind) noexcept;
    const MidiBindingTable& get(int scope, int kind) const noexcept;

    // The preset set of the number is non-empty, or else the global one is.
    bool hasCCBinding(int number) const noexcept;
    bool hasPCBinding(int number) const noexcept;
    // The effective set: the preset one when it is non-empty, else the global one (an empty
    // set when neither exists).
    const MidiBindingSet& getCCBindings(int number) const noexcept;
    const MidiBindingSet& getPCBindings(int number) const noexcept;

    // Null when scope or kind is not 0 or 1, the number has no set or its set no such target.
    const MidiBinding* findBinding(int scope, int kind, int target, int number) const;

    MidiBindingTable presetCC{16, 0.75f};
    MidiBindingTable presetPC{16, 0.75f};
    MidiBindingTable globalCC{16, 0.75f};
    MidiBindingTable globalPC{16, 0.75f};
};

} // namespace Pyrane
