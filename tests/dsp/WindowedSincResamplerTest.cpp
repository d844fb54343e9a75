/*
 * Converts sampled tones and pulses between rates and compares the result with what the same
 * signal should be at the new rate. prepare() takes the source and target rate and has to succeed
 * before process() delivers a signal; process() is given both lengths, and the tests derive the
 * output length from the ratio of the rates.
 */
#include "dsp/WindowedSincResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Pyrane;

namespace
{
// The phase depends on i / rate, so the same frequency at two rates describes one continuous tone.
// That makes this function the source of both input and expected output.
std::vector<float> sine(double frequency, double rate, int n)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * i / rate));
    return x;
}
} // namespace

TEST(WindowedSincResampler, RefusesRatesThatAreNotPositive)
{
    WindowedSincResampler r;
    EXPECT_FALSE(r.prepare(0.0, 48000.0));
    EXPECT_FALSE(r.prepare(44100.0, -1.0));
    // NaN needs its own case, because a check for rate <= 0 is false for it.
    EXPECT_FALSE(r.prepare(44100.0, std::nan("")));
    EXPECT_FALSE(r.isPrepared());
    // Starting from ones shows that an unprepared process() writes silence instead of leaving the
    // buffer as it was.
    std::vector<float> out(8, 1.0f), in(8, 1.0f);
    r.process(in.data(), 8, out.data(), 8);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

// A tone in the pass band comes out as the same tone sampled at the new rate, in time with the input.
TEST(WindowedSincResampler, PassBandTonesMatchTheToneAtTheNewRate)
{
    struct Case
    {
        double from, to, frequency;
    };
    for (const Case& c : {Case{44100.0, 48000.0, 1000.0}, Case{44100.0, 96000.0, 15000.0},
                          Case{96000.0, 44100.0, 5000.0}, Case{44100.0, 192000.0, 19000.0}})
    {
        WindowedSincResampler r;
        ASSERT_TRUE(r.prepare(c.from, c.to));
        const int n = 4096;
        const std::vector<float> x = sine(c.frequency, c.from, n);
        // 4096 samples from 44100 to 48000 Hz become 4458, with the fraction dropped.
        const int m = static_cast<int>(n * c.to / c.from);
        std::vector<float> y(static_cast<std::size_t>(m));
        r.process(x.data(), n, y.data(), m);
        const std::vector<float> truth = sine(c.frequency, c.to, m);
        // Away from the ends, where the input's silence outside the buffer is heard.
        const int margin = static_cast<int>(2.0 * r.getWidth() * c.to / c.from) + 2;
        double worst = 0.0;
        for (int j = margin; j < m - margin; ++j)
            worst = std::max(worst, std::fabs(static_cast<double>(y[static_cast<std::size_t>(j)]) -
                                              truth[static_cast<std::size_t>(j)]));
        EXPECT_LT(worst, 2e-4) << c.from << " -> " << c.to << " at " << c.frequency;
    }
}

TEST(WindowedSincResampler, DownsamplingRemovesTonesAboveTheNewNyquist)
{
    WindowedSincResampler r;
    ASSERT_TRUE(r.prepare(96000.0, 44100.0));
    const int n = 8192;
    // 30000 Hz lies above the new Nyquist of 22050 Hz and would fold down to 14100 Hz if it were
    // not removed. The limit below is -100 dB relative to the tone.
    const std::vector<float> x = sine(30000.0, 96000.0, n);
    const int m = static_cast<int>(n * 44100.0 / 96000.0);
    std::vector<float> y(static_cast<std::size_t>(m));
    r.process(x.data(), n, y.data(), m);
    const int margin = 2 * r.getWidth();
    for (int j = margin; j < m - margin; ++j)
        ASSERT_LT(std::fabs(y[static_cast<std::size_t>(j)]), 1e-5f) << j;
}

TEST(WindowedSincResampler, EqualRatesReproduceTheInput)
{
    WindowedSincResampler r;
    ASSERT_TRUE(r.prepare(48000.0, 48000.0));
    std::vector<float> x(300, 0.0f), y(300);
    x[7] = 1.0f;
    x[100] = -0.5f;
    r.process(x.data(), 300, y.data(), 300);
    // Allows 0.91 to 1.01 for the pulse of 1 and -0.53 to -0.43 for the one of -0.5. Samples that
    // were zero may ring by up to 0.05.
    for (int i = 0; i < 300; ++i)
        ASSERT_NEAR(y[static_cast<std::size_t>(i)], 0.96f * x[static_cast<std::size_t>(i)] + 0.0f, 0.05f) << i;
}
