/*
 * Checks an archive reader against archives built by Python's zipfile and the zip command line
 * tool. The fixture runs the writers first, then has Python dump what it reads from each archive
 * to text and member files, and the tests compare entries and extracted bytes with that dump. The
 * same archives also serve for lookups, stream output, opening from disk and byte-level damage.
 * Extraction appends to its output vector, so the tests seed that vector with known bytes to tell
 * an append from an overwrite or a partial write.
 */
#include "core/ZipFile.h"
#include "core/FileStreams.h"

#include "tests/core/ExternalTool.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <sstream>

using Pyrane::ByteSource;
using Pyrane::ZipFile;
namespace fs = std::filesystem;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// What Python's zipfile reads from an archive: one line per member, and the bytes of every
// member it can extract in <archive>.d/<index>.
const char* const describeScript = R"PY(
import sys, time, zipfile, os
for path in sys.argv[1:]:
    with zipfile.ZipFile(path) as z, open(path + '.txt', 'w') as out:
        os.makedirs(path + '.d', exist_ok=True)
        for i, info in enumerate(z.infolist()):
            stamp = int(time.mktime(info.date_time + (0, 0, -1)))
            out.write('%s\t%d\t%d\t%d\t%d\t%d\t%s\n' % (info.filename, info.file_size, info.compress_size,
                      info.compress_type, info.CRC, stamp, info.comment.decode()))
            if info.compress_type in (0, 8) and not info.flag_bits & 1:
                with open('%s.d/%d' % (path, i), 'wb') as f:
                    f.write(z.read(info))
)PY";

// The seed keeps the random bytes the same from run to run. The noisy member is 30000 random bytes
// followed by 60000 repetitive ones, so its deflate data has both a poorly and a highly
// compressible part. The Unseekable wrapper stops zipfile from going back to patch a local header,
// so it has to put sizes and CRC in a descriptor after the data. The two plain files written at
// the end are input for the zip commands as well as reference content for extraction.
const char* const makeScript = R"PY(
import io, random, zipfile
random.seed(5)
text = b'first member, stored\n' * 3
noisy = bytes(random.getrandbits(8) for _ in range(30000)) + b'abc' * 20000
with zipfile.ZipFile('mixed.zip', 'w') as z:
    z.comment = b'archive comment'
    info = zipfile.ZipInfo('first.txt', (2021, 6, 15, 13, 45, 30))
    info.comment = b'member comment'
    z.writestr(info, text, zipfile.ZIP_STORED)
    z.writestr(zipfile.ZipInfo('Sub/Second.bin', (1999, 12, 31, 23, 59, 58)), noisy, zipfile.ZIP_DEFLATED)
    z.writestr('empty.dat', b'', zipfile.ZIP_DEFLATED)

class Unseekable(io.RawIOBase):
    def __init__(self, target): self.target = target
    def writable(self): return True
    def write(self, b): return self.target.write(b)
with open('descriptors.zip', 'wb') as f:
    with zipfile.ZipFile(Unseekable(f), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('streamed.txt', text * 50)
        z.writestr('noisy.bin', noisy)

with zipfile.ZipFile('lzma.zip', 'w') as z:
    z.writestr('plain.txt', text, zipfile.ZIP_STORED)
    z.writestr('packed.txt', text, zipfile.ZIP_LZMA)
    z.writestr('bz.txt', text, zipfile.ZIP_BZIP2)
    z.writestr('stored-empty', b'', zipfile.ZIP_STORED)

with zipfile.ZipFile('one.zip', 'w') as z:
    z.writestr('m.txt', b'0123456789', zipfile.ZIP_STORED)
with zipfile.ZipFile('deflated.zip', 'w') as z:
    z.writestr('d.txt', b'squeeze me ' * 100, zipfile.ZIP_DEFLATED)
with open('first.txt', 'wb') as f: f.write(text)
with open('second.bin', 'wb') as f: f.write(noisy)
)PY";

// One line of the describe script's output, with types wide enough to compare directly with a
// ZipFile::Entry.
struct PythonEntry
{
    std::string name, comment;
    std::uint64_t size = 0, compressedSize = 0;
    int method = 0;
    std::uint32_t crc = 0;
    std::int64_t time = 0;
};

// Reads the tab-separated lines that the describe script writes beside each archive. A file that
// does not open gives an empty list, which the caller must reject, while a field that is not a
// number makes the conversion throw.
std::vector<PythonEntry> readDescription(const fs::path& path)
{
    std::vector<PythonEntry> entries;
    std::ifstream in(path.string() + ".txt");
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream fields(line);
        PythonEntry e;
        std::string size, compressed, method, crc, time;
        std::getline(fields, e.name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, compressed, '\t');
        std::getline(fields, method, '\t');
        std::getline(fields, crc, '\t');
        std::getline(fields, time, '\t');
        // The comment is the last field and is read to the end of the line, so a tab inside it
        // would survive.
        std::getline(fields, e.comment);
        e.size = std::stoull(size);
        e.compressedSize = std::stoull(compressed);
        e.method = std::stoi(method);
        e.crc = static_cast<std::uint32_t>(std::stoul(crc));
        e.time = std::stoll(time);
        entries.push_back(e);
    }
    return entries;
}

// Little-endian read; the caller must ensure that four bytes exist at the offset. The top byte is
// widened to unsigned before the shift, since a value of 0x80 or more shifted by 24 does not fit a
// signed int.
std::uint32_t le32(const Bytes& b, std::size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Writes the low half first, so 0xfffffff0 is stored as f0 ff ff ff. Like put16 it overwrites in
// place and needs the bytes to exist already.
void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// GoogleTest constructs the fixture anew for each test, so every test repeats the archive making
// in SetUp and can change its files without affecting the next one.
class ZipFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first: the zip commands below pack the first.txt and second.bin that this
        // script writes.
        ExternalTool::python(dir(), makeScript);
        // Info-ZIP: stored and deflated members with an archive comment; streamed to a pipe
        // (data descriptors); from standard input (ZIP64 records); traditional encryption.
        ExternalTool::run(dir(), "printf 'zip comment' | zip -q -X -z -n .txt info.zip first.txt second.bin");
        ExternalTool::run(dir(), "zip -q -X - first.txt second.bin | cat > piped.zip");
        ExternalTool::run(dir(), "cat second.bin | zip -q -X zip64.zip -");
        ExternalTool::run(dir(), "zip -q -X -P secret encrypted.zip first.txt");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before python3 opens it.
        std::ofstream(dir() / "describe.py") << describeScript;
        // Runs once all seven archives exist, and leaves a .txt listing and a .d directory beside
        // each.
        ExternalTool::run(
            dir(), "python3 describe.py mixed.zip descriptors.zip lzma.zip info.zip piped.zip zip64.zip encrypted.zip");
    }

    const fs::path& dir() const { return home.path(); }
    Bytes bytesOf(const char* name) const { return ExternalTool::readBytes(dir() / name); }

    // Every entry and every extracted member agrees with what Python's zipfile reads.
    void expectSameAsPython(ZipFile& zip, const char* archive)
    {
        const auto expected = readDescription(dir() / archive);
        // Without this, a missing listing and an archive read as empty would agree with each other
        // and the loop would check nothing.
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(zip.getNumEntries(), static_cast<int>(expected.size()));
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto& want = expected[static_cast<std::size_t>(i)];
            SCOPED_TRACE(std::string(archive) + ": " + want.name);
            const ZipFile::Entry* entry = zip.getEntry(i);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->archive, &zip);
            EXPECT_EQ(entry->index, static_cast<std::uint32_t>(i));
            EXPECT_EQ(entry->name, want.name);
            EXPECT_EQ(entry->comment, want.comment);
            EXPECT_EQ(entry->uncompressedSize, want.size);
            EXPECT_EQ(entry->compressedSize, want.compressedSize);
            EXPECT_EQ(entry->method, want.method);
            EXPECT_EQ(entry->crc32, want.crc);
            EXPECT_EQ(entry->time, want.time);
            // Lookup by name must give the very same object as lookup by index. This relies on the
            // names within each test archive being unique; with a duplicate, one of the two
            // indexes would fail here.
            EXPECT_EQ(zip.getEntry(want.name), entry);

            // The 0xaa byte stands in for earlier output. A successful extract must leave it in
            // front of the content, and a failed one must leave it alone in the vector.
            Bytes out{0xaa};
            const auto result = zip.extract(i, out);
            const fs::path extracted = dir() / (std::string(archive) + ".d") / std::to_string(i);
            // The script writes a member file just for stored or deflated members without the
            // encryption flag, so the file's presence decides the expected outcome. In lzma.zip,
            // indexes 0 and 3 extract, while the LZMA and BZIP2 members at 1 and 2 must fail.
            if (fs::exists(extracted))
            {
                EXPECT_TRUE(result.ok);
                EXPECT_EQ(result.message, "OK");
                Bytes expectedOut{0xaa};
                const Bytes content = ExternalTool::readBytes(extracted);
                expectedOut.insert(expectedOut.end(), content.begin(), content.end());
                EXPECT_EQ(out, expectedOut);
            }
            else
            {
                EXPECT_FALSE(result.ok);
                // The code is 0 on failure too, so a caller has to test ok and cannot rely on the
                // code.
                EXPECT_EQ(result.code, 0);
                EXPECT_EQ(result.message, "KO");
                EXPECT_EQ(out, Bytes{0xaa});
            }
        }
    }

    TempHome home;
};
} // namespace

TEST_F(ZipFileTest, ReadsArchivesOfOtherWritersLikePython)
{
    for (const char* archive :
         {"mixed.zip", "descriptors.zip", "lzma.zip", "info.zip", "piped.zip", "zip64.zip", "encrypted.zip"})
    {
        const Bytes bytes = bytesOf(archive);
        ZipFile zip(bytes.data(), bytes.size());
        // An archive built from memory has no path and reports this fixed name.
        EXPECT_EQ(zip.getName(), "IN_MEMORY_FILE");
        expectSameAsPython(zip, archive);
    }
}

TEST_F(ZipFileTest, MixedArchiveHasItsMembersInDirectoryOrder)
{
    Bytes bytes = bytesOf("mixed.zip");
    ZipFile zip(bytes.data(), bytes.size());
    std::fill(bytes.begin(), bytes.end(), 0); // the archive keeps its own copy
    ASSERT_EQ(zip.getNumEntries(), 3);
    EXPECT_EQ(zip.getEntry(0)->name, "first.txt");
    EXPECT_EQ(zip.getEntry(0)->method, 0);
    EXPECT_EQ(zip.getEntry(1)->name, "Sub/Second.bin");
    EXPECT_EQ(zip.getEntry(1)->method, 8);
    EXPECT_EQ(zip.getEntry(2)->uncompressedSize, 0u);

    // Names match by exact case and by the whole stored path: neither a lower-case spelling nor
    // the bare file name finds Sub/Second.bin.
    EXPECT_EQ(zip.getEntry("sub/second.bin"), nullptr);
    EXPECT_EQ(zip.getEntry("Second.bin"), nullptr);
    EXPECT_EQ(zip.getEntry(""), nullptr);
    EXPECT_EQ(zip.getEntry(Pyrane::String()), nullptr);
    // With three entries the valid indexes are 0 to 2, so -1 and 3 sit just outside either end and
    // give null.
    EXPECT_EQ(zip.getEntry(-1), nullptr);
    EXPECT_EQ(zip.getEntry(3), nullptr);

    Bytes out;
    ASSERT_TRUE(zip.extract(1, out).ok);
    EXPECT_EQ(out, bytesOf("second.bin"));
    for (int index : {-1, 3, 1000})
    {
        Bytes untouched{1, 2, 3};
        const auto result = zip.extract(index, untouched);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, "KO");
        EXPECT_EQ(untouched, (Bytes{1, 2, 3}));
    }
    // A zero-length member is a success that appends nothing. The vector looks the same as after a
    // failure, so ok is what tells the two apart.
    Bytes empty{9};
    EXPECT_TRUE(zip.extract(2, empty).ok);
    EXPECT_EQ(empty, Bytes{9});
}

TEST_F(ZipFileTest, ExtractsIntoAStreamInOneWrite)
{
    Bytes bytes = bytesOf("mixed.zip");
    ZipFile zip(bytes.data(), bytes.size());
    // The block is declared before the stream that writes into it, so it is destroyed after the
    // stream.
    Pyrane::HeapBlock<std::uint8_t> block;
    Pyrane::MemoryOutputStream stream(block);
    ASSERT_TRUE(zip.extract(1, stream).ok);
    const Bytes expected = bytesOf("second.bin");
    ASSERT_EQ(block.getSize(), static_cast<int64_t>(expected.size()));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.getData()));

    // Index 7 does not exist, so the failure has to be found before anything reaches the stream.
    EXPECT_EQ(zip.extract(7, stream).message, "KO");
    EXPECT_EQ(stream.getPosition(), static_cast<int64_t>(expected.size())); // untouched

    // A stream that cannot take the bytes reports its own failure.
    Pyrane::FileOutputStream full(Pyrane::File("/dev/full"), 8);
    // On Linux, writes to /dev/full fail with ENOSPC. The member itself is sound, so the result
    // must carry the system's message and not the generic KO.
    const auto failed = zip.extract(1, full);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, "No space left on device");
}

TEST_F(ZipFileTest, ReadsFromAFileAndRefusesWhatIsNotARegularFile)
{
    // The temporary path lives until the end of the full expression, so the pointer from c_str
    // stays valid throughout the openFile call.
    ZipFile zip(ByteSource::openFile((dir() / "info.zip").c_str()), "info.zip");
    EXPECT_EQ(zip.getName(), "info.zip");
    expectSameAsPython(zip, "info.zip");

    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here, so
    // an openFile that did that would hang the test.
    ASSERT_EQ(::mkfifo((dir() / "pipe").c_str(), 0600), 0);
    for (const fs::path& notAFile : {dir(), dir() / "pipe", dir() / "missing.zip", fs::path()})
    {
        EXPECT_EQ(ByteSource::openFile(notAFile.c_str()), nullptr) << notAFile;
        // A null source is accepted by the constructor and behaves as an archive without entries,
        // so callers may pass the result of openFile straight on.
        ZipFile none(ByteSource::openFile(notAFile.c_str()), "x");
        EXPECT_EQ(none.getNumEntries(), 0);
        Bytes out;
        EXPECT_FALSE(none.extract(0, out).ok);
    }
    EXPECT_EQ(ByteSource::openFile(nullptr), nullptr);
}

// Each case damages one field of a small archive made by Python; offsets are found from the
// archive's own end record, so the cases do not depend on the writer's exact layout.
TEST_F(ZipFileTest, DamagedAndHostileArchivesNeverReadOutsideThem)
{
    // One kind of damage and what must be left of the archive afterwards.
    struct Case
    {
        const char* name;
        const char* archive;
        // Receives the offsets of the end record and of the first directory record, both taken
        // from the undamaged archive.
        std::function<void(Bytes&, std::size_t end, std::size_t directory)> damage;
        // Damage to the end record or to the chain of directory records loses the whole listing
        // and gives 0. Damage to one member's own values or data keeps it listed, giving 1, and
        // shows up at extraction.
        int entries;
        bool extracts;
    };
    // In one.zip the local header takes 30 bytes and the name m.txt 5, so the ten data bytes start
    // at 35, the directory at 45 and the end record at 96, for 118 bytes in total. The name d.txt
    // is equally long, so data also starts at 35 in deflated.zip, whose member inflates to 11 *
    // 100 = 1100 bytes; hence the sizes 1099 and 1101.
    const Case cases[] = {
        {"untouched", "one.zip", [](Bytes&, std::size_t, std::size_t) {}, 1, true},
        {"cut in half", "one.zip", [](Bytes& b, std::size_t, std::size_t) { b.resize(b.size() / 2); }, 0, false},
        {"cut before the end record", "one.zip", [](Bytes& b, std::size_t end, std::size_t) { b.resize(end + 21); }, 0,
         false},
        {"directory offset past the end", "one.zip",
         [](Bytes& b, std::size_t end, std::size_t) { put32(b, end + 16, static_cast<std::uint32_t>(b.size())); }, 0,
         false},
        {"directory size past the end", "one.zip",
         [](Bytes& b, std::size_t end, std::size_t) { put32(b, end + 12, 0xfffffff0u); }, 0, false},
        {"more entries than records", "one.zip",
         [](Bytes& b, std::size_t end, std::size_t)
         {
             // Both counts are raised together, so they still agree and the missing second record
             // is what must be noticed.
             put16(b, end + 10, 2);
             put16(b, end + 8, 2);
         },
         0, false},
        {"entry count saturated without ZIP64", "one.zip",
         [](Bytes& b, std::size_t end, std::size_t) { put16(b, end + 10, 0xffff); }, 0, false},
        {"spanned archive", "one.zip", [](Bytes& b, std::size_t end, std::size_t) { put16(b, end + 4, 1); }, 0, false},
        {"comment longer than the tail", "one.zip",
         [](Bytes& b, std::size_t end, std::size_t) { put16(b, end + 20, 100); }, 0, false},
        {"record signature", "one.zip", [](Bytes& b, std::size_t, std::size_t cd) { b[cd] = 'X'; }, 0, false},
        {"name length past the directory", "one.zip",
         [](Bytes& b, std::size_t, std::size_t cd) { put16(b, cd + 28, 0xffff); }, 0, false},
        {"extra length past the directory", "one.zip",
         [](Bytes& b, std::size_t, std::size_t cd) { put16(b, cd + 30, 60); }, 0, false},
        {"ZIP64 extra in bounds but short", "one.zip",
         [](Bytes& b, std::size_t, std::size_t cd) { put32(b, cd + 42, 0xffffffffu); }, 1, false},
        {"local header offset past the end", "one.zip",
         [](Bytes& b, std::size_t, std::size_t cd) { put32(b, cd + 42, 0xffffff00u); }, 1, false},
        {"sizes past the end", "one.zip",
         [](Bytes& b, std::size_t, std::size_t cd)
         {
             // Both sizes change together, so the stored member stays consistent and the failure
             // has to come from the bounds: 35 + 1000 is far beyond the 118 bytes.
             put32(b, cd + 20, 1000);
             put32(b, cd + 24, 1000);
         },
         1, false},
        {"stored sizes disagree", "one.zip", [](Bytes& b, std::size_t, std::size_t cd) { put32(b, cd + 24, 9); }, 1,
         false},
        {"unknown method", "one.zip", [](Bytes& b, std::size_t, std::size_t cd) { put16(b, cd + 10, 99); }, 1, false},
        {"encrypted flag", "one.zip", [](Bytes& b, std::size_t, std::size_t cd) { b[cd + 8] |= 1; }, 1, false},
        {"CRC", "one.zip", [](Bytes& b, std::size_t, std::size_t cd) { b[cd + 16] ^= 1; }, 1, false},
        {"local signature", "one.zip", [](Bytes& b, std::size_t, std::size_t) { b[0] = 'X'; }, 1, false},
        {"local extra length past the end", "one.zip", [](Bytes& b, std::size_t, std::size_t) { put16(b, 28, 0xffff); },
         1, false},
        {"stored data byte", "one.zip", [](Bytes& b, std::size_t, std::size_t) { b[35] ^= 0x40; }, 1, false},
        {"huge inflated size", "deflated.zip",
         [](Bytes& b, std::size_t, std::size_t cd) { put32(b, cd + 24, 0xffffffffu); }, 1, false},
        {"inflated size one short", "deflated.zip",
         [](Bytes& b, std::size_t, std::size_t cd) { put32(b, cd + 24, 1099); }, 1, false},
        {"inflated size one long", "deflated.zip",
         [](Bytes& b, std::size_t, std::size_t cd) { put32(b, cd + 24, 1101); }, 1, false},
        {"compressed size cut", "deflated.zip", [](Bytes& b, std::size_t, std::size_t cd) { put32(b, cd + 20, 5); }, 1,
         false},
        {"deflate stream", "deflated.zip",
         [](Bytes& b, std::size_t, std::size_t)
         {
             // The low three bits of 0xff announce a final block of the reserved type 3, which no
             // valid deflate stream contains.
             b[35] = 0xff;
             b[36] = 0xff;
         },
         1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes bytes = bytesOf(c.archive);
        // Neither archive used here has a comment, so the end record is exactly the last 22 bytes.
        // The offset is taken before the damage because some cases shorten the vector.
        const std::size_t end = bytes.size() - 22;
        c.damage(bytes, end, le32(bytesOf(c.archive), end + 16));
        ZipFile zip(bytes.data(), bytes.size());
        EXPECT_EQ(zip.getNumEntries(), c.entries);
        Bytes out;
        const auto result = zip.extract(0, out);
        EXPECT_EQ(result.ok, c.extracts);
        EXPECT_EQ(result.message, c.extracts ? "OK" : "KO");
        // Output must stay empty on failure, even where a wrong CRC or size can be noticed only
        // after data has been produced.
        EXPECT_EQ(out.empty(), !c.extracts);
    }

    // The sizes straddle the 22-byte end record: 21 bytes cannot hold one, 22 zeros have the room
    // but no signature, and the four-byte case has the signature with nothing behind it.
    for (const Bytes& notAnArchive : {Bytes{}, Bytes(21, 0), Bytes(22, 0), Bytes{'P', 'K', 5, 6}, Bytes(100, 'x')})
    {
        ZipFile zip(notAnArchive.data(), notAnArchive.size());
        EXPECT_EQ(zip.getNumEntries(), 0);
        Bytes out;
        EXPECT_FALSE(zip.extract(0, out).ok);
    }
    // A null pointer must not be read even though the length claims ten bytes.
    ZipFile null(nullptr, 10);
    EXPECT_EQ(null.getNumEntries(), 0);
}
