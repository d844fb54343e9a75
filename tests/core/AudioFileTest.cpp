/*
 * Checks the audio file reader against files that sox and ffmpeg write from known samples. A
 * Format describes one file; items derives its integer samples, rawBytes encodes them for the
 * tool's input, and expectedSample gives the float the reader should return for each. Since items
 * is deterministic, expectDecoded recomputes the samples instead of keeping them. Other tests
 * patch bytes of a good file, or build a header by hand, and check return codes, frame counts and
 * what an earlier successful open leaves behind.
 */
#include "core/AudioFile.h"

#include "tests/core/ExternalTool.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>

using Pyrane::AudioFile;
namespace fs = std::filesystem;

namespace
{
using Bytes = std::vector<std::uint8_t>;

// One sox-made file: raw samples we choose, wrapped by sox into the container.
struct Format
{
    // Labels the failure trace, serves as the lookup key for format() and becomes part of the
    // output file name.
    const char* name;
    const char* type;     // sox's file type
    const char* encoding; // sox's encoding of the raw input
    // Width of one sample in both the raw input and the container.
    int bits;
    int channels;
    int rate;
    std::int32_t mask; // the speaker mask sox writes (extensible WAV only)
};

// Frames per generated file, whatever the channel count; a stereo file thus holds 2000 items.
constexpr int frames = 1000;

// Raw input items: the extremes and zero first, then pseudo-random values of the width. Floats
// are multiples of 2^-15, which sox carries through its integer pipeline unchanged.
std::vector<std::int64_t> items(const Format& f)
{
    // Picks the value range. 16-bit signed gives -32768 to 32767 and 8-bit unsigned 0 to 255.
    // Floats use the 16-bit range, because they are stored as that integer divided by 32768.
    const bool isUnsigned = std::strcmp(f.encoding, "unsigned-integer") == 0;
    const bool isFloat = std::strcmp(f.encoding, "floating-point") == 0;
    const int bits = isFloat ? 16 : f.bits;
    const std::int64_t low = isUnsigned ? 0 : -(std::int64_t{1} << (bits - 1));
    const std::int64_t high = isUnsigned ? (std::int64_t{1} << bits) - 1 : (std::int64_t{1} << (bits - 1)) - 1;
    // ScaleFactorsAreExactPowersOfTwo relies on the first three being lowest, highest and zero
    // level, in this order. For unsigned samples the zero level is 128.
    std::vector<std::int64_t> values = {low, high, isUnsigned ? 128 : 0, low + 1, high - 1, isUnsigned ? 127 : -1};
    // The seed depends only on the format, so writing a file and checking it later produce the
    // same sequence.
    std::mt19937_64 generator(static_cast<unsigned>(bits * 31 + f.channels));
    std::uniform_int_distribution<std::int64_t> any(low, high);
    while (values.size() < static_cast<std::size_t>(frames * f.channels))
        values.push_back(any(generator));
    return values;
}

// Emits the items least significant byte first on any host, matching the -L given to sox. The
// conversion to an unsigned type before shifting yields two's complement bytes, so -1 in 16 bits
// becomes ff ff.
Bytes rawBytes(const Format& f, const std::vector<std::int64_t>& values)
{
    Bytes raw;
    for (std::int64_t v : values)
    {
        if (std::strcmp(f.encoding, "floating-point") == 0)
        {
            // A 16-bit integer fits a float's 24-bit significand, and dividing by a power of two
            // keeps it exact.
            const float x = static_cast<float>(v) / 32768.0f;
            std::uint32_t bits;
            std::memcpy(&bits, &x, 4);
            for (int i = 0; i < 4; ++i)
                raw.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
        else
            for (int i = 0; i < f.bits / 8; ++i)
                raw.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    }
    return raw;
}

// Maps an item to the range from -1 to just under 1. Unsigned 8-bit is centred first, so 0 gives
// -1, 128 gives 0 and 255 gives 127/128.
float expectedSample(const Format& f, std::int64_t v)
{
    if (std::strcmp(f.encoding, "floating-point") == 0)
        return static_cast<float>(v) / 32768.0f;
    if (std::strcmp(f.encoding, "unsigned-integer") == 0)
        return static_cast<float>(v - 128) / 128.0f;
    // Divides by 2^(bits - 1), so 16-bit -32768 becomes -1. Scaling in double leaves a single
    // rounding, at the conversion to float, which matters for 32-bit samples.
    return static_cast<float>(std::ldexp(static_cast<double>(v), 1 - f.bits));
}

// Together the rows vary container, width, byte order, channel count and rate, up to 768000, the
// highest rate the header test accepts. A mask has one bit for each speaker, so the four-channel
// row has four bits set.
const Format formats[] = {
    {"wav 16-bit stereo", "wav", "signed-integer", 16, 2, 48000, 0},
    {"wav 8-bit unsigned", "wav", "unsigned-integer", 8, 1, 22050, 0},
    {"wav 24-bit extensible", "wav", "signed-integer", 24, 2, 96000, 3},
    {"wav 24-bit plain", "wavpcm", "signed-integer", 24, 2, 44100, 0},
    {"wav 32-bit", "wavpcm", "signed-integer", 32, 1, 192000, 0},
    {"wav 32-bit float", "wav", "floating-point", 32, 2, 44100, 0},
    {"wav 16-bit quad extensible", "wav", "signed-integer", 16, 4, 8000, 0x33},
    {"aiff 8-bit", "aiff", "signed-integer", 8, 1, 11025, 0},
    {"aiff 16-bit", "aiff", "signed-integer", 16, 2, 44100, 0},
    {"aiff 24-bit", "aiff", "signed-integer", 24, 2, 88200, 0},
    {"aiff 32-bit", "aiff", "signed-integer", 32, 1, 768000, 0},
    {"aifc NONE", "aifc", "signed-integer", 16, 2, 32000, 0},
    {"aifc fl32", "aifc", "floating-point", 32, 2, 176400, 0},
};

// Returns a reference into the static table, which callers may keep. An unknown name throws, so a
// typing mistake fails the test at once.
const Format& format(const char* name)
{
    for (const auto& f : formats)
        if (std::strcmp(f.name, name) == 0)
            return f;
    throw std::invalid_argument(name);
}

// Scans byte by byte instead of walking the chunks and returns the offset of the id itself.
// Callers add 8 to pass the id and the size field. If the id is absent, the failure is recorded
// but the caller goes on with offset 0.
std::size_t findId(const Bytes& b, const char* id)
{
    for (std::size_t i = 0; i + 4 <= b.size(); ++i)
        if (std::memcmp(&b[i], id, 4) == 0)
            return i;
    ADD_FAILURE() << "no " << id;
    return 0;
}

// These writers overwrite bytes in place and never lengthen the buffer, so the offset must lie
// inside it. Only the low 16 bits of v are used.
void put16le(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The low half goes first, and put16le ignores the upper bits of what it gets: 0x00010002 is
// stored as 02 00 01 00.
void put32le(Bytes& b, std::size_t at, std::uint32_t v)
{
    put16le(b, at, v);
    put16le(b, at + 2, v >> 16);
}

void put16be(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

// AIFF fields are big-endian, so the high half goes first here.
void put32be(Bytes& b, std::size_t at, std::uint32_t v)
{
    put16be(b, at, v >> 16);
    put16be(b, at + 2, v);
}

// The defaults ask for the whole file: start at frame 0, and a maximum of 0 stands for no limit.
int openBytes(AudioFile& file, const Bytes& bytes, std::uint32_t start = 0, std::uint32_t max = 0,
              bool headerOnly = false)
{
    return file.openMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), start, max, headerOnly);
}

class AudioFileTest : public ::testing::Test
{
protected:
    // Writes the raw samples and has sox wrap them in the requested container. The raw file has a
    // fixed name and is overwritten by each call, while the output carries the format's name.
    fs::path make(const Format& f)
    {
        const fs::path raw = home.path() / "in.raw";
        ExternalTool::writeBytes(raw, rawBytes(f, items(f)));
        const fs::path out = home.path() / (std::string(f.name) + "." + f.type);
        // Dithering is turned off with -D, since it could change samples that must come back
        // exactly. The output path is quoted because the format names contain spaces.
        ExternalTool::run(home.path(), "sox -D -t raw -r " + std::to_string(f.rate) + " -c " +
                                           std::to_string(f.channels) + " -e " + f.encoding + " -b " +
                                           std::to_string(f.bits) + " -L in.raw -t " + f.type + " " +
                                           ExternalTool::quote(out));
        return out;
    }

    Bytes makeBytes(const Format& f) { return ExternalTool::readBytes(make(f)); }

    // Compares each decoded sample exactly, without tolerance. Items are interleaved while the
    // reader hands out one array per channel, so frame i of channel c is item (startFrame + i) *
    // channels + c; with stereo, start 10, frame 0 and channel 1 that is item 21.
    void expectDecoded(AudioFile& file, const Format& f, std::uint32_t startFrame, std::uint32_t count)
    {
        const auto values = items(f);
        ASSERT_EQ(file.getNumFrames(), count);
        for (int c = 0; c < f.channels; ++c)
        {
            // Asks without a hold, so nothing is left for the caller to release.
            const float* data = file.getChannelData(static_cast<std::uint32_t>(c), false);
            ASSERT_NE(data, nullptr);
            for (std::uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(data[i], expectedSample(f, values[(startFrame + i) * static_cast<std::size_t>(f.channels) +
                                                            static_cast<std::size_t>(c)]))
                    << "channel " << c << " frame " << i;
        }
    }

    TempHome home;
};
} // namespace

// Opens each file by path and from memory, as both ways must give the same header values and
// samples.
TEST_F(AudioFileTest, DecodesWhatSoxWroteInEveryFormat)
{
    for (const auto& f : formats)
    {
        SCOPED_TRACE(f.name);
        const fs::path path = make(f);
        const Bytes bytes = ExternalTool::readBytes(path);
        AudioFile fromFile, fromMemory;
        ASSERT_EQ(fromFile.openFile(path.c_str(), 0, 0, false), 0);
        ASSERT_EQ(openBytes(fromMemory, bytes), 0);
        for (AudioFile* file : {&fromFile, &fromMemory})
        {
            EXPECT_TRUE(file->isReady());
            EXPECT_EQ(file->getNumChannels(), f.channels);
            EXPECT_EQ(file->getSampleRate(), static_cast<std::uint32_t>(f.rate));
            EXPECT_EQ(file->getBitsPerSample(), f.bits);
            EXPECT_EQ(file->getChannelMask(), f.mask);
            expectDecoded(*file, f, 0, frames);
            // Channels count from 0, so the channel count itself is the first index out of range.
            EXPECT_EQ(file->getChannelData(static_cast<std::uint32_t>(f.channels), false), nullptr);
        }
    }
}

TEST_F(AudioFileTest, ScaleFactorsAreExactPowersOfTwo)
{
    // Every file begins with the items min, max and zero of its width.
    struct Case
    {
        const Format& format;
        float first[3];
    };
    const Case cases[] = {
        {format("wav 16-bit stereo"), {-1.0f, 32767.0f / 32768.0f, 0.0f}},
        {format("wav 8-bit unsigned"), {-1.0f, 127.0f / 128.0f, 0.0f}},
        {format("wav 24-bit extensible"), {-1.0f, 8388607.0f / 8388608.0f, 0.0f}},
        {format("aiff 8-bit"), {-1.0f, 127.0f / 128.0f, 0.0f}},
        {format("aiff 32-bit"), {-1.0f, 1.0f, 0.0f}}, // 2147483647 / 2^31 rounds to 1 in float
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format.name);
        AudioFile file;
        ASSERT_EQ(openBytes(file, makeBytes(c.format)), 0);
        const auto channels = static_cast<std::uint32_t>(c.format.channels);
        // Item k belongs to channel k % channels at frame k / channels. In a stereo file item 2,
        // the zero, is therefore in channel 0 at frame 1.
        for (std::uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(file.getChannelData(k % channels, false)[k / channels], c.first[k]) << k;
    }
}

TEST_F(AudioFileTest, FloatsAreTakenUnchangedAndUpperCaseFl32Reads)
{
    const Format& wav = format("wav 32-bit float");
    const Format& aifc = format("aifc fl32");
    // Two values beyond the range -1 to 1, one too small for a normal float, and one that is no
    // multiple of 2^-15. Clamping, flushing to zero or a detour through integers would each show.
    const float odd[] = {1.5f, -3.25f, 1e-40f, 0.1f};
    for (const Format* f : {&wav, &aifc})
    {
        SCOPED_TRACE(f->name);
        Bytes bytes = makeBytes(*f);
        const bool big = f == &aifc;
        // Samples start 8 bytes after the "data" id, past id and size. In "SSND" an offset and a
        // block size of 4 bytes each come in between, hence 16.
        const std::size_t data = big ? findId(bytes, "SSND") + 16 : findId(bytes, "data") + 8;
        for (std::size_t i = 0; i < 4; ++i)
        {
            std::uint32_t v;
            std::memcpy(&v, &odd[i], 4);
            // Both files are stereo with 4-byte samples, so one frame takes 8 bytes.
            big ? put32be(bytes, data + 8 * i, v) : put32le(bytes, data + 8 * i, v); // channel 0 of frame i
        }
        // Only the compression type's letters change case; the samples are encoded as before.
        if (big)
            std::memcpy(&bytes[findId(bytes, "fl32")], "FL32", 4);
        AudioFile file;
        ASSERT_EQ(openBytes(file, bytes), 0);
        const float* left = file.getChannelData(0, false);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(left[i], odd[i]);
    }
}

// Checks how the start frame, the frame limit and a header-only open shape the reported count, and
// when samples are available afterwards.
TEST_F(AudioFileTest, StartMaxAndHeaderOnly)
{
    const Format f{"long", "wav", "signed-integer", 16, 2, 48000, 0};
    const Bytes bytes = makeBytes(f);

    struct Case
    {
        std::uint32_t start, max;
        bool headerOnly;
        std::uint32_t expectedFrames;
        bool decoded;
    };
    // The limit is cut to what follows the start: from 990 with a limit of 100, 10 frames remain.
    // A start at or past the end succeeds with zero frames, even for the largest 32-bit value. A
    // header-only open still applies the limit to the count.
    const Case cases[] = {
        {0, 0, false, frames, true},       {10, 100, false, 100, true}, {990, 100, false, 10, true},
        {0, 20000, false, frames, true},   {999, 0, false, 1, true},    {1000, 0, false, 0, false},
        {0xffffffffu, 0, false, 0, false}, {0, 0, true, frames, false}, {0, 300, true, 300, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << "/" << c.max << "/" << c.headerOnly);
        AudioFile file;
        ASSERT_EQ(openBytes(file, bytes), 0); // earlier samples, which each open replaces
        ASSERT_EQ(openBytes(file, bytes, c.start, c.max, c.headerOnly), 0);
        EXPECT_EQ(file.getNumFrames(), c.expectedFrames);
        EXPECT_EQ(file.getNumChannels(), 2);
        EXPECT_EQ(file.getSampleRate(), 48000u);
        // An open that succeeds without decoding also gives up the samples of the open before it.
        EXPECT_EQ(file.isReady(), c.decoded);
        if (c.decoded)
            expectDecoded(file, f, c.start, c.expectedFrames);
        else
            EXPECT_EQ(file.getChannelData(0, false), nullptr);
    }
}

// Damaged and hostile headers, each made from a sox file with one field changed.
TEST_F(AudioFileTest, DamagedAndHostileHeadersGiveTheirCodes)
{
    const Bytes wav = makeBytes(format("wav 16-bit stereo")); // a plain "fmt " of 16 bytes
    const Bytes aiff = makeBytes(format("aiff 16-bit"));
    const Bytes aifc = makeBytes(format("aifc NONE"));
    // The offset fmt points at the chunk's contents, so fmt - 5 is the last letter of its id,
    // while data and ssnd point at the id itself. Inside the contents the tag is at 0, channels at
    // 2, rate at 4, block alignment at 12 and bits at 14.
    const std::size_t fmt = findId(wav, "fmt ") + 8, data = findId(wav, "data");
    // In COMM the channel count is at 0, the frame count at 2 and the 10-byte extended-precision
    // rate at 8. AIFC adds the compression type at 18.
    const std::size_t comm = findId(aiff, "COMM") + 8, ssnd = findId(aiff, "SSND");
    const std::size_t aifcComm = findId(aifc, "COMM") + 8;

    struct Case
    {
        const char* name;
        const Bytes& base;
        std::function<void(Bytes&)> damage;
        int code;
        // Passed as the frame limit. It lets a header that claims too many frames succeed when the
        // frames asked for are present.
        std::uint32_t maxFrames = 0;
        bool shortRead = false; // the header is sound; only reading the samples fails
    };
    // Code -6 goes with an unrecognised container, -2 with missing or truncated parts and zero
    // counts, and -7 with values that are readable but not accepted. The two containers differ on
    // missing samples: a WAV data size past the end is cut to what is there, but an AIFF frame
    // count past the end fails once those frames are read.
    const Case cases[] = {
        {"untouched wav", wav, [](Bytes&) {}, 0},
        {"not RIFF", wav, [](Bytes& b) { b[3] = 'X'; }, -6},
        {"not WAVE", wav, [](Bytes& b) { b[11] = 'X'; }, -6},
        {"only the magic", wav, [](Bytes& b) { b.resize(4); }, -6},
        {"no fmt chunk", wav, [&](Bytes& b) { b[fmt - 5] = 'X'; }, -2},
        {"fmt cut short", wav, [&](Bytes& b) { b.resize(fmt + 10); }, -2},
        {"ADPCM tag", wav, [&](Bytes& b) { put16le(b, fmt, 2); }, -7},
        {"block alignment 2 for stereo 16-bit", wav, [&](Bytes& b) { put16le(b, fmt + 12, 2); }, -7},
        {"zero channels", wav, [&](Bytes& b) { put16le(b, fmt + 2, 0); }, -2},
        {"zero bits", wav, [&](Bytes& b) { put16le(b, fmt + 14, 0); }, -2},
        {"rate 0", wav, [&](Bytes& b) { put32le(b, fmt + 4, 0); }, -7},
        {"rate 768001", wav, [&](Bytes& b) { put32le(b, fmt + 4, 768001); }, -7},
        {"rate 4 GHz", wav, [&](Bytes& b) { put32le(b, fmt + 4, 0xffffffffu); }, -7},
        {"rate 1", wav, [&](Bytes& b) { put32le(b, fmt + 4, 1); }, 0},
        {"rate 768000", wav, [&](Bytes& b) { put32le(b, fmt + 4, 768000); }, 0},
        {"33 channels", wav,
         [&](Bytes& b)
         {
             // The block alignment is kept consistent, 33 * 2 = 66 bytes, so the channel count is
             // the one thing left to refuse.
             put16le(b, fmt + 2, 33);
             put16le(b, fmt + 12, 66);
         },
         -7},
        {"32 channels", wav,
         [&](Bytes& b)
         {
             // The largest accepted count, again with a matching alignment of 32 * 2 = 64.
             put16le(b, fmt + 2, 32);
             put16le(b, fmt + 12, 64);
         },
         0},
        {"64-bit integers", wav,
         [&](Bytes& b)
         {
             // Two channels of 8 bytes need an alignment of 16; a mismatch alone would already
             // give -7.
             put16le(b, fmt + 14, 64);
             put16le(b, fmt + 12, 16);
         },
         -7},
        {"64-bit floats", wav,
         [&](Bytes& b)
         {
             put16le(b, fmt, 3);
             put16le(b, fmt + 14, 64);
             put16le(b, fmt + 12, 16);
         },
         -7},
        {"65535 bits", wav,
         [&](Bytes& b)
         {
             // 65535 bits round up to 8192 bytes, and two channels make 16384, so the alignment
             // agrees with the absurd width.
             put16le(b, fmt + 14, 65535);
             put16le(b, fmt + 12, 16384);
         },
         -7},
        {"no data chunk", wav, [&](Bytes& b) { b[data] = 'X'; }, -2},
        // A data size past the end holds what the file holds (the frame counts are tested below).
        {"data size past the end", wav, [&](Bytes& b) { put32le(b, data + 4, 0xffffffffu); }, 0},
        {"data size past the end, limit inside", wav, [&](Bytes& b) { put32le(b, data + 4, 0xffffffffu); }, 0, 500},
        {"data cut short", wav, [&](Bytes& b) { b.resize(data + 8 + 1000); }, 0},
        {"data cut before its size", wav, [&](Bytes& b) { b.resize(data + 6); }, -2},
        {"empty data", wav, [&](Bytes& b) { put32le(b, data + 4, 0); }, 0},
        {"chunk size past the end before fmt", wav,
         [&](Bytes& b)
         {
             // Inserted after the 12 bytes of RIFF, size and WAVE. Skipping the claimed size leads
             // past the end, so "fmt " is not reached.
             const Bytes junk = {'j', 'u', 'n', 'k', 0xff, 0xff, 0xff, 0xff};
             b.insert(b.begin() + 12, junk.begin(), junk.end());
         },
         -2},
        {"untouched aiff", aiff, [](Bytes&) {}, 0},
        {"not AIFF", aiff, [](Bytes& b) { b[11] = 'X'; }, -6},
        {"no COMM", aiff, [&](Bytes& b) { b[comm - 5] = 'X'; }, -2},
        {"infinite rate", aiff, [&](Bytes& b) { put16be(b, comm + 8, 0x7fff); }, -7},
        {"negative rate", aiff, [&](Bytes& b) { b[comm + 8] |= 0x80; }, -7},
        {"zero rate", aiff, [&](Bytes& b) { std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(comm + 8), 10, 0); },
         -7},
        {"huge rate", aiff, [&](Bytes& b) { put16be(b, comm + 8, 0x4100); }, -7},
        {"40 channels", aiff, [&](Bytes& b) { put16be(b, comm, 40); }, -7},
        {"zero channels", aiff, [&](Bytes& b) { put16be(b, comm, 0); }, -2},
        {"frame count past the end", aiff, [&](Bytes& b) { put32be(b, comm + 2, 0xffffffffu); }, -2, 0, true},
        {"frame count past the end, limit inside", aiff, [&](Bytes& b) { put32be(b, comm + 2, 0xffffffffu); }, 0, 999},
        {"no SSND", aiff, [&](Bytes& b) { b[ssnd] = 'X'; }, -2},
        {"SSND offset past the end", aiff, [&](Bytes& b) { put32be(b, ssnd + 8, 0xfffffff0u); }, -2, 0, true},
        {"AIFC little-endian PCM", aifc, [&](Bytes& b) { std::memcpy(&b[aifcComm + 18], "sowt", 4); }, -7},
        {"AIFC compressed", aifc, [&](Bytes& b) { std::memcpy(&b[aifcComm + 18], "ima4", 4); }, -7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The damage goes into a copy; the offsets captured by the lambdas were taken from the
        // untouched base.
        Bytes bytes = c.base;
        c.damage(bytes);
        AudioFile file;
        EXPECT_EQ(openBytes(file, bytes, 0, c.maxFrames), c.code);
        // A header-only open must judge the header just as a full one does. The codes differ only
        // where the fault shows up when samples are read.
        EXPECT_EQ(openBytes(file, bytes, 0, c.maxFrames, true), c.shortRead ? 0 : c.code) << "header only";
    }
}

// One failure comes late, while reading samples, and one early, in the header. Neither may disturb
// what the object held, so a failed open must not publish a partial result.
TEST_F(AudioFileTest, FailureKeepsEarlierSamplesAndHeader)
{
    const Format& f = format("wav 16-bit stereo");
    const Bytes good = makeBytes(f);
    // A 16-bit stereo file has the same sample layout as the good one, so samples overwritten by
    // the failed read would be noticed only by comparing values, as the last line does.
    Bytes cut = makeBytes(format("aiff 16-bit"));
    cut.resize(cut.size() - 100); // fewer frames than its header counts
    Bytes mono = makeBytes(format("wav 8-bit unsigned"));
    mono[findId(mono, "fmt ") + 8] = 2; // ADPCM

    AudioFile file;
    ASSERT_EQ(openBytes(file, good), 0);
    EXPECT_EQ(openBytes(file, cut), -2);
    EXPECT_EQ(openBytes(file, mono), -7);
    EXPECT_TRUE(file.isReady());
    EXPECT_EQ(file.getSampleRate(), 48000u);
    expectDecoded(file, f, 0, frames);
}

// A WAV that ffmpeg writes to a pipe states the largest data size, having no way back to fill
// in the real one; its frames are those that follow the header, all of them.
TEST_F(AudioFileTest, WaveWrittenToAPipeByFfmpegHoldsEveryFrameItCarries)
{
    struct Piped
    {
        Format format;
        const char* sampleFormat; // ffmpeg's name of the raw input, and of its codec after "pcm_"
    };
    // The masks are those expected in the written file: 3 for left and right, 4 for the centre of
    // a mono file, 0x3f for six speakers, and 0 where none is reported.
    const Piped cases[] = {
        {{"16-bit stereo", "wav", "signed-integer", 16, 2, 48000, 0}, "s16le"},
        {{"8-bit mono", "wav", "unsigned-integer", 8, 1, 22050, 0}, "u8"},
        {{"24-bit stereo", "wav", "signed-integer", 24, 2, 96000, 3}, "s24le"},
        {{"32-bit mono", "wav", "signed-integer", 32, 1, 44100, 4}, "s32le"},
        {{"32-bit float stereo", "wav", "floating-point", 32, 2, 44100, 3}, "f32le"},
        {{"16-bit 5.1", "wav", "signed-integer", 16, 6, 48000, 0x3f}, "s16le"},
    };
    for (const auto& c : cases)
    {
        const Format& f = c.format;
        SCOPED_TRACE(f.name);
        ExternalTool::writeBytes(home.path() / "in.raw", rawBytes(f, items(f)));
        const std::string format = c.sampleFormat;
        // Output goes through a pipe to cat instead of straight to a file, because ffmpeg could
        // seek back in a file and fill in the real size.
        ExternalTool::run(home.path(), "ffmpeg -nostdin -hide_banner -loglevel error -f " + format + " -ar " +
                                           std::to_string(f.rate) + " -ac " + std::to_string(f.channels) +
                                           " -i in.raw -c:a pcm_" + format + " -f wav pipe:1 | cat > piped.wav");
        const Bytes bytes = ExternalTool::readBytes(home.path() / "piped.wav");
        const std::size_t data = findId(bytes, "data");
        // The AND of the four bytes is 0xff only if each of them is, so this confirms that the
        // file has the condition under test.
        ASSERT_EQ(bytes[data + 4] & bytes[data + 5] & bytes[data + 6] & bytes[data + 7], 0xff); // the pipe's size

        for (bool fromFile : {false, true})
        {
            AudioFile file;
            if (fromFile)
                ASSERT_EQ(file.openFile((home.path() / "piped.wav").c_str(), 0, 0, false), 0);
            else
                ASSERT_EQ(openBytes(file, bytes), 0);
            EXPECT_EQ(file.getNumChannels(), f.channels);
            EXPECT_EQ(file.getSampleRate(), static_cast<std::uint32_t>(f.rate));
            EXPECT_EQ(file.getChannelMask(), f.mask);
            expectDecoded(file, f, 0, frames);
        }
        AudioFile file;
        ASSERT_EQ(openBytes(file, bytes, 0, 0, true), 0);
        // The count must come from the bytes present, because the stated size would give far more
        // than 1000 frames.
        EXPECT_EQ(file.getNumFrames(), static_cast<std::uint32_t>(frames));
        // With no limit given, the frames after the start must also be counted from the real end:
        // 1000 - 900 = 100.
        ASSERT_EQ(openBytes(file, bytes, 900, 0, false), 0);
        expectDecoded(file, f, 900, frames - 900);
        ASSERT_EQ(openBytes(file, bytes, 0, 20000, false), 0);
        expectDecoded(file, f, 0, frames);
    }
}

// A WAV cut short holds the whole frames before the cut, as sox reads it too; the frame count
// a header-only open reports is the one a full open decodes.
TEST_F(AudioFileTest, WaveCutShortHoldsTheWholeFramesBeforeTheCut)
{
    for (const char* name : {"wav 16-bit stereo", "wav 24-bit extensible", "wav 8-bit unsigned"})
    {
        const Format& f = format(name);
        const Bytes whole = makeBytes(f);
        const std::size_t samples = findId(whole, "data") + 8;
        const std::size_t frameBytes = static_cast<std::size_t>(f.bits / 8 * f.channels);
        // Cuts fall at nothing, inside the first frame, exactly on a frame boundary and just
        // beside one. With 6-byte frames, 400 * 6 + 1 = 2401 bytes hold 400 whole frames, and 1000
        // * 6 - 1 = 5999 hold 999.
        for (const std::size_t kept : {std::size_t{0}, std::size_t{1}, frameBytes - 1, frameBytes, frameBytes + 1,
                                       400 * frameBytes + 1, 1000 * frameBytes - 1})
        {
            SCOPED_TRACE(testing::Message() << name << ", " << kept << " bytes of samples");
            Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(samples + kept));
            ExternalTool::writeBytes(home.path() / "cut.wav", cut);
            // Raw output has no header, so its size divided by the frame size is the number of
            // frames sox found. Messages about the short file are discarded.
            ExternalTool::run(home.path(), "sox cut.wav -t raw sox.raw 2> /dev/null");
            const auto soxFrames = static_cast<std::uint32_t>(fs::file_size(home.path() / "sox.raw") / frameBytes);
            // Confirms that sox drops the partial frame too, before its count is used as the
            // reference.
            ASSERT_EQ(soxFrames, kept / frameBytes);

            AudioFile file;
            ASSERT_EQ(openBytes(file, cut, 0, 0, true), 0);
            EXPECT_EQ(file.getNumFrames(), soxFrames);
            ASSERT_EQ(openBytes(file, cut), 0);
            EXPECT_EQ(file.getNumFrames(), soxFrames);
            // A file without one whole frame opens successfully but has no samples to offer.
            EXPECT_EQ(file.isReady(), soxFrames > 0);
            if (soxFrames > 0)
                expectDecoded(file, f, 0, soxFrames);
            if (soxFrames > 10)
            {
                // Starting at frame 10 must shorten the count from the cut length, not from the
                // length the header states.
                ASSERT_EQ(openBytes(file, cut, 10, 0, false), 0);
                expectDecoded(file, f, 10, soxFrames - 10);
            }
        }
    }
}

// Separates having no input, code -1, from having input of an unknown kind, code -6. A null or
// empty buffer, a null or empty path, a missing file and a directory count as no input.
TEST_F(AudioFileTest, NothingToOpen)
{
    AudioFile file;
    const Bytes zeroFirst = {0, 'R', 'I', 'F', 'F'};
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    EXPECT_EQ(file.openMemory(nullptr, 10, 0, 0, false), -1);
    EXPECT_EQ(file.openMemory(text.data(), 0, 0, 0, false), -1);
    // A leading zero byte is treated as no input, so the letters after it are not judged as a
    // container.
    EXPECT_EQ(openBytes(file, zeroFirst), -1);
    EXPECT_EQ(openBytes(file, text), -6);
    EXPECT_EQ(file.openFile(nullptr, 0, 0, false), -1);
    EXPECT_EQ(file.openFile("", 0, 0, false), -1);
    EXPECT_EQ(file.openFile((home.path() / "missing.wav").c_str(), 0, 0, false), -1);
    EXPECT_EQ(file.openFile(home.path().c_str(), 0, 0, false), -1);
    EXPECT_FALSE(file.isReady());
    EXPECT_EQ(file.getChannelData(0, false), nullptr);
}

TEST_F(AudioFileTest, OddSizedChunkBeforeFmtIsSkippedWithItsPadByte)
{
    const Format& f = format("wav 16-bit stereo");
    Bytes bytes = makeBytes(f);
    // The size field says 3, and a pad byte follows to keep chunks at even offsets. A reader that
    // skips just 3 bytes would look for the next id one byte too early and miss "fmt ".
    const Bytes odd = {'o', 'd', 'd', ' ', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    bytes.insert(bytes.begin() + 12, odd.begin(), odd.end());
    AudioFile file;
    ASSERT_EQ(openBytes(file, bytes), 0);
    expectDecoded(file, f, 0, frames);
}

TEST_F(AudioFileTest, HoldKeepsSamplesUntilReleased)
{
    const Bytes bytes = makeBytes(format("wav 16-bit stereo"));
    AudioFile file;
    ASSERT_EQ(openBytes(file, bytes), 0);
    float* held = file.getChannelData(1, true);
    ASSERT_NE(held, nullptr);
    // Channels lie one after another in a single block, so channel 1 starts exactly 1000 floats
    // after channel 0.
    EXPECT_EQ(file.getChannelData(0, true), held - frames); // already held: returned at once
    EXPECT_NE(file.getChannelData(0, false), nullptr);      // releases
    EXPECT_EQ(file.getChannelData(2, true), nullptr);
}

// The float tag only changes the decoding of 4-byte samples; narrower ones read as integers.
TEST_F(AudioFileTest, FloatTagWithNarrowSamplesReadsAsInteger)
{
    const Format& f = format("wav 24-bit extensible");
    Bytes bytes = makeBytes(f);
    const std::size_t fmt = findId(bytes, "fmt ") + 8;
    // The low byte of the extensible tag 0xfffe. It confirms that the real tag is in the
    // sub-format field, 24 bytes into the chunk.
    ASSERT_EQ(bytes[fmt], 0xfe);
    bytes[fmt + 24] = 3; // the sub-format GUID's leading tag: IEEE float
    AudioFile file;
    ASSERT_EQ(openBytes(file, bytes), 0);
    // The same values as before the change are expected, so the 3-byte samples are still scaled as
    // integers.
    expectDecoded(file, f, 0, frames);

    bytes[fmt + 24] = 2; // ADPCM
    EXPECT_EQ(openBytes(file, bytes), -7);
}

// A plain 16-bit PCM WAV of many channels, written here: sample i of channel c is i * 64 + c.
Bytes manyChannelWave(std::uint16_t channels, std::uint32_t frameCount)
{
    // Two bytes for each sample; 200 channels and 300 frames come to 120000 bytes after the
    // 44-byte header.
    const std::uint32_t dataBytes = 2u * channels * frameCount;
    Bytes b(44 + dataBytes);
    std::memcpy(&b[0], "RIFF", 4);
    // The RIFF size leaves out its own 8-byte id and size, which makes 44 - 8 = 36 plus the data.
    put32le(b, 4, 36 + dataBytes);
    std::memcpy(&b[8], "WAVEfmt ", 8);
    put32le(b, 16, 16);
    put16le(b, 20, 1);
    put16le(b, 22, channels);
    put32le(b, 24, 48000);
    put32le(b, 28, 48000u * 2u * channels);
    put16le(b, 32, 2u * channels);
    put16le(b, 34, 16);
    std::memcpy(&b[36], "data", 4);
    put32le(b, 40, dataBytes);
    // The largest value used is 299 * 64 + 199 = 19335, so nothing overflows 16 bits. At most 32
    // channels are decoded, fewer than the step of 64, so among those a value identifies both its
    // frame and its channel.
    for (std::uint32_t i = 0; i < frameCount; ++i)
        for (std::uint32_t c = 0; c < channels; ++c)
            put16le(b, 44 + 2 * (i * channels + c), i * 64 + c);
    return b;
}

// Narrow frames are read in batches, wide ones one prefix at a time; both give the first
// channels only, whatever the file's channel count, and the cap counts the channels decoded.
TEST_F(AudioFileTest, ChannelLimitDecodesOnlyTheFirstChannels)
{
    struct Case
    {
        // The limit is the number of leading channels to decode, and 0 means no limit.
        std::uint16_t channels, limit;
        int code;
    };
    // The cap of 32 applies to the smaller of the file's count and the limit. Thus 40 channels
    // fail without a limit but pass with 3, 200 pass with 32 and fail with 33, and a limit of 5 on
    // a stereo file simply gives both channels.
    const Case cases[] = {{40, 0, -7}, {40, 1, 0}, {40, 3, 0},   {200, 1, 0},
                          {200, 2, 0}, {2, 5, 0},  {200, 32, 0}, {200, 33, -7}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, limit " << c.limit);
        const Bytes bytes = manyChannelWave(c.channels, 300);
        // The cap is enforced in a header-only open too, so both modes expect the same code.
        for (bool headerOnly : {true, false})
        {
            AudioFile file;
            ASSERT_EQ(
                file.openMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 10, 250, headerOnly, c.limit),
                c.code);
            if (c.code != 0)
                continue;
            // Reports the channels in the file, not the number decoded, so it is no safe bound for
            // getChannelData when a limit was given.
            EXPECT_EQ(file.getNumChannels(), c.channels);
            EXPECT_EQ(file.getNumFrames(), 250u);
            if (headerOnly)
                continue;
            // Rows with limit 0 have already left the loop with their error code, so this minimum
            // is at least 1.
            const std::uint32_t decoded = std::min<std::uint32_t>(c.limit, c.channels);
            for (std::uint32_t k = 0; k < decoded; ++k)
            {
                const float* data = file.getChannelData(k, false);
                ASSERT_NE(data, nullptr);
                // Decoding began at frame 10, hence i + 10: the first sample of channel 0 is 640 /
                // 32768.
                for (std::uint32_t i = 0; i < 250; ++i)
                    ASSERT_EQ(data[i], static_cast<float>(static_cast<std::int16_t>((i + 10) * 64 + k)) / 32768.0f)
                        << k << " " << i;
            }
            // The first channel left out gives null, even where the file itself has more channels.
            EXPECT_EQ(file.getChannelData(decoded, false), nullptr);
        }
    }
}
