/*
 * Converts text between UTF-8, UTF-16 and UTF-32, checks UTF-8 and lower-cases single code points.
 * The converters measure the zero-terminated input first, allocate once and then fill, so both
 * passes must agree on what each unit produces. Their results come from calloc or malloc and are
 * released with free; null means the allocation failed. Two tables built at compile time, one by
 * lead byte and one of case pairs, drive decoding and lower-casing.
 */
#include "core/Unicode.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace Pyrane
{

namespace
{

// Indexed by lead byte, gives how many bytes should follow: 0xE2 gives 2. ASCII and stray
// continuation bytes give 0, so each of them counts as a sequence of its own.
constexpr std::array<uint8_t, 256> makeTrailingBytes()
{
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[static_cast<size_t>(b)] = b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
    return table;
}

constexpr std::array<uint8_t, 256> trailingBytes = makeTrailingBytes();

bool isContinuation(uint8_t b) noexcept
{
    return b >= 0x80 && b <= 0xBF;
}

// Strips the length marker from a lead byte: 0xE2 with two trailing bytes leaves 0x02. With none
// the mask is 0xFF, so a stray continuation byte keeps its full value.
uint32_t leadBits(uint8_t lead, int trailing) noexcept
{
    static constexpr uint8_t masks[] = {0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    return lead & masks[trailing];
}

// Decodes the code point at p into value and returns the start of the next one. Decoding stops
// at a byte that is not a continuation byte, but the position still moves over as many bytes as
// the lead byte announces, never past the terminator.
const char* decodeNext(const char* p, uint32_t& value) noexcept
{
    const auto lead = static_cast<uint8_t>(*p);
    const int trailing = trailingBytes[lead];
    value = leadBits(lead, trailing);
    const char* end = nextCodePoint(p);
    bool decoding = true;
    for (const char* q = p + 1; q < end; ++q)
    {
        const auto b = static_cast<uint8_t>(*q);
        // Once a byte fails the test, decoding stays false, so continuation bytes after it no
        // longer change value. For E2 82 AC the value goes 2, then 2 * 64 + 2 = 130, then 130 * 64
        // + 44 = 0x20AC.
        decoding = decoding && isContinuation(b);
        if (decoding)
            value = value * 64 + (b & 0x3F);
    }
    return end;
}

// One rule of the lower-case table: first..last (every second code point when step is 2),
// each mapped to itself + delta.
struct LowerCaseRule
{
    // Both ends are inclusive. Step 2 with delta 1 suits blocks where upper and lower case
    // alternate, as in 0x100 to 0x101, 0x102 to 0x103.
    uint32_t first;
    uint32_t last;
    uint32_t step;
    int32_t delta;
};

// A rule for one code point, given its target instead of a distance; the signed casts allow a
// negative delta, as for 0x178 to 0xFF, which is -121.
constexpr LowerCaseRule single(uint32_t from, uint32_t to)
{
    return {from, from, 1, static_cast<int32_t>(to) - static_cast<int32_t>(from)};
}

// The rules may stand in any order, since makeLowerCaseTable sorts what they expand to. Several
// sources may share a target: 0x1C4 with delta 2 and 0x1C5 with delta 1 both give 0x1C6.
constexpr LowerCaseRule lowerCaseRules[] = {
    {0x41, 0x5A, 1, 0x20},     {0xC0, 0xD6, 1, 0x20},     {0xD8, 0xDE, 1, 0x20},   {0x100, 0x12E, 2, 1},
    {0x132, 0x136, 2, 1},      {0x139, 0x147, 2, 1},      {0x14A, 0x176, 2, 1},    {0x179, 0x17D, 2, 1},
    single(0x130, 0x69),       single(0x178, 0xFF),       {0x182, 0x182, 1, 1},    {0x184, 0x184, 1, 1},
    {0x187, 0x187, 1, 1},      {0x18B, 0x18B, 1, 1},      {0x191, 0x191, 1, 1},    {0x198, 0x198, 1, 1},
    {0x1A0, 0x1A4, 2, 1},      {0x1A7, 0x1A7, 1, 1},      {0x1AC, 0x1AC, 1, 1},    {0x1AF, 0x1AF, 1, 1},
    {0x1B3, 0x1B3, 1, 1},      {0x1B5, 0x1B5, 1, 1},      {0x1B8, 0x1B8, 1, 1},    {0x1BC, 0x1BC, 1, 1},
    {0x1C5, 0x1C5, 1, 1},      {0x1C8, 0x1C8, 1, 1},      {0x1CB, 0x1DB, 2, 1},    {0x1DE, 0x1EE, 2, 1},
    {0x1F4, 0x1F4, 1, 1},      {0x1FA, 0x216, 2, 1},      {0x1C4, 0x1C4, 1, 2},    {0x1C7, 0x1C7, 1, 2},
    {0x1CA, 0x1CA, 1, 2},      {0x1F1, 0x1F1, 1, 2},      single(0x181, 0x253),    single(0x186, 0x254),
    single(0x18A, 0x257),      single(0x18E, 0x258),      single(0x18F, 0x259),    single(0x190, 0x25B),
    single(0x193, 0x260),      single(0x194, 0x263),      single(0x196, 0x269),    single(0x197, 0x268),
    single(0x19C, 0x26F),      single(0x19D, 0x272),      single(0x19F, 0x275),    single(0x1A9, 0x283),
    single(0x1AE, 0x288),      single(0x1B1, 0x28A),      single(0x1B2, 0x28B),    single(0x1B7, 0x292),
    single(0x386, 0x3AC),      {0x388, 0x38A, 1, 37},     single(0x38C, 0x3CC),    {0x38E, 0x38F, 1, 63},
    {0x391, 0x3A1, 1, 0x20},   {0x3A3, 0x3AB, 1, 0x20},   {0x3E2, 0x3EE, 2, 1},    {0x401, 0x40C, 1, 0x50},
    {0x40E, 0x40F, 1, 0x50},   {0x410, 0x42F, 1, 0x20},   {0x460, 0x480, 2, 1},    {0x490, 0x4BE, 2, 1},
    {0x4C1, 0x4C1, 1, 1},      {0x4C3, 0x4C3, 1, 1},      {0x4C7, 0x4C7, 1, 1},    {0x4CB, 0x4CB, 1, 1},
    {0x4D0, 0x4EA, 2, 1},      {0x4EE, 0x4F4, 2, 1},      {0x4F8, 0x4F8, 1, 1},    {0x531, 0x556, 1, 0x30},
    {0x10A0, 0x10C5, 1, 0x30}, {0x1E00, 0x1E94, 2, 1},    {0x1EA0, 0x1EF8, 2, 1},  {0x1F08, 0x1F0F, 1, -8},
    {0x1F18, 0x1F1D, 1, -8},   {0x1F28, 0x1F2F, 1, -8},   {0x1F38, 0x1F3F, 1, -8}, {0x1F48, 0x1F4D, 1, -8},
    {0x1F59, 0x1F5F, 2, -8},   {0x1F68, 0x1F6F, 1, -8},   {0x1F88, 0x1F8F, 1, -8}, {0x1F98, 0x1F9F, 1, -8},
    {0x1FA8, 0x1FAF, 1, -8},   {0x1FB8, 0x1FB9, 1, -8},   {0x1FD8, 0x1FD9, 1, -8}, {0x1FE8, 0x1FE9, 1, -8},
    {0x24B6, 0x24CF, 1, 26},   {0xFF21, 0xFF3A, 1, 0x20},
};

// Sizes the table, so it must count just what the expansion loop produces: 0x100 to 0x12E in steps
// of 2 is 46 / 2 + 1 = 24 entries.
constexpr size_t countLowerCaseMappings()
{
    size_t n = 0;
    for (const auto& rule : lowerCaseRules)
        n += (rule.last - rule.first) / rule.step + 1;
    return n;
}

struct LowerCasePair
{
    uint32_t upper;
    uint32_t lower;
};

constexpr auto makeLowerCaseTable()
{
    std::array<LowerCasePair, countLowerCaseMappings()> table{};
    size_t n = 0;
    for (const auto& rule : lowerCaseRules)
        for (uint32_t c = rule.first; c <= rule.last; c += rule.step)
            table[n++] = {c, static_cast<uint32_t>(static_cast<int32_t>(c) + rule.delta)};
    // Ascending order by upper is what the binary search in toLowerCaseCodePoint relies on.
    for (size_t i = 1; i < n; ++i) // insertion sort: constexpr-friendly
        for (size_t j = i; j > 0 && table[j - 1].upper > table[j].upper; --j)
        {
            const auto held = table[j];
            table[j] = table[j - 1];
            table[j - 1] = held;
        }
    return table;
}

constexpr auto lowerCaseTable = makeLowerCaseTable();
// A change to the rules that alters the number of mappings stops the build until this count is
// updated with it.
static_assert(lowerCaseTable.size() == 669);

// The extra unit is the terminator, already zero from calloc, which is why the converters never
// write one.
template <typename Unit> Unit* allocateUnits(size_t count)
{
    return static_cast<Unit*>(std::calloc(count + 1, sizeof(Unit)));
}

} // namespace

int trailingBytesForLead(uint8_t lead) noexcept
{
    return trailingBytes[lead];
}

uint32_t decodeCodePointAt(const char* p) noexcept
{
    const auto lead = static_cast<uint8_t>(*p);
    const int trailing = trailingBytes[lead];
    // Five and six byte leads give 0, the same result as the terminator.
    if (trailing >= 4)
        return 0;
    // A stray continuation byte is sign-extended, so 0x80 gives 0xFFFFFF80 here, whereas
    // convertUTF8ToUTF32 gives 0x80 for it.
    if (isContinuation(lead))
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(lead)));
    uint32_t value = 0;
    decodeNext(p, value);
    return value;
}

int64_t countCodePoints(const char* text) noexcept
{
    int64_t n = 0;
    for (const char* p = text; *p != 0; p = nextCodePoint(p))
        ++n;
    return n;
}

char32_t* convertUTF8ToUTF32(const char* text)
{
    // countCodePoints and decodeNext both advance by nextCodePoint, so the count matches the
    // number of units written below, even for malformed text.
    auto* out = allocateUnits<char32_t>(static_cast<size_t>(countCodePoints(text)));
    if (out == nullptr)
        return nullptr;
    size_t n = 0;
    for (const char* p = text; *p != 0;)
    {
        uint32_t value = 0;
        p = decodeNext(p, value);
        out[n++] = static_cast<char32_t>(value);
    }
    return out;
}

// Writes one to four bytes without a terminator and returns how many; out needs room for four.
// Above 0x10FFFF it writes nothing and returns 0. Surrogate values are not singled out and take
// three bytes.
int writeUTF8(uint32_t c, char* out) noexcept
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    if (c < 0x80)
    {
        o[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800)
    {
        o[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c <= 0xFFFF)
    {
        o[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c <= 0x10FFFF)
    {
        o[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
        o[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        o[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 4;
    }
    return 0;
}

char* convertUTF32ToUTF8(const char32_t* text)
{
    char scratch[4];
    // The first pass encodes into scratch just to add up the lengths. Values above 0x10FFFF add 0
    // bytes in both passes and so drop out of the result.
    size_t numBytes = 0;
    for (const char32_t* p = text; *p != 0; ++p)
        numBytes += static_cast<size_t>(writeUTF8(static_cast<uint32_t>(*p), scratch));
    auto* out = allocateUnits<char>(numBytes);
    if (out == nullptr)
        return nullptr;
    char* o = out;
    for (const char32_t* p = text; *p != 0; ++p)
        o += writeUTF8(static_cast<uint32_t>(*p), o);
    return out;
}

char32_t* convertUTF16ToUTF32(const char16_t* text)
{
    // A high surrogate and the unit after it form one code point; a high surrogate just before
    // the terminator stands alone, so the terminator is never consumed.
    auto pairsWithNext = [](const char16_t* p) { return *p >= 0xD800 && *p <= 0xDBFF && p[1] != 0; };
    size_t count = 0;
    for (const char16_t* p = text; *p != 0; p += pairsWithNext(p) ? 2 : 1)
        ++count;
    auto* out = allocateUnits<char32_t>(count);
    if (out == nullptr)
        return nullptr;
    size_t n = 0;
    for (const char16_t* p = text; *p != 0;)
    {
        if (pairsWithNext(p))
        {
            // The constant is 0xD800 * 1024 + 0xDC00 - 0x10000, which removes both surrogate bases
            // and adds the plane offset in one step: D83D DE00 gives 0x1F600.
            out[n++] = static_cast<char32_t>(static_cast<uint32_t>(p[0]) * 1024 + p[1] - 0x35FDC00u);
            p += 2;
        }
        else
            out[n++] = static_cast<char32_t>(*p++);
    }
    return out;
}

char16_t* convertUTF32ToUTF16(const char32_t* text)
{
    size_t count = 0;
    // One unit below 0x10000, two up to 0x10FFFF and none above; the loop that fills the buffer
    // must make the same choice.
    for (const char32_t* p = text; *p != 0; ++p)
        count += *p < 0x10000 ? 1 : (*p <= 0x10FFFF ? 2 : 0);
    auto* out = allocateUnits<char16_t>(count);
    if (out == nullptr)
        return nullptr;
    size_t n = 0;
    for (const char32_t* p = text; *p != 0; ++p)
    {
        const auto c = static_cast<uint32_t>(*p);
        if (c < 0x10000)
            out[n++] = static_cast<char16_t>(c);
        else if (c <= 0x10FFFF)
        {
            // 0xD7C0 is 0xD800 less 0x10000 >> 10, so the offset needs no separate subtraction:
            // 0x1F600 gives 0x7D + 0xD7C0 = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
            out[n++] = static_cast<char16_t>((c >> 10) + 0xD7C0);
            out[n++] = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        }
    }
    return out;
}

// Null stands for both a code point above 0x10FFFF and a failed allocation. Without terminate the
// block holds just the encoded bytes, so it must not be read as a C string.
char* encodeUTF8(uint32_t codePoint, bool terminate)
{
    char bytes[4];
    const int n = writeUTF8(codePoint, bytes);
    if (n == 0)
        return nullptr;
    auto* out = static_cast<char*>(std::malloc(static_cast<size_t>(n) + (terminate ? 1 : 0)));
    if (out == nullptr)
        return nullptr;
    std::copy(bytes, bytes + n, out);
    if (terminate)
        out[n] = 0;
    return out;
}

bool isValidUTF8(const char* bytes, int32_t size, bool nulOnlyAtEnd)
{
    if (size <= 0)
        return true;
    if (bytes == nullptr)
        return false;
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    int32_t i = 0;
    while (i < size)
    {
        const uint8_t lead = b[i];
        // A zero byte ends the check. With nulOnlyAtEnd it must be the last byte; otherwise the
        // text is accepted and the bytes behind it are not looked at.
        if (lead == 0)
            return !nulOnlyAtEnd || i == size - 1;
        if (lead >= 0xFC)
            return false;
        const int trailing = trailingBytes[lead];
        // Keeps b[i + k] inside the buffer: with size 3 and i at 1, one byte remains, so a lead
        // that announces two fails. Subtracting from size also avoids overflow near the int32_t
        // limit.
        if (trailing > size - 1 - i)
            return false;
        for (int k = 1; k <= trailing; ++k)
            if (!isContinuation(b[i + k]))
                return false;
        i += 1 + trailing;
    }
    return true;
}

uint32_t toLowerCaseCodePoint(uint32_t c) noexcept
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    if (c < lowerCaseTable.front().upper || c > lowerCaseTable.back().upper)
        return c;
    // lower_bound yields the first entry not below c, which need not be c itself: 0xD7 lands on
    // 0xD8, fails the equality test and is returned unchanged, while 0xC9 is found and gives 0xE9.
    const auto* found = std::lower_bound(lowerCaseTable.begin(), lowerCaseTable.end(), c,
                                         [](const LowerCasePair& pair, uint32_t key) { return pair.upper < key; });
    return found != lowerCaseTable.end() && found->upper == c ? found->lower : c;
}

} // namespace Pyrane
