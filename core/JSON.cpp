#include "core/JSON.h"

#include "core/StringBuilder.h"
#include "core/Unicode.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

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
            skipSpace();
            const void* colon = std::memchr(p, ':', static_cast<size_t>(end - p));
            if (colon == nullptr)
                return failVoid(value, "Expected ':' char.");
            p = static_cast<const char*>(colon) + 1;
            Variant member;
            if (!readValue(member))
                return false;
            value.setProperty(name, std::move(member));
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

// printf "%f" in the classic locale; zero as "0"; NaN as 0 and infinities as the largest
// finite double of their sign, so that every written number reads back.
void writeNumber(StringBuilder& out, double value)
{
    if (std::isnan(value) || value == 0.0)
    {
        out.appendBytes("0", 1);
        return;
    }
    if (std::isinf(value))
        value = value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    char text[400];
    const auto [ptr, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    out.appendBytes(text, ptr - text);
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

void writeEscaped(StringBuilder& out, const String& raw)
{
    const String text = wellFormed(raw);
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
    StringBuilder out;
    write(out, value);
    // Every piece is already well-formed except member names, which must keep their bytes.
    return String::fromBytes(out.getBytes(), 0, out.getLength());
}

String escapeString(const String& text)
{
    return text.replace(String("\\"), String("\\\\")).replace(String("\""), String("\\\""));
}

String unescapeString(const String& text)
{
    return String(text.toUTF8()).replace(String("\\\""), String("\"")).replace(String("\\\\"), String("\\"));
}

} // namespace JSON
} // namespace Pyrane
