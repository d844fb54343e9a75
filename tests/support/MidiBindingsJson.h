#pragma once

// The bindings JSON of the MIDI learn handler ("CC" and "PC" arrays of {"<number>": target,
// "Min": 0, "Max": 1}), for tests that bind controllers and program changes by name.

#include "core/Variant.h"

#include <span>
#include <string>
#include <utility>

namespace PyraneTest
{

using MidiBindingEntry = std::pair<int, const char*>;

inline Pyrane::Variant midiBindingsJson(std::span<const MidiBindingEntry> controllers,
                                        std::span<const MidiBindingEntry> programChanges = {})
{
    auto list = [](std::span<const MidiBindingEntry> entries)
    {
        Pyrane::Variant array(Pyrane::Variant::TypeArray);
        for (const auto& [number, target] : entries)
        {
            Pyrane::Variant element(Pyrane::Variant::TypeObject);
            element.setProperty(Pyrane::String(std::to_string(number).c_str()), Pyrane::Variant(target));
            element.setProperty("Min", Pyrane::Variant(0.0));
            element.setProperty("Max", Pyrane::Variant(1.0));
            array.asArray().add(element);
        }
        return array;
    };
    Pyrane::Variant root(Pyrane::Variant::TypeObject);
    root.setProperty("CC", list(controllers));
    if (!programChanges.empty())
        root.setProperty("PC", list(programChanges));
    return root;
}

} // namespace PyraneTest
