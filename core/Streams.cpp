/*
 * Builds line and whole-stream reading, typed binary writes and text output on the raw operations
 * a concrete stream supplies, and implements the stream that writes into a memory block. The
 * reading helpers advance the same position the caller sees. Binary values go through writeValue,
 * formatted ones through operator<< and writeText; both paths end in the raw write of a pointer
 * and a byte count. Text output turns a lone LF into CR LF, while binary writes leave bytes alone.
 */
#include "core/Streams.h"

#include "core/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <vector>

namespace Pyrane
{

namespace
{
// printf-style integer and "%f" text, independent of the process locale.
template <typename T> String numberText(T value)
{
    // The longest 64-bit integer takes 20 characters. to_chars adds no terminator, so the text is
    // built from the byte range.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return error == std::errc() ? String::fromBytes(buffer, 0, end - buffer) : String::emptyString;
}

String fixedText(double value)
{
    // The largest double has 309 digits before the point; sign, point and six decimals make that
    // 317 characters. 0.5 comes out as 0.500000.
    char buffer[512];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return error == std::errc() ? String::fromBytes(buffer, 0, end - buffer) : String::emptyString;
}

template <typename T> bool writeValue(OutputStream& stream, T value)
{
    // Bytes as they lie in memory: little-endian on every target we build for.
    return stream.write(static_cast<const void*>(&value), static_cast<int64_t>(sizeof(T)));
}
} // namespace

String InputStream::readAsString(int64_t numBytes)
{
    if (numBytes <= 0)
        return String::emptyString;
    // The extra zero byte ends the text even when numBytes bytes arrive in full; a short read
    // leaves zeros behind its last byte.
    std::vector<char> buffer(static_cast<size_t>(numBytes) + 1, 0);
    read(buffer.data(), static_cast<int>(std::min<int64_t>(numBytes, INT32_MAX)));
    return String(buffer.data());
}

String InputStream::readNextLine()
{
    std::vector<char> line;
    // Reserving also gives data() a real address for an empty line; fromBytes would turn a null
    // pointer into a null String.
    line.reserve(64);
    for (;;)
    {
        char byte = 0;
        if (read(&byte, 1) != 1 || byte == 0 || byte == '\n')
            break;
        if (byte == '\r')
        {
            // One byte is read ahead to catch CR LF and given back by seeking unless it is LF.
            // With a, CR, b the line is a and the next read starts at b.
            const int64_t afterCarriageReturn = getPosition();
            char next = 0;
            if (read(&next, 1) == 1 && next != '\n')
                setPosition(afterCarriageReturn);
            break;
        }
        line.push_back(byte);
    }
    return String::fromBytes(line.data(), 0, static_cast<int64_t>(line.size()));
}

String InputStream::readEntireStreamAsString()
{
    return readAsString(getTotalLength() - getPosition());
}

bool InputStream::readIntoMemoryBlock(HeapBlock<uint8_t>& block, int chunkSize)
{
    while (!isExhausted())
    {
        const int64_t remaining = getTotalLength() - getPosition();
        // With 10 bytes left and a chunkSize of 4 the chunks are 4, 4 and 2. A chunkSize of 0 or
        // less counts as 1, so the loop still moves on.
        const int64_t chunk = chunkSize < remaining ? std::max(chunkSize, 1) : remaining;
        const int64_t oldSize = block.getSize();
        block.setSize(oldSize + chunk);
        if (block.getSize() != oldSize + chunk)
            return false;
        if (read(block.getData() + oldSize, static_cast<int>(chunk)) <= 0)
            break;
    }
    return isExhausted();
}

bool InputStream::isContentValidUTF8()
{
    const int64_t start = getPosition();
    const int64_t length = getTotalLength() - start;
    // Nothing left counts as valid; a negative length, or one too large for the int that read
    // takes, does not.
    if (length <= 0 || length > INT32_MAX)
        return length == 0;
    std::vector<char> bytes(static_cast<size_t>(length));
    const int got = read(bytes.data(), static_cast<int>(length));
    setPosition(start);
    // A short read or a zero byte makes the content invalid, although zero itself is legal UTF-8.
    return got == length && isValidUTF8(bytes.data(), static_cast<int32_t>(length), false) &&
           std::memchr(bytes.data(), 0, bytes.size()) == nullptr;
}

bool OutputStream::write(const char* text)
{
    return text == nullptr || write(static_cast<const void*>(text), static_cast<int64_t>(std::strlen(text)));
}

bool OutputStream::write(wchar_t value)
{
    // A 16-bit unit, as on the platform the file formats come from.
    return writeValue(*this, static_cast<uint16_t>(value));
}

// The argument's type fixes the number of bytes: an int32_t 1 becomes 01 00 00 00, an int16_t 1
// becomes 01 00.
bool OutputStream::write(char value)
{
    return writeValue(*this, value);
}
bool OutputStream::write(unsigned char value)
{
    return writeValue(*this, value);
}
bool OutputStream::write(double value)
{
    return writeValue(*this, value);
}
bool OutputStream::write(float value)
{
    return writeValue(*this, value);
}
bool OutputStream::write(uint64_t value)
{
    return writeValue(*this, value);
}
bool OutputStream::write(int64_t value)
{
    return writeValue(*this, value);
}
bool OutputStream::write(uint32_t value)
{
    return writeValue(*this, value);
}
bool OutputStream::write(int32_t value)
{
    return writeValue(*this, value);
}
bool OutputStream::write(uint16_t value)
{
    return writeValue(*this, value);
}
bool OutputStream::write(int16_t value)
{
    return writeValue(*this, value);
}
bool OutputStream::write(bool value)
{
    return writeValue(*this, static_cast<uint8_t>(value ? 1 : 0));
}

bool OutputStream::writeText(const String& text)
{
    return writeText(text, false, false);
}

bool OutputStream::writeText(const String& text, bool asUTF16, bool writeByteOrderMark)
{
    const char* bytes = text.toUTF8();
    if (bytes == nullptr)
        bytes = "";
    if (!asUTF16)
    {
        // Bytes go out in runs, cut at each LF that lacks a CR: a LF b CR LF c is written as a, CR
        // LF, then b CR LF c in one piece. Scanning bytes is enough, since no byte of a multi-byte
        // UTF-8 sequence equals LF.
        const char* runStart = bytes;
        const char* p = bytes;
        for (; *p != 0; ++p)
        {
            if (*p == '\n' && (p == bytes || p[-1] != '\r'))
            {
                if (!write(static_cast<const void*>(runStart), p - runStart) ||
                    !write(static_cast<const void*>("\r\n"), 2))
                    return false;
                runStart = p + 1;
            }
        }
        return write(static_cast<const void*>(runStart), p - runStart);
    }

    if (writeByteOrderMark && !write(static_cast<const void*>("\xff\xfe"), 2))
        return false;
    // Remembers the last code point, so an LF that already follows a CR gets no second one.
    uint32_t previous = 0;
    for (const char* p = bytes; *p != 0; p = nextCodePoint(p))
    {
        const uint32_t codePoint = decodeCodePointAt(p);
        if (codePoint == '\n' && previous != '\r' && !writeValue(*this, static_cast<uint16_t>('\r')))
            return false;
        if (codePoint > 0xFFFF && codePoint <= 0x10FFFF)
        {
            // Code points above FFFF need a surrogate pair: 1F600 gives v = F600, so the units are
            // D83D and DE00.
            const uint32_t v = codePoint - 0x10000;
            if (!writeValue(*this, static_cast<uint16_t>(0xD800 + (v >> 10))) ||
                !writeValue(*this, static_cast<uint16_t>(0xDC00 + (v & 0x3FF))))
                return false;
        }
        else if (!writeValue(*this, static_cast<uint16_t>(codePoint)))
        {
            return false;
        }
        previous = codePoint;
    }
    return true;
}

OutputStream& OutputStream::operator<<(const String& text)
{
    // The result is dropped to allow chaining; a failure then shows only in the status, if the
    // concrete stream sets it.
    writeText(text);
    return *this;
}

OutputStream& OutputStream::operator<<(const char* text)
{
    return *this << String(text);
}
OutputStream& OutputStream::operator<<(wchar_t value)
{
    // Prints the 16-bit unit as a number: L'A' gives 65.
    return *this << numberText(static_cast<int>(static_cast<uint16_t>(value)));
}

OutputStream& OutputStream::operator<<(char value)
{
    char bytes[4];
    // The byte is taken as a code point from 0 to 255, so E9 is written as C3 A9. The cast keeps a
    // negative char from being sign-extended.
    const int n = writeUTF8(static_cast<uint8_t>(value), bytes);
    return *this << String::fromBytes(bytes, 0, n);
}

OutputStream& OutputStream::operator<<(unsigned char value)
{
    return *this << static_cast<char>(value);
}
OutputStream& OutputStream::operator<<(double value)
{
    return *this << fixedText(value);
}
OutputStream& OutputStream::operator<<(float value)
{
    return *this << fixedText(static_cast<double>(value));
}
OutputStream& OutputStream::operator<<(uint64_t value)
{
    return *this << numberText(value);
}
OutputStream& OutputStream::operator<<(int64_t value)
{
    return *this << numberText(value);
}
OutputStream& OutputStream::operator<<(uint32_t value)
{
    return *this << numberText(value);
}
OutputStream& OutputStream::operator<<(int32_t value)
{
    return *this << numberText(value);
}
OutputStream& OutputStream::operator<<(uint16_t value)
{
    return *this << numberText(value);
}
OutputStream& OutputStream::operator<<(int16_t value)
{
    return *this << numberText(value);
}
OutputStream& OutputStream::operator<<(bool value)
{
    return *this << String(value ? "true" : "false");
}

bool MemoryOutputStream::write(const void* data, int64_t numBytes)
{
    if (numBytes <= 0)
        return numBytes == 0;
    // Writing inside the block overwrites it; only bytes past its end make it grow. With 10 bytes
    // and position 8, writing 4 sets the size to 12.
    if (position + numBytes > block.getSize())
    {
        block.setSize(position + numBytes);
        if (block.getSize() < position + numBytes)
        {
            setStatus(Result::failure("Out of memory"));
            return false;
        }
    }
    std::memcpy(block.getData() + position, data, static_cast<size_t>(numBytes));
    position += numBytes;
    return true;
}

bool MemoryOutputStream::setPosition(int64_t newPosition)
{
    if (newPosition < 0)
        return false;
    // The position may lie past the end of the block, which grows only at the next write.
    position = newPosition;
    return true;
}

} // namespace Pyrane
