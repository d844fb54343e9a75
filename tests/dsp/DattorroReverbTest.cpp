/*
 * Checks a plate reverb core by setting parameters and comparing its lengths and coefficients with
 * values worked out here, and by rendering impulses, noise bursts and silence and measuring the
 * output. One table of element lengths in milliseconds feeds the tests of rate and size scaling;
 * the audio tests share small helpers for level and onset. Cores are mostly built at one rate and
 * then moved to another, so the recomputation after a rate change is tested as well as the
 * constructor. The last test runs two cores inside a crossfader and looks for steps in the sound.
 */
#include "dsp/DattorroReverb.h"
#include "dsp/ProcessorCrossfader.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace Pyrane;

namespace
{
using Reverb = DattorroReverb<double>;

// One line of the reverb with its length in milliseconds at full size. Only the test at 29761 Hz
// reads the sample count; the others derive their expectation from the milliseconds.
struct ElementLength
{
    Reverb::Element element;
    double ms;
    int published; // samples at 29761 Hz in the 1997 paper (the first diffusers with the excursion)
};

// Eight allpasses and four tank delays. The lengths are rounded up to whole samples: 3.5953 ms at
// 29761 Hz is 106.9997 samples, so 107.
const ElementLength elementLengths[] = {
    {Reverb::inputAllpass1, 4.77134, 142},    {Reverb::inputAllpass2, 3.5953, 107},
    {Reverb::inputAllpass3, 12.7348, 379},    {Reverb::inputAllpass4, 9.30748, 277},
    {Reverb::leftDiffuser1, 23.11749, 688},   {Reverb::leftDelay1, 149.62534, 4453},
    {Reverb::leftDiffuser2, 60.48183, 1800},  {Reverb::leftDelay2, 124.99579, 3720},
    {Reverb::rightDiffuser1, 31.04733, 924},  {Reverb::rightDelay1, 141.6955, 4217},
    {Reverb::rightDiffuser2, 89.24431, 2656}, {Reverb::rightDelay2, 106.28003, 3163},
};

// The settings the processor runs the plate with.
void processorSettings(Reverb& reverb)
{
    // Only these two are set; levels, pre-delay and the rest keep the core's defaults unless a
    // test sets them itself.
    reverb.setParameter(Reverb::decay, 0.5);
    reverb.setParameter(Reverb::density, 0.523);
}

double rms(const std::vector<double>& x, std::size_t from, std::size_t length)
{
    // The caller must keep from + length within the vector and length above zero; neither is
    // checked, and a zero length would divide 0 by 0.
    double sum = 0.0;
    for (std::size_t i = from; i < from + length; ++i)
        sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(length));
}

// Index of the first sample whose magnitude exceeds the threshold, or -1.
int firstAbove(const std::vector<double>& x, double threshold)
{
    // The comparison is strict and the scan stops at the first hit. A result of -1 for a silent
    // signal also fails the caller's comparison with a positive position.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::abs(x[i]) > threshold)
            return static_cast<int>(i);
    return -1;
}
} // namespace

// At the paper's own rate the millisecond table gives back its sample counts; the one exception
// is the third input diffuser, whose 12.7348 ms come to 379.0004 samples and round up.
TEST(DattorroReverb, PublishedLengthsComeBackAtThePapersRate)
{
    Reverb reverb(44100.0f);
    reverb.setSampleRate(29761.0f);
    for (const ElementLength& e : elementLengths)
    {
        SCOPED_TRACE(e.ms);
        const int expected = e.element == Reverb::inputAllpass3 ? 380 : e.published;
        EXPECT_EQ(reverb.getLength(e.element), expected);
    }
}

// Expected lengths are computed from the milliseconds at each rate, and the excursion and the
// default 10 ms pre-delay must follow the same round-up rule.
TEST(DattorroReverb, LengthsScaleWithTheRate)
{
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        Reverb reverb(44100.0f);
        reverb.setSampleRate(rate);
        // Taking 1e-9 off before rounding up keeps floating-point noise just above a whole number
        // from adding a sample to the expectation.
        for (const ElementLength& e : elementLengths)
            EXPECT_EQ(reverb.getLength(e.element), static_cast<int>(std::ceil(e.ms * rate / 1000.0 - 1e-9))) << e.ms;
        EXPECT_EQ(reverb.getExcursion(), static_cast<int>(std::ceil(0.53761 * rate / 1000.0)));
        EXPECT_EQ(reverb.getLength(Reverb::preDelayLine), static_cast<int>(std::ceil(10.0 * rate / 1000.0)));
    }
    // Here the rate comes from the constructor alone: 0.53761 ms is 23.71 samples at 44.1 kHz, so
    // 24, and 25.81 at 48 kHz, so 26.
    EXPECT_EQ(Reverb(44100.0f).getExcursion(), 24);
    EXPECT_EQ(Reverb(48000.0f).getExcursion(), 26);
}

// Size shortens the eight allpasses (rounded up) and the output taps, never the tank delays.
TEST(DattorroReverb, SizeScalesAllpassesAndTapsOnly)
{
    Reverb reverb(48000.0f);
    // Read before the size changes, since the later check compares against the full-size position.
    const double tap = reverb.getOutputTapPosition(1);
    reverb.setParameter(Reverb::size, 0.1);
    for (const ElementLength& e : elementLengths)
    {
        SCOPED_TRACE(e.ms);
        // This relies on the enumeration placing the four tank delays after all eight allpasses;
        // reordering it would give elements the wrong factor.
        const bool isDelay = e.element >= Reverb::leftDelay1;
        const double factor = isDelay ? 1.0 : 0.1;
        // At 48 samples per millisecond the first input allpass shrinks to 22.9 samples, so 23,
        // while the first left delay stays near 7183. One sample of slack allows for a different
        // order of rounding and scaling.
        EXPECT_NEAR(reverb.getLength(e.element), std::ceil(e.ms * factor * 48.0), 1.0);
    }
    EXPECT_NEAR(reverb.getOutputTapPosition(1), tap * 0.1, 1e-9);
    EXPECT_EQ(reverb.getExcursion(), 3);
}

// Pins the mapping from parameters to coefficients, including its limits and the value returned
// for an unknown parameter index.
TEST(DattorroReverb, ParameterRulesSetTheCoefficients)
{
    Reverb reverb(44100.0f);
    reverb.setParameter(Reverb::decay, 0.0);
    // Both expectations fit decay + 0.15 held between 0.25 and 0.5: a decay of 0 gives 0.15 and is
    // raised to 0.25, while 0.35 gives exactly 0.5.
    EXPECT_DOUBLE_EQ(reverb.getCoefficient(Reverb::leftDiffuser2), 0.25);
    reverb.setParameter(Reverb::decay, 0.35);
    EXPECT_DOUBLE_EQ(reverb.getCoefficient(Reverb::rightDiffuser2), 0.5);
    reverb.setParameter(Reverb::density, 0.523);
    EXPECT_DOUBLE_EQ(reverb.getCoefficient(Reverb::leftDiffuser1), 0.523);
    EXPECT_DOUBLE_EQ(reverb.getCoefficient(Reverb::rightDiffuser1), 0.523);
    reverb.setParameter(Reverb::bandwidth, 1.0);
    EXPECT_DOUBLE_EQ(reverb.getBandwidthCoefficient(), 1.0);
    EXPECT_DOUBLE_EQ(reverb.getEarlyReflectionCoefficient(), 1.0);
    reverb.setParameter(Reverb::bandwidth, 0.5);
    // Both bandwidth checks fit (4 + bandwidth) / 5, which gives 1 at full bandwidth and 0.9 here.
    EXPECT_DOUBLE_EQ(reverb.getEarlyReflectionCoefficient(), 4.5 / 5.0);
    reverb.setParameter(Reverb::damping, 0.25);
    EXPECT_DOUBLE_EQ(reverb.getDampingCoefficient(), 0.75);
    EXPECT_EQ(reverb.getParameter(42), 0.0);
    // Nothing above sets the wet level, so this reads its default.
    EXPECT_EQ(reverb.getParameter(Reverb::wetLevel), 0.5);
}

// A one-pole low-pass keeps its -3 dB frequency when the rate changes.
TEST(DattorroReverb, LowpassKeepsItsCutoffAcrossRates)
{
    OnePoleLowpass filter;
    filter.setCoefficient(0.3);
    // Inverts a = c / (1 + c) with c = 2 pi f / rate: 0.3 / 0.7 at 44.1 kHz is about 3008 Hz. This
    // assumes a new filter starts at 44.1 kHz. At 96 kHz the same frequency needs a of about
    // 0.1645.
    const double cutoff = 0.3 / 0.7 * 44100.0 / (2.0 * std::numbers::pi);
    filter.setSampleRate(96000.0f);
    const double c = 2.0 * std::numbers::pi * cutoff / 96000.0;
    EXPECT_NEAR(filter.a, c / (1.0 + c), 1e-6);
    EXPECT_NEAR(filter.a + filter.feedback, 1.0, 1e-12);
}

// A pre-delay of zero still leaves a line of one sample, which the first-echo test allows for in
// its expected position.
TEST(DattorroReverb, PreDelayZeroIsOneSample)
{
    Reverb reverb(44100.0f);
    reverb.setParameter(Reverb::preDelay, 0.0);
    EXPECT_EQ(reverb.getLength(Reverb::preDelayLine), 1);
    reverb.setParameter(Reverb::preDelay, 200.0);
    EXPECT_EQ(reverb.getLength(Reverb::preDelayLine), 8820);
}

// The first echo of an impulse reaches the left output through the earliest tap (right delay 1
// at 8.93787 ms) after the pre-delay, at every rate.
TEST(DattorroReverb, FirstEchoArrivesAfterPreDelayAndEarliestTap)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        for (double preDelayMs : {0.0, 25.0, 200.0})
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, pre-delay " << preDelayMs);
            Reverb reverb(44100.0f);
            reverb.setSampleRate(rate);
            processorSettings(reverb);
            reverb.setParameter(Reverb::modulation, 0.0);
            // With dry sound on, the impulse itself would be found at index 0 instead of the first
            // echo.
            reverb.setParameter(Reverb::dryLevel, 0.0);
            reverb.setParameter(Reverb::wetLevel, 1.0);
            reverb.setParameter(Reverb::preDelay, preDelayMs);
            // 0.3 seconds leaves room for the longest case, 200 ms of pre-delay plus about 9 ms to
            // the tap.
            std::vector<double> x(static_cast<std::size_t>(rate * 0.3), 0.0), left(x.size()), right(x.size());
            x[0] = 1.0;
            reverb.processMonoToStereo(x.data(), left.data(), right.data(), static_cast<int>(x.size()));
            // At 48 kHz with 25 ms this is 1200 + 429.02 samples.
            const double expected = std::max(1.0, std::ceil(preDelayMs * rate / 1000.0)) + 8.93787 * rate / 1000.0;
            EXPECT_NEAR(firstAbove(left, 1e-12), expected, 2.0);
        }
    }
}

// Dry and wet scale their paths independently, and the mono output is the sum of both sides.
TEST(DattorroReverb, DryAndWetLevelsAndTheMonoSum)
{
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> x(6000);
    for (double& v : x)
        v = uniform(generator);
    const int n = static_cast<int>(x.size());

    // Each render builds a fresh core, so the runs start from the same state and differ only in
    // the levels passed in.
    auto render = [&](double dry, double wet, double early, std::vector<double>& l, std::vector<double>& r)
    {
        Reverb reverb(48000.0f);
        processorSettings(reverb);
        reverb.setParameter(Reverb::dryLevel, dry);
        reverb.setParameter(Reverb::wetLevel, wet);
        reverb.setParameter(Reverb::earlyReflections, early);
        l.assign(x.size(), 0.0);
        r.assign(x.size(), 0.0);
        reverb.processMonoToStereo(x.data(), l.data(), r.data(), n);
    };
    std::vector<double> dryL, dryR, wetL, wetR, halfL, halfR, bothL, bothR;
    render(0.8, 0.0, 0.3, dryL, dryR);
    render(0.0, 1.0, 0.3, wetL, wetR);
    render(0.0, 0.5, 0.3, halfL, halfR);
    render(0.8, 1.0, 0.3, bothL, bothR);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // Exact equality holds the wet path to adding nothing at all at level zero.
        ASSERT_EQ(dryL[i], 0.8 * x[i]);
        ASSERT_EQ(dryR[i], 0.8 * x[i]);
        ASSERT_NEAR(halfL[i], 0.5 * wetL[i], 1e-15);
        ASSERT_NEAR(bothL[i], dryL[i] + wetL[i], 1e-12);
        ASSERT_NEAR(bothR[i], dryR[i] + wetR[i], 1e-12);
    }
    // Guards against the comparisons above passing merely because the wet signal is silent.
    EXPECT_GT(rms(wetL, 3000, 3000), 0.01);

    Reverb mono(48000.0f);
    processorSettings(mono);
    mono.setParameter(Reverb::dryLevel, 0.8);
    mono.setParameter(Reverb::wetLevel, 1.0);
    mono.setParameter(Reverb::earlyReflections, 0.3);
    std::vector<double> y(x);
    mono.processMono(y.data(), y.data(), n); // in place
    // The dry signal is counted once in the mono sum, although each stereo side carries its own
    // copy.
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(y[i], wetL[i] + wetR[i] + 0.8 * x[i], 1e-12);
}

// At the processor's settings a burst rings out and dies away; the tail falls steadily.
TEST(DattorroReverb, TailDecaysAtTheProcessorSettings)
{
    for (float rate : {44100.0f, 96000.0f})
    {
        SCOPED_TRACE(rate);
        Reverb reverb(44100.0f);
        reverb.setSampleRate(rate);
        processorSettings(reverb);
        reverb.setParameter(Reverb::dryLevel, 0.0);
        reverb.setParameter(Reverb::wetLevel, 1.0);
        reverb.setParameter(Reverb::earlyReflections, 0.5);
        const auto second = static_cast<std::size_t>(rate);
        std::vector<double> x(8 * second, 0.0), y(x.size());
        std::mt19937 generator(3);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        // The burst fills the first 20 ms; the rest of the eight seconds is silent input.
        for (std::size_t i = 0; i < second / 50; ++i)
            x[i] = uniform(generator);
        reverb.processMono(x.data(), y.data(), static_cast<int>(x.size()));
        const std::size_t window = second / 4;
        const double early = rms(y, 0, window);
        ASSERT_GT(early, 1e-3);
        double previous = early;
        for (std::size_t at = window; at + window <= y.size(); at += window)
        {
            const double level = rms(y, at, window);
            // Noise-like tails fluctuate, so a quarter-second window may exceed the one before it
            // by up to 5 percent. The last second must still lie 80 dB below the first window.
            EXPECT_LT(level, previous * 1.05) << "window at " << at;
            previous = level;
        }
        EXPECT_LT(rms(y, 7 * second, second), early * 1e-4);
        for (double v : y)
            ASSERT_TRUE(std::isfinite(v));
    }
}

// After a reset or a rate change, silence in must give exact zeros out. Both silent runs outlast
// the default pre-delay and earliest tap, about 19 ms, so leftovers would have time to show.
TEST(DattorroReverb, ResetAndRateChangeClearTheTank)
{
    Reverb reverb(48000.0f);
    processorSettings(reverb);
    std::vector<double> x(4800, 0.0), y(4800);
    x[0] = 1.0;
    reverb.processMono(x.data(), y.data(), 4800);
    std::vector<double> silence(4800, 0.0);
    reverb.reset();
    reverb.processMono(silence.data(), y.data(), 4800);
    for (double v : y)
        ASSERT_EQ(v, 0.0);
    // Fills the tank again, otherwise the rate change would have nothing to clear.
    reverb.processMono(x.data(), y.data(), 4800);
    reverb.setSampleRate(96000.0f);
    reverb.processMono(silence.data(), y.data(), 4800);
    for (double v : y)
        ASSERT_EQ(v, 0.0);
}

// Pre-delay and size changes while running stay inside the buffers made when the rate was set.
TEST(DattorroReverb, ParameterChangesAtTheHighestRateAllocateNothing)
{
    Reverb reverb(44100.0f);
    reverb.setSampleRate(192000.0f);
    processorSettings(reverb);
    std::vector<double> x(512, 0.1), y(512);
    // Created after the core and the vectors, so that their own allocations stay out of the count.
    AllocationCounter allocations;
    for (double ms : {200.0, 0.0, 150.0, 199.99, 400.0})
    {
        reverb.setParameter(Reverb::preDelay, ms);
        reverb.setParameter(Reverb::size, 0.1);
        reverb.processMono(x.data(), y.data(), 512);
        reverb.setParameter(Reverb::size, 1.0);
        reverb.processMono(x.data(), y.data(), 512);
    }
    if (AllocationCounter::available())
    {
        EXPECT_EQ(allocations.count(), 0);
    }
    // The loop ends on 400 ms, longer than the line can hold, so the length is clipped to one
    // below the capacity.
    EXPECT_EQ(reverb.getLength(Reverb::preDelayLine), reverb.getPreDelayCapacity() - 1);
}

// The plate block fades between two cores on a pre-delay change; the core fits the crossfader.
TEST(DattorroReverb, PreDelayChangeThroughTheCrossfaderHasNoStep)
{
    ProcessorCrossfader<Reverb, double> fader(std::make_unique<Reverb>(48000.0f), std::make_unique<Reverb>(48000.0f),
                                              500.0f, 2);
    // Both cores need the same settings, because the idle one becomes audible during the fade.
    for (Reverb* core : {&fader.getActive(), &fader.getIdle()})
    {
        processorSettings(*core);
        core->setParameter(Reverb::dryLevel, 0.0);
    }
    fader.addFadedParameter(Reverb::preDelay);
    const int block = 256;
    std::vector<double> y(block);
    double largestStep = 0.0;
    double last = 0.0;
    for (int b = 0; b < 400; ++b)
    {
        if (b == 100)
            fader.setParameter(Reverb::preDelay, 200.0f);
        fader.takePendingChanges();
        std::vector<double> x(block);
        // The phase runs on across blocks, so the input moves by at most 0.3 * 0.02 = 0.006 per
        // sample and adds no step of its own.
        for (int i = 0; i < block; ++i)
            x[static_cast<std::size_t>(i)] = 0.3 * std::sin(0.02 * (b * block + i));
        double* out[2] = {y.data(), nullptr};
        // The callback may get part of a block: it shifts the input by the offset itself but
        // writes from the start of the destination it is given.
        fader.process(out, 1, block,
                      [&](Reverb& core, double* const* dest, int offset, int count)
                      { core.processMono(x.data() + offset, dest[0], count); });
        for (double v : y)
        {
            // The previous sample carries over from block to block, so a jump at a block boundary
            // counts too.
            largestStep = std::max(largestStep, std::abs(v - last));
            last = v;
        }
    }
    EXPECT_FALSE(fader.isFading());
    EXPECT_EQ(fader.getActive().getParameter(Reverb::preDelay), 200.0);
    EXPECT_LT(largestStep, 0.05);
}
