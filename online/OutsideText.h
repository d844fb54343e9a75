#pragma once

#include <cstddef>

#include <juce_core/juce_core.h>

// Checks on text from outside (files, network answers, token payloads) before it is used: valid
// UTF-8 before it becomes JUCE text, JSON nested no deeper than JUCE's recursive reader can take,
// and one line of printable ASCII where it goes into a request.
namespace OutsideText
{

// The bytes as text; false (and empty text) when they are not valid UTF-8.
bool utf8ToText(const char* bytes, std::size_t size, juce::String& text);

// Parses JSON text into value; false (value void) when it does not parse or nests deeper than
// maxDepth arrays and objects.
bool parseJson(const juce::String& text, juce::var& value, int maxDepth = 64);

// True when every character lies between "!" and "~": no blank, no line break, nothing else.
bool isPrintableAscii(const juce::String& text);

} // namespace OutsideText
