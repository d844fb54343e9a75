/*
 * Answers which bindings apply to a MIDI number, and converts feature targets to their names and
 * back. The CC and PC queries look in the preset table first and fall back to the global one,
 * while findBinding searches just the table that scope and kind select. Sets are returned by
 * pointer or reference into the tables, not as copies, so a later edit of a table can invalidate
 * them.
 */
#include "framework/MidiBinding.h"

namespace Pyrane
{

namespace
{

// Indexed by target - firstFeature, so the order must follow the Feature enum: TapTempo gives
// 0x10004 - 0x10000 = 4, "Tap Tempo".
const char* const featureNames[] = {"Preset - Next", "Preset - Previous", "Preset - User selected", "Tuner - Show/Hide",
                                    "Tap Tempo"};

bool isMidiNumber(int number) noexcept
{
    return number >= 0 && number <= 127;
}

const MidiBindingSet* findSet(const MidiBindingTable& table, int number) noexcept
{
    // Must come before the cast: 256 would wrap to 0 and find the set of number 0.
    if (!isMidiNumber(number))
        return nullptr;
    const MidiBindingTable::Entry* entry = table.findEntry(static_cast<uint8_t>(number));
    return entry != nullptr ? &entry->value : nullptr;
}

bool hasBinding(const MidiBindingTable& preset, const MidiBindingTable& global, int number) noexcept
{
    const MidiBindingSet* set = findSet(preset, number);
    if (set != nullptr && set->size() > 0)
        return true;
    set = findSet(global, number);
    return set != nullptr && set->size() > 0;
}

// Made before any audio thread runs, so that no first use takes a guard lock there.
const MidiBindingSet noBindings(0);

const MidiBindingSet& effectiveSet(const MidiBindingTable& preset, const MidiBindingTable& global, int number) noexcept
{
    const MidiBindingSet* set = findSet(preset, number);
    // Size is tested as well as presence, because removing the last binding leaves an empty set in
    // the table, which must not hide the global one.
    if (set != nullptr && set->size() > 0)
        return *set;
    set = findSet(global, number);
    return set != nullptr ? *set : noBindings;
}

} // namespace

String MidiBinding::getFeatureName(int target)
{
    return isFeature(target) ? String(featureNames[target - firstFeature]) : String();
}

int MidiBinding::findFeature(const String& name)
{
    for (int target = firstFeature; target <= lastFeature; ++target)
        if (name.equals(String(featureNames[target - firstFeature])))
            return target;
    return -1;
}

MidiBindingTable& MidiBindingTables::get(int scope, int kind) noexcept
{
    return const_cast<MidiBindingTable&>(static_cast<const MidiBindingTables*>(this)->get(scope, kind));
}

const MidiBindingTable& MidiBindingTables::get(int scope, int kind) const noexcept
{
    if (scope == MidiBinding::Global)
        return kind == MidiBinding::CC ? globalCC : globalPC;
    return kind == MidiBinding::CC ? presetCC : presetPC;
}

bool MidiBindingTables::hasCCBinding(int number) const noexcept
{
    return hasBinding(presetCC, globalCC, number);
}

bool MidiBindingTables::hasPCBinding(int number) const noexcept
{
    return hasBinding(presetPC, globalPC, number);
}

const MidiBindingSet& MidiBindingTables::getCCBindings(int number) const noexcept
{
    return effectiveSet(presetCC, globalCC, number);
}

const MidiBindingSet& MidiBindingTables::getPCBindings(int number) const noexcept
{
    return effectiveSet(presetPC, globalPC, number);
}

const MidiBinding* MidiBindingTables::findBinding(int scope, int kind, int target, int number) const
{
    // Checked first because get treats every scope but Global as preset and every kind but CC as
    // PC, so None would search a PC table.
    if ((scope != MidiBinding::Preset && scope != MidiBinding::Global) ||
        (kind != MidiBinding::CC && kind != MidiBinding::PC))
        return nullptr;
    const MidiBindingSet* set = findSet(get(scope, kind), number);
    if (set == nullptr)
        return nullptr;
    for (const MidiBinding& binding : *set)
        if (binding.target == target)
            return &binding;
    return nullptr;
}

} // namespace Pyrane
