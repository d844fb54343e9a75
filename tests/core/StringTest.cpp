/*
 * Pins down the string type through tables of inputs and expected bytes: its states, shared
 * buffer, decoding, searching, comparing, deriving, number text and tokenising, followed by the
 * builder, the UTF-8 helpers and the clock. Two rules run through the tests. Positions and lengths
 * count code points while the expected texts are compared as bytes, and text given as a C string
 * is normalised while fromBytes and adoptBuffer keep bytes as they are. Where an operation has
 * nothing to change, comparing buffer pointers shows that the receiver's own buffer came back.
 */
#include "core/String.h"
#include "core/StringBuilder.h"
#include "core/StringTokenizer.h"
#include "core/Time.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <ctime>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

using Pyrane::String;

namespace
{

// Null gets a visible marker, so a test can tell it from the empty text. The byte count leaves out
// the terminator.
std::string bytesOf(const String& s)
{
    return s.isNull() ? std::string("<null>") : std::string(s.toUTF8(), static_cast<size_t>(s.getNumBytes(false)));
}

// The tokenizer is taken by value and run to its end, with hasMoreTokens asked before each token.
std::vector<std::string> tokens(Pyrane::StringTokenizer tokenizer)
{
    std::vector<std::string> out;
    while (tokenizer.hasMoreTokens())
        out.push_back(tokenizer.nextToken().toStdString());
    return out;
}

} // namespace

TEST(StringStates, NullAndEmptyAreDifferentStates)
{
    const String null;
    const String empty("");
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.isEmpty());
    EXPECT_TRUE(null.isNullOrEmpty());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.isNullOrEmpty());
    EXPECT_FALSE(String("a").isNullOrEmpty());
    // Null equals nothing, not even another null or itself, so isNull is the way to test for it.
    // Two empty strings are equal.
    EXPECT_FALSE(null.equals(String()));
    EXPECT_TRUE(empty.equals(String("")));
    EXPECT_FALSE(null.equals(empty));
    EXPECT_FALSE(null.equalsIgnoreCase(null));
    // A null string has no bytes to point at, so code that hands this pointer to C functions has
    // to check it first.
    EXPECT_EQ(null.toUTF8(), nullptr);
    EXPECT_TRUE(String::nullString.isNull());
    EXPECT_TRUE(String::emptyString.isEmpty() && !String::emptyString.isNull());
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isNull());
    EXPECT_EQ(String::pathSeparator.toStdString(), "/"); // this platform's separator
}

TEST(StringStates, CopiesShareOneCountedBuffer)
{
    String a("shared");
    ASSERT_EQ(a.getCharPointer()->getReferenceCount(), 1);
    {
        String b(a);
        String c;
        c = b;
        String& alias = c;
        c = alias; // self-assignment changes no count
        c = a;     // same buffer: no count changes either
        // The holders are a, b and c. Had either of the last two assignments counted again, this
        // would be higher than 3.
        EXPECT_EQ(a.getCharPointer()->getReferenceCount(), 3);
        EXPECT_TRUE(b.getCharPointer()->sharesBytesWith(*c.getCharPointer()));
        String moved(std::move(b));
        // The move passes on b's hold on the buffer instead of adding one.
        EXPECT_EQ(a.getCharPointer()->getReferenceCount(), 3);
    }
    EXPECT_EQ(a.getCharPointer()->getReferenceCount(), 1);
}

// Normalising construction decodes by the lead byte alone and encodes again. These are the
// results of that rule for well-formed, malformed, overlong, surrogate and cut-short input.
TEST(StringUtf8, ConstructionNormalisesByTheLeadByteRule)
{
    struct Case
    {
        const char* input;
        std::string bytes;
        int64_t length;
    };
    // A lead byte gives its low bits, and each continuation byte adds six more. C0 AF gives 0 * 64
    // + 0x2F = '/'. E2 82 cut short gives 2 * 64 + 2 = 0x82, encoded again as C2 82. A lone C3
    // gives just its low bits, 3. F4 90 80 80 gives 0x110000, which has no encoding and vanishes.
    const Case cases[] = {
        {"plain", "plain", 5},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", 3}, // é € U+1D11E
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 1},                                         // U+10FFFF
        {"\x80", "\xC2\x80", 1},                                                             // stray continuation
        {"a\xBF", "a\xC2\xBF", 2},
        {"\xC0\xAF", "/", 1},                // overlong forms are decoded, not refused
        {"\xE0\x80\xAF", "/", 1},            //
        {"\xED\xA0\x80", "\xED\xA0\x80", 1}, // a surrogate passes through
        {"a\xE2\x82", "a\xC2\x82", 2},       // cut short by the terminator
        {"\xC3", "\x03", 1},                 //
        {"\xC3"
         "A",
         "\x03", 1}, // decoding stops at 'A', which the lead byte still covers
        {"\xF4\x90\x80\x80"
         "b",
         "b", 1}, // above U+10FFFF: no bytes
        {"\xF8\x88\x80\x80\x80"
         "b",
         "b", 1},
        {"\xF0", "", 0}, // decodes to 0, which ends the text
    };
    for (const auto& c : cases)
    {
        // PrintToString escapes the raw bytes, so a failing case can be recognised in the output.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
        const String s(c.input);
        EXPECT_EQ(bytesOf(s), c.bytes);
        EXPECT_EQ(s.length(), c.length);
        EXPECT_FALSE(s.isNull());
    }
}

TEST(StringUtf8, FromBytesKeepsBytesUnchanged)
{
    const String s = String::fromBytes("\x80", 0, 1);
    EXPECT_EQ(bytesOf(s), "\x80");
    EXPECT_EQ(s.length(), 1);
    // The byte 0x80 is -128 as a signed char and widens to 0xFFFFFF80. The normalised string below
    // holds C2 80 instead and reads as 0x80.
    EXPECT_EQ(s.codePointAt(0), static_cast<uint32_t>(-128)); // a stray byte reads as signed
    EXPECT_EQ(bytesOf(String("\x80")), "\xC2\x80");
    EXPECT_EQ(String("\x80").codePointAt(0), 0x80u);
    // The two offsets are byte positions, and the end is not included.
    EXPECT_EQ(bytesOf(String::fromBytes("abcdef", 2, 4)), "cd");
}

// Text that is not valid UTF-8 reaches strings unnormalised (files, hosts). Every operation on
// such text must stay inside the buffer; the sanitizer build checks that.
TEST(StringUtf8, MalformedBytesNeverReadOutsideTheBuffer)
{
    struct Case
    {
        std::string bytes;
        int64_t length;
    };
    // Length follows what lead bytes announce, limited by the end of the buffer. In C3 'A' C3 the
    // first C3 also covers 'A', and the last one counts alone, which makes 2. A continuation byte
    // with no lead byte counts as one.
    const Case cases[] = {
        {"ab\xE2", 3},    // cut three-byte sequence at the end
        {"\xF0\x9F", 1},  // cut four-byte sequence
        {"\xFC", 1},      // five trailing bytes announced, none there
        {"x\xF8\x80", 2}, //
        {"\xC3"
         "A"
         "\xC3",
         2},                 // a lead byte swallows the next byte, whatever it is
        {"\x80\x81\x82", 3}, // continuation bytes only
        {"\xE0\x80\xAF\xED\xA0\x80", 2},
    };
    // The second needle passes through normalisation, while the one from fromBytes stays a bare
    // lead byte, so broken text is also searched for broken text.
    const String needles[] = {String("a"), String("\xE2"), String("A"), String::fromBytes("\xC3", 0, 1), String("")};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const String s = String::fromBytes(c.bytes.data(), 0, static_cast<int64_t>(c.bytes.size()));
        ASSERT_EQ(s.length(), c.length);
        // The indexes run from one before the text to one past its end, so both out-of-range sides
        // are tried.
        for (int64_t i = -1; i <= s.length() + 1; ++i)
        {
            (void)s.codePointAt(i);
            for (int64_t j = i; j <= s.length() + 1; ++j)
                EXPECT_LE(s.substring(i, j).getNumBytes(false), s.getNumBytes(false));
            (void)s.substring(i);
        }
        for (const auto& needle : needles)
        {
            (void)s.indexOf(needle, 0);
            (void)s.contains(needle);
            (void)s.startsWith(needle);
            (void)s.endsWith(needle);
            (void)s.compare(needle);
            (void)s.compareIgnoreCase(needle);
            (void)s.replace(needle, String("zz"));
            (void)s.substringBefore(needle, true);
            // The empty needle goes only to the calls above; trimming and splitting get needles
            // with content.
            if (!needle.isEmpty())
            {
                (void)s.trim(needle);
                (void)tokens(Pyrane::StringTokenizer(s, needle, false));
                (void)tokens(Pyrane::StringTokenizer(s, needle, true));
            }
        }
        (void)s.lastIndexOf(static_cast<uint32_t>('A'));
        (void)s.trim(static_cast<uint32_t>(0xE2));
        (void)s.hashCode();
        EXPECT_FALSE(s.toLowerCase().isNull());
        EXPECT_FALSE(String(s.toUTF8()).isNull());
        // Two separate buffers with the same malformed bytes still compare equal.
        EXPECT_TRUE(s.equals(String::fromBytes(c.bytes.data(), 0, static_cast<int64_t>(c.bytes.size()))));
    }
}

TEST(StringUtf16, ConvertsPairsAndKeepsLoneSurrogates)
{
    // The surrogate pair becomes one four-byte sequence, not two of three bytes.
    EXPECT_EQ(bytesOf(String(u"\u00E9\u20AC\U0001D11E")), "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
    // A low surrogate without a partner is encoded by itself as three bytes, and the character
    // after it is kept.
    const char16_t loneLow[] = {0xDC00, 'a', 0};
    EXPECT_EQ(bytesOf(String(loneLow)), "\xED\xB0\x80"
                                        "a");
    const char16_t highAtEnd[] = {'a', 0xD800, 0}; // never pairs with the terminator
    EXPECT_EQ(bytesOf(String(highAtEnd)), "a\xED\xA0\x80");

    // Each conversion returns a new zero-terminated block that the caller frees. U+1D11E less
    // 0x10000 is 0xD11E: the upper ten bits, 0x34, give 0xD834 and the lower ten, 0x11E, give
    // 0xDD1E.
    char32_t* wide = Pyrane::convertUTF8ToUTF32("\xF0\x9D\x84\x9E");
    char16_t* utf16 = Pyrane::convertUTF32ToUTF16(wide);
    EXPECT_EQ(utf16[0], 0xD834);
    EXPECT_EQ(utf16[1], 0xDD1E);
    EXPECT_EQ(utf16[2], 0);
    std::free(wide);
    std::free(utf16);
}

TEST(StringComparison, OrdersBytesUnsigned)
{
    struct Case
    {
        const char* a;
        const char* b;
        int64_t start;
        int expected;
    };
    // The start applies to the left text only and counts code points, so start 1 in "éx" skips two
    // bytes. "é" sorts after "z" because its first byte is 195 against 122; read as signed it
    // would be -61 and sort first. A text that is a prefix of the other sorts before it.
    const Case cases[] = {
        {"a", "ab", 0, -1}, {"b", "a", 0, 1}, {"abc", "abc", 0, 0},  {"\xC3\xA9", "z", 0, 1},
        {"", "", 0, 0},     {"", "a", 0, -1}, {"xabc", "abc", 1, 0}, {"\xC3\xA9x", "x", 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(String(c.a).compare(String(c.b), c.start), c.expected);
    }
}

TEST(StringComparison, IgnoringCaseUsesTheLowerCaseTable)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"Hello", "hELLO", 0}, {"\xC3\x80\xC3\x89\xC4\xB0", "\xC3\xA0\xC3\xA9i", 0}, // ÀÉİ / àéi
        {"ABC", "abd", -1},    {"b", "A", 1},
        {"\xC3\x9F", "ss", 1}, // ß has no one-code-point lower case partner
        {"Z", "\xC3\xA9", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(String(c.a).compareIgnoreCase(String(c.b)), c.expected);
        // Equality has to agree with a comparison result of 0 in each case.
        EXPECT_EQ(String(c.a).equalsIgnoreCase(String(c.b)), c.expected == 0);
    }
    EXPECT_FALSE(String("a").equalsIgnoreCase(String()));
}

TEST(StringQueries, HashCodeIsTheSignedByteRecurrence)
{
    // Each step is hash * 31 + byte, wrapped to 32 bits. "ab" gives 97 * 31 + 98 = 3105. The bytes
    // of "é" count as -61 and -87, so -61 * 31 - 87 = -1978; unsigned bytes would change the hash
    // of non-ASCII text.
    const std::pair<const char*, int32_t> cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 3105},
        {"\xC3\xA9", -1978},
        {"Status", -1808614382},
        {"The quick brown fox", -1739336029},
    };
    for (const auto& [text, hash] : cases)
        EXPECT_EQ(String(text).hashCode(), hash) << text;
}

TEST(StringSearch, IndexOfCountsCodePoints)
{
    struct Case
    {
        const char* text;
        const char* needle;
        int64_t start;
        int64_t expected;
    };
    // An empty needle is not found, although startsWith and endsWith accept one. A negative start
    // counts as 0. In "éaé" the second "é" is at index 2 by code points, while its byte offset is
    // 3.
    const Case cases[] = {
        {"abc", "", 0, -1},
        {"abc", "c", 3, -1},
        {"abc", "c", 2, 2},
        {"abcabc", "bc", 2, 4},
        {"a", "ab", 0, -1},
        {"abab", "abab", 0, 0},
        {"\xC3\xA9"
         "a\xC3\xA9",
         "\xC3\xA9", 1, 2},
        {"x\xE2\x82\xAC"
         "y",
         "y", 0, 2},
        {"abc", "b", -5, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " / " + c.needle);
        EXPECT_EQ(String(c.text).indexOf(String(c.needle), c.start), c.expected);
        // contains takes the same start and has to agree with indexOf.
        EXPECT_EQ(String(c.text).contains(String(c.needle), c.start), c.expected >= 0);
    }
    // The cast selects the search for a single code point instead of a string.
    EXPECT_EQ(String("a.b.c").indexOf(static_cast<uint32_t>('.'), 2), 3);
    EXPECT_EQ(String("a\xC3\xA9"
                     "b\xC3\xA9")
                  .lastIndexOf(0xE9u),
              3);
    EXPECT_EQ(String("").lastIndexOf(static_cast<uint32_t>('a')), -1);
    EXPECT_EQ(String("abc").lastIndexOf(static_cast<uint32_t>('z')), -1);
}

TEST(StringSearch, PrefixesAndSuffixes)
{
    EXPECT_TRUE(String("abc").startsWith(String("")));
    EXPECT_TRUE(String("abc").endsWith(String("")));
    EXPECT_TRUE(String("abc").startsWith(String("ab")));
    EXPECT_TRUE(String("abc").startsWith(String("bc"), 1));
    EXPECT_FALSE(String("ab").startsWith(String("abc")));
    EXPECT_TRUE(String("x\xC3\xA9").endsWith(String("\xC3\xA9")));
    EXPECT_FALSE(String("a").endsWith(String("ba")));
    EXPECT_TRUE(String("\xC3\xA9x").startsWith(0xE9u));
    EXPECT_TRUE(String("x\xE2\x82\xAC").endsWith(0x20ACu));
    EXPECT_FALSE(String("").startsWith(static_cast<uint32_t>('a')));
    // A null receiver reads as the empty text.
    EXPECT_FALSE(String().startsWith(String("a")));
    // Although null does not equal the empty string, it starts with it.
    EXPECT_TRUE(String().startsWith(String("")));
    EXPECT_FALSE(String().endsWith(String("a")));
    // A start beyond the end leaves nothing on the left, and nothing sorts before "a".
    EXPECT_EQ(String().compare(String("a"), 2), -1);
}

TEST(StringDerivation, ConcatenationAndNullOperands)
{
    const String x("x");
    // The operator spells a null operand out as "<null>", while concat below leaves it out.
    EXPECT_EQ(bytesOf(x + String()), "x<null>");
    EXPECT_EQ(bytesOf(String() + x), "<null>x");
    EXPECT_EQ(bytesOf(x + "\x80"), "x\xC2\x80");                            // text operands are normalised
    EXPECT_EQ(bytesOf(x.concat(String::fromBytes("\x80", 0, 1))), "x\x80"); // buffers are joined as they are
    EXPECT_EQ(bytesOf(x + 42), "x42");
    EXPECT_EQ(bytesOf(x + -3), "x-3");
    // Appending nothing returns the receiver's own buffer instead of a new one.
    EXPECT_EQ(x.concat(String("")).getCharPointer(), x.getCharPointer());
    EXPECT_EQ(x.concat(String()).getCharPointer(), x.getCharPointer());
    EXPECT_EQ((x + "ab").length(), 3);
}

TEST(StringDerivation, SubstringsCountCodePoints)
{
    // Four code points in 1 + 2 + 1 + 3 = 7 bytes, so a mix-up of the two counts shows in the
    // cases below.
    const String s("a\xC3\xA9"
                   "b\xE2\x82\xAC");
    struct Case
    {
        int64_t start;
        int64_t end;
        std::string expected;
    };
    // The end is not included. Bounds are pulled into the text, so -2 acts as 0 and 99 as 4, and a
    // start behind the end gives an empty text.
    const Case cases[] = {
        {0, 4,
         "a\xC3\xA9"
         "b\xE2\x82\xAC"},
        {1, 2, "\xC3\xA9"},
        {2, 2, ""},
        {3, 4, "\xE2\x82\xAC"},
        {-2, 1, "a"},
        {2, 99, "b\xE2\x82\xAC"},
        {3, 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesOf(s.substring(c.start, c.end)), c.expected) << c.start << ".." << c.end;
    EXPECT_EQ(bytesOf(s.substring(2)), "b\xE2\x82\xAC");
    EXPECT_EQ(bytesOf(String("key=value").substringBefore(String("="), false)), "key");
    EXPECT_EQ(bytesOf(String("key=value").substringBefore(String("="), true)), "key=");
    const String none("novalue");
    // Without the separator the whole text comes back in the same buffer, so the result alone does
    // not tell whether one was found.
    EXPECT_EQ(none.substringBefore(String("="), false).getCharPointer(), none.getCharPointer());
}

TEST(StringDerivation, ReplaceNeverSearchesInsertedText)
{
    struct Case
    {
        const char* text;
        const char* from;
        const char* to;
        std::string expected;
    };
    // The search goes on behind the replaced match in the source. "aaa" with "a" to "aa" therefore
    // ends at six letters, and "aa" to "b" takes the leftmost pair and leaves one 'a'.
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"a", "a", "aa", "aa"},
        {"aaa", "a", "", ""},
        {"aaa", "aa", "b", "ba"},
        {"x\xC3\xA9y\xC3\xA9", "\xC3\xA9", "e", "xeye"},
        {"a.b.c", ".", "::", "a::b::c"},
    };
    for (const auto& c : cases)
    {
        const String result = String(c.text).replace(String(c.from), String(c.to));
        EXPECT_EQ(bytesOf(result), c.expected) << c.text;
        // Removing all the text leaves an empty string, not a null one.
        EXPECT_FALSE(result.isNull());
    }
    const String s("abab");
    // Equal texts, no match and an empty search text all return the receiver's buffer.
    EXPECT_EQ(s.replace(String("ab"), String("ab")).getCharPointer(), s.getCharPointer());
    EXPECT_EQ(s.replace(String("zz"), String("y")).getCharPointer(), s.getCharPointer());
    EXPECT_EQ(s.replace(String(""), String("y")).getCharPointer(), s.getCharPointer());
    EXPECT_EQ(bytesOf(String("a\\b\\c").replace('\\', '/')), "a/b/c");
    EXPECT_EQ(s.replace('z', 'y').getCharPointer(), s.getCharPointer());
}

TEST(StringDerivation, TrimRemovesRepetitionsAtBothEnds)
{
    EXPECT_EQ(bytesOf(String("  a  ").trim(static_cast<uint32_t>(' '))), "a");
    EXPECT_EQ(bytesOf(String("   ").trim(static_cast<uint32_t>(' '))), "");
    EXPECT_EQ(bytesOf(String("").trim(static_cast<uint32_t>(' '))), "");
    EXPECT_EQ(bytesOf(String("a b").trim(static_cast<uint32_t>(' '))), "a b");
    // The code point is removed as a whole, both of its bytes together.
    EXPECT_EQ(bytesOf(String("\xC3\xA9x\xC3\xA9\xC3\xA9").trim(0xE9u)), "x");
    // The string form removes whole copies of "ab": two at the front and one at the back.
    EXPECT_EQ(bytesOf(String("ababxab").trim(String("ab"))), "x");
    EXPECT_EQ(bytesOf(String("abab").trim(String("ab"))), "");
    EXPECT_EQ(bytesOf(String("abc").trim(String(""))), "abc"); // an empty string trims nothing
}

TEST(StringDerivation, LowerCaseMapsOneCodePointEach)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\xC3\x80\xC3\x89\xC4\xB0", "\xC3\xA0\xC3\xA9i"}, // ÀÉİ
        {"\xC7\x85", "\xC7\x86"},                          // U+01C5
        {"\xC3\x9F\xC3\x97", "\xC3\x9F\xC3\x97"},          // ß and × unchanged
        {"MiXeD 123", "mixed 123"},
        {"\xD0\x81\xD0\xAF", "\xD1\x91\xD1\x8F"}, // Ё Я
    };
    for (const auto& [upper, lower] : cases)
        EXPECT_EQ(bytesOf(String(upper).toLowerCase()), lower) << upper;
}

TEST(StringLowerCaseTable, Has669EntriesAndTheListedSamples)
{
    // Walking the entire code point range catches an added or lost entry. It would not notice a
    // wrong target, which is what the samples are for.
    int mapped = 0;
    for (uint32_t c = 0; c <= 0x10FFFF; ++c)
        if (Pyrane::toLowerCaseCodePoint(c) != c)
            ++mapped;
    EXPECT_EQ(mapped, 669);

    // Several samples map to themselves because they sit in gaps between mapped letters, such as
    // 0xD7 between 0xC0 and 0xDE, or because they are lower case already, such as 0x101. A table
    // built from plain ranges would get the gaps wrong.
    const std::pair<uint32_t, uint32_t> samples[] = {
        {'A', 'a'},       {'Z', 'z'},       {0xC0, 0xE0},     {0xD7, 0xD7},     {0xDE, 0xFE},     {0x100, 0x101},
        {0x101, 0x101},   {0x130, 0x69},    {0x139, 0x13A},   {0x178, 0xFF},    {0x181, 0x253},   {0x1B7, 0x292},
        {0x1C4, 0x1C6},   {0x1C5, 0x1C6},   {0x1F1, 0x1F3},   {0x216, 0x217},   {0x386, 0x3AC},   {0x388, 0x3AD},
        {0x38F, 0x3CE},   {0x3A2, 0x3A2},   {0x3AB, 0x3CB},   {0x40D, 0x40D},   {0x401, 0x451},   {0x42F, 0x44F},
        {0x4F8, 0x4F9},   {0x531, 0x561},   {0x10C5, 0x10F5}, {0x1E94, 0x1E95}, {0x1EF8, 0x1EF9}, {0x1F59, 0x1F51},
        {0x1F5A, 0x1F5A}, {0x1FE9, 0x1FE1}, {0x24B6, 0x24D0}, {0xFF21, 0xFF41}, {0xFF3A, 0xFF5A}, {0xFF41, 0xFF41},
    };
    for (const auto& [upper, lower] : samples)
        EXPECT_EQ(Pyrane::toLowerCaseCodePoint(upper), lower) << std::hex << upper;
}

TEST(StringNumbers, NumberText)
{
    // Both zeros shorten to "0" even under "%f", while 0.5 keeps its six decimals. For truth
    // values the second argument chooses words over digits: true with false gives "1", and false
    // with true gives "false".
    const std::pair<String, const char*> cases[] = {
        {String(0.0, "%f"), "0"},
        {String(-0.0, "%f"), "0"},
        {String(0.5, "%f"), "0.500000"},
        {String(0.25f, "%f"), "0.250000"},
        {String(-1.5, "%g"), "-1.5"},
        {String(42, "%i"), "42"},
        {String(-7, "%d"), "-7"},
        {String(4294967295u, "%u"), "4294967295"},
        {String(true, false), "1"},
        {String(false, true), "false"},
        {String(true, true), "true"},
        {String::valueOf(12, "%s"), "12"},           // a format for the wrong type falls back
        {String::valueOf(1.5, "%f %f"), "1.500000"}, // so does a format with two conversions
        {String::valueOf(1.5, "%.2f"), "1.50"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(bytesOf(text), expected);
}

TEST(StringNumbers, ParsingTakesTheLongestPrefix)
{
    // Leading spaces are skipped and parsing stops at the first character that does not fit. No
    // digits give 0, and values out of range stop at the limits of int instead of wrapping.
    const std::pair<const char*, int32_t> ints[] = {
        {" 42abc", 42}, {"abc", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"-17", -17}, {"", 0},
    };
    for (const auto& [text, value] : ints)
    {
        EXPECT_EQ(String(text).toInt(), value) << text;
        // The static version on raw text has to agree with the member.
        EXPECT_EQ(String::parseInt(text), value) << text;
    }
    EXPECT_EQ(String("1e3").toDouble(), 1000.0);
    EXPECT_EQ(String(" 2.5x").toDouble(), 2.5);
    EXPECT_EQ(String("x").toDouble(), 0.0);

    const std::pair<const char*, bool> valid[] = {
        {"1.5", true}, {"-1e-3", true}, {"1.5 ", false}, {"", false}, {"abc", false}, {"1,5", false},
    };
    for (const auto& [text, ok] : valid)
        EXPECT_EQ(String::isValidDouble(text), ok) << text;
    // Only the given number of characters is looked at: three see "1.5", four also see the 'x'.
    EXPECT_TRUE(String::isValidDoubleWithLength("1.5xyz", 3));
    EXPECT_FALSE(String::isValidDoubleWithLength("1.5xyz", 4));
}

// Hosts often set a locale whose decimal separator is a comma; number text must not follow it.
TEST(StringNumbers, NumberTextIgnoresACommaDecimalLocale)
{
    // Copied at once, because the next setlocale call may overwrite the returned text. A skip
    // below needs no restoring, since a failed setlocale changes nothing.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The C++ global locale is switched as well, so number code built on streams is covered along
    // with the C functions.
    const std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5"); // the locale is really in force

    EXPECT_EQ(bytesOf(String(0.5, "%f")), "0.500000");
    // A parser that followed the locale would stop at the '.' and return 0.
    EXPECT_EQ(String("0.5").toDouble(), 0.5);
    EXPECT_EQ(String("1234").toInt(), 1234);
    EXPECT_TRUE(String::isValidDouble("2.25"));
    EXPECT_FALSE(String::isValidDouble("2,25"));

    // Setting a named C++ locale also sets the C one, so the C locale is restored last to end up
    // with its old value.
    std::locale::global(previous);
    std::setlocale(LC_ALL, previousC.c_str());
}

TEST(StringConversion, StdStringAndStreams)
{
    EXPECT_EQ(String(std::string("ab\0cd", 5)).toStdString(), "ab"); // stops at the zero byte
    // Conversion turns null into an empty text, while the stream operator below prints "<null>".
    EXPECT_EQ(String().toStdString(), "");
    std::ostringstream out;
    out << String("a") << String() << String("\xC3\xA9");
    EXPECT_EQ(out.str(), "a<null>\xC3\xA9");
}

TEST(StringConversion, AdoptBufferTakesTheBlockAndTerminatesIt)
{
    Pyrane::HeapBlock<char> block(3);
    block[0] = 'a';
    block[1] = 'b';
    block[2] = 'c'; // no terminator
    // The three bytes have no terminator, so adoption has to supply one without losing the 'c'.
    const String s = String::adoptBuffer(block);
    EXPECT_EQ(bytesOf(s), "abc");
    // The block is left empty, so the memory has one owner and is not freed twice.
    EXPECT_EQ(block.getData(), nullptr);

    Pyrane::HeapBlock<char> stray(2);
    stray[0] = '\x80';
    // The second byte is the zero the block was filled with, so the text ends there and is one
    // byte long.
    EXPECT_EQ(bytesOf(String::adoptBuffer(stray)), "\x80"); // not normalised
}

TEST(StringTokenizer, SplitsOnWholeSeparators)
{
    using Tokens = std::vector<std::string>;
    struct Case
    {
        const char* text;
        const char* delimiter;
        bool returnDelimiters;
        Tokens expected;
    };
    // Empty tokens are dropped at the ends and between neighbouring separators. When separators
    // are returned, each one is its own token, so "a..b" gives four tokens with no empty one in
    // the middle. A longer separator is matched as a whole: "::::" counts as two of "::".
    const Case cases[] = {
        {"2.0.2", ".", false, {"2", "0", "2"}},
        {"a..b", ".", false, {"a", "b"}},
        {".a.", ".", false, {"a"}},
        {"", ".", false, {}},
        {"...", ".", false, {}},
        {"a.b", ".", true, {"a", ".", "b"}},
        {"a..b", ".", true, {"a", ".", ".", "b"}},
        {"k::v::::w", "::", false, {"k", "v", "w"}},
        {"x, y", ", ", true, {"x", ", ", "y"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(tokens(Pyrane::StringTokenizer(String(c.text), String(c.delimiter), c.returnDelimiters)), c.expected);
        // A one-character separator also goes through the char constructor, which has to give the
        // same tokens.
        if (std::strlen(c.delimiter) == 1)
        {
            EXPECT_EQ(tokens(Pyrane::StringTokenizer(String(c.text), c.delimiter[0], c.returnDelimiters)), c.expected);
        }
    }
}

TEST(StringBuilder, GrowsByDoublingTheUsableSize)
{
    // One place of the capacity is kept for the terminator and only the rest is doubled: 128 has
    // 127 usable, then 2 * 127 + 1 = 255, then 2 * 254 + 1 = 509. So 254 characters still fit into
    // 255, and 255 characters force the step to 509. Reaching 1017 characters takes two more
    // steps, through 1017 to 2033.
    const std::pair<int, int64_t> cases[] = {{0, 128},   {127, 128}, {128, 255},  {254, 255},
                                             {255, 509}, {300, 509}, {1017, 2033}};
    for (const auto& [n, capacity] : cases)
    {
        Pyrane::StringBuilder builder;
        const std::string bytes(static_cast<size_t>(n), 'x');
        builder.append(bytes.c_str());
        EXPECT_EQ(builder.getCapacity(), capacity) << n;
        EXPECT_EQ(builder.getLength(), n);
        EXPECT_EQ(builder.toString().toStdString(), bytes);
    }
}

TEST(StringBuilder, AppendsFromAnOffsetAndNormalisesOnOutput)
{
    Pyrane::StringBuilder builder;
    // The offset skips the first seven characters, so only "value" is added.
    builder.append("prefix:value", 7);
    builder.append(String("-x"), 1);
    builder.append("abc", 10); // an offset past the text appends nothing
    builder.append(String(""));
    // The stray byte is stored as it is and becomes C2 80 only when toString builds the string.
    builder.append(String::fromBytes("\x80", 0, 1));
    EXPECT_EQ(bytesOf(builder.toString()), "valuex\xC2\x80");
}

TEST(StringUtf8, ValidityTest)
{
    struct Case
    {
        std::string bytes;
        bool nulOnlyAtEnd;
        bool valid;
    };
    // With the flag set, a zero byte is accepted only in last place; without it, anywhere. The
    // check looks at lead bytes and whether their continuation bytes follow within the size. Stray
    // continuation bytes and five-byte forms pass while six-byte forms fail, so a true result is
    // weaker than conformance to the UTF-8 standard.
    const Case cases[] = {
        {std::string("{}\0", 3), true, true},
        {std::string("{\0}\0", 4), true, false},
        {std::string("{\0}\0", 4), false, true},
        {"\xC3", true, false},
        {"\x80", true, true},
        {"\xC3\xA9", true, true},
        {"\xE2\x82", true, false}, // cut off by the size
        {"\xE2\x82"
         "A",
         true, false},                    // missing continuation byte
        {"\xC0\xAF", true, true},         // overlong forms are not checked
        {"\xED\xA0\x80", true, true},     // nor surrogates
        {"\xF7\xBF\xBF\xBF", true, true}, // nor values above U+10FFFF
        {"\xF8\x80\x80\x80\x80", true, true},
        {"\xFC\x80\x80\x80\x80\x80", true, false},
        {"", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // A copy of exactly the given size, so a read past it is caught.
        std::vector<char> exact(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(Pyrane::isValidUTF8(exact.data(), static_cast<int32_t>(exact.size()), c.nulOnlyAtEnd), c.valid);
    }
}

TEST(StringUtf8, EncodeOneCodePoint)
{
    // The values sit at the edges of the encoding lengths: 0x7FF is the last that fits into two
    // bytes, 0xFFFF the last in three and 0x10000 the first that needs four.
    const std::pair<uint32_t, std::string> cases[] = {
        {0x41, "A"},
        {0x7FF, "\xDF\xBF"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
    };
    for (const auto& [c, bytes] : cases)
    {
        char* encoded = Pyrane::encodeUTF8(c, true);
        ASSERT_NE(encoded, nullptr);
        // Reading the result as a C string relies on a zero after the encoded bytes.
        EXPECT_EQ(std::string(encoded), bytes);
        std::free(encoded);
    }
    // Above 0x10FFFF no block is returned, so callers have to check for null before using the
    // result.
    EXPECT_EQ(Pyrane::encodeUTF8(0x110000, true), nullptr);
}

TEST(Time, MillisecondsSince1970)
{
    // The reading is bracketed by two readings of the C clock. Those count whole seconds, so one
    // second of slack on each side keeps rounding between the clocks from failing the test.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t ms = Pyrane::Time::currentTimeMillis();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_GE(ms / 1000, before - 1);
    EXPECT_LE(ms / 1000, after + 1);
}
