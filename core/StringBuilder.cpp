/*
 * Collects bytes in a growing block: both append forms work out the remaining run and hand it to
 * appendBytes, which makes room, copies and moves length on.
 */
#include "core/StringBuilder.h"

#include <cstring>

namespace Pyrane
{

StringBuilder::StringBuilder() : buffer(128)
{
}

void StringBuilder::append(const char* bytes, int32_t offset)
{
    if (bytes == nullptr || offset < 0)
        return;
    // An offset past the terminator appends nothing rather than reading past it.
    const size_t n = std::strlen(bytes);
    if (static_cast<size_t>(offset) < n)
        appendBytes(bytes + offset, static_cast<int64_t>(n) - offset);
}

void StringBuilder::append(const String& text, int32_t offset)
{
    if (offset >= 0 && offset < text.getNumBytes(false))
        appendBytes(text.toUTF8() + offset, text.getNumBytes(false) - offset);
}

void StringBuilder::appendBytes(const char* bytes, int64_t n)
{
    if (bytes == nullptr || n <= 0)
        return;
    ensureCapacity(length + n);
    // If the block could not grow, the whole run is dropped and length stays as it was.
    if (buffer.getSize() - 1 < length + n)
        return;
    std::memcpy(buffer.getData() + length, bytes, static_cast<size_t>(n));
    length += n;
}

void StringBuilder::ensureCapacity(int64_t n)
{
    if (buffer.getSize() - 1 >= n)
        return;
    // One byte of the size is kept for the terminator: a size of 128 gives 127 usable, so a need
    // of 200 doubles that to 254 and asks for 255.
    int64_t usable = 2 * (buffer.getSize() - 1);
    if (usable < 1)
        usable = 1;
    while (usable < n)
        usable *= 2;
    buffer.setSize(usable + 1);
}

String StringBuilder::toString() const
{
    return String(buffer.getData() != nullptr ? buffer.getData() : "");
}

} // namespace Pyrane
