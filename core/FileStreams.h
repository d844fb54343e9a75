#pragma once

#include "core/File.h"
#include "core/HeapBlock.h"
#include "core/Streams.h"
#include "core/Uncopyable.h"

#include <functional>

namespace Pyrane
{

// Reads a whole file, unbuffered: every read is one system call.
class FileInputStream : public InputStream, public Uncopyable
{
public:
    explicit FileInputStream(const File& file);
    ~FileInputStream() override;

    int read(void* destination, int numBytes) override;
    int64_t getPosition() override { return position; }
    bool setPosition(int64_t newPosition) override;
    bool isExhausted() override { return position >= getTotalLength(); }
    int64_t getTotalLength() override { return file.getSize(); }

    void close();
    const Result& getStatus() const noexcept { return status; }

private:
    File file;
    int handle = -1;
    int64_t position = 0;
    bool needsSeek = true;
    Result status = Result::success();
};

// Writes through a buffer. It opens an existing file at its end (File::create relies on
// that); writers that replace a file's content go through replaceFile instead.
class FileOutputStream : public OutputStream, public Uncopyable
{
public:
    FileOutputStream(const File& file, int64_t bufferSize);
    ~FileOutputStream() override;

    using OutputStream::write;
    // Text goes through writeText, so a lone line feed becomes CR LF.
    bool write(const char* text) override;
    bool write(const void* data, int64_t numBytes) override;
    void flush() override;
    int64_t getPosition() override { return position; }
    bool setPosition(int64_t newPosition) override;
    void close() override;

    Result truncate();
    Result setEndOfFile();

    bool isOpen() const noexcept { return handle >= 0; }

private:
    bool writeOutBuffer();

    File file;
    int handle = -1;
    HeapBlock<char> buffer;
    int64_t bufferSize;
    int64_t position = 0;
    int64_t bytesInBuffer = 0;
};

// Replaces a file's content atomically: writes a temporary file in the same folder through
// `write`, flushes, closes and checks it, then renames it over the target. The old file stays
// whole when anything fails (including `write` returning false), and the failure is returned.
Result replaceFile(const File& target, const std::function<bool(OutputStream&)>& write);

// Writes a new file the same way when target does not exist yet; an existing file (also one
// that another process creates meanwhile) is left untouched and counts as success.
Result createFileIfMissing(const File& target, const std::function<bool(OutputStream&)>& write);

// As createFileIfMissing, but anything that stands at target (or appears there meanwhile) is
// a failure with EEXIST: a writer that must never take another's name.
Result createNewFile(const File& target, const std::function<bool(OutputStream&)>& write);

// replaceFile with one text written as UTF-8 (line feeds become CR LF).
Result replaceFileWithText(const File& target, const String& text);
// replaceFile with the UTF-8 bytes of a text as they are: JSON files, where a line feed inside a
// string value must not turn into CR LF.
Result replaceFileWithBytes(const File& target, const String& text);

} // namespace Pyrane
