#include "core/JSON.h"

#include "core/StringBuilder.h"
#include "core/Unicode.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <string_view>

namespace Pyrane
{
namespace JSON
{

namespace
{

// Reads one number token as String::isValidDoubleWithLength and String::toDouble would, without
// a stream for the common forms; anything unusual takes the stream path so results stay equal.
bool readDoubleToken(const char* begin, const char* end, double& value)
{
    // from_chars takes no '+' and reads "inf" and "nan", which the stream refuses.
    const char* digits = *begin == '+' ? begin + 1 : begin;
    const char* first = digits == begin && *digits == '-' ? digits + 1 : digits;
    const bool plain = first < end && ((*first >= '0' && *first <= '9') || *first == '.');
    if (plain)
    {
        const auto [ptr, ec] = std::from_chars(digits, end, value, std::chars_format::general);
        if (ec == std::errc() && ptr == end)
            return true;
    }
    const auto length = static_cast<int32_t>(end - begin);
    if (!String::isValidDoubleWithLength(begin, length))
        return false;
    value = String::parseDouble(std::string(begin, end).c_str());
    return true;
}

int32_t readIntToken(const char* begin, const char* end)
{
    const char* digits = begin < end && *begin == '+' ? begin + 1 : begin;
    int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits, end, value);
    if (ec == std::errc() && ptr == end)
        return value;
    if (ec == std::errc::result_out_of_range)
        return *begin == '-' ? INT_MIN : INT_MAX;
    return String::parseInt(std::string(begin, end).c_str());
}

std::string_view bytesOf(const String& text) noexcept
{
    return {text.toUTF8(), static_cast<size_t>(text.getNumBytes(false))};
}

// The members of one object being read, found by name: a scan while there are few of them, then
// a sorted index over the members' own bytes, so that n distinct names cost O(n log n)
// comparisons however alike they are (a hash a hostile file can make collide would not).
class MemberIndex
{
public:
    // The position of the member called name, or -1.
    int find(const Array<NamedVariant>& members, std::string_view name)
    {
        if (members.size() <= scanLimit)
        {
            for (int i = 0; i < members.size(); ++i)
                if (bytesOf(members[i].name) == name)
                    return i;
            return -1;
        }
        if (sorted.empty())
            for (int i = 0; i < members.size(); ++i)
                sorted.emplace(bytesOf(members[i].name), i);
        const auto found = sorted.find(name);
        return found != sorted.end() ? found->second : -1;
    }

    // Notes the member just appended.
    void added(const Array<NamedVariant>& members)
    {
        if (!sorted.empty())
            sorted.emplace(bytesOf(members[members.size() - 1].name), members.size() - 1);
    }

private:
    static constexpr int scanLimit = 16;
    // Names are immutable and each member keeps its String, so the views stay valid while the
    // member list grows.
    std::map<std::string_view, int, std::less<>> sorted;
};

class Reader
{
public:
    Reader(const char* text, size_t numBytes) : p(text), end(text + numBytes) {}

    Result parseRoot(Variant& value)
    {
        skipSpace();
        if (p == end)
        {
            value = Variant();
            return Result(true, "OK");
        }
        bool ok = false;
        if (*p == '[')
        {
            ++p;
            ok = readNested(value, true);
        }
        else if (*p == '{')
        {
            ++p;
            ok = readNested(value, false);
        }
        else
            return Result(false, "Not a valid JSON root.");
        return ok ? Result(true, "OK") : Result(false, message);
    }

private:
    static bool isSpace(char c) noexcept { return (c >= 0x09 && c <= 0x0D) || c == 0x20; }
    static bool isStructural(char c) noexcept
    {
        return c == ',' || c == '{' || c == '}' || c == '[' || c == ']' || c == '"';
    }

    void skipSpace() noexcept
    {
        while (p < end && isSpace(*p))
            ++p;
    }

    // Over one whole UTF-8 sequence, by its lead byte, never past the end.
    const char* step(const char* q) const noexcept
    {
        int trailing = trailingBytesForLead(static_cast<uint8_t>(*q));
        ++q;
        while (trailing-- > 0 && q < end)
            ++q;
        return q;
    }

    bool fail(const char* text)
    {
        message = String(text);
        return false;
    }

    bool failVoid(Variant& value, const char* text)
    {
        value = Variant();
        return fail(text);
    }

    bool readNested(Variant& value, bool isArray)
    {
        if (depth >= maximumDepth)
            return failVoid(value, "Maximum nesting depth exceeded.");
        ++depth;
        const bool ok = isArray ? readArray(value) : readObject(value);
        --depth;
        return ok;
    }

    bool readArray(Variant& value)
    {
        value = Variant(Variant::TypeArray);
        for (;;)
        {
            skipSpace();
            if (p == end)
                return failVoid(value, "Unexpected end-of-input in object declaration.");
            if (*p == ']')
            {
                ++p;
                return true;
            }
            Array<Variant>& elements = value.asArray();
            elements.add(Variant());
            if (!readValue(elements[elements.size() - 1]))
            {
                elements.removeLast();
                return false;
            }
            skipSpace();
            const char c = p < end ? *p++ : 0;
            if (c == ']')
                return true;
            if (c != ',')
                return failVoid(value, "Expected end of array character ']'.");
        }
    }

    bool readObject(Variant& value)
    {
        value = Variant(Variant::TypeObject);
        MemberIndex index;
        for (;;)
        {
            skipSpace();
            if (p == end)
                return failVoid(value, "Unexpected end-of-input in object declaration");
            if (*p == '}')
            {
                ++p;
                return true;
            }
            if (*p != '"')
                return failVoid(value, "Expected object member declaration.");
            ++p;
            const char* nameStart = p;
            while (p < end && *p != '"')
                p = step(p);
            if (p >= end)
                return failVoid(value, "Expected terminating \" char.");
            const String name = String::fromBytes(nameStart, 0, p - nameStart);
            ++p;
            if (name.isEmpty())
                return failVoid(value, "Expected object member declaration.");
            // Bytes before the colon are skipped, but never past structure: a member without its
            // colon must not take the value of the next one.
            skipSpace();
            while (p < end && *p != ':' && !isStructural(*p))
                ++p;
            if (p == end || *p != ':')
                return failVoid(value, "Expected ':' char.");
            ++p;
            Variant member;
            if (!readValue(member))
                return false;
            // A repeated name replaces the earlier value in place.
            Array<NamedVariant>& members = value.asObject();
            const int existing = index.find(members, bytesOf(name));
            if (existing >= 0)
                members[existing].value = std::move(member);
            else
            {
                // Added empty, then filled: Array::add copies, and a copy of a value is deep.
                members.add(NamedVariant());
                NamedVariant& added = members[members.size() - 1];
                added.name = name;
                added.value = std::move(member);
                index.added(members);
            }
            skipSpace();
            const char c = p < end ? *p++ : 0;
            if (c == '}')
                return true;
            if (c != ',')
                return failVoid(value, "Expected object member declaration.");
        }
    }

    bool matchWord(const char* rest, size_t n) const noexcept
    {
        return static_cast<size_t>(end - p) > n && std::memcmp(p + 1, rest, n) == 0;
    }

    bool readValue(Variant& value)
    {
        skipSpace();
        if (p == end)
            return failVoid(value, "Unexpected value.");
        const char c = *p;
        switch (c)
        {
        case '"':
            ++p;
            return readString(value);
        case '[':
            ++p;
            return readNested(value, true);
        case '{':
            ++p;
            return readNested(value, false);
        case 't':
            value = true;
            if (matchWord("rue", 3))
                p += 4;
            return true;
        case 'f':
            value = false;
            if (matchWord("alse", 4))
                p += 5;
            return true;
        case 'n':
            value = Variant();
            if (matchWord("ull", 3))
                p += 4;
            return true;
        default:
            if (c == '+' || c == '-' || (c >= '0' && c <= '9'))
                return readNumber(value);
            return failVoid(value, "Unexpected value.");
        }
    }

    bool readNumber(Variant& value)
    {
        const char* tokenEnd = p + 1;
        while (tokenEnd < end && !isSpace(*tokenEnd) && *tokenEnd != ',' && *tokenEnd != ']' && *tokenEnd != '}')
            ++tokenEnd;
        double d = 0.0;
        if (!readDoubleToken(p, tokenEnd, d))
        {
            value = Variant();
            message = String("Number format not valid: ").concat(String::fromBytes(p, 0, tokenEnd - p));
            return false;
        }
        bool isDouble = false;
        for (const char* q = p; q < tokenEnd && !isDouble; ++q)
            isDouble = *q == '.' || *q == 'e' || *q == 'E';
        if (isDouble)
            value = d;
        else
            value = readIntToken(p, tokenEnd);
        p = tokenEnd;
        return true;
    }

    bool readString(Variant& value)
    {
        const char* q = p;
        bool escaped = false;
        for (;;)
        {
            if (q >= end)
                return failVoid(value, "Expected end of string character '\"'.");
            if (*q == '\\')
            {
                if (q + 1 >= end || (q[1] != '\\' && q[1] != '"'))
                    return failVoid(value, "Invalid character escaping sequence.");
                escaped = true;
                q += 2;
                continue;
            }
            if (*q == '"')
                break;
            q = step(q);
        }
        const String content = String::fromBytes(p, 0, q - p);
        p = q + 1;
        value = escaped ? unescapeString(content) : content;
        return true;
    }

    const char* p;
    const char* end;
    int depth = 0;
    String message;
};

void writeNumber(StringBuilder& out, int32_t value)
{
    char text[16];
    const auto [ptr, ec] = std::to_chars(text, text + sizeof text, value);
    out.appendBytes(text, ptr - text);
}

// printf "%f" in the classic locale, zero included, so that a double reads back as a double. A
// value whose six decimals hold no significant digit (1e-78) takes the shortest exponent form,
// which reads back equal. NaN is written as 0 and infinities as the largest finite double of
// their sign, so that every written number reads back.
void writeNumber(StringBuilder& out, double value)
{
    if (std::isnan(value))
    {
        out.appendBytes("0", 1);
        return;
    }
    if (std::isinf(value))
        value = value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    char text[400];
    char* last = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
    if (value != 0.0 && std::none_of(text, last, [](char c) { return c >= '1' && c <= '9'; }))
        last = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    out.appendBytes(text, last - text);
}

// A string value read from outside may hold malformed UTF-8. It is normalised on its own before
// it is escaped, so that the reader steps over the written text the same way; a sequence that
// decodes to U+0000 then cuts only this string. Normalising the whole line instead would cut
// the line there and leave a file that no longer reads.
String wellFormed(const String& text)
{
    const char* bytes = text.toUTF8();
    for (int64_t i = 0; i < text.getNumBytes(false); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return String(bytes);
    return text;
}

// A backslash before every backslash and every double quote.
void appendEscaped(StringBuilder& out, const String& text)
{
    const char* bytes = text.toUTF8();
    const auto n = static_cast<size_t>(text.getNumBytes(false));
    size_t run = 0;
    for (size_t i = 0; i < n; ++i)
    {
        if (bytes[i] != '\\' && bytes[i] != '"')
            continue;
        out.appendBytes(bytes + run, static_cast<int64_t>(i - run));
        out.appendBytes("\\", 1);
        run = i;
    }
    out.appendBytes(bytes + run, static_cast<int64_t>(n - run));
}

void writeEscaped(StringBuilder& out, const String& raw)
{
    appendEscaped(out, wellFormed(raw));
}

void write(StringBuilder& out, const Variant& value)
{
    switch (value.getType())
    {
    case Variant::TypeBool:
        if (value.getBool())
            out.appendBytes("true", 4);
        else
            out.appendBytes("false", 5);
        return;
    case Variant::TypeInt:
        writeNumber(out, value.getInt());
        return;
    case Variant::TypeDouble:
        writeNumber(out, value.getDouble());
        return;
    case Variant::TypeString:
        if (value.asString().isNull())
        {
            out.appendBytes("null", 4);
            return;
        }
        out.appendBytes("\"", 1);
        writeEscaped(out, value.asString());
        out.appendBytes("\"", 1);
        return;
    case Variant::TypeObject:
    {
        out.appendBytes("{ ", 2);
        const Array<NamedVariant>& members = value.asObject();
        for (int i = 0; i < members.size(); ++i)
        {
            if (i > 0)
                out.appendBytes(", ", 2);
            out.appendBytes("\"", 1);
            out.append(members[i].name); // as read: the reader steps over it the same way again
            out.appendBytes("\" : ", 4);
            write(out, members[i].value);
        }
        out.appendBytes(" }", 2);
        return;
    }
    case Variant::TypeArray:
    {
        out.appendBytes("[ ", 2);
        const Array<Variant>& elements = value.asArray();
        for (int i = 0; i < elements.size(); ++i)
        {
            if (i > 0)
                out.appendBytes(", ", 2);
            write(out, elements[i]);
        }
        out.appendBytes(" ]", 2);
        return;
    }
    default:
        out.appendBytes("null", 4);
        return;
    }
}

} // namespace

Result parse(const String& text, Variant& value)
{
    if (text.isNull())
        return Result(false, "Not a valid JSON root.");
    return Reader(text.toUTF8(), static_cast<size_t>(text.getNumBytes(false))).parseRoot(value);
}

String toString(const Variant& value)
{
    // The reader's void root is a text with nothing in it.
    if (value.isVoid())
        return String::emptyString;
    StringBuilder out;
    write(out, value);
    // Every piece is already well-formed except member names, which must keep their bytes.
    return String::fromBytes(out.getBytes(), 0, out.getLength());
}

String escapeString(const String& text)
{
    if (text.isNullOrEmpty())
        return text;
    StringBuilder out;
    appendEscaped(out, text);
    return String::fromBytes(out.getBytes(), 0, out.getLength());
}

String unescapeString(const String& text)
{
    // The two replacements in turn (\" by ", then each pair of backslashes by one) in one pass,
    // so that the work grows with the length and not with the number of escapes: a backslash
    // before a double quote goes, then each pair in a run of the backslashes left becomes one.
    const String normalised(text.toUTF8());
    if (normalised.isNull())
        return normalised;
    const std::string_view in = bytesOf(normalised);
    std::string out;
    out.reserve(in.size());
    bool pairOpen = false;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const char c = in[i];
        if (c == '\\' && i + 1 < in.size() && in[i + 1] == '"')
            continue;
        if (c == '\\')
        {
            if (pairOpen)
                out += c;
            pairOpen = !pairOpen;
            continue;
        }
        if (pairOpen)
            out += '\\';
        pairOpen = false;
        out += c;
    }
    if (pairOpen)
        out += '\\';
    return String::fromBytes(out.data(), 0, static_cast<int64_t>(out.size()));
}

} // namespace JSON
} // namespace Pyrane
