#pragma once

#include "core/ReferenceCountedObject.h"

#include <cstdint>
#include <cstring>

namespace Pyrane
{

// The shared, immutable byte buffer behind String: NUL-terminated UTF-8 that String values
// share through the reference count. The bytes never change once the buffer is made; the
// byte and code-point counts are taken then and kept. Only CharPointer<0> exists.
template <int Kind> class CharPointer final : public ReferenceCountedObject<CharPointer<Kind>>
{
public:
    // Normalised copy of NUL-terminated text: decoded and encoded again, so a stray
    // continuation byte becomes the two-byte form of the same value. Null text gives null.
    static CharPointer* create(const char* text);

    // Copies numBytes bytes unchanged and terminates them.
    static CharPointer* copyOf(const char* bytes, int64_t numBytes);

    // Takes ownership of malloc'd NUL-terminated bytes, unchanged.
    static CharPointer* adopt(char* bytes);

    // The UTF-8 form of the low byte of c taken as U+0000-U+00FF.
    static CharPointer* fromCodePoint(uint32_t c);

    // printf-style number text, independent of the process locale. A format that does not
    // hold exactly one conversion for the value's type is replaced by "%i", "%u" or "%f".
    static CharPointer* fromInteger(int32_t value, const char* format);
    static CharPointer* fromInteger(uint32_t value, const char* format);

    // "0" for a value equal to zero (so -0.0 too), whatever the format.
    static CharPointer* fromDouble(double value, const char* format);

    // New buffers holding the bytes of the code points start..end-1 (clamped to the text).
    CharPointer* substring(int64_t start, int64_t end) const;
    CharPointer* substring(int64_t start) const;

    // First index >= start where other occurs, or -1 (also for an empty other).
    int64_t indexOf(const CharPointer& other, int64_t start) const;

    // Last index <= endIndex where other starts, or -1.
    int64_t lastIndexOf(const CharPointer& other, int64_t endIndex) const;

    int64_t length() const noexcept { return numCodePoints; }
    const char* getBytes() const noexcept { return bytes; }

    ~CharPointer() override;

    // The first byte of the code point at index; the terminator for an index past the end.
    virtual const char* byteAt(int32_t index) const;
    virtual const char* byteAt(int64_t index) const;
    virtual bool sharesBytesWith(const CharPointer& other) const { return bytes == other.bytes; }
    virtual int64_t lastIndexOf(const CharPointer& other) const;
    virtual int64_t lastIndex() const;
    // The decoded code point at index; 0 outside the text.
    virtual uint32_t codePointAt(int64_t index) const;
    virtual int64_t getNumBytes(bool includeTerminator) const { return numBytes + (includeTerminator ? 1 : 0); }
    virtual void clear();
    virtual bool equals(const CharPointer& other) const
    {
        return numBytes == other.numBytes &&
               (bytes == other.bytes || std::memcmp(bytes, other.bytes, static_cast<size_t>(numBytes)) == 0);
    }

protected:
    void releaseResources() override { clear(); }

private:
    explicit CharPointer(char* ownedBytes);

    char* bytes;
    int64_t numBytes;
    int64_t numCodePoints;
};

extern template class CharPointer<0>;

} // namespace Pyrane
