#pragma once

#include "core/CharPointer.h"
#include "core/HeapBlock.h"
#include "core/Unicode.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>

namespace juce
{
class String;
}

namespace Pyrane
{

// The text type of the whole system: immutable UTF-8 whose copies share one reference-counted
// buffer, so copying never copies bytes and strings may cross threads. Lengths and indices
// count code points (by the lead byte alone). A null string (no buffer) and an empty string are
// different states; a null string equals nothing, not even another null string.
//
// Operations outside their usual limits (null operands, indices out of range, malformed UTF-8)
// give a defined result and never read or write outside a buffer. The juce::String
// conversions are inline and defined in core/JuceStringConversions.h, which only targets that
// use JUCE include.
class String
{
public:
    using Buffer = CharPointer<0>;

    String() noexcept = default;
    String(const char* text);
    String(const char16_t* text);
    String(const std::string& text);
    inline String(const juce::String& text);
    explicit String(int32_t value, const char* format);
    explicit String(uint32_t value, const char* format);
    explicit String(double value, const char* format);
    explicit String(float value, const char* format);
    explicit String(bool value, bool asWord);

    String(const String& other) noexcept;
    String(String&& other) noexcept;
    String& operator=(const String& other) noexcept;
    String& operator=(String&& other) noexcept;
    ~String();

    static inline String fromJuceString(const juce::String& text);
    static String valueOf(int32_t value, const char* format) { return String(value, format); }
    static String valueOf(uint32_t value, const char* format) { return String(value, format); }
    static String valueOf(double value, const char* format) { return String(value, format); }
    static String valueOf(float value, const char* format) { return String(value, format); }

    // The bytes start..end-1, copied unchanged (not normalised).
    static String fromBytes(const char* bytes, int64_t start, int64_t end);
    static String fromCharPointer(Buffer* buffer);
    // Takes the block's bytes, unchanged; a terminator is added when the block holds none.
    static String adoptBuffer(HeapBlock<char>& block);

    static const String emptyString;
    static const String nullString;
    // Joins path components.
    static const String pathSeparator;

    bool isNull() const noexcept { return text == nullptr; }
    bool isEmpty() const noexcept { return numCodePoints <= 0; }
    bool isNullOrEmpty() const noexcept { return text == nullptr || numCodePoints <= 0; }
    int64_t length() const noexcept { return numCodePoints; }
    int64_t getNumBytes(bool includeTerminator) const noexcept
    {
        return (text != nullptr ? text->getNumBytes(false) : 0) + (includeTerminator ? 1 : 0);
    }
    // The bytes, or null for a null string.
    const char* toUTF8() const noexcept { return text != nullptr ? text->getBytes() : nullptr; }
    uint32_t codePointAt(int64_t index) const;
    // h = h * 31 + byte over the bytes taken as signed, wrapping in 32 bits.
    int32_t hashCode() const noexcept;
    // The shared buffer, or null.
    Buffer* getCharPointer() const noexcept { return text; }

    bool equals(const String& other) const noexcept
    {
        return text != nullptr && other.text != nullptr && text->equals(*other.text);
    }
    bool equalsIgnoreCase(const String& other) const;
    // -1, 0 or +1: the bytes from the start code point on against all of other, unsigned.
    int compare(const String& other, int64_t start = 0) const noexcept
    {
        if (start > 0 && text != nullptr)
            return compareFrom(other, start);
        return compareBytes(bytesOrEmpty(), static_cast<size_t>(getNumBytes(false)), other.bytesOrEmpty(),
                            static_cast<size_t>(other.getNumBytes(false)));
    }
    int compareIgnoreCase(const String& other) const;
    bool startsWith(const String& other, int64_t start = 0) const noexcept;
    bool startsWith(uint32_t codePoint) const;
    bool endsWith(const String& other) const noexcept;
    bool endsWith(uint32_t codePoint) const;

    int64_t indexOf(const String& other, int64_t start = 0) const;
    int64_t indexOf(uint32_t codePoint, int64_t start = 0) const;
    int64_t lastIndexOf(uint32_t codePoint) const;
    bool contains(const String& other, int64_t start = 0) const { return indexOf(other, start) >= 0; }
    bool contains(uint32_t codePoint, int64_t start = 0) const { return indexOf(codePoint, start) >= 0; }

    String concat(const String& other) const;
    String concat(const char* other) const;
    String operator+(const char* other) const;
    // A null operand reads "<null>".
    String operator+(const String& other) const;
    String operator+(int32_t value) const;
    String substring(int64_t start, int64_t end) const;
    String substring(int64_t start) const;
    String substringBefore(const String& separator, bool includeSeparator) const;
    String replace(char oldChar, char newChar) const;
    String replace(const String& oldText, const String& newText) const;
    String trim(const String& repeated) const;
    String trim(uint32_t codePoint) const;
    String toLowerCase() const;

    double toDouble() const;
    int32_t toInt() const;
    inline juce::String toJuceString() const;
    static inline juce::String toJuceString(const String& text);
    std::string toStdString() const;

    // Read with a stream in the classic locale: leading white space skipped, the longest valid
    // prefix taken, 0 when nothing can be read, the nearest limit when out of range.
    static int32_t parseInt(const char* text);
    static double parseDouble(const char* text);
    // A double that reads the whole text.
    static bool isValidDouble(const char* text);
    static bool isValidDoubleWithLength(const char* bytes, int32_t numBytes);

    friend bool operator==(const String& a, const String& b) noexcept { return a.equals(b); }
    friend bool operator!=(const String& a, const String& b) noexcept { return !a.equals(b); }

private:
    explicit String(Buffer* adopted) noexcept;
    const char* bytesOrEmpty() const noexcept { return text != nullptr ? text->getBytes() : ""; }
    int compareFrom(const String& other, int64_t start) const noexcept;

    // Unsigned byte order of two NUL-free runs: -1, 0 or +1.
    static int compareBytes(const char* a, size_t na, const char* b, size_t nb) noexcept
    {
        const int c = std::memcmp(a, b, na < nb ? na : nb);
        if (c != 0)
            return c < 0 ? -1 : 1;
        return na < nb ? -1 : (na > nb ? 1 : 0);
    }

    Buffer* text = nullptr;
    int64_t numCodePoints = 0;
};

// Writes the bytes, or "<null>" for a null string.
std::ostream& operator<<(std::ostream& out, const String& s);

} // namespace Pyrane
