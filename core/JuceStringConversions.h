#pragma once

// The juce::String conversions of String, for targets that use JUCE; the core library itself
// builds without JUCE.

#include "core/String.h"

#include <juce_core/juce_core.h>

namespace Pyrane
{

inline String::String(const juce::String& s) : String(s.toRawUTF8())
{
}

inline String String::fromJuceString(const juce::String& s)
{
    return String(s);
}

inline juce::String String::toJuceString() const
{
    if (isNull())
        return {};
    return juce::String::fromUTF8(toUTF8(), static_cast<int>(getNumBytes(false)));
}

inline juce::String String::toJuceString(const String& s)
{
    return s.toJuceString();
}

} // namespace Pyrane
