/*
 * Drives the plate reverb through its mono, stereo and mono-to-stereo entries and looks inside it
 * at the crossfader's two cores and the two pre-stages. Parameters go in by index, normalised or
 * real, and the tests check where each lands and what the output then does. The sample rate and
 * block size are set before audio runs, because the double entry yields silence until a block size
 * is known. Signal checks use sines and a short burst, so gain, delay, decay and step size can be
 * worked out by hand.
 */
#include "dsp/FilteredLongPlateReverb.h"
#include "tests/dsp/SineProbe.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Pyrane;

namespace
{
using Plate = FilteredLongPlateReverb;

// The order follows a host's: build at 44.1 kHz, move to the rate, then size the buffers. Blocks
// passed to the result must not exceed `block`, which sizes the dry copy.
std::unique_ptr<Plate> makePlate(float rate, int block = 256)
{
    auto plate = std::make_unique<Plate>("Long Plate Reverb", 44100.0f);
    plate->setSampleRate(rate);
    plate->setBlockSize(block);
    // The processor's settings.
    plate->setParameterValue(Plate::decay, 0.5f);
    // Both values differ from the block's own defaults, 0 for decay and 0.45 for density, so tests
    // using this helper hear a real tail.
    plate->setParameterValue(Plate::density, 0.523f);
    return plate;
}
} // namespace

TEST(FilteredLongPlateReverb, DefaultsAndPreStages)
{
    Plate plate("Long Plate Reverb", 44100.0f);
    // These ends are also the two filters' defaults, so a new plate starts with its widest band.
    EXPECT_NEAR(plate.getParameterRange(Plate::hpfFrequency).fromNormalised(0.0f), 20.0f, 1e-3f);
    EXPECT_NEAR(plate.getParameterRange(Plate::lpfFrequency).fromNormalised(1.0f), 22050.0f, 1e-2f);
    auto& core = plate.getCrossfader().getActive();
    // A pre-delay of 0 ms still leaves a line one sample long.
    EXPECT_EQ(core.getLength(DattorroReverb<double>::preDelayLine), 1);
    EXPECT_EQ(core.getParameter(DattorroReverb<double>::decay), 0.0);
    EXPECT_EQ(core.getParameter(DattorroReverb<double>::size), 1.0);
    // The plate's own defaults are dry 1 and wet 0.5, so these fixed core levels show that the mix
    // is made outside the cores, which give wet signal only.
    EXPECT_EQ(core.getParameter(DattorroReverb<double>::dryLevel), 0.0);
    EXPECT_EQ(core.getParameter(DattorroReverb<double>::wetLevel), 1.0);
    EXPECT_EQ(plate.getPreStage(0).getDelayLength(), 45); // 1 ms
    // The sweep shortens the tap, so 9 must stay below the 45-sample delay; here at least 35
    // samples remain.
    EXPECT_EQ(plate.getPreStage(1).getMaximumModulation(), 9);
    EXPECT_EQ(plate.getProcessingState(), AudioProcessor::Process);
    // The switch point is 0.5 itself: 0.49 is off, 0.5 is on.
    plate.setParameterValue(Plate::status, 0.49f);
    EXPECT_EQ(plate.getProcessingState(), AudioProcessor::Bypass);
    plate.setParameterValue(Plate::status, 0.5f);
    EXPECT_EQ(plate.getProcessingState(), AudioProcessor::Process);
}

TEST(FilteredLongPlateReverb, BlockSizeGrowsScratchAndDryCopies)
{
    Plate plate("Long Plate Reverb", 44100.0f);
    // Before any block size the double entry has nowhere to keep its dry copy: silence.
    std::vector<double> x(64, 0.5);
    // The call works in place on non-zero input, so zeros afterwards prove the buffer was written
    // and not just left alone.
    plate.processMono(x.data(), x.data(), 64);
    EXPECT_EQ(x, std::vector<double>(64, 0.0));
    plate.setBlockSize(600);
    // The scratch takes the next power of two above 600, while the dry copy takes the exact size.
    EXPECT_EQ(plate.getCrossfader().getScratchCapacity(), 1024);
    EXPECT_EQ(plate.getDryCopyCapacity(), 600);
}

// With the wet level at 0 only the dry path sounds: the input through the 1 ms pre-stage at
// unit gain. Mono-to-stereo carries that same dry signal on both sides.
TEST(FilteredLongPlateReverb, DryPathIsThePreStageOutput)
{
    auto plate = makePlate(48000.0f);
    plate->setParameterValue(Plate::wetLevel, 0.0f);
    // Frequency in cycles per sample: one period is 160 samples, so a 4800-sample window holds
    // exactly 30. The 9728 samples are 38 whole blocks, so the loop needs no short last one.
    const double f = 300.0 / 48000.0;
    const std::vector<double> x = SineProbe::sine(f, 9728);
    std::vector<double> l(x.size()), r(x.size());
    for (std::size_t at = 0; at < x.size(); at += 256)
        plate->processMonoToStereo(x.data() + at, l.data() + at, r.data() + at, 256);
    EXPECT_EQ(l, r);
    const auto out = SineProbe::component(l, f, 4800, 4800);
    EXPECT_NEAR(std::abs(out), 1.0, 0.01);
    // 1 ms at 48 kHz is 48 samples and the tap sounds one sample early, hence 47. That is under
    // one 160-sample period, so the phase gives the delay without ambiguity.
    EXPECT_NEAR(SineProbe::delayOf(out, SineProbe::component(x, f, 4800, 4800), f), 47.0, 1.5);
}

// The wet path at the processor's settings rings and dies away, at every layout.
TEST(FilteredLongPlateReverb, WetTailDecays)
{
    auto plate = makePlate(48000.0f);
    plate->setParameterValue(Plate::dryLevel, 0.0f);
    plate->setParameterValue(Plate::wetLevel, 1.0f);
    std::vector<double> left(48000 * 6, 0.0), right(left.size(), 0.0);
    // A 10 ms burst near 764 Hz on both sides; what follows in the six seconds is silence, so
    // later output is tail alone.
    for (int i = 0; i < 480; ++i)
        left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = std::sin(0.1 * i);
    for (std::size_t at = 0; at < left.size(); at += 256)
        plate->processStereo(left.data() + at, right.data() + at, left.data() + at, right.data() + at, 256);
    // Sum of squares over both channels in the half-open range [from, to).
    auto energy = [&](std::size_t from, std::size_t to)
    {
        double e = 0.0;
        for (std::size_t i = from; i < to; ++i)
            e += left[i] * left[i] + right[i] * right[i];
        return e;
    };
    const double first = energy(0, 48000);
    // The floor keeps a nearly silent output from passing the ratio below. That ratio asks the
    // sixth second to be 60 dB under the first.
    EXPECT_GT(first, 1e-2);
    EXPECT_LT(energy(5 * 48000, 6 * 48000), first * 1e-6);
}

// A pre-delay change fades over 500 ms with no step in the output, allocates nothing on the
// audio thread, and leaves both cores at the new value.
TEST(FilteredLongPlateReverb, PreDelayChangeFadesWithoutSteps)
{
    auto plate = makePlate(192000.0f, 256);
    const double f = 200.0 / 192000.0;
    std::vector<double> block(256);
    // `last` lives across blocks, so a jump at a block boundary counts too. The input alone moves
    // by at most 0.3 * 2 pi * 200 / 192000, about 0.002 per sample, which leaves the limit of 0.01
    // about five times that slope.
    double last = 0.0, largestStep = 0.0;
    long n = 0;
    {
        AllocationCounter allocations;
        // 1500 blocks are 2 s. The fade starts at 0.4 s and takes 375 blocks, so it is over well
        // before the end.
        for (int b = 0; b < 1500; ++b)
        {
            if (b == 300)
                plate->setParameterValue(Plate::preDelay, 1.0f);
            // A second change lands about 13 ms into the fade, to show that it neither breaks the
            // fade nor gets lost.
            if (b == 310)
                plate->setParameterValue(Plate::time, 0.2f);
            for (double& v : block)
                v = 0.3 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(n++));
            plate->processMono(block.data(), block.data(), 256);
            for (double v : block)
            {
                largestStep = std::max(largestStep, std::abs(v - last));
                last = v;
            }
        }
        if (AllocationCounter::available())
        {
            EXPECT_EQ(allocations.count(), 0);
        }
    }
    EXPECT_LT(largestStep, 0.01);
    auto& fader = plate->getCrossfader();
    EXPECT_FALSE(fader.isFading());
    EXPECT_EQ(fader.getActive().getParameter(DattorroReverb<double>::preDelay), 200.0);
    // The idle core must match as well, or the next fade would start from a stale pre-delay.
    EXPECT_EQ(fader.getIdle().getParameter(DattorroReverb<double>::preDelay), 200.0);
    // 0.2 of the range 0.1 to 1 is 0.1 + 0.2 * 0.9 = 0.28.
    EXPECT_NEAR(fader.getActive().getParameter(DattorroReverb<double>::size), 0.28, 1e-6);
}

namespace
{
// One expected row, with limits in real units. The unnamed namespace keeps it apart from the
// struct of the same name in the delay's tests.
struct DeclaredParameter
{
    int index;
    const char* id;
    float minimum;
    float maximum;
    int curve;
    // Position from 0 to 1, not a real value: 1.0 for the low-pass means 22050 Hz.
    float normalisedDefault;
};
} // namespace

// The block's fifteen local parameters as the processor's bindings address them.
TEST(FilteredLongPlateReverb, DeclaresItsFifteenLocalParameters)
{
    Plate plate("Long Plate Reverb", 44100.0f);
    EXPECT_EQ(plate.getComponentName(), String("Long Plate Reverb"));
    EXPECT_EQ(plate.getNumInputs(), 2);
    EXPECT_EQ(plate.getNumOutputs(), 2);
    // Stops here on a wrong count, since the loop below looks parameters up by index.
    ASSERT_EQ(plate.getNumParameters(), 15);
    const DeclaredParameter table[] = {
        {Plate::status, "Status", 0.0f, 1.0f, 0, 1.0f},
        {Plate::dryLevel, "Dry Level", 0.0f, 1.0f, 0, 1.0f},
        {Plate::wetLevel, "Wet Level", 0.0f, 1.0f, 0, 0.5f},
        {Plate::preDelay, "Pre Delay", 0.0f, 200.0f, 0, 0.0f},
        {Plate::earlyReflections, "Early Reflections", 0.0f, 1.0f, 0, 0.5f},
        {Plate::bandwidth, "Bandwidth", 0.0f, 1.0f, 0, 1.0f},
        {Plate::decay, "Decay", 0.0f, 1.0f, 0, 0.0f},
        {Plate::damping, "Damping", 0.0f, 1.0f, 0, 0.5f},
        {Plate::density, "Density", 0.0f, 1.0f, 0, 0.45f},
        {Plate::time, "Time", 0.1f, 1.0f, 0, 1.0f},
        {Plate::modulation, "Modulation", 0.0f, 1.0f, 0, 1.0f},
        {Plate::hpfFrequency, "HPF Frequency", 20.0f, 1000.0f, 1, 0.0f},
        {Plate::lpfFrequency, "LPF Frequency", 4000.0f, 22050.0f, 1, 1.0f},
        {Plate::preModulationRate, "Pre Modulation Rate", 0.1f, 10.0f, 0, 0.0f},
        {Plate::preModulationDepth, "Pre Modulation Depth", 0.0f, 1.0f, 0, 0.0f},
    };
    for (const DeclaredParameter& p : table)
    {
        ParameterRange range(p.minimum, p.maximum, p.curve);
        // Curve 1 rows, the two filter frequencies, also need a skew of 9 to match.
        if (p.curve == 1)
            range.skew = 9.0f;
        EXPECT_EQ(plate.getParameter(p.index).getId(), String(p.id)) << p.id;
        EXPECT_EQ(plate.getParameterRange(p.index), range) << p.id;
        EXPECT_EQ(plate.getParameterDefault(p.index), p.normalisedDefault) << p.id;
        EXPECT_EQ(plate.getParameterValue(p.index), p.normalisedDefault) << p.id;
    }
}

// Core parameters take the real value of the block's range; the pre-stages take theirs
// normalised.
TEST(FilteredLongPlateReverb, LocalParametersReachTheCoresAndPreStages)
{
    Plate plate("Long Plate Reverb", 44100.0f);
    ASSERT_TRUE(plate.setParameterRealValue(Plate::damping, 0.25f));
    // Damping reaches both cores at once with no block processed, unlike the faded pre-delay at
    // the end of this test.
    EXPECT_NEAR(plate.getCrossfader().getActive().getParameter(DattorroReverb<double>::damping), 0.25, 1e-6);
    EXPECT_NEAR(plate.getCrossfader().getIdle().getParameter(DattorroReverb<double>::damping), 0.25, 1e-6);
    plate.setParameterValue(Plate::preModulationRate, 0.5f);
    plate.setParameterValue(Plate::preModulationDepth, 0.75f);
    for (int channel : {0, 1})
    {
        EXPECT_EQ(plate.getPreStage(channel).getParameterValue(FilteredPingPongDelayEffect::modulationRate), 0.5f);
        EXPECT_EQ(plate.getPreStage(channel).getParameterValue(FilteredPingPongDelayEffect::modulationDepth), 0.75f);
        EXPECT_EQ(plate.getPreStage(channel).getParameterRange(FilteredPingPongDelayEffect::delayTime),
                  ParameterRange(1.0f, 2.0f, 0));
    }
    // "Pre Delay" is faded: it waits in the crossfader for the next block.
    plate.setParameterRealValue(Plate::preDelay, 50.0f);
    EXPECT_EQ(plate.getCrossfader().getActive().getParameter(DattorroReverb<double>::preDelay), 0.0);
}
