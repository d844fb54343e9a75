/*
 * Walks the text from left to right with position, a code point index that nextToken moves past
 * the token and, when delimiters are not returned, past the separators behind it.
 */
#include "core/StringTokenizer.h"

namespace Pyrane
{

StringTokenizer::StringTokenizer(const String& t, const String& d, bool returnDelims)
    : text(t), delimiter(d), returnDelimiters(returnDelims)
{
    if (!returnDelimiters && !text.isNull() && !delimiter.isNullOrEmpty())
        text = text.trim(delimiter);
}

StringTokenizer::StringTokenizer(const String& t, char d, bool returnDelims)
    : text(t), delimiter(String::fromCharPointer(String::Buffer::fromCodePoint(static_cast<uint8_t>(d)))),
      returnDelimiters(returnDelims)
{
    if (!returnDelimiters && !text.isNull() && d != 0)
        text = text.trim(static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

bool StringTokenizer::hasMoreTokens() const noexcept
{
    return position < text.length();
}

String StringTokenizer::nextToken()
{
    if (!hasMoreTokens())
        return String::emptyString;
    const int64_t n = text.length();
    const int64_t d = delimiter.length();
    // With a null or empty delimiter a stays -1, so the rest of the text comes back as one token.
    int64_t a = delimiter.isNullOrEmpty() ? -1 : text.indexOf(delimiter, position);
    String token;
    if (returnDelimiters)
    {
        if (a < 0)
            a = n;
        if (a == position)
        {
            token = delimiter;
            a += d;
        }
        else
            token = text.substring(position, a);
        position = a;
        return token;
    }
    if (a >= 0)
        a += d;
    else
        a = n;
    token = text.substring(position, a == n ? a : a - d);
    position = a;
    // For "a..b" split on ".", a becomes 2, the token is "a", and this loop moves position from 2
    // to 3; the d > 0 test keeps an empty delimiter from looping forever.
    while (d > 0 && position < n && text.startsWith(delimiter, position))
        position += d;
    return token;
}

} // namespace Pyrane
