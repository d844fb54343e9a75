#pragma once

#include "core/ByteSource.h"
#include "core/Result.h"
#include "core/Streams.h"
#include "core/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Pyrane
{

// A read-only ZIP archive: lists the members from the central directory and inflates one member
// by position into memory, checking its CRC-32. Stored and deflated members are supported (ZIP64
// sizes and offsets included); any other method, or an encrypted member, extracts as
// {false, 0, "KO"}. Every offset, size and length the archive states is checked against the
// archive's size before it is used, so a damaged or hostile archive gives no entries or a "KO",
// never a read outside it or an allocation it cannot back.
//
// One thread uses an archive at a time. Entries live as long as their archive.
class ZipFile
{
public:
    struct Entry
    {
        ZipFile* archive;
        std::uint32_t index; // position in the central directory, as extract takes it
        String name;         // stored name, at most 259 bytes, taken as UTF-8
        String comment;      // at most 255 bytes
        std::uint64_t uncompressedSize;
        std::uint64_t compressedSize;
        std::uint32_t crc32;
        std::uint16_t method; // 0 stored, 8 deflated
        std::int64_t time;    // seconds since 1970 from the DOS date and time (local time)
    };

    // Copies the block; the caller's memory is not referenced afterwards. The name of such an
    // archive is "IN_MEMORY_FILE".
    ZipFile(const void* data, std::size_t size);
    // Reads from a source that the archive then owns (a file, see ByteSource::openFile); a null
    // source gives an empty archive.
    ZipFile(std::unique_ptr<ByteSource> source, const String& name);
    virtual ~ZipFile();

    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    const String& getName() const noexcept { return name; }
    int getNumEntries() const noexcept { return static_cast<int>(entries.size()); }
    // Valid for 0 .. getNumEntries() - 1, null otherwise.
    Entry* getEntry(int index) noexcept;
    // The first entry whose name equals `entryName` byte for byte, or null (also for a null name).
    Entry* getEntry(const String& entryName) noexcept;

    // Inflates member `index` and appends its bytes to `out` in one step: {true, 0, "OK"}; on any
    // failure (bad index, unsupported method, damaged data, CRC mismatch, no memory) out is left
    // as it was and the result is {false, 0, "KO"}.
    Result extract(int index, std::vector<std::uint8_t>& out);
    // The same into a stream, in one write: on success the stream's own status, so a stream that
    // cannot take the bytes reports that; on failure the stream is untouched and {false, 0, "KO"}.
    Result extract(int index, OutputStream& out);

private:
    struct Member
    {
        std::uint64_t localHeaderOffset;
        std::uint16_t flags;
    };

    void readCentralDirectory();
    bool inflateMember(const Entry& entry, const Member& member, std::vector<std::uint8_t>& buffer);

    String name;
    std::vector<std::uint8_t> ownedBytes;
    std::unique_ptr<ByteSource> source;
    std::vector<Entry> entries;
    std::vector<Member> members; // beside entries, same order
};

} // namespace Pyrane
