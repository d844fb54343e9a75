/*
 * Builds the malloc'd UTF-8 buffers that strings share and answers questions about them in code
 * points. The factories hand finished bytes to adopt, whose constructor takes both counts once; a
 * failed allocation comes out as a null pointer. Queries turn a code-point index into a byte
 * address through byteAt, which walks from the start, so their cost grows with the index. Searches
 * compare raw bytes but report positions in code points.
 */
#include "core/CharPointer.h"

#include "core/Unicode.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace Pyrane
{

namespace
{

// Uses malloc because clear returns the bytes with free; the extra byte holds the terminator. A
// zero length yields an empty text, and null means the allocation failed.
char* copyBytes(const char* bytes, size_t numBytes)
{
    auto* out = static_cast<char*>(std::malloc(numBytes + 1));
    if (out == nullptr)
        return nullptr;
    std::memcpy(out, bytes, numBytes);
    out[numBytes] = 0;
    return out;
}

// ORs all bytes together, so one byte with its high bit set shows in the result: 0x41 | 0xC3 is
// 0xC3, not below 0x80. The same pass gives the length.
bool isAscii(const char* text, size_t& numBytes) noexcept
{
    const char* p = text;
    unsigned char any = 0;
    for (; *p != 0; ++p)
        any |= static_cast<unsigned char>(*p);
    numBytes = static_cast<size_t>(p - text);
    return any < 0x80;
}

// True when format holds exactly one conversion, with one of the given conversion letters and
// no '*' width, length modifier or %n.
bool isSingleConversion(const char* format, const char* allowed)
{
    if (format == nullptr)
        return false;
    int conversions = 0;
    for (const char* p = format; *p != 0; ++p)
    {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // The terminator test comes first because strchr also matches the NUL that ends its own
        // string. In "%05.2f" the 0 is taken here, 5 as the width and .2 as the precision, leaving
        // f to be checked.
        while (*p != 0 && std::strchr("-+ #0'", *p) != nullptr)
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.')
            for (++p; *p >= '0' && *p <= '9';)
                ++p;
        // A length modifier or '*' fails here because it is not among the allowed letters, which
        // keeps the argument's type in step with what snprintf reads.
        if (*p == 0 || std::strchr(allowed, *p) == nullptr)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// Number text never takes the decimal separator of the process locale.
class ScopedCLocale
{
public:
    // uselocale changes the calling thread alone and returns the locale it had, which the
    // destructor puts back.
    ScopedCLocale() : previous(uselocale(cLocale())) {}
    ~ScopedCLocale() { uselocale(previous); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }

    locale_t previous;
};

template <typename Value> char* formatNumber(const char* format, Value value)
{
    const ScopedCLocale c;
    // The first pass only measures; the second fills a block of that length plus the terminator.
    // Both run under the same locale, so the lengths agree.
    const int n = std::snprintf(nullptr, 0, format, value);
    if (n < 0)
        return nullptr;
    auto* out = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (out != nullptr)
        std::snprintf(out, static_cast<size_t>(n) + 1, format, value);
    return out;
}

} // namespace

template <int Kind>
CharPointer<Kind>::CharPointer(char* ownedBytes)
    : bytes(ownedBytes), numBytes(static_cast<int64_t>(std::strlen(ownedBytes))),
      numCodePoints(countCodePoints(ownedBytes))
{
}

template <int Kind> CharPointer<Kind>::~CharPointer()
{
    clear();
}

template <int Kind> CharPointer<Kind>* CharPointer<Kind>::create(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t n = 0;
    // Plain ASCII is already normalised, so it skips the round trip through UTF-32.
    if (isAscii(text, n))
        return adopt(copyBytes(text, n));
    char32_t* wide = convertUTF8ToUTF32(text);
    if (wide == nullptr)
        return nullptr;
    char* normalised = convertUTF32ToUTF8(wide);
    std::free(wide);
    return adopt(normalised);
}

template <int Kind> CharPointer<Kind>* CharPointer<Kind>::copyOf(const char* source, int64_t n)
{
    return adopt(copyBytes(source, n > 0 ? static_cast<size_t>(n) : 0));
}

template <int Kind> CharPointer<Kind>* CharPointer<Kind>::adopt(char* ownedBytes)
{
    return ownedBytes != nullptr ? new CharPointer(ownedBytes) : nullptr;
}

template <int Kind> CharPointer<Kind>* CharPointer<Kind>::fromCodePoint(uint32_t c)
{
    char utf8[4];
    const int n = writeUTF8(c & 0xFF, utf8);
    return copyOf(utf8, n);
}

template <int Kind> CharPointer<Kind>* CharPointer<Kind>::fromInteger(int32_t value, const char* format)
{
    return adopt(formatNumber(isSingleConversion(format, "diuxXoc") ? format : "%i", value));
}

template <int Kind> CharPointer<Kind>* CharPointer<Kind>::fromInteger(uint32_t value, const char* format)
{
    return adopt(formatNumber(isSingleConversion(format, "diuxXoc") ? format : "%u", value));
}

template <int Kind> CharPointer<Kind>* CharPointer<Kind>::fromDouble(double value, const char* format)
{
    if (value == 0.0)
        return adopt(formatNumber("%i", 0));
    return adopt(formatNumber(isSingleConversion(format, "fFeEgGaA") ? format : "%f", value));
}

template <int Kind> CharPointer<Kind>* CharPointer<Kind>::substring(int64_t start, int64_t end) const
{
    // A start below zero gives the first byte, and an end at or before start gives an empty text.
    // In "héllo", 1 to 3 spans byte offsets 1 to 4, three bytes for "él".
    const char* from = byteAt(start);
    const char* to = end > start ? byteAt(end) : from;
    return copyOf(from, to - from);
}

template <int Kind> CharPointer<Kind>* CharPointer<Kind>::substring(int64_t start) const
{
    const char* from = byteAt(start);
    return copyOf(from, bytes + numBytes - from);
}

template <int Kind> const char* CharPointer<Kind>::byteAt(int32_t index) const
{
    return byteAt(static_cast<int64_t>(index));
}

template <int Kind> const char* CharPointer<Kind>::byteAt(int64_t index) const
{
    // Keeps the walk from stepping beyond the terminator; a negative index skips the loop and
    // yields the first byte.
    if (index >= numCodePoints)
        return bytes + numBytes;
    const char* p = bytes;
    for (int64_t i = 0; i < index; ++i)
        p = nextCodePoint(p);
    return p;
}

template <int Kind> int64_t CharPointer<Kind>::indexOf(const CharPointer& other, int64_t start) const
{
    const int64_t n = numCodePoints;
    const int64_t m = other.numCodePoints;
    if (start < 0)
        start = 0;
    if (start >= n || n < m || m == 0)
        return -1;
    const char first = other.bytes[0];
    const auto rest = static_cast<size_t>(other.numBytes - 1);
    const char* p = byteAt(start);
    for (int64_t i = start; i <= n - m; ++i)
    {
        // The remaining byte count is checked before memcmp, since texts with equal code-point
        // counts may differ in bytes.
        if (*p == first && static_cast<size_t>(bytes + numBytes - p - 1) >= rest &&
            std::memcmp(p + 1, other.bytes + 1, rest) == 0)
            return i;
        p = nextCodePoint(p);
    }
    return -1;
}

template <int Kind> int64_t CharPointer<Kind>::lastIndexOf(const CharPointer& other) const
{
    return numCodePoints == 0 ? -1 : lastIndexOf(other, numCodePoints - 1);
}

template <int Kind> int64_t CharPointer<Kind>::lastIndexOf(const CharPointer& other, int64_t endIndex) const
{
    const int64_t m = other.numCodePoints;
    if (numCodePoints < m || m == 0)
        return -1;
    if (endIndex > numCodePoints - 1)
        endIndex = numCodePoints - 1;
    const uint32_t first = decodeCodePointAt(other.bytes);
    const auto otherBytes = static_cast<size_t>(other.numBytes);
    int64_t found = -1;
    const char* p = bytes;
    for (int64_t j = 0; j <= endIndex; ++j, p = nextCodePoint(p))
    {
        if (decodeCodePointAt(p) != first)
            continue;
        // The whole match must lie at or before endIndex, not just its start: searching "banana"
        // for "na" up to 4 drops the one at 4 and returns 2, while up to 5 returns 4.
        if (endIndex - j + 1 < m)
            break;
        if (static_cast<size_t>(bytes + numBytes - p) >= otherBytes && std::memcmp(p, other.bytes, otherBytes) == 0)
            found = j;
    }
    return found;
}

template <int Kind> int64_t CharPointer<Kind>::lastIndex() const
{
    return numCodePoints - 1;
}

template <int Kind> uint32_t CharPointer<Kind>::codePointAt(int64_t index) const
{
    if (index < 0 || index >= numCodePoints)
        return 0;
    return decodeCodePointAt(byteAt(index));
}

template <int Kind> void CharPointer<Kind>::clear()
{
    // Resetting the fields lets a release followed by the destructor run this twice, as free
    // ignores null.
    std::free(bytes);
    bytes = nullptr;
    numBytes = 0;
    numCodePoints = 0;
}

template class CharPointer<0>;

} // namespace Pyrane
