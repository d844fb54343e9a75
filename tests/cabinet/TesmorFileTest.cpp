/*
 * Loads response files into a convolver block and checks what the block keeps, plays and reports.
 * The files are written by sox or byte by byte, and the expected response is computed here from
 * the same samples: scaled to a magnitude sum of 4 and inverted if the most negative sample comes
 * before the most positive. setPath goes through validation and can be refused, while
 * applyMetadata takes a value as it is, so the tests use both to tell refusal from fallback. The
 * last test covers changes of the block rate while the file changes or disappears.
 */
#include "tests/cabinet/ResponseFiles.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numeric>

namespace
{
using namespace ResponseFiles;
namespace fs = std::filesystem;
using Pyrane::String;
using Pyrane::Variant;

// Summed in double precision, because up to 20000 samples are added and the results are compared
// to within 1e-7.
double magnitudeSum(const std::vector<float>& h)
{
    double s = 0.0;
    for (float v : h)
        s += std::fabs(static_cast<double>(v));
    return s;
}

std::size_t firstLargest(const std::vector<float>& h)
{
    // max_element returns the first of equal values, so a tie goes to the earliest index;
    // firstSmallest does the same. The two indices decide the polarity.
    return static_cast<std::size_t>(std::max_element(h.begin(), h.end()) - h.begin());
}

std::size_t firstSmallest(const std::vector<float>& h)
{
    return static_cast<std::size_t>(std::min_element(h.begin(), h.end()) - h.begin());
}

// The RMS difference of a and b over their common length, relative to b, in dB.
double relativeDifferenceDb(const std::vector<float>& a, const std::vector<float>& b)
{
    // Lengths are not compared here: samples beyond the shorter vector are ignored, so the caller
    // has to check the length. A result of -50 dB means an error energy of 1/100000 of the energy
    // of b.
    double error = 0.0, signal = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    {
        const double e = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        error += e * e;
        signal += static_cast<double>(b[i]) * static_cast<double>(b[i]);
    }
    return 10.0 * std::log10(error / signal);
}

// The loaded response normalised as the block does it, for comparing with sox's own conversion.
std::vector<float> normalisedLikeTheBlock(std::vector<float> h)
{
    // The response must not be all zero, as the sum is the divisor. With magnitudes adding up to
    // 2, for example, each sample is doubled to reach 4.
    const double s = magnitudeSum(h);
    const float polarity = firstSmallest(h) < firstLargest(h) ? -1.0f : 1.0f;
    for (auto& v : h)
        v = static_cast<float>(static_cast<double>(v) / s * 4.0) * polarity;
    return h;
}

std::vector<float> readFloatRaw(const fs::path& path)
{
    const auto bytes = ExternalTool::readBytes(path);
    // Four bytes make one float, and a left-over part is dropped. The bytes are copied as they
    // stand, so the file has to be in the machine's own byte order; the caller has sox write
    // little-endian.
    std::vector<float> x(bytes.size() / 4);
    std::memcpy(x.data(), bytes.data(), x.size() * 4);
    return x;
}

// The parameters are the file type and the file's sample rate; each run gets a home folder of its
// own.
class TesmorFile : public testing::TestWithParam<std::tuple<const char*, int>>
{
protected:
    TempHome home;
};

// Stereo files whose left channel is the response; the right channel must not be heard.
TEST_P(TesmorFile, LoadsChannelZeroConvertedToTheBlockRateWithPolarityAndLevelFixed)
{
    const auto [type, rate] = GetParam();
    constexpr std::size_t frames = 10000;
    const auto left = response(frames, 1);
    // A constant right channel would shift every sample and the magnitude sum if it were mixed in
    // or read by mistake.
    const std::vector<std::int16_t> right(frames, 12345);
    const fs::path path = write(home.path(), "response", type, rate, {left, right});

    Block block("Convolver1L", 48000.0f);
    neutral(block);
    block.setBlockSize(256);
    const Pyrane::Result result = setPath(block, path);
    ASSERT_TRUE(result.ok) << result.message.toUTF8();
    const std::vector<float> h = block.getImpulseResponse();

    // A converted response has the whole part of the scaled length plus one: 10000 frames become
    // 10885 from 44100 Hz and 5001 from 96000 Hz. At the block's own rate the length stays 10000.
    const std::size_t expectedLength = rate == 48000 ? frames : frames * 48000 / static_cast<std::size_t>(rate) + 1;
    EXPECT_EQ(h.size(), expectedLength);
    EXPECT_NEAR(magnitudeSum(h), 4.0, 4e-5);
    // The file's most negative sample came first; it is now the largest.
    EXPECT_LT(firstLargest(h), firstSmallest(h));
    EXPECT_GT(h[firstLargest(h)], 0.0f);

    // Only without conversion do the loaded samples match those of the file one by one; the minus
    // sign is the inversion.
    if (rate == 48000)
    {
        const auto x = decoded(left);
        const double s = magnitudeSum(x);
        for (std::size_t i = 0; i < frames; ++i)
            ASSERT_NEAR(h[i], -x[i] / s * 4.0, 1e-7) << i;
    }
    // What plays is that response: the convolution of a unit impulse, to the trim.
    const auto y = heard(block, h.size());
    for (std::size_t i = 0; i < h.size(); ++i)
        ASSERT_NEAR(y[i], h[i], 1e-6f) << i;
}

// Two types by three rates make six runs; 48000 is the block's rate and so the case without
// conversion.
INSTANTIATE_TEST_SUITE_P(Formats, TesmorFile,
                         testing::Combine(testing::Values("wav", "aiff"), testing::Values(44100, 48000, 96000)));

// Decaying tones well inside both pass bands, so that two good converters must agree.
std::vector<std::int16_t> tones(std::size_t n, int rate)
{
    std::vector<std::int16_t> h(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Time is in seconds, so the same tones result at any file rate. The amplitudes add up to
        // at most 1.9, and 12000 x 1.9 = 22800 stays inside the 16-bit range.
        const double t = static_cast<double>(i) / rate;
        const double v = std::sin(2.0 * M_PI * 300.0 * t) + 0.6 * std::sin(2.0 * M_PI * 1700.0 * t + 1.0) +
                         0.3 * std::sin(2.0 * M_PI * 5100.0 * t + 2.0);
        h[i] = static_cast<std::int16_t>(std::lround(12000.0 * v * std::exp(-30.0 * t)));
    }
    return h;
}

// The parameter is the file's sample rate; both values used differ from the block's 48000, so a
// conversion takes place.
class TesmorConversion : public testing::TestWithParam<int>
{
};

// Against sox's own linear-phase conversion of the same file, normalised the same way.
TEST_P(TesmorConversion, AgreesWithSox)
{
    TempHome home;
    const int rate = GetParam();
    // A tenth of a second: 4410 frames at 44100 Hz or 9600 at 96000 Hz. Both scale to 4800
    // samples, plus one, hence the 4801 expected below.
    const fs::path path = write(home.path(), "tones", "wav", rate, {tones(static_cast<std::size_t>(rate) / 10, rate)});
    Block block("Convolver1L", 48000.0f);
    // The block is not made neutral or given a block size, because only the stored response is
    // read and nothing is played.
    ASSERT_TRUE(setPath(block, path).ok);
    ExternalTool::run(home.path(), "sox " + ExternalTool::quote(path) +
                                       " -t raw -e floating-point -b 32 -L sox.raw rate -v -L 48000");
    const auto reference = normalisedLikeTheBlock(readFloatRaw(home.path() / "sox.raw"));
    const auto h = block.getImpulseResponse();
    EXPECT_EQ(h.size(), 4801u);
    const double db = relativeDifferenceDb(h, reference);
    std::printf("%d Hz to 48000 Hz: %.1f dB from sox's conversion\n", rate, db);
    // The limit leaves about 4 dB of room.
    EXPECT_LT(db, -50.0); // about -54 dB: the two converters differ at the abrupt onset
}

INSTANTIATE_TEST_SUITE_P(Rates, TesmorConversion, testing::Values(44100, 96000));

TEST(TesmorFileLength, OnlyTheFirst20000FramesAreUsed)
{
    TempHome home;
    const auto h = response(30000, 2);
    const fs::path path = write(home.path(), "long", "wav", 48000, {h});
    Block block("Convolver1L", 48000.0f);
    ASSERT_TRUE(setPath(block, path).ok);
    const auto loaded = block.getImpulseResponse();
    ASSERT_EQ(loaded.size(), 20000u);
    // The reference is cut to 20000 samples before its sum is taken, so the last loaded sample
    // matches only if the block also normalises after the cut.
    const auto x = decoded(std::vector<std::int16_t>(h.begin(), h.begin() + 20000));
    const double s = magnitudeSum(x);
    EXPECT_NEAR(loaded[19999], -x[19999] / s * 4.0, 1e-7);
}

// A hand-made 8-bit WAV: channel 0 holds `first`, every other channel 0xff.
std::vector<std::uint8_t> eightBitWave(std::uint16_t channels, const std::vector<std::uint8_t>& first,
                                       std::uint32_t rate)
{
    const std::uint32_t frames = static_cast<std::uint32_t>(first.size());
    // One byte per sample. Even 64 frames of 65535 channels make only 4194240 bytes, and the byte
    // rate written below, 48000 x 65535, still fits in 32 bits.
    const std::uint32_t dataBytes = frames * channels;
    std::vector<std::uint8_t> b(44 + static_cast<std::size_t>(dataBytes), 0xff);
    // Writes the low bytes of v least significant first, as WAV files store numbers.
    auto put = [&](std::size_t at, std::uint32_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    std::memcpy(&b[0], "RIFF", 4);
    put(4, 36 + dataBytes, 4);
    std::memcpy(&b[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, channels, 2);
    put(24, rate, 4);
    put(28, rate * channels, 4);
    put(32, channels, 2);
    put(34, 8, 2);
    std::memcpy(&b[36], "data", 4);
    put(40, dataBytes, 4);
    // Steps a whole frame at a time and sets its first byte. The other channels keep the fill of
    // 0xff, so a wrong stride or a mixdown would change the response. With no samples given, only
    // the header is left.
    for (std::uint32_t i = 0; i < frames; ++i)
        b[44 + static_cast<std::size_t>(i) * channels] = first[i];
    return b;
}

void setRate(const fs::path& path, std::uint32_t rate)
{
    auto bytes = ExternalTool::readBytes(path);
    // Overwrites the four bytes of the sample rate, lowest first. This needs a WAV whose format
    // chunk directly follows the 12-byte RIFF header; the other fields keep their old values.
    for (int i = 0; i < 4; ++i)
        bytes[24 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rate >> (8 * i));
    ExternalTool::writeBytes(path, bytes);
}

// What the block is expected to play once a path is applied without validation.
enum class Plays
{
    unitImpulse,
    channelZero,     // the file's channel 0, normalised
    framesBeforeCut, // the whole frames of the short response before the file's cut, normalised
};

// One path to try, with two expectations: the outcome of validation and the sound afterwards. A
// file can pass validation and still play as the unit impulse, as the all-zero one does.
struct Hostile
{
    const char* name;
    const char* problem; // the message after "File: <path>", or null for success
    Plays plays;         // after the block reads the path without validation
};

// Each hostile path: the message of validation, the previous response kept when it is refused,
// and what plays when the path is read without validation (a program restored as it is).
TEST(TesmorHostileFiles, EachGivesItsMessageAndAKnownResponse)
{
    TempHome home;
    const fs::path folder = home.path();
    const auto good = response(3000, 3);
    const fs::path goodPath = write(folder, "good", "wav", 48000, {good});
    const auto shortResponse = response(400, 4);
    const fs::path base = write(folder, "base", "wav", 48000, {shortResponse});

    auto copyOfBase = [&](const char* name)
    {
        const fs::path p = folder / name;
        fs::copy_file(base, p, fs::copy_options::overwrite_existing);
        return p;
    };
    std::vector<std::uint8_t> channelZero(64);
    for (std::size_t i = 0; i < channelZero.size(); ++i)
        channelZero[i] =
            static_cast<std::uint8_t>(128 + static_cast<int>(60.0 * std::sin(0.3 * static_cast<double>(i)) *
                                                             std::exp(-0.05 * static_cast<double>(i))));

    // The rates sit on both sides of a limit: 999 is refused and 1000 accepted.
    const std::vector<Hostile> cases = {
        {"empty", " is empty", Plays::unitImpulse},
        {"noframes.wav", " is empty", Plays::unitImpulse},
        {"zeros.wav", nullptr, Plays::unitImpulse},
        {"rate0.wav", " is not a valid audio format", Plays::unitImpulse},
        {"rate1.wav", " has an unsupported sample rate", Plays::unitImpulse},
        {"rate999.wav", " has an unsupported sample rate", Plays::unitImpulse},
        {"rate1000.wav", nullptr, Plays::channelZero},
        {"rate768001.wav", " is not a valid audio format", Plays::unitImpulse},
        {"truncated.wav", nullptr, Plays::framesBeforeCut},
        {"channels65535.wav", nullptr, Plays::channelZero},
        {"fifo", " is not a valid audio format", Plays::unitImpulse},
        {"folder", " is not a valid audio format", Plays::unitImpulse},
        {"text.wav", " is not a valid audio format", Plays::unitImpulse},
        {"missing.wav", " does not exist", Plays::unitImpulse},
    };

    std::ofstream(folder / "empty").close();
    ExternalTool::writeBytes(folder / "noframes.wav", eightBitWave(1, {}, 48000));
    // Silence is a valid file, but its magnitude sum is 0, so it cannot be scaled to 4.
    write(folder, "zeros", "wav", 48000, {std::vector<std::int16_t>(500, 0)});
    setRate(copyOfBase("rate0.wav"), 0);
    setRate(copyOfBase("rate1.wav"), 1);
    setRate(copyOfBase("rate999.wav"), 999);
    setRate(copyOfBase("rate1000.wav"), 1000);
    setRate(copyOfBase("rate768001.wav"), 768001);
    std::size_t framesBeforeCut = 0;
    {
        auto b = ExternalTool::readBytes(base);
        const std::size_t samples = static_cast<std::size_t>(
            std::search(b.begin(), b.end(), std::begin("data"), std::end("data") - 1) - b.begin() + 8);
        // The file is cut in half while its header still announces all 400 frames. With a 44-byte
        // header, 844 bytes become 422 and (422 - 44) / 2 = 189 whole frames remain; the division
        // drops half a frame.
        b.resize(b.size() / 2);
        framesBeforeCut = (b.size() - samples) / 2;
        ExternalTool::writeBytes(folder / "truncated.wav", b);
    }
    ExternalTool::writeBytes(folder / "channels65535.wav", eightBitWave(65535, channelZero, 48000));
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test; the refusal has to come without waiting for data.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder / "folder");
    std::ofstream(folder / "text.wav") << "not audio at all";

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path path = folder / c.name;
        Block block("Convolver1L", 48000.0f);
        neutral(block);
        // A good response is loaded first, so that a refusal has something to keep; a new block
        // for each case stops one case from affecting the next.
        ASSERT_TRUE(setPath(block, goodPath).ok);
        const auto before = block.getImpulseResponse();

        const Pyrane::Result result = setPath(block, path);
        if (c.problem == nullptr)
            EXPECT_TRUE(result.ok) << result.message.toUTF8();
        else
        {
            EXPECT_FALSE(result.ok);
            EXPECT_STREQ(result.message.toUTF8(), ("File: " + path.string() + c.problem).c_str());
            // Refused: the path is not stored and the previous response plays on.
            EXPECT_STREQ(block.getMetadataValue(Block::metadataKey(0)).asString().toUTF8(), goodPath.c_str());
            EXPECT_EQ(block.getImpulseResponse(), before);
        }

        // The same path again, now without validation: a path that was just refused replaces the
        // good response here.
        block.applyMetadata(Block::metadataKey(0), Variant(String(path.c_str())));
        const auto h = block.getImpulseResponse();
        const auto y = heard(block, 512);
        if (c.plays == Plays::unitImpulse)
        {
            // An empty stored response stands for the unit impulse, so the input must come out
            // unchanged.
            EXPECT_TRUE(h.empty());
            EXPECT_NEAR(y[0], 1.0f, 1e-6f);
            for (std::size_t i = 1; i < y.size(); ++i)
                ASSERT_NEAR(y[i], 0.0f, 1e-6f) << i;
            continue;
        }
        std::vector<float> x;
        if (std::strcmp(c.name, "rate1000.wav") == 0)
        {
            // From 1000 to 48000 Hz each frame becomes 48 samples: 400 x 48 + 1 = 19201. The
            // samples are interpolated, so only the length here and the sum below are checked.
            ASSERT_EQ(h.size(), shortResponse.size() * 48 + 1);
        }
        else
        {
            // 8-bit WAV samples are unsigned around 128, so 128 decodes to 0 and 188 to 0.46875.
            if (c.plays == Plays::channelZero)
                for (auto v : channelZero)
                    x.push_back(static_cast<float>(v - 128) / 128.0f);
            else
                x = decoded(std::vector<std::int16_t>(
                    shortResponse.begin(), shortResponse.begin() + static_cast<std::ptrdiff_t>(framesBeforeCut)));
            ASSERT_EQ(h.size(), x.size());
            const double s = magnitudeSum(x);
            // Unlike the sox responses, whose order is fixed, these samples need the polarity
            // worked out; for the cut file the sum also covers just the frames that are left.
            const float polarity = firstSmallest(x) < firstLargest(x) ? -1.0f : 1.0f;
            for (std::size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(h[i], x[i] / s * 4.0 * polarity, 1e-6) << i;
        }
        EXPECT_NEAR(magnitudeSum(h), 4.0, 1e-4);
    }
}

TEST(TesmorMetadata, KeysAndValuesOfTheWrongKindAreRefused)
{
    TempHome home;
    const fs::path goodPath = write(home.path(), "good", "aiff", 44100, {response(2000, 5)});
    Block block("Convolver1L", 48000.0f);
    ASSERT_TRUE(setPath(block, goodPath).ok);
    const auto before = block.getImpulseResponse();
    ASSERT_FALSE(before.empty());

    // With validation a wrong value or key leaves the response alone, and each kind has its own
    // message.
    Pyrane::Result r = block.setMetadataValue("IRPath0", Variant(42));
    EXPECT_FALSE(r.ok);
    EXPECT_STREQ(r.message.toUTF8(), "Metadata: IRPath0 is not a file path");
    r = block.setMetadataValue("Status0", Variant(String(goodPath.c_str())));
    EXPECT_STREQ(r.message.toUTF8(), "Unknown Metadata key: Status0");
    EXPECT_EQ(block.getImpulseResponse(), before);

    // Without validation: another slot's key is ignored; a number is never read as a path.
    block.applyMetadata("IRPath1", Variant(String()));
    block.applyMetadata("IRPathA", Variant(String()));
    // Both calls carried an empty path, which would have cleared the response had either key been
    // taken as this block's.
    EXPECT_EQ(block.getImpulseResponse(), before);
    block.applyMetadata("IRPath0", Variant(42));
    // The key is the block's own this time, so the unusable value removes the response instead of
    // being ignored.
    EXPECT_TRUE(block.getImpulseResponse().empty());

    // The empty path and a void value install the unit impulse and validate.
    ASSERT_TRUE(setPath(block, goodPath).ok);
    EXPECT_TRUE(block.setMetadataValue("IRPath0", Variant(String())).ok);
    EXPECT_TRUE(block.getImpulseResponse().empty());
    // Validation alone is asked for here; nothing is installed.
    EXPECT_TRUE(block.validateMetadata("IRPath0", Variant()).ok);
}

TEST(TesmorRateChange, RereadsTheFileOrConvertsTheKeptSamplesWhenItHasGone)
{
    TempHome home;
    const fs::path path = write(home.path(), "response", "wav", 44100, {response(5000, 6)});
    // The second block reads the original file at 96000 Hz before it is changed, and serves as the
    // reference further down.
    Block block("Convolver1L", 48000.0f), at96("Convolver1R", 96000.0f);
    ASSERT_TRUE(setPath(block, path).ok);
    ASSERT_TRUE(setPath(at96, path).ok);
    EXPECT_EQ(block.getImpulseResponse().size(), 5000u * 48000u / 44100u + 1u);

    // Still there, but changed: read again.
    write(home.path(), "response", "wav", 44100, {response(3000, 7)});
    block.setSampleRate(88200.0f);
    // 3000 x 88200 / 44100 = 6000, plus one. Had the block converted its kept 5000 samples, the
    // length would be 10001.
    EXPECT_EQ(block.getImpulseResponse().size(), 6000u + 1u);

    // Gone: the samples of the last read, converted to the new rate, as a block that read the
    // original file at that rate has them.
    write(home.path(), "response", "wav", 44100, {response(5000, 6)});
    // With the original file back in place, this change of rate makes the block read it again, so
    // that its 5000 samples are the ones kept when the file is removed.
    block.setSampleRate(48000.0f);
    fs::remove(path);
    block.setSampleRate(96000.0f);
    // Exact equality: the kept samples must be those of the file at 44100 Hz. Converting the 48000
    // Hz response once more would give different values.
    EXPECT_EQ(block.getImpulseResponse(), at96.getImpulseResponse());
    EXPECT_STREQ(block.getMetadataValue("IRPath0").asString().toUTF8(), path.c_str());

    // The file rate equal to the block rate: the samples as they are.
    block.setSampleRate(44100.0f);
    const auto x = decoded(response(5000, 6));
    const auto h = block.getImpulseResponse();
    // No conversion takes place, so the length is 5000 without the extra sample, even though the
    // file is gone.
    ASSERT_EQ(h.size(), x.size());
    EXPECT_NEAR(h[100], -x[100] / magnitudeSum(x) * 4.0, 1e-7);
}

} // namespace
