/*
 * Checks sample rate conversion in three forms: a whole impulse response, a whole buffer run
 * through a resampler, and the resampler's own block interface. Test signals with a known answer,
 * an impulse or a sine, are converted between common audio rates and measured for length,
 * position, gain, phase and aliasing. Further tests cover what a caller relies on between
 * conversions: the block size does not change the result, no signal remains afterwards, and
 * unusable settings yield no resampler or an empty response.
 */
#include "dsp/StreamingResampler.h"

#include "SineProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

using Pyrane::resampleBuffer;
using Pyrane::resampleImpulseResponse;
using Pyrane::StreamingResampler;

namespace
{

struct RatePair
{
    double from;
    double to;
};

class ResponseResampling : public testing::TestWithParam<RatePair>
{
};

// The output holds int(L x to / from) + 1 samples; an impulse lands where its time says, and
// the f / r scaling keeps the response's sum (its gain at DC).
TEST_P(ResponseResampling, KeepsLengthOnsetAndGain)
{
    // From 44100 to 48000 the response has 2205 samples with its impulse at 441. The output must
    // hold 2400 + 1 samples and peak at 480.
    const RatePair rates = GetParam();
    const int length = static_cast<int>(rates.from / 20.0); // 50 ms
    const int onset = static_cast<int>(rates.from / 100.0); // 10 ms
    std::vector<float> h(static_cast<std::size_t>(length), 0.0f);
    h[static_cast<std::size_t>(onset)] = 1.0f;
    const auto out = resampleImpulseResponse(h.data(), length, rates.from, rates.to);

    ASSERT_EQ(out.size(), static_cast<std::size_t>(std::floor(length * rates.to / rates.from)) + 1);
    // The peak is sought by magnitude, because a band-limited impulse also swings below zero.
    const auto peak =
        std::max_element(out.begin(), out.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_EQ(peak - out.begin(), static_cast<long>(std::lround(onset * rates.to / rates.from)));
    // Starting from 0.0 makes the sum run in double, so float rounding over thousands of samples
    // does not eat into the tolerance.
    EXPECT_NEAR(std::accumulate(out.begin(), out.end(), 0.0), 1.0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Rates, ResponseResampling,
                         testing::Values(RatePair{44100, 48000}, RatePair{44100, 96000}, RatePair{44100, 192000},
                                         RatePair{48000, 44100}, RatePair{96000, 44100}, RatePair{192000, 44100}));

class SineResampling : public testing::TestWithParam<RatePair>
{
};

// A 1 kHz sine comes out as a 1 kHz sine of the same amplitude and phase at the new rate, in two
// windows far apart (a wrong frequency would turn the phase between them).
TEST_P(SineResampling, KeepsFrequencyAndAmplitude)
{
    const RatePair rates = GetParam();
    // As many samples as the rate, so input and output each last one second.
    const int length = static_cast<int>(rates.from);
    std::vector<float> x(static_cast<std::size_t>(length));
    for (int k = 0; k < length; ++k)
        x[static_cast<std::size_t>(k)] =
            static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * k / rates.from));
    const int outLength = static_cast<int>(rates.to);
    // The input is longer than the 4096 samples given here, so the conversion has to work in
    // several blocks.
    auto resampler = StreamingResampler::create(rates.from, rates.to, 4096);
    ASSERT_NE(resampler, nullptr);
    std::vector<float> y(static_cast<std::size_t>(outLength));
    resampleBuffer(*resampler, x.data(), length, y.data(), outLength);

    const std::vector<double> yd(y.begin(), y.end());
    // Frequency in cycles per output sample, for instance 1/48 at 48000.
    const double f = 1000.0 / rates.to;
    const int window = static_cast<int>(rates.to / 10.0); // 100 whole cycles
    // The windows start at 0.2 s and 0.6 s and last 0.1 s, well away from both ends, where the
    // filter meets the edge of the signal.
    for (int start : {static_cast<int>(rates.to * 0.2), static_cast<int>(rates.to * 0.6)})
    {
        const auto c = SineProbe::component(yd, f, start, window);
        EXPECT_NEAR(std::abs(c), 0.5, 1e-5) << "window at " << start;
        // sin(w k) has the complex amplitude -i at sample 0.
        EXPECT_NEAR(SineProbe::delayOf(c, std::complex<double>(0.0, -0.5), f), 0.0, 1e-3) << "window at " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, SineResampling,
                         testing::Values(RatePair{44100, 48000}, RatePair{44100, 96000}, RatePair{44100, 192000},
                                         RatePair{48000, 44100}, RatePair{96000, 44100}, RatePair{192000, 44100}));

// A full-scale 30 kHz sine brought from 96 kHz to 44.1 kHz lies in the stop band: what aliases
// back is about 180 dB down. Measured on the double interface, below float's rounding.
TEST(StreamingResampler, StopBandReachesAbout180Decibels)
{
    // The output rate can carry up to 22.05 kHz, so whatever is left of the 30 kHz sine would
    // appear at 44.1 - 30 = 14.1 kHz.
    constexpr int length = 96000;
    std::vector<double> x(length);
    for (int k = 0; k < length; ++k)
        x[static_cast<std::size_t>(k)] = std::sin(2.0 * std::numbers::pi * 30000.0 * k / 96000.0);
    // The block limit equals the whole input, so a single process call takes it all.
    auto resampler = StreamingResampler::create(96000.0, 44100.0, length);
    const double* y = nullptr;
    const int32_t produced = resampler->process(x.data(), length, y);
    // About 44100 samples are expected. More than 40000 are required because the sum below reads
    // up to index 39999.
    ASSERT_GT(produced, 40000);
    double energy = 0.0;
    // The first 10000 samples are skipped to keep the onset of the sine, which is not a pure tone,
    // out of the measurement.
    for (int k = 10000; k < 40000; ++k)
        energy += y[k] * y[k];
    // The mean square is divided by 0.5, that of a full-scale sine, so 0 dB would mean no
    // attenuation. A mean square of 0.5e-18 gives -180 dB.
    const double db = 10.0 * std::log10(energy / 30000.0 / 0.5);
    std::printf("30 kHz at 96 -> 44.1 kHz: %.1f dB\n", db);
    EXPECT_LT(db, -170.0);
}

// A limit of 100 splits the 3000 samples into at least 30 blocks, while 5000 takes them in one.
// The output length is 3000 * 48000 / 44100 = 3265.3, rounded up to 3266.
TEST(StreamingResampler, LongInputInSeveralBlocksEqualsOneBlock)
{
    std::vector<float> x(3000);
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = static_cast<float>(std::sin(0.05 * static_cast<double>(k)) * std::exp(-0.001 * static_cast<double>(k)));
    auto small = StreamingResampler::create(44100.0, 48000.0, 100);
    auto large = StreamingResampler::create(44100.0, 48000.0, 5000);
    std::vector<float> a(3266), b(3266);
    resampleBuffer(*small, x.data(), 3000, a.data(), 3266);
    resampleBuffer(*large, x.data(), 3000, b.data(), 3266);
    for (std::size_t k = 0; k < a.size(); ++k)
        ASSERT_NEAR(a[k], b[k], 1e-6f) << "sample " << k;
}

// After a conversion the resampler is clear: the same call gives the same result again.
TEST(StreamingResampler, ConversionLeavesTheResamplerClear)
{
    std::vector<float> x(500, 0.0f);
    x[10] = 1.0f;
    auto resampler = StreamingResampler::create(48000.0, 44100.0, 128);
    std::vector<float> a(460), b(460);
    resampleBuffer(*resampler, x.data(), 500, a.data(), 460);
    resampleBuffer(*resampler, x.data(), 500, b.data(), 460);
    // Exact equality is meant: any remainder of the first run in the filter's memory would alter
    // the second.
    EXPECT_EQ(a, b);
}

// An input of length 0 may come with a null pointer and still fills the output with zeros. The
// buffers start at 7 so that written and unwritten samples can be told apart.
TEST(StreamingResampler, EmptyInputGivesSilenceAndEmptyOutputFeedsNothing)
{
    auto resampler = StreamingResampler::create(44100.0, 48000.0, 64);
    std::vector<float> y(300, 7.0f);
    resampleBuffer(*resampler, nullptr, 0, y.data(), 300);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
    std::vector<float> untouched(4, 7.0f);
    resampleBuffer(*resampler, y.data(), 300, untouched.data(), 0);
    EXPECT_EQ(untouched, std::vector<float>(4, 7.0f));
}

TEST(StreamingResampler, UnusableSettingsAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(StreamingResampler::create(44100.0, 48000.0, 0), nullptr);
    EXPECT_EQ(StreamingResampler::create(44100.0, 48000.0, -5), nullptr);
    EXPECT_EQ(StreamingResampler::create(0.0, 48000.0, 64), nullptr);
    EXPECT_EQ(StreamingResampler::create(44100.0, 0.0, 64), nullptr);
    // NaN needs its own case because every ordering comparison with it is false, so a test such as
    // rate <= 0 would let it through.
    EXPECT_EQ(StreamingResampler::create(nan, 48000.0, 64), nullptr);
    EXPECT_EQ(StreamingResampler::create(44100.0, -48000.0, 64), nullptr);
    const float one = 1.0f;
    // The response function reports the same refusals with an empty vector, and a length of 0
    // counts as unusable too.
    EXPECT_TRUE(resampleImpulseResponse(&one, 0, 44100.0, 48000.0).empty());
    EXPECT_TRUE(resampleImpulseResponse(&one, 1, 0.0, 48000.0).empty());
    EXPECT_TRUE(resampleImpulseResponse(&one, 1, 44100.0, 0.0).empty());
}

} // namespace
