#pragma once

#include "core/String.h"
#include "core/Variant.h"

#include <juce_core/juce_core.h>

// The built-in cabinets as the editor names and steps them: the keys "Cab 1" to "Cab N" of the
// process-wide cabinet handler, in its order. Shared by the cabinet pages and the mixer footer.
namespace BuiltInCabinets
{
inline constexpr const char* noCabinetText = "Select a cabinet...";

// N.
int count();
// The number of a stored key, read after its first four characters ("Cab 7" gives 7); 0 when
// the value is not a text or nothing parses there.
int numberOf(const Pyrane::Variant& key);
// "Cab " + number.
Pyrane::String keyFor(int number);
// One step from a number, wrapping: forward from N gives 1, back from 1 gives N; a number that
// names no cabinet steps forward to 1 and back to N.
int stepped(int number, bool forward);
// key + " - " + the cabinet's name, or noCabinetText when the value names none.
juce::String displayText(const Pyrane::Variant& key);
} // namespace BuiltInCabinets
