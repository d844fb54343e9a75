/*
 * Checks the cabinet data compiled into the program at two levels: the raw archive and response
 * arrays, then what CabinetHandler builds from them. The archive entries are unpacked and read
 * byte by byte as WAV before AudioFile decodes the same bytes, so header and samples are tested
 * separately. The handler tests share one instance from getInstance() and look cabinets up by keys
 * such as "Cab 2". The correction test joins both sides: it blends the handler's grid at a
 * reference position, then compares spectra with a cabinet's own response.
 */
#include "cabinet/CabinetHandler.h"
#include "cabinet/BuiltInCabinetData.h"
#include "cabinet/RadialGridPosition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <thread>
#include <vector>

using namespace Pyrane;

namespace
{
// Reads four bytes, lowest first, without a bounds check, so the caller must already know that at
// + 3 lies inside b.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

// Plain unscaled DFT of a real signal. Bins above n / 2 would only mirror the lower ones as
// conjugates, so n = 2048 gives 1025 bins.
std::vector<std::complex<double>> spectrum(const float* x, int n)
{
    std::vector<std::complex<double>> out(static_cast<std::size_t>(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        for (int i = 0; i < n; ++i)
            out[static_cast<std::size_t>(k)] += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * M_PI * k * i / n);
    return out;
}
} // namespace

TEST(BuiltInCabinetData, ArchiveHoldsConfigThenTheResponsesInNameOrder)
{
    ZipFile archive(BuiltInCabinetData::archive(), BuiltInCabinetData::archiveSize());
    // One config entry plus 117 responses, which are the 9 centre and 108 side files counted at
    // the end.
    ASSERT_EQ(archive.getNumEntries(), 118);
    EXPECT_EQ(archive.getEntry(0)->name.toStdString(), "Config.json");
    int centre = 0, sides = 0;
    for (int i = 1; i < archive.getNumEntries(); ++i)
    {
        const std::string name = archive.getEntry(i)->name.toStdString();
        if (i > 1)
        {
            // Strictly less also rules out duplicate names. Entry 1 is skipped because its
            // predecessor is the config, not a response.
            EXPECT_LT(archive.getEntry(i - 1)->name.toStdString(), name);
        }
        // Must stop the test on failure, since name[7] and substr(8, 2) below index into the name.
        ASSERT_EQ(name.size(), 18u) << name;
        (name[7] == 'C' ? centre : sides) += 1;
        if (name[7] == 'C')
        {
            EXPECT_EQ(name.substr(8, 2), "00");
        }

        std::vector<std::uint8_t> wav;
        ASSERT_TRUE(archive.extract(i, wav).ok);
        // RIFF/WAVE extensible, PCM, mono 44.1 kHz 24-bit; fmt 40 bytes, fact and data 4096 frames.
        ASSERT_GE(wav.size(), 12u + 48u + 12u + 8u + 12288u);
        EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(le32(wav, 16), 40u);
        // The extensible tag says only that the real format sits in the sub-format field, 24 bytes
        // into the fmt body: 20 + 24 = 44.
        EXPECT_EQ(wav[20] | wav[21] << 8, 0xFFFE);
        EXPECT_EQ(wav[22] | wav[23] << 8, 1);
        EXPECT_EQ(le32(wav, 24), 44100u);
        EXPECT_EQ(wav[34] | wav[35] << 8, 24);
        EXPECT_EQ(wav[44] | wav[45] << 8, 1); // PCM sub-format
        // The 40-byte fmt body starts at 20 and ends at 60. The fact chunk takes 12 bytes, which
        // puts data at 72 and its first sample at 80.
        EXPECT_EQ(std::memcmp(wav.data() + 60, "fact", 4), 0);
        EXPECT_EQ(le32(wav, 68), 4096u);
        EXPECT_EQ(std::memcmp(wav.data() + 72, "data", 4), 0);
        // 4096 mono frames of 3 bytes each.
        EXPECT_EQ(le32(wav, 76), 12288u);

        AudioFile file;
        ASSERT_EQ(file.openMemory(wav.data(), static_cast<std::uint32_t>(wav.size()), 0, 0, false), 0);
        ASSERT_EQ(file.getNumFrames(), 4096u);
        const float* s = file.getChannelData(0, false);
        // Only the first 2048 frames may carry signal; the second half must be exactly zero.
        EXPECT_TRUE(std::all_of(s + 2048, s + 4096, [](float v) { return v == 0.0f; })) << name;
        // The renderer adds the time of flight, so every response starts at once.
        const float peak =
            std::fabs(*std::max_element(s, s + 2048, [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
        // The first four samples together must exceed a thousandth of the peak, so a response with
        // leading silence fails.
        EXPECT_GT(std::fabs(s[0]) + std::fabs(s[1]) + std::fabs(s[2]) + std::fabs(s[3]), 1e-3f * peak) << name;
    }
    EXPECT_EQ(centre, 9);
    EXPECT_EQ(sides, 108);
}

TEST(BuiltInCabinetData, ResponsesMatchTheirLengths)
{
    std::size_t total = 0;
    for (int i = 0; i < BuiltInCabinetData::responseCount; ++i)
    {
        const auto r = BuiltInCabinetData::response(i);
        EXPECT_EQ(r.length, i < 3 ? 20000 : 1838) << i;
        total += static_cast<std::size_t>(r.length);
    }
    EXPECT_EQ(total, BuiltInCabinetData::responseSampleCount());
    // Index 20 is one past the last cabinet and yields a null pointer.
    EXPECT_EQ(BuiltInCabinetData::response(20).samples, nullptr);
}

TEST(CabinetHandler, ListsTheTwentyCabinetsInOrderWithTheirCategories)
{
    const CabinetHandler& handler = CabinetHandler::getInstance();
    const auto& irs = handler.getBuiltInIRs();
    ASSERT_EQ(irs.size(), 20);
    int number = 1;
    for (const auto& entry : irs)
    {
        // Iteration must follow the number, not the text: sorted as strings, "Cab 10" would come
        // before "Cab 2".
        EXPECT_EQ(entry.key.toStdString(), "Cab " + std::to_string(number));
        const BuiltInIR& ir = *entry.value;
        EXPECT_EQ(ir.rate, 44100.0f);
        if (number <= 3)
        {
            EXPECT_EQ(ir.name.toStdString(), "Matching Amp " + std::to_string(number));
            EXPECT_TRUE(ir.category.isEmpty());
            EXPECT_EQ(ir.count, 20000);
            const auto [lo, hi] = std::minmax_element(ir.samples.get(), ir.samples.get() + ir.count);
            // The larger of the two extremes is the absolute peak, whichever sign it has.
            EXPECT_FLOAT_EQ(std::max(std::fabs(*lo), std::fabs(*hi)), 1.0f);
            const auto at = std::max_element(ir.samples.get(), ir.samples.get() + ir.count,
                                             [](float a, float b) { return std::fabs(a) < std::fabs(b); });
            // The peak has to fall early, because the correction test below keeps only the first
            // ns samples of a response.
            EXPECT_LT(at - ir.samples.get(), 2048);
        }
        else
        {
            EXPECT_EQ(ir.category.toStdString(), "Custom Tones");
            EXPECT_EQ(ir.count, 1838);
            const float peak =
                std::fabs(*std::max_element(ir.samples.get(), ir.samples.get() + ir.count,
                                            [](float a, float b) { return std::fabs(a) < std::fabs(b); }));
            EXPECT_GE(peak, 0.5f);
            EXPECT_LE(peak, 1.0f);
        }
        ++number;
    }
    ASSERT_EQ(handler.getCategories().size(), 1);
    EXPECT_EQ(handler.getCategories()[0].toStdString(), "Custom Tones");
    // An unknown key gives null rather than some other cabinet's table.
    EXPECT_EQ(handler.getCorrectionTable("Cab 21"), nullptr);
}

TEST(CabinetHandler, CorrectionGivesEachCabinetItsMagnitudeAtTheReference)
{
    const CabinetHandler& handler = CabinetHandler::getInstance();
    const RadialIRSet* set = handler.getIRSet();
    ASSERT_NE(set, nullptr);
    const int ns = set->ns;
    RadialGridPosition reference;
    // The correction is defined against the blend at this one position, so the test must render
    // the same point to see the cabinet's magnitude.
    reference.update(*set, -0.4f, 0.0f, 0.0f, 0.0f);
    std::vector<float> rendered(static_cast<std::size_t>(ns));
    reference.blend(*set, rendered.data());
    const auto r = spectrum(rendered.data(), ns);

    for (const char* key : {"Cab 2", "Cab 9"})
    {
        const BuiltInIR& ir = *handler.getBuiltInIRs().findEntry(key)->value;
        std::vector<float> target(static_cast<std::size_t>(ns), 0.0f);
        // Fits the response to ns samples: a longer one is cut, a shorter one keeps the zeros
        // already in target. With ns = 2048, Cab 2 loses all after sample 2048 and Cab 9 gains 210
        // zeros.
        std::copy(ir.samples.get(), ir.samples.get() + std::min(ns, ir.count), target.begin());
        const auto t = spectrum(target.data(), ns);
        const auto c = spectrum(handler.getCorrectionTable(key), ns);
        // Starts at bin 1 because the correction removes DC, so the ratio would not be one at bin
        // 0.
        for (int k = 1; k <= ns / 2; k += 7)
        {
            const auto i = static_cast<std::size_t>(k);
            // Multiplying spectra stands for convolving the blend with the correction. Only
            // magnitudes are compared, within 0.2 percent; phase may differ.
            ASSERT_NEAR(std::abs(r[i] * c[i]) / std::abs(t[i]), 1.0, 2e-3) << key << " bin " << k;
        }
    }
    // Guards against every key returning the same table.
    EXPECT_FALSE(std::equal(handler.getCorrectionTable("Cab 1"), handler.getCorrectionTable("Cab 1") + ns,
                            handler.getCorrectionTable("Cab 2")));
}

TEST(CabinetHandler, ConcurrentFirstUseBuildsOne)
{
    // Each thread writes its own element, and the joins make both writes visible before the
    // comparison.
    const CabinetHandler* seen[2] = {};
    std::thread a([&] { seen[0] = &CabinetHandler::getInstance(); });
    std::thread b([&] { seen[1] = &CabinetHandler::getInstance(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &CabinetHandler::getInstance());
}
