/*
 * Turns raw bytes into JUCE text and JSON text into values, refusing bad input before it reaches
 * the JUCE call that could not cope with it. Both conversions clear their output first, so a
 * refusal leaves it empty, not stale. The depth scan runs ahead of the parser, because a recursive
 * parser could use up the stack before it reported a failure.
 */
#include "online/OutsideText.h"

namespace OutsideText
{

namespace
{
// The deepest nesting of arrays and objects outside strings, or -1 past the limit.
int nestingDepth(const juce::String& text, int limit)
{
    // Brackets inside strings do not count, and an escaped quote does not end a string. With limit
    // 2, [{"a":"[["}] gives 2, while [[[ gives -1 at the third bracket.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return -1;
            deepest = std::max(deepest, depth);
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}
} // namespace

bool utf8ToText(const char* bytes, std::size_t size, juce::String& text)
{
    text = {};
    if (size == 0)
        return true;
    // The size must fit an int first, or the casts would hand JUCE a wrong length.
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(size)))
        return false;
    // Text with a zero byte inside would end early in JUCE's strings: not ours to read.
    if (std::memchr(bytes, 0, size) != nullptr)
        return false;
    text = juce::String::fromUTF8(bytes, static_cast<int>(size));
    return true;
}

bool parseJson(const juce::String& text, juce::var& value, int maxDepth)
{
    value = juce::var();
    if (nestingDepth(text, maxDepth) < 0)
        return false;
    juce::var parsed;
    if (juce::JSON::parse(text, parsed).failed())
        return false;
    value = parsed;
    return true;
}

// Empty text passes, so a caller that needs a value has to check for that itself.
bool isPrintableAscii(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x21 || *p > 0x7e)
            return false;
    return true;
}

} // namespace OutsideText
