/*
 * Checks the JSON reader and writer and the Variant tree that passes between them. Most tests turn
 * text into a Variant with parse(), turn it back with written(), and compare one-line texts, so
 * the two directions also check each other. Where that would hide a shared mistake, an outside
 * judge steps in: Python for escaping, JUCE for the written text, and callgrind for how the
 * reader's work grows. The reader accepts a lenient dialect whose exact error messages are part of
 * what is tested. The Variant tests at the end cover equality and copying, which the round trips
 * rely on.
 */
#include "core/JSON.h"
#include "core/JuceStringConversions.h"

#include "tests/core/ExternalTool.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <locale>
#include <random>
#include <string>

using Pyrane::NamedVariant;
using Pyrane::String;
using Pyrane::Variant;
namespace JSON = Pyrane::JSON;

namespace
{

// Carries the outcome and the tree together, so a test can look at the value even when parsing
// failed.
struct Parsed
{
    bool ok;
    std::string message;
    Variant value;
};

Parsed parse(const std::string& text)
{
    Parsed p;
    const Pyrane::Result r = JSON::parse(String::fromBytes(text.data(), 0, static_cast<int64_t>(text.size())), p.value);
    p.ok = r.ok;
    p.message = r.message.toStdString();
    // Syntax errors are reported through ok and message alone; the code stays 0 for them too.
    EXPECT_EQ(r.code, 0);
    return p;
}

std::string written(const Variant& v)
{
    return JSON::toString(v).toStdString();
}

} // namespace

// Every message of the reader, and the leniencies it keeps.
TEST(JSONReader, ErrorTexts)
{
    struct Case
    {
        std::string text;
        bool ok;
        std::string message;
    };
    // The texts mark where the reader gives up, down to the full stop that is present for arrays
    // and absent for objects at end of input. "[1," runs out of input while looking for a value,
    // whereas "[1" already has one and misses the bracket. "[tru]" begins like a literal and fails
    // at the closing bracket, but "[x]" is no value at all. A number's message quotes the complete
    // run of characters, as in 1.2.3, and 1e999 is refused because it overflows a double.
    const Case cases[] = {
        {"", true, "OK"},
        {" \t\r\n", true, "OK"},
        {"5", false, "Not a valid JSON root."},
        {"\xEF\xBB\xBF{}", false, "Not a valid JSON root."},
        {"\"a\"", false, "Not a valid JSON root."},
        {"[", false, "Unexpected end-of-input in object declaration."},
        {"[1,", false, "Unexpected end-of-input in object declaration."},
        {"{", false, "Unexpected end-of-input in object declaration"},
        {"{\"a\":1,", false, "Unexpected end-of-input in object declaration"},
        {"[1 2]", false, "Expected end of array character ']'."},
        {"[1", false, "Expected end of array character ']'."},
        {"[tru]", false, "Expected end of array character ']'."},
        {"[nul]", false, "Expected end of array character ']'."},
        {"{a:1}", false, "Expected object member declaration."},
        {"{\"\":1}", false, "Expected object member declaration."},
        {"{\"a\":1 \"b\":2}", false, "Expected object member declaration."},
        {"{\"a\":nul}", false, "Expected object member declaration."},
        {"{\"a\":1", false, "Expected object member declaration."},
        {"{\"abc", false, "Expected terminating \" char."},
        {"{\"a\" 1}", false, "Expected ':' char."},
        // The skip before a colon stops at structure, so a missing colon fails where it is.
        {"[{\"a\"}, {\"b\": 2}]", false, "Expected ':' char."},
        {"{\"a\" \"b\": 2}", false, "Expected ':' char."},
        {"{\"a\" , \"b\": 2}", false, "Expected ':' char."},
        {"{\"a\" [: 2]}", false, "Expected ':' char."},
        {"{\"a\" ]: 2}", false, "Expected ':' char."},
        {"{\"a\" {\"b\": 2}}", false, "Expected ':' char."},
        {"{\"a\" x y\t: 1}", true, "OK"},
        {"[,1]", false, "Unexpected value."},
        {"[x]", false, "Unexpected value."},
        {"{\"a\":", false, "Unexpected value."},
        {"[1.2.3]", false, "Number format not valid: 1.2.3"},
        {"[-]", false, "Number format not valid: -"},
        {"[1e]", false, "Number format not valid: 1e"},
        {"[1e999]", false, "Number format not valid: 1e999"},
        {"[-inf]", false, "Number format not valid: -inf"},
        {"[\"abc]", false, "Expected end of string character '\"'."},
        {"[\"a\\nb\"]", false, "Invalid character escaping sequence."},
        {"[\"a\\", false, "Invalid character escaping sequence."},
        {"[1,]", true, "OK"},
        {"{\"a\":1,}", true, "OK"},
        {"{\"a\":1} trailing words", true, "OK"},
        {"{\"a\" x : 1}", true, "OK"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.ok, c.ok);
        EXPECT_EQ(p.message, c.message);
    }
}

// A root must be an array or an object, so "true" fails, and the caller's 42 survives. Blank text
// is different: it succeeds and replaces the value with void.
TEST(JSONReader, RootFailureLeavesTheValueUnchanged)
{
    Variant value(42);
    EXPECT_FALSE(JSON::parse(String("true"), value).ok);
    EXPECT_EQ(value.getInt(), 42);
    EXPECT_TRUE(JSON::parse(String("  "), value).ok);
    EXPECT_TRUE(value.isVoid());
}

// What each text reads as, shown by the writer's line for it.
TEST(JSONReader, ReadsTheDialect)
{
    // A fraction or an exponent makes a number a double; anything else is an int, held at the
    // limits of 32 bits, so 3000000000 reads as 2147483647. A repeated member keeps the later
    // value, and a raw line break inside a string is accepted.
    const std::pair<std::string, std::string> cases[] = {
        {"[]", "[  ]"},
        {"{}", "{  }"},
        {"\n  [1,]", "[ 1 ]"},
        {"[1.5, 2, -3e2, +4]", "[ 1.500000, 2, -300.000000, 4 ]"},
        {"[3000000000, -3000000000]", "[ 2147483647, -2147483648 ]"},
        {"[true,false,null]", "[ true, false, null ]"},
        {"{\"a\":1,\"a\":2}", "{ \"a\" : 2 }"},
        {"{\"a\" x : 1}", "{ \"a\" : 1 }"},
        {"{\"b\":{\"c\":[{}]},\"a\":\"x\"}", "{ \"b\" : { \"c\" : [ {  } ] }, \"a\" : \"x\" }"},
        {"[\"a\\\\b\\\"c\"]", "[ \"a\\\\b\\\"c\" ]"},
        {"[\"line\nbreak\"]", "[ \"line\nbreak\" ]"},
        {"[\"\xC3\xA9\"]", "[ \"\xC3\xA9\" ]"},
        {"{\"na\\me\":1}", "{ \"na\\me\" : 1 }"}, // no escapes in names
    };
    for (const auto& [text, line] : cases)
    {
        const Parsed p = parse(text);
        ASSERT_TRUE(p.ok) << text << ": " << p.message;
        EXPECT_EQ(written(p.value), line) << text;
    }

    // Looks at the kinds directly and not through the writer, so that a mistake shared by reader
    // and writer cannot hide.
    const Parsed numbers = parse("[1.5, 2, -3e2, +4]");
    const auto& n = numbers.value.asArray();
    ASSERT_EQ(n.size(), 4);
    EXPECT_TRUE(n[0].isDouble() && n[0].getDouble() == 1.5);
    EXPECT_TRUE(n[1].isInt() && n[1].getInt() == 2);
    EXPECT_TRUE(n[2].isDouble() && n[2].getDouble() == -300.0);
    EXPECT_TRUE(n[3].isInt() && n[3].getInt() == 4);

    // The JSON string holds two escapes around a space, so the value is three characters:
    // backslash, space, double quote.
    const Parsed escapes = parse("[\"\\\\ \\\"\"]");
    EXPECT_EQ(escapes.value.asArray()[0].getString().toStdString(), "\\ \"");
}

// The limit itself is accepted and one level more is refused, which fixes the bound exactly.
TEST(JSONReader, BoundsTheNestingDepth)
{
    const auto nested = [](int depth)
    { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); };
    EXPECT_TRUE(parse(nested(JSON::maximumDepth)).ok);
    const Parsed tooDeep = parse(nested(JSON::maximumDepth + 1));
    EXPECT_FALSE(tooDeep.ok);
    EXPECT_EQ(tooDeep.message, "Maximum nesting depth exceeded.");

    std::string objects;
    // None of these objects is closed, yet the message is about depth: the reader must stop at the
    // bound and not go on to the end of the input.
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    const Parsed huge = parse(objects); // would exhaust the stack without the bound
    EXPECT_EQ(huge.message, "Maximum nesting depth exceeded.");
    EXPECT_EQ(parse(std::string(1000000, '[')).message, "Maximum nesting depth exceeded.");
}

TEST(JSONWriter, WritesOneLine)
{
    // Members are written in the order they were set, doubles with six decimals and ints without
    // any, which is how the reader tells the two apart again.
    Variant object(Variant::TypeObject);
    object.setProperty(String("Name"), Variant("A \"B\""));
    Variant values(Variant::TypeArray);
    values.asArray().add(Variant(1));
    values.asArray().add(Variant(0.5));
    object.setProperty(String("Values"), values);
    EXPECT_EQ(written(object), "{ \"Name\" : \"A \\\"B\\\"\", \"Values\" : [ 1, 0.500000 ] }");

    // Six decimals are used unless they would show a nonzero value as zero. 4e-7 would round to
    // 0.000000 and so takes the exponent form, while 6e-7 rounds up to 0.000001 and stays fixed,
    // losing precision. Minus zero keeps its sign. A string without text becomes null, but the
    // empty line is kept for a void root.
    const std::pair<Variant, std::string> scalars[] = {
        {Variant(), ""}, // the reader's void root
        {Variant(true), "true"},
        {Variant(false), "false"},
        {Variant(-12), "-12"},
        {Variant(0.0), "0.000000"},
        {Variant(-0.0), "-0.000000"},
        {Variant(0.25), "0.250000"},
        {Variant(1e20), "100000000000000000000.000000"},
        {Variant(-1e-78), "-1e-78"},
        {Variant(4e-7), "4e-07"},
        {Variant(6e-7), "0.000001"},
        {Variant(Variant::TypeString), "null"},
        {Variant(String()), "null"},
        {Variant("back\\slash"), "\"back\\\\slash\""},
        {Variant(Variant::TypeArray), "[  ]"},
        {Variant(Variant::TypeObject), "{  }"},
    };
    for (const auto& [value, line] : scalars)
        EXPECT_EQ(written(value), line);
    // Inside an array a void value needs a visible word, or the element would be lost.
    Variant holdsVoid(Variant::TypeArray);
    holdsVoid.asArray().add(Variant());
    EXPECT_EQ(written(holdsVoid), "[ null ]");
    // The input is a, backslash, quote, b. The backslash is doubled and the quote gets one of its
    // own, which makes three backslashes before the quote; unescaping must undo exactly that.
    EXPECT_EQ(JSON::escapeString(String("a\\\"b")).toStdString(), "a\\\\\\\"b");
    EXPECT_EQ(JSON::unescapeString(String("a\\\\\\\"b")).toStdString(), "a\\\"b");
}

// A string read from a file may hold a sequence that decodes to U+0000; writing it must cut only
// that string, not the line.
TEST(JSONWriter, MalformedTextCutsOnlyItsOwnString)
{
    // 0xF0 announces a four-byte character, but plain letters follow. The literals are split after
    // it because a hex escape would otherwise take in the letters a, b and c as further digits.
    const Parsed p = parse("[\"\xF0"
                           "abc\", \"after\", {\"\xF0"
                           "xyz\":1}]");
    ASSERT_TRUE(p.ok) << p.message;
    const std::string line = written(p.value);
    // The name keeps its bytes, which read back as the same name.
    EXPECT_EQ(line, "[ \"\", \"after\", { \"\xF0"
                    "xyz\" : 1 } ]");
    // The damaged string has become empty by now, so from here on writing and reading must no
    // longer change the line.
    const Parsed back = parse(line);
    ASSERT_TRUE(back.ok) << back.message;
    EXPECT_EQ(written(back.value), line);
}

// Numbers that are not finite must come back from a saved bank.
TEST(JSONWriter, NonFiniteDoublesReadBack)
{
    // JSON has no notation for these values. NaN is written as 0 and the infinities as the largest
    // finite double of their sign.
    const double max = std::numeric_limits<double>::max();
    Variant values(Variant::TypeArray);
    values.asArray().add(Variant(std::nan("")));
    values.asArray().add(Variant(std::numeric_limits<double>::infinity()));
    values.asArray().add(Variant(-std::numeric_limits<double>::infinity()));
    const std::string line = written(values);
    // NaN's place is checked as text because it has lost its kind: a bare 0 reads back as an int,
    // as the getInt below expects. The two numbers after it are left to the comparison of values.
    EXPECT_EQ(line.substr(0, 5), "[ 0, ");
    const Parsed back = parse(line);
    ASSERT_TRUE(back.ok) << back.message;
    const auto& v = back.value.asArray();
    EXPECT_EQ(v[0].getInt(), 0);
    EXPECT_EQ(v[1].getDouble(), max);
    EXPECT_EQ(v[2].getDouble(), -max);
}

TEST(JSONRoundTrip, WriterOutputReadsBackEqual)
{
    // Builds nested objects and arrays with strings, ints, bools and doubles, along with a name
    // that contains a space, a non-ASCII letter and quotes.
    Variant bank(Variant::TypeObject);
    bank.setProperty(String("Bank Name"), Variant("Factory \xC3\xA9 \"1\""));
    bank.setProperty(String("Version"), Variant(2020));
    Variant programs(Variant::TypeArray);
    for (int p = 0; p < 5; ++p)
    {
        Variant program(Variant::TypeObject);
        program.setProperty(String("Name"), Variant(String("Preset ") + p));
        program.setProperty(String("ReadOnly"), Variant(p % 2 == 0));
        Variant parameters(Variant::TypeObject);
        // These values have at most three decimals, such as 0.1, 0.225 and 0.35, so the writer's
        // six are enough for the strict comparison below.
        for (int i = 0; i < 20; ++i)
            parameters.setProperty(String("Amp 1A Param ") + i, Variant(0.125 * i + 0.1));
        program.setProperty(String("Parameters"), parameters);
        programs.asArray().add(program);
    }
    bank.setProperty(String("Programs"), programs);

    const String text = JSON::toString(bank);
    Variant back;
    ASSERT_TRUE(JSON::parse(text, back).ok);
    // Equality is strict about kind and member order, so this also shows that 2020 stayed an int
    // and that no member moved.
    EXPECT_TRUE(back == bank);
    EXPECT_EQ(JSON::toString(back).toStdString(), text.toStdString());

    // The counterexample: a third is written as 0.333333, which is off by about 3.3e-7, inside the
    // tolerance but not equal.
    Variant third(Variant::TypeArray);
    third.asArray().add(Variant(1.0 / 3.0));
    ASSERT_TRUE(JSON::parse(JSON::toString(third), back).ok);
    EXPECT_FALSE(back == third); // six decimals do not hold a third
    EXPECT_NEAR(back.asArray()[0].getDouble(), 1.0 / 3.0, 1e-6);
}

// Whatever double a text held, the writer's line for it reads back as a double of the same
// value (the same sign, for zero), and writing that gives the same line again.
TEST(JSONRoundTrip, DoublesComeBackAsEqualDoubles)
{
    const char* const numbers[] = {// tiny: six decimals would show no significant digit
                                   "-1e-78", "1e-7", "4e-7", "-4.9999e-7", "4.9e-324", "-5e-324",
                                   "2.2250738585072014e-308", "1e-300",
                                   // huge
                                   "1e300", "-1.7976931348623157e308", "1e20", "123456789012.5",
                                   // zeros, negative and written with exponents
                                   "0.0", "-0.0", "0e1", "0e+1", "-0e1", "0E-5",
                                   // exponents of ordinary values, and values that six decimals hold
                                   "1e5", "-3e2", "2.5E-3", "+7.5e1", "0.5", "-1234.25", "1e-6"};
    for (const char* number : numbers)
    {
        SCOPED_TRACE(number);
        // The brackets are needed because a bare number is not a valid root.
        const Parsed first = parse(std::string("[") + number + "]");
        ASSERT_TRUE(first.ok) << first.message;
        const Variant& read = first.value.asArray()[0];
        ASSERT_TRUE(read.isDouble());
        const std::string line = written(first.value);
        const Parsed back = parse(line);
        ASSERT_TRUE(back.ok) << line << ": " << back.message;
        const Variant& again = back.value.asArray()[0];
        // A whole value such as 0.0 must keep its decimals in the line, or it would come back as
        // an int.
        ASSERT_TRUE(again.isDouble()) << line;
        EXPECT_EQ(again.getDouble(), read.getDouble()) << line;
        // Minus zero compares equal to zero, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(again.getDouble()), std::signbit(read.getDouble())) << line;
        EXPECT_EQ(written(back.value), line);
    }
}

TEST(JSONRoundTrip, AVoidRootReadsBackVoid)
{
    // Starts as an int, so that being void afterwards can only come from the parse. The writer
    // gives empty text for void, and the reader takes empty text as void.
    Variant back(1);
    const Pyrane::Result result = JSON::parse(JSON::toString(Variant()), back);
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(back.isVoid());
}

// The one-pass escaping and unescaping against the rules they follow, each a pair of
// replacements in turn, done by Python on every string of backslashes, double quotes and two
// other characters up to seven long.
TEST(JSONEscapes, OnePassMatchesTheReplacementsInTurn)
{
    TempHome home;
    // The last piece is a two-byte UTF-8 letter, which shows that bytes above 127 pass through
    // unchanged.
    const std::string alphabet[] = {"\\", "\"", "a", "\xC3\xA9"};
    std::vector<std::string> texts = {""};
    // Grows the list one length at a time: first and last enclose the strings of the previous
    // length, and last is fixed before new ones are appended behind it. Indices are used because
    // push_back may move the storage. The sum 1 + 4 + 16 + ... + 16384 gives the 21845 strings
    // counted at the end.
    for (std::size_t first = 0, length = 0; length < 7; ++length)
    {
        const std::size_t last = texts.size();
        for (std::size_t i = first; i < last; ++i)
            for (const auto& piece : alphabet)
                texts.push_back(texts[i] + piece);
        first = last;
    }
    // Hex keeps quotes, backslashes and non-ASCII bytes away from the line-based files. The bytes
    // are taken as unsigned because a negative char would index before the digits.
    const auto hex = [](const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes)
            out += {digits[c >> 4], digits[c & 15]};
        return out;
    };
    {
        // The enclosing block closes the stream, so the file is complete on disk before Python
        // opens it.
        std::ofstream in(home.path() / "texts.txt");
        for (const auto& t : texts)
            in << hex(t) << "\n";
    }
    // Order matters when escaping: backslashes are doubled first, since doing quotes first would
    // double the backslashes just added for them. The script reads its lines in the order of texts
    // and answers with one pair per line.
    ExternalTool::python(home.path(), "out = open('expected.txt', 'w')\n"
                                      "for line in open('texts.txt'):\n"
                                      "    t = bytes.fromhex(line.strip())\n"
                                      "    e = t.replace(b'\\\\', b'\\\\\\\\').replace(b'\"', b'\\\\\"')\n"
                                      "    u = t.replace(b'\\\\\"', b'\"').replace(b'\\\\\\\\', b'\\\\')\n"
                                      "    out.write('x' + e.hex() + ' x' + u.hex() + '\\n')\n");
    std::ifstream expected(home.path() / "expected.txt");
    std::size_t checked = 0;
    for (const auto& t : texts)
    {
        std::string escaped, unescaped;
        // The leading x lets an empty result still count as a word for >>, which skips whitespace.
        // If the script failed, the words run out and the test stops here.
        ASSERT_TRUE(expected >> escaped >> unescaped);
        const String text = String::fromBytes(t.data(), 0, static_cast<int64_t>(t.size()));
        ASSERT_EQ(std::string("x") + hex(JSON::escapeString(text).toStdString()), escaped) << hex(t);
        ASSERT_EQ(std::string("x") + hex(JSON::unescapeString(text).toStdString()), unescaped) << hex(t);
        ++checked;
    }
    // Makes sure the loop really covered all the strings up to length seven.
    EXPECT_EQ(checked, 21845u);
}

#ifdef PYRANE_JSON_PARSE_ONCE
namespace
{
// The instructions that one JSON::parse of the text executes, counted by callgrind: a count of
// work that, unlike time, is the same on every run and on every machine load.
std::uint64_t parseInstructions(const std::filesystem::path& folder, const std::string& text)
{
    std::ofstream(folder / "text.json", std::ios::binary) << text;
    // Collection is switched on only inside JSON::parse, so starting the program and loading the
    // file do not count. The pattern is quoted to keep the shell from expanding its star.
    ExternalTool::run(folder, std::string("valgrind -q --tool=callgrind --callgrind-out-file=work.out "
                                          "--toggle-collect='Pyrane::JSON::parse*' ") +
                                  PYRANE_JSON_PARSE_ONCE + " text.json");
    std::ifstream out(folder / "work.out");
    // The prefix "totals: " is eight characters long, so the number starts at index 8.
    for (std::string line; std::getline(out, line);)
        if (line.rfind("totals: ", 0) == 0)
            return std::stoull(line.substr(8));
    // The failure is recorded against the running test although 0 is returned, and a 0 for the
    // small text also ends the test before it is used as a divisor.
    ADD_FAILURE() << "callgrind wrote no totals";
    return 0;
}

// Each member's value is its index, while the name comes from the callback and may repeat. With
// names k0 and k1, two members give {"k0":0,"k1":1}.
std::string object(int members, const std::function<std::string(int)>& name)
{
    std::string text = "{";
    for (int i = 0; i < members; ++i)
    {
        text += i > 0 ? ",\"" : "\"";
        text += name(i);
        text += "\":";
        text += std::to_string(i);
    }
    return text + "}";
}

// {"a":{"a":...{"a":0}...}}, depth deep.
std::string nestedObjects(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    return text + "0" + std::string(static_cast<std::size_t>(depth), '}');
}

// Wraps the string in an array to have a valid root. Two escaped quotes, for instance, give
// ["\"\""].
std::string stringOf(int escapes, const char* escape)
{
    std::string text = "[\"";
    for (int i = 0; i < escapes; ++i)
        text += escape;
    return text + "\"]";
}

// The i-th of n names that all hash alike under h = h * 31 + byte: "Aa" and "BB" in every
// order, as many blocks as n (a power of two) needs.
std::string alikeName(int i, int n)
{
    // Bit b of i picks block b, so i = 1 with n = 4 gives "BBAa". The blocks are interchangeable
    // in the hash because 65 * 31 + 97 and 66 * 31 + 66 are both 2112, and all names for one n
    // have the same length.
    std::string name;
    for (int b = 0; (1 << b) < n; ++b)
        name += (i >> b) & 1 ? "BB" : "Aa";
    return name;
}
} // namespace
#endif

// The shapes that a hostile file could use to hold the reader: an object of many distinct
// members, a string of many escapes, objects nested deep. Four times the size must cost about
// four times the work; a reader that scans every member for each new one, each string again for
// every escape, or copies each nested value into its parent, costs sixteen.
TEST(JSONReaderWork, GrowsInProportionToTheText)
{
#ifndef PYRANE_JSON_PARSE_ONCE
    // Without the helper program there is nothing to measure, so the test is reported as skipped
    // and not as passed.
    GTEST_SKIP() << "callgrind cannot run a sanitizer build";
#else
    TempHome home;
    struct Shape
    {
        const char* name;
        std::function<std::string(int)> text; // of size n
        int n;
    };
    // Each shape runs at n and at 4n, and both must suit it. The alike names need powers of two,
    // hence 2048 and 8192. The nesting goes from 120 to 480, which has to stay within
    // JSON::maximumDepth, because a parse that stops at the bound would do too little work to
    // compare.
    const Shape shapes[] = {
        {"distinct members",
         [](int n) { return object(n, [](int i) { return std::string("k") + std::to_string(i); }); }, 2000},
        {"members whose names hash alike", [](int n) { return object(n, [n](int i) { return alikeName(i, n); }); },
         2048},
        {"one member repeated", [](int n) { return object(n, [](int) { return std::string("a"); }); }, 2000},
        {"objects nested in objects", nestedObjects, 120},
        {"escaped backslashes", [](int n) { return stringOf(n, "\\\\"); }, 10000},
        {"escaped double quotes", [](int n) { return stringOf(n, "\\\""); }, 10000},
    };
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        const std::uint64_t small = parseInstructions(home.path(), shape.text(shape.n));
        const std::uint64_t large = parseInstructions(home.path(), shape.text(4 * shape.n));
        ASSERT_GT(small, 0u);
        const double growth = static_cast<double>(large) / static_cast<double>(small);
        std::cout << shape.name << ": " << small << " -> " << large << " instructions (" << growth << "x)\n";
        // Proportional work gives about 4 and quadratic work about 16; a limit of 5 leaves some
        // slack for the first while still catching the second.
        EXPECT_LT(growth, 5.0);
    }
#endif
}

// JUCE's own reader as an independent judge of what our writer produced.
TEST(JSONRoundTrip, JuceReadsWhatWeWrite)
{
    // One member for each form the writer has to get right for a foreign reader: fixed decimals, a
    // negative int, a bool, an exponent, a zero double, an escaped string and a nested list.
    Variant object(Variant::TypeObject);
    object.setProperty(String("gain"), Variant(0.75));
    object.setProperty(String("count"), Variant(-3));
    object.setProperty(String("on"), Variant(true));
    object.setProperty(String("tiny"), Variant(-1e-78));
    object.setProperty(String("zero"), Variant(0.0));
    object.setProperty(String("text"), Variant("quote \" and backslash \\"));
    Variant list(Variant::TypeArray);
    list.asArray().add(Variant(1));
    list.asArray().add(Variant("two"));
    object.setProperty(String("list"), list);

    const juce::var parsed = juce::JSON::parse(JSON::toString(object).toJuceString());
    ASSERT_TRUE(parsed.isObject());
    EXPECT_DOUBLE_EQ(static_cast<double>(parsed["gain"]), 0.75);
    EXPECT_EQ(static_cast<int>(parsed["count"]), -3);
    EXPECT_TRUE(static_cast<bool>(parsed["on"]));
    // Compared exactly: the exponent form must carry the value to another parser without loss.
    EXPECT_EQ(static_cast<double>(parsed["tiny"]), -1e-78);
    // JUCE also tells ints from doubles by the text, so the written zero has to keep its decimals.
    EXPECT_TRUE(parsed["zero"].isDouble());
    EXPECT_EQ(parsed["text"].toString(), juce::String("quote \" and backslash \\"));
    EXPECT_EQ(parsed["list"].size(), 2);
    EXPECT_EQ(parsed["list"][1].toString(), juce::String("two"));
}

TEST(JSONLocale, NumbersIgnoreACommaDecimalLocale)
{
    // Called with null, setlocale only reports the current name. The text is copied at once
    // because a later call may overwrite it.
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    // The C and C++ libraries keep separate global locales, and number conversion could follow
    // either, so both are switched to one that writes 0,5.
    const std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));

    Variant values(Variant::TypeArray);
    values.asArray().add(Variant(0.5));
    values.asArray().add(Variant(-1234.25));
    EXPECT_EQ(written(values), "[ 0.500000, -1234.250000 ]");
    const Parsed back = parse("[0.5, 1e-3, 1.797693134862315e308, 4e-320]");
    ASSERT_TRUE(back.ok) << back.message;
    EXPECT_EQ(back.value.asArray()[0].getDouble(), 0.5);
    EXPECT_EQ(back.value.asArray()[1].getDouble(), 0.001);
    // A comma must remain a separator: this text is an array of the ints 0 and 5, not the number
    // 0.5.
    EXPECT_FALSE(parse("[0,5]").value.asArray()[0].isDouble());

    std::locale::global(previous);
    // Restored last, because setting a named C++ global locale also changes the C one.
    std::setlocale(LC_ALL, previousC.c_str());
}

TEST(Variants, EqualityFollowsKindsAndOrder)
{
    // Takes its members as a list and not a map, so a case can state their order.
    auto object = [](std::initializer_list<std::pair<const char*, int>> members)
    {
        Variant v(Variant::TypeObject);
        for (const auto& [name, value] : members)
            v.setProperty(String(name), Variant(value));
        return v;
    };
    auto arrayOf = [](std::initializer_list<Variant> elements)
    {
        Variant v(Variant::TypeArray);
        for (const auto& e : elements)
            v.asArray().add(e);
        return v;
    };
    struct Case
    {
        const char* name;
        Variant a;
        Variant b;
        bool equal;
    };
    // Void equals nothing, and a string without text behaves the same way, so a container holding
    // void differs even from one built alike. Numbers follow the usual floating-point rules within
    // one kind, but an int never equals a double. Objects must agree in member order as well as
    // content.
    const Case cases[] = {
        {"void and void", Variant(), Variant(), false},
        {"arrays holding void", arrayOf({Variant()}), arrayOf({Variant()}), false},
        {"int and double", Variant(1), Variant(1.0), false},
        {"zero and minus zero", Variant(0.0), Variant(-0.0), true},
        {"NaN", Variant(std::nan("")), Variant(std::nan("")), false},
        {"strings", Variant("a"), Variant(String("a")), true},
        {"null strings", Variant(Variant::TypeString), Variant(Variant::TypeString), false},
        {"same members", object({{"a", 1}, {"b", 2}}), object({{"a", 1}, {"b", 2}}), true},
        {"other order", object({{"a", 1}, {"b", 2}}), object({{"b", 2}, {"a", 1}}), false},
        {"arrays", arrayOf({Variant(1), Variant("x")}), arrayOf({Variant(1), Variant("x")}), true},
        {"array lengths", arrayOf({Variant(1)}), arrayOf({Variant(1), Variant(1)}), false},
        {"bools", Variant(true), Variant(true), true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // Inequality must be the exact opposite in each case, including void, where != is true.
        EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
    }
}

TEST(Variants, MembersAndDeepCopies)
{
    Variant object(Variant::TypeObject);
    object.setProperty(String("first"), Variant(1));
    object.setProperty(String("second"), Variant("two"));
    object.setProperty(String("first"), Variant(10)); // replaced in place
    EXPECT_EQ(object.getNumProperties(), 2);
    EXPECT_EQ(object.getPropertyName(0).toStdString(), "first");
    EXPECT_EQ(object.getPropertyValue(0).getInt(), 10);
    // The addresses are compared because a missing member is answered with the one shared
    // nullVariant, not with a fresh void value.
    EXPECT_EQ(&object.getProperty(String("absent")), &Variant::nullVariant);
    EXPECT_EQ(&object.getProperty(String()), &Variant::nullVariant);
    EXPECT_FALSE(object.hasProperty(String("FIRST"))); // names compare byte for byte
    object.setProperty(String("third"), Variant(3));
    EXPECT_EQ(object.getPropertyName(2).toStdString(), "third");
    EXPECT_TRUE(object.getPropertyName(7).isNull());

    Variant copy(object);
    // Changes the copy in two ways, through the setter and through the member list itself; neither
    // may show in the original.
    copy.setProperty(String("second"), Variant("changed"));
    copy.asObject()[0].value = Variant(99);
    EXPECT_EQ(object.getProperty(String("second")).getString().toStdString(), "two");
    EXPECT_EQ(object.getProperty(String("first")).getInt(), 10);

    Variant nested(Variant::TypeArray);
    nested.asArray().add(object);
    nested = nested.asArray(); // assigning its own list changes nothing
    EXPECT_EQ(nested.asArray().size(), 1);
    Variant outer(Variant::TypeObject);
    outer.setProperty(String("inner"), nested);
    outer = outer.getProperty(String("inner")); // a value taken from inside itself
    EXPECT_TRUE(outer.isArray());
    EXPECT_EQ(outer.asArray()[0].getProperty(String("third")).getInt(), 3);

    Variant lists(Variant::TypeArray);
    Variant inner(Variant::TypeArray);
    inner.asArray().add(Variant("deep"));
    // Sets up the hard case for assignment: the source list lives inside the value about to be
    // overwritten, so its contents must be secured before the old ones are destroyed.
    lists.asArray().add(inner);
    lists = lists.asArray()[0].asArray(); // a list held inside the value it replaces
    ASSERT_EQ(lists.asArray().size(), 1);
    EXPECT_EQ(lists.asArray()[0].getString().toStdString(), "deep");
    Variant objects(Variant::TypeObject);
    objects.setProperty(String("child"), object);
    objects = objects.getProperty(String("child")).asObject();
    EXPECT_EQ(objects.getProperty(String("third")).getInt(), 3);

    // Assigning a value of another kind changes the Variant's kind; the type it was created with
    // does not bind it.
    Variant s(Variant::TypeInt);
    s = String("text");
    EXPECT_TRUE(s.isString());
    s = 2.5;
    EXPECT_EQ(s.toFloat(), 2.5f);
    // toFloat does not turn text into a number: a string that is not numeric gives 0, while an int
    // is converted.
    EXPECT_EQ(Variant("x").toFloat(), 0.0f);
    EXPECT_EQ(Variant(7).toFloat(), 7.0f);
}
