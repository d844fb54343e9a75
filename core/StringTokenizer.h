#pragma once

#include "core/String.h"

#include <cstdint>

namespace Pyrane
{

// Splits a text on a whole-string separator. Without returnDelimiters the ends are trimmed of
// separators and runs of them are skipped ("a..b" gives "a", "b"); with it, every separator
// comes back as a token of its own ("a.b" gives "a", ".", "b").
class StringTokenizer
{
public:
    StringTokenizer(const String& text, const String& delimiter, bool returnDelimiters);
    StringTokenizer(const String& text, char delimiter, bool returnDelimiters);

    bool hasMoreTokens() const noexcept;
    // An empty string once no token is left.
    String nextToken();

private:
    String text;
    String delimiter;
    int64_t position = 0;
    bool returnDelimiters;
};

} // namespace Pyrane
