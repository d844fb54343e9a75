#pragma once

#include "core/HeapBlock.h"
#include "core/Result.h"
#include "core/String.h"

#include <cstdint>

namespace Pyrane
{

// Abstract byte source. Reads never throw: they return the bytes actually read.
class InputStream
{
public:
    virtual ~InputStream() = default;
    virtual int read(void* destination, int numBytes) = 0;
    virtual int64_t getPosition() = 0;
    virtual bool setPosition(int64_t position) = 0;
    virtual bool isExhausted() = 0;
    virtual int64_t getTotalLength() = 0;

    // n bytes as text, up to the first zero byte.
    virtual String readAsString(int64_t numBytes);
    // One line without its terminator (LF, CR, CR LF or a zero byte); empty at the end.
    virtual String readNextLine();
    virtual String readEntireStreamAsString();
    // Appends the rest of the stream to the block in chunks; true when everything was read.
    virtual bool readIntoMemoryBlock(HeapBlock<uint8_t>& block, int chunkSize);
    virtual bool isContentValidUTF8();
};

// Abstract byte sink with typed little-endian writes and text output. Failures are kept in
// the stream's status as well as returned.
class OutputStream
{
public:
    virtual ~OutputStream() = default;

    virtual bool write(const char* text);
    virtual bool write(wchar_t value);
    virtual bool write(char value);
    virtual bool write(unsigned char value);
    virtual bool write(double value);
    virtual bool write(float value);
    virtual bool write(uint64_t value);
    virtual bool write(int64_t value);
    virtual bool write(uint32_t value);
    virtual bool write(int32_t value);
    virtual bool write(uint16_t value);
    virtual bool write(int16_t value);
    virtual bool write(bool value);
    virtual bool writeText(const String& text);
    // UTF-8 or UTF-16LE (optionally with the FF FE mark); a lone LF is written as CR LF.
    virtual bool writeText(const String& text, bool asUTF16, bool writeByteOrderMark);
    virtual bool write(const void* data, int64_t numBytes) = 0;
    virtual void flush() = 0;
    virtual int64_t getPosition() = 0;
    virtual bool setPosition(int64_t position) = 0;
    virtual void close() { flush(); }

    // Numbers are formatted the same whatever the process locale.
    virtual OutputStream& operator<<(const String& text);
    virtual OutputStream& operator<<(const char* text);
    virtual OutputStream& operator<<(wchar_t value);
    virtual OutputStream& operator<<(char value);
    virtual OutputStream& operator<<(unsigned char value);
    virtual OutputStream& operator<<(double value);
    virtual OutputStream& operator<<(float value);
    virtual OutputStream& operator<<(uint64_t value);
    virtual OutputStream& operator<<(int64_t value);
    virtual OutputStream& operator<<(uint32_t value);
    virtual OutputStream& operator<<(int32_t value);
    virtual OutputStream& operator<<(uint16_t value);
    virtual OutputStream& operator<<(int16_t value);
    virtual OutputStream& operator<<(bool value);

    const Result& getStatus() const noexcept { return status; }
    void setStatus(const Result& result) { status = result; }

private:
    Result status = Result::success();
};

// Collects bytes in a caller's block, which it grows but does not own or shrink.
class MemoryOutputStream : public OutputStream
{
public:
    explicit MemoryOutputStream(HeapBlock<uint8_t>& destination) : block(destination) {}

    using OutputStream::write;
    bool write(const void* data, int64_t numBytes) override;
    void flush() override {}
    int64_t getPosition() override { return position; }
    bool setPosition(int64_t newPosition) override;

private:
    HeapBlock<uint8_t>& block;
    int64_t position = 0;
};

} // namespace Pyrane
