/*
 * Turns cabinet keys into numbers and back, steps through them and makes their display text. The
 * count and names are asked of the cabinet handler at each call, so nothing is cached here.
 */
#include "editor/BuiltInCabinets.h"

#include "cabinet/CabinetHandler.h"
#include "core/JuceStringConversions.h"

#include <algorithm>

namespace BuiltInCabinets
{

namespace
{
constexpr int prefixLength = 4; // "Cab "
}

int count()
{
    return Pyrane::CabinetHandler::getInstance().getBuiltInIRs().size();
}

int numberOf(const Pyrane::Variant& key)
{
    if (!key.isString() || key.asString().length() < prefixLength)
        return 0;
    return Pyrane::String::parseInt(key.asString().substring(prefixLength).toUTF8());
}

Pyrane::String keyFor(int number)
{
    return Pyrane::String("Cab ").concat(Pyrane::String(number, "%i"));
}

// With 5 cabinets, forward takes 4 to 5, and 5, 0 or 9 to 1. Back takes 1 or 0 to 5, and the min
// brings 9 to 5 rather than 8.
int stepped(int number, bool forward)
{
    const int n = count();
    if (forward)
        return number >= 0 && number < n ? number + 1 : 1;
    return number >= 2 ? std::min(number - 1, n) : n;
}

// A text that matches no entry falls through to the same placeholder as a value that is not a
// text.
juce::String displayText(const Pyrane::Variant& key)
{
    if (key.isString())
        if (const auto* entry = Pyrane::CabinetHandler::getInstance().getBuiltInIRs().findEntry(key.asString()))
            return key.asString().concat(" - ").concat(entry->value->name).toJuceString();
    return noCabinetText;
}

} // namespace BuiltInCabinets
