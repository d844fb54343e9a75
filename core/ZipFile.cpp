/*
 * Lists the members of a zip archive from its central directory and unpacks stored or deflated
 * ones. Both constructors lead to readCentralDirectory(), which parses into local lists and
 * publishes them as entries and members only when the whole directory holds together, so a damaged
 * directory lists nothing. The two vectors run in parallel: one index gives a member's public
 * details and where its local header starts. extract() uses that index, lets inflateMember()
 * rebuild the data in memory and compares its CRC before handing bytes out.
 */
#include "core/ZipFile.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <limits>
#include <new>

namespace Pyrane
{
namespace
{
constexpr std::uint32_t endOfDirectorySignature = 0x06054b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t zip64EndOfDirectorySignature = 0x06064b50;
constexpr std::uint32_t directoryRecordSignature = 0x02014b50;
constexpr std::uint32_t localHeaderSignature = 0x04034b50;

constexpr std::size_t endOfDirectorySize = 22;
constexpr std::size_t zip64LocatorSize = 20;
constexpr std::size_t zip64EndOfDirectorySize = 56;
constexpr std::size_t directoryRecordSize = 46;
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t maxCommentSize = 65535;
constexpr std::size_t maxNameBytes = 259;
constexpr std::size_t maxEntryCommentBytes = 255;

// Deflate cannot expand fewer than 2 bits into more than one 258-byte match; a member claiming
// more is damaged, and is refused before its buffer is allocated.
constexpr std::uint64_t maxDeflateRatio = 1032;

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t le64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// True when [offset, offset + length) lies inside a region of `size` bytes, without overflow.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    // offset + length could wrap around, so the length is compared with the space left: offset 90
    // and length 20 fail in 100 bytes, as only 10 remain.
    return offset <= size && length <= size - offset;
}

// DOS times are written in the writer's local time.
std::int64_t dosTimeToUnix(std::uint16_t time, std::uint16_t date)
{
    std::tm parts{};
    // The DOS year counts from 1980 and tm_year from 1900, hence + 80: date 0x5821 has year bits
    // 44, month 1 and day 1, giving 124, 0 and 1.
    parts.tm_year = ((date >> 9) & 0x7f) + 80;
    parts.tm_mon = ((date >> 5) & 0x0f) - 1;
    parts.tm_mday = date & 0x1f;
    parts.tm_hour = (time >> 11) & 0x1f;
    parts.tm_min = (time >> 5) & 0x3f;
    // The low five bits count steps of two seconds, so 29 becomes 58.
    parts.tm_sec = (time << 1) & 0x3e;
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts));
}

// ZIP64 extended information: the 64-bit values of the fields whose 32-bit slot is saturated,
// in this order.
void readZip64Extra(const std::uint8_t* extra, std::size_t length, std::uint64_t& uncompressed,
                    std::uint64_t& compressed, std::uint64_t& localOffset)
{
    std::size_t at = 0;
    while (at + 4 <= length)
    {
        const std::uint16_t id = le16(extra + at);
        const std::size_t size = le16(extra + at + 2);
        at += 4;
        if (size > length - at)
            return;
        if (id == 0x0001)
        {
            std::size_t field = 0;
            // Values are packed without gaps for fields that are not saturated: if only compressed
            // is 0xffffffff, the first 8 bytes belong to it.
            for (std::uint64_t* value : {&uncompressed, &compressed, &localOffset})
                if (*value == 0xffffffffu && field + 8 <= size)
                {
                    *value = le64(extra + at + field);
                    field += 8;
                }
            return;
        }
        at += size;
    }
}

Result failure()
{
    return {false, "KO"};
}
} // namespace

ZipFile::ZipFile(const void* data, std::size_t size) : name("IN_MEMORY_FILE")
{
    if (data != nullptr && size > 0)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The archive keeps its own copy, so the caller may free data afterwards. source is built
        // over that copy, so ownedBytes must be filled before it and not change later.
        ownedBytes.assign(bytes, bytes + size);
        source = std::make_unique<MemoryByteSource>(ownedBytes.data(), ownedBytes.size());
        readCentralDirectory();
    }
}

ZipFile::ZipFile(std::unique_ptr<ByteSource> byteSource, const String& archiveName)
    : name(archiveName), source(std::move(byteSource))
{
    // Without a source the lists stay empty, and the index check in extract() then keeps
    // inflateMember() from using the null pointer.
    if (source != nullptr)
        readCentralDirectory();
}

ZipFile::~ZipFile() = default;

void ZipFile::readCentralDirectory()
{
    const std::uint64_t archiveSize = source->size();
    if (archiveSize < endOfDirectorySize)
        return;

    // The end-of-directory record sits in the last 22 bytes plus at most a 64 KiB comment.
    const std::uint64_t tailSize = std::min<std::uint64_t>(archiveSize, endOfDirectorySize + maxCommentSize);
    const std::uint64_t tailStart = archiveSize - tailSize;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tailSize));
    if (!source->readExactly(tailStart, tail.data(), tail.size()))
        return;

    // Starts one past the last possible place because the loop tests and then decrements: a
    // 22-byte tail gives 1, so only position 0 is tried.
    std::size_t record = tail.size() - endOfDirectorySize + 1;
    bool found = false;
    // Searching from the back finds the last record first, and its comment must fit in the tail,
    // which weeds out chance matches of the signature whose length field runs past the end.
    while (record-- > 0)
        if (le32(&tail[record]) == endOfDirectorySignature &&
            record + endOfDirectorySize + le16(&tail[record + 20]) <= tail.size())
        {
            found = true;
            break;
        }
    if (!found)
        return;

    const std::uint8_t* end = &tail[record];
    if (le16(end + 4) != 0 || le16(end + 6) != 0)
        return; // spanned archives are not supported
    std::uint64_t count = le16(end + 10);
    std::uint64_t directorySize = le32(end + 12);
    std::uint64_t directoryOffset = le32(end + 16);

    const std::uint64_t recordOffset = tailStart + record;
    // A saturated field means the real value is in the ZIP64 record, found through a locator that
    // sits right before this one. Without that locator the smaller values stand as they are.
    if ((count == 0xffff || directorySize == 0xffffffffu || directoryOffset == 0xffffffffu) &&
        recordOffset >= zip64LocatorSize)
    {
        std::uint8_t locator[zip64LocatorSize];
        std::uint8_t end64[zip64EndOfDirectorySize];
        if (source->readExactly(recordOffset - zip64LocatorSize, locator, sizeof locator) &&
            le32(locator) == zip64LocatorSignature)
        {
            const std::uint64_t end64Offset = le64(locator + 8);
            if (!fits(end64Offset, sizeof end64, archiveSize) ||
                !source->readExactly(end64Offset, end64, sizeof end64) || le32(end64) != zip64EndOfDirectorySignature)
                return;
            count = le64(end64 + 32);
            directorySize = le64(end64 + 40);
            directoryOffset = le64(end64 + 48);
        }
    }

    // Each record takes at least 46 bytes, so this caps count before memory is reserved for it:
    // 100 bytes of directory allow at most 2.
    if (!fits(directoryOffset, directorySize, archiveSize) || count > directorySize / directoryRecordSize)
        return;

    std::vector<std::uint8_t> directory(static_cast<std::size_t>(directorySize));
    if (!source->readExactly(directoryOffset, directory.data(), directory.size()))
        return;

    std::vector<Entry> listed;
    std::vector<Member> located;
    listed.reserve(static_cast<std::size_t>(count));
    located.reserve(static_cast<std::size_t>(count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        if (directory.size() - at < directoryRecordSize || le32(&directory[at]) != directoryRecordSignature)
            return;
        const std::uint8_t* r = &directory[at];
        const std::size_t nameLength = le16(r + 28), extraLength = le16(r + 30), commentLength = le16(r + 32);
        if (directory.size() - at - directoryRecordSize < nameLength + extraLength + commentLength)
            return;
        const char* text = reinterpret_cast<const char*>(r + directoryRecordSize);

        Entry entry{};
        entry.archive = this;
        entry.index = static_cast<std::uint32_t>(i);
        entry.name = String::fromBytes(text, 0, static_cast<std::int64_t>(std::min(nameLength, maxNameBytes)));
        entry.comment = String::fromBytes(text + nameLength + extraLength, 0,
                                          static_cast<std::int64_t>(std::min(commentLength, maxEntryCommentBytes)));
        entry.method = le16(r + 10);
        entry.time = dosTimeToUnix(le16(r + 12), le16(r + 14));
        entry.crc32 = le32(r + 16);
        entry.compressedSize = le32(r + 20);
        entry.uncompressedSize = le32(r + 24);
        Member member{le32(r + 42), le16(r + 8)};
        readZip64Extra(r + directoryRecordSize + nameLength, extraLength, entry.uncompressedSize, entry.compressedSize,
                       member.localHeaderOffset);

        listed.push_back(std::move(entry));
        located.push_back(member);
        at += directoryRecordSize + nameLength + extraLength + commentLength;
    }
    // Reached only when all records parsed, so both lists change together and stay the same
    // length.
    entries = std::move(listed);
    members = std::move(located);
}

ZipFile::Entry* ZipFile::getEntry(int index) noexcept
{
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return nullptr;
    return &entries[static_cast<std::size_t>(index)];
}

// With duplicate names the first one listed wins, and later ones are reachable by index.
ZipFile::Entry* ZipFile::getEntry(const String& entryName) noexcept
{
    for (auto& entry : entries)
        if (entry.name.equals(entryName))
            return &entry;
    return nullptr;
}

bool ZipFile::inflateMember(const Entry& entry, const Member& member, std::vector<std::uint8_t>& buffer)
{
    const std::uint64_t archiveSize = source->size();
    std::uint8_t header[localHeaderSize];
    if (!fits(member.localHeaderOffset, localHeaderSize, archiveSize) ||
        !source->readExactly(member.localHeaderOffset, header, sizeof header) || le32(header) != localHeaderSignature)
        return false;
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so they are read here: a header at 100 with an 8-byte name and no extra puts the data at
    // 138. The sizes come from the directory, since a local header may leave them zero.
    const std::uint64_t dataOffset = member.localHeaderOffset + localHeaderSize + le16(header + 26) + le16(header + 28);
    if (!fits(dataOffset, entry.compressedSize, archiveSize))
        return false;

    const bool stored = entry.method == 0;
    // Stored data must have two equal sizes. For deflate, 10 compressed bytes may claim up to 10 *
    // 1032 + 1032 = 11352 bytes.
    if (stored ? entry.uncompressedSize != entry.compressedSize
               : entry.uncompressedSize > entry.compressedSize * maxDeflateRatio + maxDeflateRatio)
        return false;
    if (entry.uncompressedSize > std::numeric_limits<std::size_t>::max() / 2)
        return false;
    try
    {
        buffer.resize(static_cast<std::size_t>(entry.uncompressedSize));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    if (stored)
        return source->readExactly(dataOffset, buffer.data(), buffer.size());

    z_stream stream{};
    // Negative window bits select raw deflate data, as zip members carry no zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(entry.compressedSize, 1 << 16) + 1);
    std::uint64_t consumed = 0;
    std::size_t produced = 0;
    std::uint8_t overflow = 0; // any byte written here means the data runs past the stated size
    int status = Z_OK;
    while (status != Z_STREAM_END)
    {
        if (stream.avail_in == 0)
        {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), entry.compressedSize - consumed));
            // Running out of input before the end mark leaves status short of Z_STREAM_END, so the
            // member fails.
            if (want == 0 || !source->readExactly(dataOffset + consumed, chunk.data(), want))
                break;
            consumed += want;
            stream.next_in = chunk.data();
            stream.avail_in = static_cast<uInt>(want);
        }
        // A full buffer does not mean the stream has ended, so inflate gets a one-byte spare to go
        // on to the end mark. This also covers an empty member, whose buffer is full from the
        // start.
        const bool full = produced == buffer.size();
        const std::size_t room = std::min<std::size_t>(buffer.size() - produced, UINT_MAX);
        stream.next_out = full ? &overflow : buffer.data() + produced;
        stream.avail_out = full ? 1u : static_cast<uInt>(room);
        status = inflate(&stream, Z_NO_FLUSH);
        if (full && stream.avail_out == 0)
            break;
        if (!full)
            produced += room - stream.avail_out;
        // Z_BUF_ERROR only says that no progress was possible, so it does not end the loop by
        // itself.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END && produced == buffer.size();
}

Result ZipFile::extract(int index, OutputStream& out)
{
    // The member is unpacked and checked whole before the first write, so a failed one leaves out
    // untouched.
    std::vector<std::uint8_t> buffer;
    const Result inflated = extract(index, buffer);
    if (!inflated.ok)
        return inflated;
    if (!buffer.empty())
        out.write(buffer.data(), static_cast<int64_t>(buffer.size()));
    return out.getStatus();
}

Result ZipFile::extract(int index, std::vector<std::uint8_t>& out)
{
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return failure();
    const Entry& entry = entries[static_cast<std::size_t>(index)];
    const Member& member = members[static_cast<std::size_t>(index)];
    const bool encrypted = (member.flags & 0x0001) != 0;
    if (encrypted || (entry.method != 0 && entry.method != 8))
        return failure();

    std::vector<std::uint8_t> buffer;
    if (!inflateMember(entry, member, buffer))
        return failure();
    // crc32_z takes a size_t length, where crc32 would take a 32-bit one on common platforms. An
    // empty member gives 0.
    if (crc32_z(0, buffer.data(), buffer.size()) != entry.crc32)
        return failure();
    try
    {
        // Appends after what out already holds, and only now, so the failures above leave it
        // unchanged.
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    catch (const std::bad_alloc&)
    {
        return failure();
    }
    return Result::success();
}

} // namespace Pyrane
