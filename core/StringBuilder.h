#pragma once

#include "core/HeapBlock.h"
#include "core/String.h"

#include <cstdint>

namespace Pyrane
{

// A growing byte buffer for building long texts (the JSON writer's output) in amortised linear
// time. The bytes after the appended ones are always zero, so the buffer is always terminated.
class StringBuilder : public Uncopyable
{
public:
    StringBuilder();
    virtual ~StringBuilder() = default;

    // Appends the bytes that start offset bytes into the text; nothing when there are none.
    void append(const char* bytes, int32_t offset = 0);
    void append(const String& text, int32_t offset = 0);

    // Room for n bytes and the terminator: the usable size doubles until it holds n.
    void ensureCapacity(int64_t n);

    // Appends exactly n bytes.
    void appendBytes(const char* bytes, int64_t n);

    // The text as a String, normalised like any NUL-terminated text.
    String toString() const;

    // The bytes so far, always terminated.
    const char* getBytes() const noexcept { return buffer.getData(); }

    int64_t getLength() const noexcept { return length; }
    int64_t getCapacity() const noexcept { return buffer.getSize(); }

private:
    HeapBlock<char> buffer;
    int64_t length = 0;
};

} // namespace Pyrane
