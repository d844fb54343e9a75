/*
 * Holds text as a handle on a shared, reference-counted UTF-8 buffer plus its length in code
 * points; a handle without a buffer is a null string, which differs from an empty one. Operations
 * that change text build a new buffer and leave the old one to its other holders, while several
 * return a handle on the same buffer when nothing changes. Searches and substrings count in code
 * points, which byteAt turns into addresses, whereas getNumBytes(false) counts bytes, so the two
 * must not be mixed. A failed malloc gives a null string.
 */
#include "core/String.h"

#include "core/Unicode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <ostream>
#include <sstream>

namespace Pyrane
{

// Built before, and destroyed after, the statics of every other file, which may use them.
__attribute__((init_priority(101))) const String String::emptyString("");
// The priority applies to one definition, so it is repeated on each constant. 101 is the earliest
// one open to programs; 0 to 100 are reserved.
__attribute__((init_priority(101))) const String String::nullString;
__attribute__((init_priority(101))) const String String::pathSeparator("/");

namespace
{

bool isAsciiBytes(const char* s, size_t n) noexcept
{
    // OR-ing the bytes together keeps the top bit if one of them has it, so a single test at the
    // end decides. No bytes at all count as ASCII.
    unsigned char any = 0;
    for (size_t i = 0; i < n; ++i)
        any |= static_cast<unsigned char>(s[i]);
    return any < 0x80;
}

char asciiLower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}

// Reads the longest number at the start of the text, after leading white space, with a point as
// decimal sign whatever the process locale. "12 dB" gives 12 with wholeText false; "12" gives 12
// with wholeText true.
template <typename Value> Value readNumber(const std::string& text, bool& wholeText)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    // Empty or blank text ends before a number is tried, so this zero is what the caller gets.
    Value value{};
    in >> value;
    // End of input is reached only if nothing follows the number; even a trailing space makes this
    // false.
    wholeText = !in.fail() && in.eof();
    return value;
}

} // namespace

// Other constructors delegate here. The handle adds its own reference, which the destructor gives
// back, and a null buffer gives a null string of length 0.
String::String(Buffer* adopted) noexcept : text(adopted), numCodePoints(adopted != nullptr ? adopted->length() : 0)
{
    if (text != nullptr)
        text->incReferenceCount();
}

String::String(const char* utf8) : String(Buffer::create(utf8))
{
}

String::String(const char16_t* utf16) : String()
{
    if (utf16 == nullptr)
        return;
    char32_t* wide = convertUTF16ToUTF32(utf16);
    if (wide == nullptr)
        return;
    *this = String(Buffer::adopt(convertUTF32ToUTF8(wide)));
    // The UTF-32 copy is only an intermediate step and is freed here; the UTF-8 result now belongs
    // to the buffer that adopted it.
    std::free(wide);
}

// Only the pointer is passed on, so text behind an embedded zero byte is dropped.
String::String(const std::string& s) : String(s.c_str())
{
}

String::String(int32_t value, const char* format) : String(Buffer::fromInteger(value, format))
{
}
String::String(uint32_t value, const char* format) : String(Buffer::fromInteger(value, format))
{
}
String::String(double value, const char* format) : String(Buffer::fromDouble(value, format))
{
}
String::String(float value, const char* format) : String(Buffer::fromDouble(static_cast<double>(value), format))
{
}
String::String(bool value, bool asWord) : String(asWord ? (value ? "true" : "false") : (value ? "1" : "0"))
{
}

String::String(const String& other) noexcept : text(other.text), numCodePoints(other.numCodePoints)
{
    if (text != nullptr)
        text->incReferenceCount();
}

String::String(String&& other) noexcept : text(other.text), numCodePoints(other.numCodePoints)
{
    // The reference moves over without touching the count, and the source is left as a null
    // string.
    other.text = nullptr;
    other.numCodePoints = 0;
}

String& String::operator=(const String& other) noexcept
{
    // Handles that already share a buffer, self-assignment included, leave the count alone.
    if (text != other.text)
    {
        if (other.text != nullptr)
            other.text->incReferenceCount();
        if (text != nullptr)
            text->decReferenceCount();
        text = other.text;
    }
    numCodePoints = other.numCodePoints;
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    // Without this test a self-move would give up the buffer and then clear its own handle.
    if (this != &other)
    {
        if (text != nullptr)
            text->decReferenceCount();
        text = other.text;
        numCodePoints = other.numCodePoints;
        other.text = nullptr;
        other.numCodePoints = 0;
    }
    return *this;
}

String::~String()
{
    if (text != nullptr)
        text->decReferenceCount();
}

// Here start and end are byte offsets, with end exclusive: 2 and 5 copy three bytes. Null bytes or
// a reversed range give a null string.
String String::fromBytes(const char* bytes, int64_t start, int64_t end)
{
    if (bytes == nullptr || end < start)
        return String();
    return String(Buffer::copyOf(bytes + start, end - start));
}

String String::fromCharPointer(Buffer* buffer)
{
    return String(buffer);
}

String String::adoptBuffer(HeapBlock<char>& block)
{
    if (block.getData() == nullptr)
        return String();
    const auto size = static_cast<size_t>(block.getSize());
    // The buffer's text ends at a zero byte, so one must lie within the block; if none does, the
    // block is grown by one.
    if (std::memchr(block.getData(), 0, size) == nullptr)
    {
        block.setSize(block.getSize() + 1); // zero-fills the added byte
        if (block.getSize() != static_cast<int64_t>(size) + 1)
            return String();
    }
    // release() hands the storage over, so the block must no longer free it.
    return String(Buffer::adopt(block.release()));
}

uint32_t String::codePointAt(int64_t index) const
{
    return text != nullptr ? text->codePointAt(index) : 0;
}

int32_t String::hashCode() const noexcept
{
    // h = h * 31 + byte, four bytes per step so the multiplications do not wait on each other;
    // unsigned arithmetic wraps exactly like the byte-at-a-time form.
    const char* p = bytesOrEmpty();
    auto n = static_cast<size_t>(getNumBytes(false));
    // Bytes count as signed, so C3 adds -61 rather than 195. Changing this would change the hash
    // of non-ASCII text.
    auto b = [](char c) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))); };
    uint32_t h = 0;
    // For "abcd" one step gives 97 * 29791 + 98 * 961 + 99 * 31 + 100 = 2987074, the same as four
    // single steps.
    for (; n >= 4; n -= 4, p += 4)
        h = h * (31u * 31u * 31u * 31u) + b(p[0]) * (31u * 31u * 31u) + b(p[1]) * (31u * 31u) + b(p[2]) * 31u + b(p[3]);
    for (; n > 0; --n, ++p)
        h = h * 31u + b(*p);
    return static_cast<int32_t>(h);
}

bool String::equalsIgnoreCase(const String& other) const
{
    // A null string equals nothing, not even another null, although compareIgnoreCase treats null
    // as empty.
    if (text == nullptr || other.text == nullptr)
        return false;
    return compareIgnoreCase(other) == 0;
}

// Compares the whole rest of the text from code point start with the whole of other. The string
// must have a buffer, since text is used directly.
int String::compareFrom(const String& other, int64_t start) const noexcept
{
    const char* from = text->byteAt(start);
    const auto n = static_cast<size_t>(getNumBytes(false) - (from - bytesOrEmpty()));
    return compareBytes(from, n, other.bytesOrEmpty(), static_cast<size_t>(other.getNumBytes(false)));
}

int String::compareIgnoreCase(const String& other) const
{
    const char* a = bytesOrEmpty();
    const char* b = other.bytesOrEmpty();
    const auto na = static_cast<size_t>(getNumBytes(false));
    const auto nb = static_cast<size_t>(other.getNumBytes(false));
    if (isAsciiBytes(a, na) && isAsciiBytes(b, nb))
    {
        // Plain ASCII lower-cases byte by byte, with the same order as the lower-cased copies.
        for (size_t i = 0; i < na && i < nb; ++i)
        {
            const auto x = static_cast<unsigned char>(asciiLower(a[i]));
            const auto y = static_cast<unsigned char>(asciiLower(b[i]));
            if (x != y)
                return x < y ? -1 : 1;
        }
        // When one text is a prefix of the other, the shorter sorts first: "abc" before "ABCD".
        return na < nb ? -1 : (na > nb ? 1 : 0);
    }
    return toLowerCase().compare(other.toLowerCase());
}

bool String::startsWith(const String& other, int64_t start) const noexcept
{
    const auto needed = static_cast<size_t>(other.getNumBytes(false));
    if (text == nullptr)
        return needed == 0;
    // From here on the lengths are bytes; testing needed against available first keeps memcmp
    // inside the buffer.
    const char* from = text->byteAt(start < 0 ? 0 : start);
    const auto available = static_cast<size_t>(getNumBytes(false) - (from - text->getBytes()));
    return needed <= available && std::memcmp(from, other.bytesOrEmpty(), needed) == 0;
}

bool String::startsWith(uint32_t codePoint) const
{
    char utf8[4];
    const int n = writeUTF8(codePoint, utf8);
    // A length of 0 means the code point has no encoding, and nothing starts with it.
    return n > 0 && getNumBytes(false) >= n && std::memcmp(bytesOrEmpty(), utf8, static_cast<size_t>(n)) == 0;
}

bool String::endsWith(const String& other) const noexcept
{
    if (other.numCodePoints > numCodePoints)
        return false;
    if (other.numCodePoints <= 0)
        return true;
    // The tests above leave at least one code point on both sides, so text cannot be null here.
    const char* tail = text->byteAt(numCodePoints - other.numCodePoints);
    const auto tailBytes = static_cast<size_t>(getNumBytes(false) - (tail - bytesOrEmpty()));
    const auto otherBytes = static_cast<size_t>(other.getNumBytes(false));
    // Equal code point counts can still differ in bytes, as with "e" and "é", so the sizes are
    // compared before the contents.
    return tailBytes == otherBytes && std::memcmp(tail, other.bytesOrEmpty(), otherBytes) == 0;
}

bool String::endsWith(uint32_t codePoint) const
{
    char utf8[4];
    const int n = writeUTF8(codePoint, utf8);
    return n > 0 && endsWith(fromBytes(utf8, 0, n));
}

// The result is a code point index, or -1 when nothing is found or either string is null.
int64_t String::indexOf(const String& other, int64_t start) const
{
    if (text == nullptr || other.text == nullptr)
        return -1;
    return text->indexOf(*other.text, start);
}

int64_t String::indexOf(uint32_t codePoint, int64_t start) const
{
    char utf8[4];
    const int n = writeUTF8(codePoint, utf8);
    return n > 0 ? indexOf(fromBytes(utf8, 0, n), start) : -1;
}

int64_t String::lastIndexOf(uint32_t codePoint) const
{
    char utf8[4];
    const int n = writeUTF8(codePoint, utf8);
    if (n == 0 || text == nullptr)
        return -1;
    const String needle = fromBytes(utf8, 0, n);
    return text->lastIndexOf(*needle.text);
}

String String::concat(const String& other) const
{
    // Adding nothing shares this buffer, so a null string plus an empty one stays null.
    if (other.numCodePoints <= 0)
        return *this;
    if (text == nullptr)
        return other;
    const auto na = static_cast<size_t>(getNumBytes(false));
    const auto nb = static_cast<size_t>(other.getNumBytes(false));
    auto* joined = static_cast<char*>(std::malloc(na + nb + 1));
    if (joined == nullptr)
        return String();
    std::memcpy(joined, toUTF8(), na);
    // The extra byte brings over the terminator of other: "ab" and "cd" fill five bytes.
    std::memcpy(joined + na, other.toUTF8(), nb + 1);
    return String(Buffer::adopt(joined));
}

String String::concat(const char* other) const
{
    return other != nullptr ? concat(String(other)) : *this;
}

// A null pointer adds nothing, unlike a null String, which the next operator shows as "<null>".
String String::operator+(const char* other) const
{
    return concat(other);
}

String String::operator+(const String& other) const
{
    static const String nullText("<null>");
    const String& left = isNull() ? nullText : *this;
    return left.concat(other.isNull() ? nullText : other);
}

String String::operator+(int32_t value) const
{
    return concat(String(value, "%i"));
}

String String::substring(int64_t start, int64_t end) const
{
    if (text == nullptr)
        return String();
    // A negative start counts as 0, and a null string stays null rather than becoming empty.
    return String(text->substring(start < 0 ? 0 : start, end));
}

String String::substring(int64_t start) const
{
    if (text == nullptr)
        return String();
    return String(text->substring(start < 0 ? 0 : start));
}

String String::substringBefore(const String& separator, bool includeSeparator) const
{
    const int64_t at = indexOf(separator, 0);
    if (at < 0)
        return *this;
    // For "key=value" and "=" the index is 3, giving "key", or "key=" with the separator included.
    // Without a match the whole text comes back.
    return substring(0, includeSeparator ? at + separator.numCodePoints : at);
}

String String::replace(char oldChar, char newChar) const
{
    // Zero is refused on both sides, because the terminator must stay where it is and a new zero
    // would cut the text short.
    if (oldChar == newChar || text == nullptr || oldChar == 0 || newChar == 0)
        return *this;
    const char* bytes = text->getBytes();
    const auto n = static_cast<size_t>(text->getNumBytes(false));
    const void* first = std::memchr(bytes, oldChar, n);
    if (first == nullptr)
        return *this;
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr)
        return String();
    std::memcpy(copy, bytes, n + 1);
    // Starts at the first match found above and stops before the terminator. One byte replaces one
    // byte, so the size stays n.
    for (char* p = copy + (static_cast<const char*>(first) - bytes); p < copy + n; ++p)
        if (*p == oldChar)
            *p = newChar;
    return String(Buffer::adopt(copy));
}

String String::replace(const String& oldText, const String& newText) const
{
    // An empty oldText must be ruled out: the search below would never advance past it.
    if (text == nullptr || oldText.isNullOrEmpty() || oldText.equals(newText))
        return *this;
    int64_t at = indexOf(oldText, 0);
    if (at < 0)
        return *this;
    // Replaced text is never searched again, so scanning the original left to right gives the
    // same result as rewriting a working copy.
    std::string out;
    out.reserve(static_cast<size_t>(getNumBytes(false)));
    const char* bytes = text->getBytes();
    // Marks the end of the original text already dealt with; what lies between it and the next
    // match is copied unchanged.
    const char* copied = bytes;
    const auto oldBytes = static_cast<size_t>(oldText.getNumBytes(false));
    while (at >= 0)
    {
        const char* match = text->byteAt(at);
        out.append(copied, match);
        out.append(newText.bytesOrEmpty(), static_cast<size_t>(newText.getNumBytes(false)));
        copied = match + oldBytes;
        // Skips the whole match, so matches never overlap: replacing "aa" by "b" in "aaa" gives
        // "ba".
        at = indexOf(oldText, at + oldText.numCodePoints);
    }
    out.append(copied, bytes + text->getNumBytes(false));
    return fromBytes(out.data(), 0, static_cast<int64_t>(out.size()));
}

String String::trim(const String& repeated) const
{
    if (text == nullptr || repeated.getNumBytes(false) == 0)
        return *this;
    const char* bytes = text->getBytes();
    const auto r = static_cast<size_t>(repeated.getNumBytes(false));
    const char* r0 = repeated.toUTF8();
    size_t begin = 0;
    size_t end = static_cast<size_t>(text->getNumBytes(false));
    // Removes whole copies of repeated, not single characters from it: "ababxab" without "ab"
    // leaves "x". Each step needs r bytes to be left, so begin cannot pass end, and "aaa" without
    // "aa" leaves "a".
    while (end - begin >= r && std::memcmp(bytes + begin, r0, r) == 0)
        begin += r;
    while (end - begin >= r && std::memcmp(bytes + end - r, r0, r) == 0)
        end -= r;
    return fromBytes(bytes, static_cast<int64_t>(begin), static_cast<int64_t>(end));
}

String String::trim(uint32_t codePoint) const
{
    if (text == nullptr)
        return String();
    // Keeps the first through the last code point that differ from codePoint.
    const char* bytes = text->getBytes();
    const char* keepFrom = nullptr;
    const char* keepTo = bytes;
    for (const char* p = bytes; *p != 0;)
    {
        const char* next = nextCodePoint(p);
        if (decodeCodePointAt(p) != codePoint)
        {
            if (keepFrom == nullptr)
                keepFrom = p;
            // Moves past every code point worth keeping, so matches between two of them survive:
            // trimming spaces from " a b " gives "a b".
            keepTo = next;
        }
        p = next;
    }
    // Text made up only of codePoint becomes empty, not null.
    if (keepFrom == nullptr)
        return fromBytes(bytes, 0, 0);
    return fromBytes(bytes, keepFrom - bytes, keepTo - bytes);
}

String String::toLowerCase() const
{
    if (text == nullptr)
        return String();
    const char* bytes = text->getBytes();
    const auto n = static_cast<size_t>(text->getNumBytes(false));
    if (isAsciiBytes(bytes, n))
    {
        char* lower = static_cast<char*>(std::malloc(n + 1));
        if (lower == nullptr)
            return String();
        // Runs through index n so that the terminator is copied too.
        for (size_t i = 0; i <= n; ++i)
            lower[i] = asciiLower(bytes[i]);
        return String(Buffer::adopt(lower));
    }
    char32_t* wide = convertUTF8ToUTF32(bytes);
    if (wide == nullptr)
        return String();
    for (char32_t* p = wide; *p != 0; ++p)
    {
        const uint32_t mapped = toLowerCaseCodePoint(static_cast<uint32_t>(*p));
        // A mapping of 0 leaves the code point as it is; storing it would end the text early.
        if (mapped != 0)
            *p = static_cast<char32_t>(mapped);
    }
    // The lower-case form may need a different number of bytes, so the text is encoded anew
    // instead of being changed in place.
    String lower(Buffer::adopt(convertUTF32ToUTF8(wide)));
    std::free(wide);
    return lower;
}

double String::toDouble() const
{
    return parseDouble(bytesOrEmpty());
}

int32_t String::toInt() const
{
    return parseInt(bytesOrEmpty());
}

std::string String::toStdString() const
{
    return std::string(bytesOrEmpty(), static_cast<size_t>(getNumBytes(false)));
}

// Text after the number is ignored: "42 Hz" gives 42 and "12.5" gives 12. A number too large gives
// the nearest int32_t limit, and text without a number gives 0.
int32_t String::parseInt(const char* text)
{
    bool whole = false;
    return text != nullptr ? readNumber<int32_t>(text, whole) : 0;
}

double String::parseDouble(const char* text)
{
    bool whole = false;
    return text != nullptr ? readNumber<double>(text, whole) : 0.0;
}

bool String::isValidDouble(const char* text)
{
    // Stays false for a null pointer. "1.5" is valid, "1.5 " is not.
    bool whole = false;
    if (text != nullptr)
        readNumber<double>(text, whole);
    return whole;
}

bool String::isValidDoubleWithLength(const char* bytes, int32_t numBytes)
{
    bool whole = false;
    // The copy supplies the end of the text, so bytes needs no terminator of its own.
    if (bytes != nullptr && numBytes > 0)
        readNumber<double>(std::string(bytes, static_cast<size_t>(numBytes)), whole);
    return whole;
}

std::ostream& operator<<(std::ostream& out, const String& s)
{
    if (s.isNull())
        return out << "<null>";
    return out.write(s.toUTF8(), static_cast<std::streamsize>(s.getNumBytes(false)));
}

} // namespace Pyrane
