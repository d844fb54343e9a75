/*
 * Checks an oscillator at two levels: the static shape function, which turns a waveform number and
 * a phase into a raw value from -1 to 1, and the running object. There, tick returns the shape at
 * the current phase, scaled by amplitude and offset, and then advances the phase by increment. The
 * setters derive that increment from frequency and sample rate, while some tests write the fields
 * directly to start from a chosen phase or step.
 */
#include "dsp/LowFrequencyOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Pyrane::LowFrequencyOscillator;

namespace
{

struct WaveformPoint
{
    int waveform;
    double phase;
    double expected;
};

class LfoWaveforms : public testing::TestWithParam<WaveformPoint>
{
};

TEST_P(LfoWaveforms, ShapeAtPhase)
{
    const WaveformPoint p = GetParam();
    EXPECT_NEAR(LowFrequencyOscillator::shape(p.waveform, p.phase), p.expected, 1e-12);
}

// Phase is a fraction of one period. The points at 0.49 and 0.5 pin the square's jump to the
// second half, the two ramps follow 2p - 1 and 1 - 2p, and numbers outside 0 to 4 must give 0.
INSTANTIATE_TEST_SUITE_P(
    LowFrequencyOscillator, LfoWaveforms,
    testing::Values(WaveformPoint{0, 0.0, 0.0}, WaveformPoint{0, 0.25, 1.0}, WaveformPoint{0, 0.75, -1.0},
                    WaveformPoint{0, 1.0 / 12.0, 0.5}, WaveformPoint{1, 0.0, 1.0}, WaveformPoint{1, 0.49, 1.0},
                    WaveformPoint{1, 0.5, -1.0}, WaveformPoint{1, 0.99, -1.0}, WaveformPoint{2, 0.0, -1.0},
                    WaveformPoint{2, 0.75, 0.5}, WaveformPoint{3, 0.0, 1.0}, WaveformPoint{3, 0.75, -0.5},
                    WaveformPoint{4, 0.0, -1.0}, WaveformPoint{4, 0.25, 0.0}, WaveformPoint{4, 0.5, 1.0},
                    WaveformPoint{4, 0.75, 0.0}, WaveformPoint{5, 0.3, 0.0}, WaveformPoint{-1, 0.3, 0.0}));

// With amplitude and offset 0.5 every waveform runs between 0 and 1, and a period of ticks at
// frequency f covers rate / f samples.
TEST(LowFrequencyOscillator, ScaledOutputSpansZeroToOneOverOnePeriod)
{
    for (int waveform = 0; waveform <= 4; ++waveform)
    {
        LowFrequencyOscillator lfo;
        lfo.waveform = waveform;
        lfo.setSampleRate(48000.0f);
        lfo.setFrequency(100.0);
        double low = 1e9;
        double high = -1e9;
        for (int i = 0; i < 480; ++i)
        {
            const double y = lfo.tick();
            low = std::min(low, y);
            high = std::max(high, y);
        }
        // The ramps reach their far end one step (1/480 of the period) short.
        EXPECT_NEAR(low, 0.0, 2.5e-3) << "waveform " << waveform;
        EXPECT_NEAR(high, 1.0, 2.5e-3) << "waveform " << waveform;
        // Summing 1/480 may round to just under 1 instead of wrapping to 0, so the distance to the
        // nearer end is tested.
        EXPECT_NEAR(std::min(lfo.phase, 1.0 - lfo.phase), 0.0, 1e-9) << "one period returns to the start";
    }
}

TEST(LowFrequencyOscillator, SineTicksFollowTheAnalyticPhase)
{
    LowFrequencyOscillator lfo;
    lfo.setSampleRate(44100.0f);
    lfo.setFrequency(3.0);
    lfo.amplitude = 2.0;
    lfo.offset = -1.0;
    for (int n = 0; n < 44100; ++n)
    {
        // Tick n shows the phase after n steps, so the first tick must report phase 0, here -1.0.
        const double expected = 2.0 * std::sin(2.0 * std::numbers::pi * 3.0 * n / 44100.0) - 1.0;
        ASSERT_NEAR(lfo.tick(), expected, 1e-9) << "tick " << n;
    }
}

TEST(LowFrequencyOscillator, PhaseWrapsByItsIntegerPart)
{
    LowFrequencyOscillator lfo;
    lfo.phase = 0.9;
    lfo.increment = 0.3;
    lfo.tick();
    EXPECT_NEAR(lfo.phase, 0.2, 1e-12);
    // 0.2 + 2.5 is 2.7 and must become 0.7; subtracting 1 just once would leave 1.7.
    lfo.increment = 2.5;
    lfo.tick();
    EXPECT_NEAR(lfo.phase, 0.7, 1e-12);
}

TEST(LowFrequencyOscillator, RateChangeKeepsFrequencyAndPhase)
{
    LowFrequencyOscillator lfo;
    lfo.setFrequency(2.0);
    lfo.phase = 0.4;
    lfo.setSampleRate(96000.0f);
    EXPECT_DOUBLE_EQ(lfo.increment, 2.0 / 96000.0);
    EXPECT_EQ(lfo.phase, 0.4);
}

TEST(LowFrequencyOscillator, ResetReturnsToTheStartPhase)
{
    LowFrequencyOscillator lfo;
    lfo.startPhase = 0.25;
    lfo.waveform = LowFrequencyOscillator::triangle;
    for (int i = 0; i < 1000; ++i)
        lfo.tick();
    lfo.reset();
    EXPECT_EQ(lfo.tick(), 0.5); // triangle 0 at phase 0.25, scaled and offset
}

TEST(LowFrequencyOscillator, ZeroRateHoldsThePhase)
{
    LowFrequencyOscillator lfo;
    lfo.setFrequency(5.0);
    // A plain 5 / 0 would make the increment infinite and the phase NaN.
    lfo.setSampleRate(0.0f);
    lfo.phase = 0.3;
    lfo.tick();
    EXPECT_EQ(lfo.phase, 0.3);
}

} // namespace
