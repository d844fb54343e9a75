/*
 * Runs the output and input streams against memory blocks and real files, then the helpers that
 * replace or create a whole file through a writer callback. Memory tests compare the block while
 * the stream is still alive, whereas file tests flush or close first when buffered bytes have to
 * be on disk. The file tests share a fixture that places their files in a temporary folder. The
 * last group checks what remains on disk after a writer fails: the old content or no file, and no
 * temporary leftovers.
 */
#include <gtest/gtest.h>

#include "core/FileStreams.h"
#include "tests/support/TempHome.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

using namespace Pyrane;

namespace
{
// The length comes from the block, so zero bytes inside the data are kept and compared.
std::string bytesOf(const HeapBlock<uint8_t>& block)
{
    return std::string(reinterpret_cast<const char*>(block.getData()), static_cast<size_t>(block.getSize()));
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The test framework builds a new fixture for each test, so files made by one test are not seen
// through another's fixture.
class StreamFiles : public ::testing::Test
{
protected:
    File file(const char* name) const { return File(String((temp.path().string() + "/" + name).c_str())); }
    TempHome temp;
};

// Runs a body under a process locale whose decimal separator is a comma, as hosts may set.
class CommaLocale
{
public:
    CommaLocale()
    {
        // The name is copied into a string before the switch, because a later setlocale call may
        // overwrite the text this pointer refers to.
        const char* current = std::setlocale(LC_ALL, nullptr);
        previous = current != nullptr ? current : "C";
        // When the locale is not installed, setlocale returns null and changes nothing, so active
        // stays false and the test can skip.
        active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // The locale belongs to the whole process, so it is put back on every way out of the scope,
    // including the early return of a skip.
    ~CommaLocale() { std::setlocale(LC_ALL, previous.c_str()); }
    bool active = false;

private:
    std::string previous;
};
} // namespace

TEST(OutputStream, WritesLineEndingsAsCrLfOnce)
{
    const struct
    {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"a\rb", "a\rb"}, {"\n\n", "\r\n\r\n"}, {"", ""},
    };
    // A "\n" gains a "\r" only if none stands before it: "a\r\nb" stays as it is, and a lone "\r"
    // is passed through.
    for (const auto& c : cases)
    {
        HeapBlock<uint8_t> block;
        MemoryOutputStream stream(block);
        EXPECT_TRUE(stream.writeText(String(c.text)));
        EXPECT_EQ(bytesOf(block), c.bytes) << c.text;
    }
}

TEST(OutputStream, WritesUtf16LittleEndianWithMarkAndSurrogates)
{
    HeapBlock<uint8_t> block;
    MemoryOutputStream stream(block);
    EXPECT_TRUE(stream.writeText(String("A\n\xF0\x9F\x98\x80"), true, true));
    // The length 12 is given because the bytes contain zeros: mark 2, 'A' 2, line ending 4,
    // surrogate pair 4. U+1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00, each
    // stored low byte first. The literal is split so that 'A' is not read as part of the hex
    // escape.
    EXPECT_EQ(bytesOf(block), std::string("\xFF\xFE"
                                          "A\0\r\0\n\0\x3D\xD8\x00\xDE",
                                          12));
}

TEST(OutputStream, FormatsNumbersTheSameUnderAnyLocale)
{
    for (bool comma : {false, true})
    {
        CommaLocale locale;
        if (comma && !locale.active)
            GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/setup.sh makes it)";
        // The helper has already switched to the comma locale here, so the plain pass has to set
        // "C" itself; the helper's destructor still restores the first locale.
        if (!comma)
            std::setlocale(LC_ALL, "C");
        HeapBlock<uint8_t> block;
        MemoryOutputStream stream(block);
        // Floating values get six decimals, and an unsigned char is written as a code point: 0xE9
        // becomes the two bytes C3 A9, not a number.
        stream << true << " " << 2.5 << " " << static_cast<int16_t>(-1) << " " << static_cast<uint16_t>(65535) << " "
               << 0.1f << " " << static_cast<int64_t>(-9000000000LL) << " " << static_cast<unsigned char>(0xE9);
        EXPECT_EQ(bytesOf(block), "true 2.500000 -1 65535 0.100000 -9000000000 \xC3\xA9") << "comma locale: " << comma;
    }
}

TEST(OutputStream, TypedWritesAreLittleEndian)
{
    HeapBlock<uint8_t> block;
    MemoryOutputStream stream(block);
    stream.write(static_cast<int32_t>(1));
    stream.write(static_cast<uint16_t>(0xABCD));
    stream.write(true);
    // A wide character takes two bytes in the stream, whatever the size of wchar_t in memory. The
    // total is 4 + 2 + 1 + 2 + 4 = 13 bytes.
    stream.write(static_cast<wchar_t>(0x20AC));
    stream.write(1.0f);
    EXPECT_EQ(bytesOf(block), std::string("\x01\x00\x00\x00\xCD\xAB\x01\xAC\x20\x00\x00\x80\x3F", 13));
}

TEST(MemoryOutputStream, AppendsAndGrowsItsBlock)
{
    HeapBlock<uint8_t> block;
    MemoryOutputStream stream(block);
    stream.write("abc", 3);
    stream.write("de", 2);
    EXPECT_EQ(bytesOf(block), "abcde");
    EXPECT_EQ(stream.getPosition(), 5);
    EXPECT_FALSE(stream.setPosition(-1));
    // Moving back overwrites in place: the write at position 1 replaces 'b' and leaves the size at
    // five.
    EXPECT_TRUE(stream.setPosition(1));
    stream.write("X", 1);
    EXPECT_EQ(bytesOf(block), "aXcde");
}

TEST_F(StreamFiles, OutputBufferHoldsSmallWritesAndPassesLargeOnes)
{
    const File target = file("out.bin");
    FileOutputStream stream(target, 16384);
    const std::string small(100, 's');
    EXPECT_TRUE(stream.write(small.data(), 100));
    // The position counts bytes still waiting in the buffer, so it is 100 while the file on disk
    // is empty.
    EXPECT_EQ(stream.getPosition(), 100);
    EXPECT_EQ(target.getSize(), 0);
    const std::string large(20000, 'L');
    // 20000 bytes do not fit into the buffer of 16384. The waiting 100 bytes must reach the file
    // first, or the order would change, which gives 20100 without a flush.
    EXPECT_TRUE(stream.write(large.data(), 20000));
    EXPECT_EQ(target.getSize(), 20100);
    stream.flush();
    EXPECT_EQ(readFile(target.getPath().toStdString()), small + large);
}

TEST_F(StreamFiles, OpensExistingFilesAtTheirEndUntilTruncated)
{
    const File target = file("ten.txt");
    std::ofstream(target.getPath().toStdString()) << "0123456789";
    FileOutputStream stream(target, 16384);
    // Opening keeps the ten old bytes and starts after them; a caller who wants a fresh file has
    // to call truncate, which also moves the position back to 0.
    EXPECT_EQ(stream.getPosition(), 10);
    EXPECT_TRUE(stream.truncate().ok);
    EXPECT_EQ(stream.getPosition(), 0);
    EXPECT_EQ(target.getSize(), 0);
    stream.writeText(String("x\ny"));
    // The short text may still be in the buffer, so the stream is closed before the file is read
    // back.
    stream.close();
    EXPECT_TRUE(stream.getStatus().ok);
    EXPECT_EQ(readFile(target.getPath().toStdString()), "x\r\ny");
}

TEST_F(StreamFiles, WriteWithoutAFileFails)
{
    // The parent folder is missing and the stream does not create it. The failed open is kept in
    // the status, and later writes return false.
    FileOutputStream stream(file("missing-folder/x.txt"), 16384);
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.getStatus().ok);
    EXPECT_EQ(stream.getStatus().message.toStdString(), "No such file or directory");
    EXPECT_FALSE(stream.write("abc", 3));
}

TEST(FileOutputStream, ReportsAFullDisk)
{
    // /dev/full accepts the open and fails every write with "No space left on device".
    FileOutputStream stream(File("/dev/full"), 16384);
    ASSERT_TRUE(stream.isOpen());
    EXPECT_TRUE(stream.write("buffered", 8)); // still only in the buffer
    // Closing pushes the buffer out, and only then does the error appear. A write that returned
    // true proves nothing about the disk, so the status has to be read after close.
    stream.close();
    EXPECT_FALSE(stream.getStatus().ok);
    EXPECT_EQ(stream.getStatus().message.toStdString(), "No space left on device");
}

TEST_F(StreamFiles, InputPositionIsClampedToTheFile)
{
    const File source = file("in.txt");
    std::ofstream(source.getPath().toStdString()) << "abcdef";
    FileInputStream stream(source);
    // Out-of-range positions are moved to the nearest end and still return true, unlike the memory
    // output stream, which refuses -1.
    EXPECT_TRUE(stream.setPosition(-5));
    EXPECT_EQ(stream.getPosition(), 0);
    EXPECT_TRUE(stream.setPosition(100));
    EXPECT_EQ(stream.getPosition(), 6);
    EXPECT_TRUE(stream.isExhausted());
    stream.setPosition(2);
    EXPECT_EQ(stream.readEntireStreamAsString().toStdString(), "cdef");
}

TEST_F(StreamFiles, MissingInputReadsNothing)
{
    FileInputStream stream(file("nothing"));
    EXPECT_FALSE(stream.getStatus().ok);
    // A stream that failed to open acts like one at its end, so a read loop stops by itself.
    EXPECT_TRUE(stream.isExhausted());
    char byte;
    EXPECT_EQ(stream.read(&byte, 1), 0);
    EXPECT_TRUE(stream.readNextLine().isEmpty());
}

TEST_F(StreamFiles, ReadsLinesWithEveryTerminator)
{
    // The final empty string in each case shows that reading past the last line gives an empty
    // text, just as a blank line would; isExhausted tells them apart. "\r\n" counts as one
    // terminator, otherwise an empty line would come between "ab" and "cd". A zero byte also ends
    // a line.
    const struct
    {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab\r\ncd", {"ab", "cd", ""}},
        {"ab\rcd", {"ab", "cd", ""}},
        {"ab\ncd\n", {"ab", "cd", ""}},
        {std::string("ab\0cd", 5), {"ab", "cd", ""}},
        {std::string(200, 'x'), {std::string(200, 'x'), ""}},
    };
    for (const auto& c : cases)
    {
        const File source = file("lines.txt");
        // The temporary ofstream closes at the end of this statement, so the bytes are on disk
        // before the input stream opens.
        std::ofstream(source.getPath().toStdString(), std::ios::binary) << c.bytes;
        FileInputStream stream(source);
        for (const auto& expected : c.lines)
            EXPECT_EQ(stream.readNextLine().toStdString(), expected);
    }
}

TEST_F(StreamFiles, ReadsIntoMemoryInChunksAndChecksUtf8)
{
    const File source = file("data.bin");
    std::ofstream(source.getPath().toStdString(), std::ios::binary) << std::string(1000, 'q') << "\xC3\xA9";
    FileInputStream stream(source);
    EXPECT_TRUE(stream.isContentValidUTF8());
    // The check reads the content but puts the position back, so the read below starts at the
    // first byte.
    EXPECT_EQ(stream.getPosition(), 0);
    HeapBlock<uint8_t> block;
    EXPECT_TRUE(stream.readIntoMemoryBlock(block, 256));
    // With chunks of 256 the last one is partly filled (3 * 256 + 234 = 1002), and the block is
    // cut to the bytes read.
    EXPECT_EQ(block.getSize(), 1002);
    EXPECT_EQ(bytesOf(block).substr(1000), "\xC3\xA9");

    std::ofstream(source.getPath().toStdString(), std::ios::binary) << "ok\xC3";
    FileInputStream cut(source);
    EXPECT_FALSE(cut.isContentValidUTF8());
}

TEST_F(StreamFiles, ReplaceKeepsTheOldFileWhenTheWriteFails)
{
    const File target = file("bank.bank");
    EXPECT_TRUE(replaceFileWithText(target, String("first\n")).ok);
    // This helper writes as text and so turns "\n" into "\r\n".
    EXPECT_EQ(readFile(target.getPath().toStdString()), "first\r\n");

    // A writer that returns false cancels the replacement even though it has already written part
    // of the new text.
    const Result failed = replaceFile(target,
                                      [](OutputStream& stream)
                                      {
                                          stream.writeText(String("half of the new"));
                                          return false; // the writer ran out of room half-way
                                      });
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(readFile(target.getPath().toStdString()), "first\r\n");

    EXPECT_TRUE(replaceFileWithText(target, String("second")).ok);
    EXPECT_EQ(readFile(target.getPath().toStdString()), "second");

    // Counts files named with a dot, the target's name and ".tmp"; neither the failed nor the
    // finished replacements may leave one.
    int entries = 0;
    auto iterator = target.getParentDirectory().getFileIterator();
    while (iterator.hasNext())
        entries += iterator.next().getFileName(true).startsWith(String(".bank.bank.tmp")) ? 1 : 0;
    EXPECT_EQ(entries, 0) << "temporary files left behind";
}

TEST_F(StreamFiles, ReplaceReportsAFolderThatCannotBeMade)
{
    std::ofstream(file("blocker").getPath().toStdString()) << "a file where a folder should be";
    // "blocker" is a regular file, so no folder of that name can be created for the target.
    const Result result = replaceFileWithText(file("blocker/bank.bank"), String("x"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(file("blocker/bank.bank").exists());
}

TEST_F(StreamFiles, CreateIfMissingWritesANewFileAndKeepsAnExistingOne)
{
    const File target = file("factory.bank");
    // The returned lambda keeps only the pointer, which is enough for string literals. It writes
    // raw bytes, so "\n" is not expanded here.
    const auto writer = [](const char* text)
    { return [text](OutputStream& stream) { return stream.write(text, static_cast<int64_t>(std::strlen(text))); }; };
    EXPECT_TRUE(createFileIfMissing(target, writer("first\n")).ok);
    EXPECT_EQ(readFile(target.getPath().toStdString()), "first\n");
    // Success means that the file is there, not that this writer's text is in it.
    EXPECT_TRUE(createFileIfMissing(target, writer("second")).ok);
    EXPECT_EQ(readFile(target.getPath().toStdString()), "first\n");

    const File failing = file("other.bank");
    // After a failed writer the name stays free, so a later call can still create the file.
    EXPECT_FALSE(createFileIfMissing(failing, [](OutputStream&) { return false; }).ok);
    EXPECT_FALSE(failing.exists());

    int entries = 0;
    auto iterator = target.getParentDirectory().getFileIterator();
    while (iterator.hasNext())
        entries += iterator.next().getFileName(true).contains(String(".tmp-")) ? 1 : 0;
    EXPECT_EQ(entries, 0) << "temporary files left behind";
}

TEST_F(StreamFiles, CreateNewRefusesWhateverStandsAtTheName)
{
    const auto writer = [](OutputStream& stream) { return stream.write("new", 3); };
    const File existing = file("mine.bank");
    std::ofstream(existing.getPath().toStdString()) << "another's";
    const File folder = file("folder.bank");
    ASSERT_TRUE(folder.createDirectory().ok);
    // A folder blocks the name just as a file does, and both report the same "already exists"
    // error.
    for (const File& taken : {existing, folder})
    {
        const Result refused = createNewFile(taken, writer);
        EXPECT_FALSE(refused.ok) << taken.getPath().toStdString();
        EXPECT_EQ(refused.message.toStdString(), Result::fromErrorNumber(EEXIST).message.toStdString());
    }
    // The refused calls must leave the other file's text and the folder untouched.
    EXPECT_EQ(readFile(existing.getPath().toStdString()), "another's");
    EXPECT_TRUE(folder.existsAsDirectory());

    const File fresh = file("fresh.bank");
    EXPECT_TRUE(createNewFile(fresh, writer).ok);
    EXPECT_EQ(readFile(fresh.getPath().toStdString()), "new");
    EXPECT_FALSE(createNewFile(file("failing.bank"), [](OutputStream&) { return false; }).ok);
    EXPECT_FALSE(file("failing.bank").exists());
}
