/*
 * Checks the one-pole follower, the peak follower that rises at once, and the holder of the
 * largest magnitude against closed-form values. The parameterized tests run each follower for
 * exactly one time constant at two sample rates. The remaining tests pin down what changes the
 * coefficient, what keeps the state, and that the block and caller-held-state forms agree with the
 * per-sample step.
 */
#include "dsp/EnvelopeDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Pyrane::EnvelopeDetector;
using Pyrane::PeakDetector;
using Pyrane::PeakHolder;

namespace
{

struct TimeConstantCase
{
    float rate;
    double timeMs;
};

class DetectorTimeConstants : public testing::TestWithParam<TimeConstantCase>
{
protected:
    // The time constant in samples: after it a one-pole follower has covered 1 - 1/e of a step.
    int tauSamples() const
    {
        const TimeConstantCase c = GetParam();
        // Each listed case gives a whole number of samples, from 441 (10 ms at 44.1 kHz) to 19200
        // (200 ms at 96 kHz). A fractional count would shift the expected level and break the
        // tight bound on the double follower.
        return static_cast<int>(std::lround(c.timeMs * c.rate / 1000.0));
    }
};

TEST_P(DetectorTimeConstants, StepResponseReachesOneMinusOneOverEAfterTau)
{
    const TimeConstantCase c = GetParam();
    EnvelopeDetector<double> precise(c.timeMs, c.rate);
    EnvelopeDetector<float> single(static_cast<float>(c.timeMs), c.rate);
    double y = 0.0;
    float yf = 0.0f;
    for (int i = 0; i < tauSamples(); ++i)
    {
        y = precise.process(1.0);
        yf = single.process(1.0f);
    }
    // With c = 1 - exp(-1/N), N steps towards 1 leave (1 - c)^N = 1/e of the distance, so the
    // state is about 0.632. The float version gets a wider bound because its rounding errors build
    // up over thousands of steps.
    EXPECT_NEAR(y, 1.0 - std::exp(-1.0), 1e-9);
    EXPECT_NEAR(yf, 1.0 - std::exp(-1.0), 2e-4);
}

TEST_P(DetectorTimeConstants, PeakRisesAtOnceAndFallsToOneOverEAfterTau)
{
    const TimeConstantCase c = GetParam();
    PeakDetector<float> meter(static_cast<float>(c.timeMs), c.rate);
    EXPECT_EQ(meter.process(1.0f), 1.0f);
    // The peak sample itself causes no decay, so exactly tau silent samples follow it and the
    // level falls from 1 to about 0.368.
    std::vector<float> silence(static_cast<std::size_t>(tauSamples()), 0.0f);
    meter.feedMagnitudes(silence.data(), static_cast<int32_t>(silence.size()));
    EXPECT_NEAR(meter.getState(), std::exp(-1.0), 2e-4);
}

INSTANTIATE_TEST_SUITE_P(EnvelopeDetector, DetectorTimeConstants,
                         testing::Values(TimeConstantCase{44100.0f, 200.0}, TimeConstantCase{96000.0f, 200.0},
                                         TimeConstantCase{44100.0f, 10.0}, TimeConstantCase{96000.0f, 10.0},
                                         TimeConstantCase{44100.0f, 100.0}, TimeConstantCase{96000.0f, 100.0}));

TEST(EnvelopeDetector, CoefficientOfTheMeters)
{
    PeakDetector<float> meter(200.0f, 44100.0f);
    // 200 ms at 44.1 kHz is 8820 samples; the 10 ms gate below is 441.
    EXPECT_FLOAT_EQ(meter.getCoefficient(), 1.0f - std::exp(-1.0f / 8820.0f));
    EnvelopeDetector<double> gateAttack(10.0, 44100.0f);
    EXPECT_DOUBLE_EQ(gateAttack.getCoefficient(), 1.0 - std::exp(-1.0 / 441.0));
}

TEST(EnvelopeDetector, DoublingTheRateHalvesTheExponentAndKeepsTheState)
{
    EnvelopeDetector<double> detector(50.0, 48000.0f);
    detector.process(0.8);
    const double state = detector.getState();
    // The logarithm of 1 - c is -1/tau in samples: -1/2400 for 50 ms at 48 kHz and -1/4800 at 96
    // kHz. Comparing logarithms tests the exponent directly; halving the coefficient itself would
    // only be approximately right.
    const double before = std::log(1.0 - detector.getCoefficient());
    detector.setSampleRate(96000.0f);
    EXPECT_NEAR(std::log(1.0 - detector.getCoefficient()), before / 2.0, 1e-12);
    EXPECT_EQ(detector.getState(), state);
    EXPECT_EQ(detector.getTime(), 50.0);
}

TEST(EnvelopeDetector, ZeroOrInvalidTimeFollowsTheInputExactly)
{
    for (double time : {0.0, -5.0})
    {
        EnvelopeDetector<double> detector(time, 44100.0f);
        EXPECT_EQ(detector.getCoefficient(), 1.0);
        EXPECT_EQ(detector.process(0.3), 0.3);
        // The state is 0.3 by now, so an exact -0.7 shows that nothing of the earlier input
        // remains and that the plain step keeps the sign.
        EXPECT_EQ(detector.process(-0.7), -0.7);
    }
}

TEST(EnvelopeDetector, SetTimeRecomputesTheCoefficientAndKeepsTheState)
{
    EnvelopeDetector<double> detector(10.0, 44100.0f);
    // A nonzero state is set first, since a reset to 0 inside the time change would otherwise go
    // unnoticed.
    detector.setState(0.5);
    detector.setTime(100.0);
    EXPECT_DOUBLE_EQ(detector.getCoefficient(), 1.0 - std::exp(-1.0 / 4410.0));
    EXPECT_EQ(detector.getState(), 0.5);
}

TEST(EnvelopeDetector, MagnitudeIgnoresTheSign)
{
    EnvelopeDetector<double> a(5.0, 44100.0f);
    EnvelopeDetector<double> b(5.0, 44100.0f);
    EXPECT_EQ(a.processMagnitude(-0.5), b.processMagnitude(0.5));
}

// follow advances a state the caller holds: one detector can drive several.
TEST(EnvelopeDetector, FollowLeavesItsOwnStateAlone)
{
    EnvelopeDetector<double> detector(1.0, 44100.0f);
    // The detector's own state differs from both gains, so an accidental read or write of it would
    // show up. One step then moves gainA from 0 up to c and gainB from 1 down to 1 - c.
    detector.setState(0.25);
    double gainA = 0.0;
    double gainB = 1.0;
    detector.follow(1.0, gainA);
    detector.follow(0.0, gainB);
    const double c = detector.getCoefficient();
    EXPECT_DOUBLE_EQ(gainA, c);
    EXPECT_DOUBLE_EQ(gainB, 1.0 - c);
    EXPECT_EQ(detector.getState(), 0.25);

    PeakDetector<float> peak(1.0f, 44100.0f);
    float held = 0.1f;
    // The input 0.9 lies above the held 0.1, so the peak follower takes it over in one step
    // regardless of its time constant.
    peak.follow(0.9f, held);
    EXPECT_EQ(held, 0.9f);
    EXPECT_EQ(peak.getState(), 0.0f);
}

// The block forms are the per-sample step repeated, in place too, for both followers.
TEST(EnvelopeDetector, BlockFormsMatchThePerSampleStep)
{
    // The sine changes between full and one-tenth amplitude every 25 samples, which makes the peak
    // follower go through both jumps and decays.
    std::vector<float> input(300);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin(0.05f * static_cast<float>(i)) * (i % 50 < 25 ? 1.0f : 0.1f);

    PeakDetector<float> blockwise(20.0f, 44100.0f);
    PeakDetector<float> samplewise(20.0f, 44100.0f);
    std::vector<float> inPlace = input;
    // Input and output share one buffer here, so the untouched original feeds the per-sample
    // detector used as reference.
    blockwise.processBlockMagnitude(inPlace.data(), inPlace.data(), static_cast<int32_t>(inPlace.size()));
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(inPlace[i], samplewise.processMagnitude(input[i])) << "sample " << i;

    EnvelopeDetector<float> plainBlock(20.0f, 44100.0f);
    EnvelopeDetector<float> plainSample(20.0f, 44100.0f);
    std::vector<float> out(input.size());
    plainBlock.processBlock(input.data(), out.data(), static_cast<int32_t>(input.size()));
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(out[i], plainSample.process(input[i])) << "sample " << i;
    EXPECT_EQ(plainBlock.getState(), plainSample.getState());

    // An empty block must leave the state alone; the reference detector has not moved since the
    // previous comparison.
    plainBlock.processBlock(input.data(), out.data(), 0);
    EXPECT_EQ(plainBlock.getState(), plainSample.getState());
}

TEST(EnvelopeDetector, ResetClearsTheState)
{
    PeakDetector<float> meter(200.0f, 44100.0f);
    meter.process(0.7f);
    meter.reset();
    EXPECT_EQ(meter.getState(), 0.0f);
}

TEST(PeakHolder, HoldsTheLargestMagnitude)
{
    PeakHolder<float> holder;
    // The largest magnitude is negative, so a holder comparing signed values would report 0.3
    // instead of 0.6.
    const float block1[] = {0.1f, -0.6f, 0.3f};
    const float block2[] = {0.5f, -0.2f};
    holder.update(block1, 3);
    EXPECT_EQ(holder.getPeak(), 0.6f);
    holder.update(block2, 2);
    EXPECT_EQ(holder.getPeak(), 0.6f);
    const float equal[] = {0.6f};
    holder.update(equal, 1);
    EXPECT_EQ(holder.getPeak(), 0.6f);
    // Without this reset the old peak of 0.6 would hide the 0.5 of the second block.
    holder.reset();
    holder.update(block2, 2);
    EXPECT_EQ(holder.getPeak(), 0.5f);
}

TEST(PeakHolder, NaNNeverReplacesThePeak)
{
    PeakHolder<float> holder;
    const float some[] = {0.25f};
    holder.update(some, 1);
    // Comparisons with NaN are false, so a holder that replaces its peak only on a greater
    // magnitude ignores these; both signs are tried. The peak starts at 0.25 so that a loss would
    // be visible.
    const float nans[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    holder.update(nans, 2);
    EXPECT_EQ(holder.getPeak(), 0.25f);
    holder.update(nans, 0);
    EXPECT_EQ(holder.getPeak(), 0.25f);
}

} // namespace
