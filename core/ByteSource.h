#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pyrane
{

// Random-access bytes that the archive and audio-file readers parse: a block in memory or a
// file on disk. Reads at an offset and never moves a shared position, so a reader checks each
// header against size() and reads only what lies inside it.
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t size() const = 0;

    // Reads up to n bytes at offset; returns how many were read (fewer at the end or on error).
    virtual std::size_t read(std::uint64_t offset, void* destination, std::size_t n) = 0;

    // Reads exactly n bytes at offset, or reports false.
    bool readExactly(std::uint64_t offset, void* destination, std::size_t n)
    {
        return read(offset, destination, n) == n;
    }

    // A regular file opened for reading, or null when the path is null, empty, cannot be opened
    // or names anything but a regular file (a folder, a pipe, a device).
    static std::unique_ptr<ByteSource> openFile(const char* utf8Path);
};

// A view of a caller's block; the block must outlive the view.
class MemoryByteSource final : public ByteSource
{
public:
    MemoryByteSource(const void* data, std::size_t size) : bytes(static_cast<const std::uint8_t*>(data)), length(size)
    {
    }

    std::uint64_t size() const override { return length; }
    std::size_t read(std::uint64_t offset, void* destination, std::size_t n) override;

private:
    const std::uint8_t* bytes;
    std::size_t length;
};

} // namespace Pyrane
