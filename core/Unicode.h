#pragma once

#include <cstdint>

namespace Pyrane
{

// UTF-8, UTF-16 and UTF-32 conversion, the UTF-8 validity test and the one-code-point
// lower-case mapping shared by String and the text readers.
//
// Code points are counted by the lead byte alone: 1 + trailingBytesForLead(b) bytes per code
// point, so a stray continuation byte counts as a code point of its own. Stepping never goes
// past a zero byte, so a sequence cut short by the end of the text stays inside the buffer.

// Trailing bytes a lead byte announces: 0 for 0x00-0xBF, 1 for 0xC0-0xDF, 2 for 0xE0-0xEF,
// 3 for 0xF0-0xF7, 4 for 0xF8-0xFB, 5 for 0xFC-0xFF.
int trailingBytesForLead(uint8_t lead) noexcept;

// Steps over the code point at p (which must not be the terminator).
inline const char* nextCodePoint(const char* p) noexcept
{
    int trailing = trailingBytesForLead(static_cast<uint8_t>(*p));
    ++p;
    while (trailing-- > 0 && *p != 0)
        ++p;
    return p;
}

// Decodes one code point as String::codePointAt does: a stray continuation byte gives its
// value as a signed byte, a lead byte of 4 or 5 trailing bytes gives 0.
uint32_t decodeCodePointAt(const char* p) noexcept;

// Code points of NUL-terminated text, by the lead-byte rule.
int64_t countCodePoints(const char* text) noexcept;

// Each returns a new zero-terminated array allocated with malloc, for the caller to free.
// Malformed input never makes them read past the terminator.
char32_t* convertUTF8ToUTF32(const char* text);
char* convertUTF32ToUTF8(const char32_t* text);
char32_t* convertUTF16ToUTF32(const char16_t* text);
char16_t* convertUTF32ToUTF16(const char32_t* text);

// UTF-8 bytes of one code point (at most 4); 0 for a code point above U+10FFFF.
int writeUTF8(uint32_t codePoint, char* out) noexcept;

// The UTF-8 form of one code point in a new malloc'd buffer, zero-terminated on request;
// null for a code point above U+10FFFF.
char* encodeUTF8(uint32_t codePoint, bool terminate);

// Lead bytes followed by their continuation bytes within size; no check for overlong forms,
// surrogates or values above U+10FFFF. With nulOnlyAtEnd, a zero byte is allowed only as the
// last byte; otherwise the text ends at its first zero byte.
bool isValidUTF8(const char* bytes, int32_t size, bool nulOnlyAtEnd);

// The lower-case partner of one of 669 upper-case code points; every other one maps to itself.
uint32_t toLowerCaseCodePoint(uint32_t codePoint) noexcept;

} // namespace Pyrane
