/*
 * Wraps two identical delay-and-gain children in a crossfader and checks what each child holds and
 * what mix comes out. A test sets a parameter on the wrapper, then processes constant input,
 * because a faded change is only taken up by a processing call, and then looks at the children by
 * their current role. Roles swap after the block in which the fade reaches its length, so the run
 * lengths are chosen to stop before or after that point, 441 samples for the usual 10 ms at 44.1
 * kHz.
 */
#include "dsp/SpecializedAudioProcessorCrossfader.h"

#include "DelayStandIn.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using Pyrane::AudioProcessor;
using Pyrane::ParameterRange;
using Pyrane::ProgrammableSpecializedAudioProcessor;
using Pyrane::String;
using Pyrane::Variant;

namespace
{

// A child block: a delay (0 "Delay", 0..20 ms) followed by a gain (1 "Gain"), with a metadata
// entry and counters of what reached it.
class DelayGainBlock : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    explicit DelayGainBlock(float rate)
        : ProgrammableSpecializedAudioProcessor<float>("Delay Gain", 3, 1, 2, rate), delay(0, rate)
    {
        addParameter(0, "Delay", 0.0f, ParameterRange(0.0f, 20.0f, 0));
        addParameter(1, "Gain", 1.0f, ParameterRange(0.0f, 1.0f, 0));
        addParameter(2, "Spare", 0.25f, ParameterRange(-1.0f, 1.0f, 0));
        addParameterFlags(2, Pyrane::ParametricComponent::NotStored);
        addMetadata("Tag", Variant(String("none")));
        applyAll();
    }

    void parameterChanged(int index, float value) override
    {
        // The delay needs milliseconds and so reads the real value; the gain's range is 0 to 1, so
        // its value serves directly as the factor.
        if (index == 0)
            delay.setParameter(0, getParameterRealValue(0));
        else if (index == 1)
            gain = value;
    }

    // Stays 0 until the first reset, so the tests can tell a swap, which resets only the old
    // active child, from a reset of the whole block, which reaches both.
    int resets = 0;
    float tempo = 0.0f;

protected:
    void resetState() override
    {
        delay.reset();
        ++resets;
    }
    void tempoChanged(float bpm) override { tempo = bpm; }
    void processKernelMono(const float* in, float* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = gain * delay.processSample(in[i]);
    }

private:
    DelayStandIn delay;
    float gain = 1.0f;
};

using Crossfader = Pyrane::SpecializedAudioProcessorCrossfader<float>;

std::unique_ptr<Crossfader> makeCrossfader(float fadeMs, int curve, float rate = 44100.0f)
{
    auto fader = std::make_unique<Crossfader>(std::make_unique<DelayGainBlock>(rate),
                                              std::make_unique<DelayGainBlock>(rate), fadeMs, curve);
    // Delay and gain are faded. Spare is left out, so a change to it reaches both children at once
    // and starts no fade.
    fader->addFadedParameter(0);
    fader->addFadedParameter(1);
    fader->setBlockSize(64);
    return fader;
}

// The cast holds because makeCrossfader builds both children as DelayGainBlock. Fetch the child
// again after each run: a swap exchanges the roles, and a reference kept from before would then
// name the other one.
DelayGainBlock& active(Crossfader& f)
{
    return static_cast<DelayGainBlock&>(f.getActiveChild());
}
DelayGainBlock& idle(Crossfader& f)
{
    return static_cast<DelayGainBlock&>(f.getIdleChild());
}

// Runs n samples of constant input through the block in place, in blocks of 64.
std::vector<float> run(Crossfader& f, float level, int n)
{
    std::vector<float> buffer(static_cast<std::size_t>(n), level);
    // The last block may be shorter: 4411 samples make 68 blocks of 64 and one of 59. Block
    // boundaries matter to the callers, since changes are taken up and fades end there.
    for (int at = 0; at < n; at += 64)
        f.processMono(buffer.data() + at, buffer.data() + at, std::min(64, n - at));
    return buffer;
}

struct ShapeCase
{
    int curve;
    // The lambdas in the case list capture nothing, so they convert to this plain function
    // pointer.
    double (*gain)(double p); // the curve written out
};

class BlockCrossfadeShapes : public testing::TestWithParam<ShapeCase>
{
};

// The active child plays gain 0, the idle child gain 1: on DC input the output is the fade gain.
TEST_P(BlockCrossfadeShapes, OutputFollowsTheCurveAndHoldsAtOne)
{
    const ShapeCase c = GetParam();
    auto f = makeCrossfader(10.0f, c.curve); // 441 samples
    // The children start at gain 1. This first fade runs for 512 samples, past its 441, so that
    // both children hold gain 0 before the measured fade begins.
    f->setParameterValue(1, 0.0f);
    run(*f, 1.0f, 64 * 8);
    ASSERT_FALSE(f->isFading());
    f->setParameterValue(1, 1.0f);
    // Nine blocks are 576 samples: the seventh ends at 448 and completes the fade, and the rest
    // shows the level holding at 1 after the swap.
    const std::vector<float> out = run(*f, 1.0f, 64 * 9);
    ASSERT_EQ(f->getFadeLength(), 441);
    for (int i = 0; i < 64 * 9; ++i)
    {
        const double p = std::min(i / 441.0, 1.0);
        ASSERT_NEAR(out[static_cast<std::size_t>(i)], c.gain(p), 2e-5) << "sample " << i;
    }
    // The fade ended after the block that reached 441 samples: roles swapped, both at gain 1.
    EXPECT_FALSE(f->isFading());
    EXPECT_EQ(active(*f).getParameterValue(1), 1.0f);
    EXPECT_EQ(idle(*f).getParameterValue(1), 1.0f);
}

// Half way, at p = 0.5, the three formulas give 0.5, 0.5 / 5 = 0.1 and 4.5 / 5 = 0.9.
INSTANTIATE_TEST_SUITE_P(SpecializedAudioProcessorCrossfader, BlockCrossfadeShapes,
                         testing::Values(ShapeCase{0, [](double p) { return p; }},
                                         ShapeCase{1, [](double p) { return p / (9.0 - 8.0 * p); }},
                                         ShapeCase{2, [](double p) { return 9.0 * p / (8.0 * p + 1.0); }}));

TEST(SpecializedAudioProcessorCrossfader, SlowStartCurveIsAtOneTenthHalfWay)
{
    auto f = makeCrossfader(200.0f, 1); // 8820 samples
    f->setParameterValue(1, 0.0f);
    // 140 blocks are 8960 samples, enough to finish the 8820-sample fade down to gain 0.
    run(*f, 1.0f, 64 * 140);
    ASSERT_FALSE(f->isFading());
    f->setParameterValue(1, 1.0f);
    // 4411 samples make index 4410 the last one, exactly half of 8820.
    const std::vector<float> out = run(*f, 1.0f, 4411);
    EXPECT_NEAR(out[4410], 0.1f, 1e-5f);
}

TEST(SpecializedAudioProcessorCrossfader, TakesTheActiveChildsDeclarationsAndForwardsThemToBoth)
{
    auto f = makeCrossfader(10.0f, 0);
    EXPECT_EQ(f->getComponentName(), String("Delay Gain"));
    EXPECT_EQ(f->getNumParameters(), 3);
    EXPECT_EQ(f->getNumInputs(), 1);
    EXPECT_EQ(f->getNumOutputs(), 2);
    EXPECT_EQ(f->getParameter(2).getId(), String("Spare"));
    EXPECT_EQ(f->getParameterDefault(2), 0.25f);
    EXPECT_EQ(f->getParameterRange(0), ParameterRange(0.0f, 20.0f, 0));
    EXPECT_EQ(f->getParameterFlags(2), Pyrane::ParametricComponent::NotStored);
    EXPECT_EQ(f->getMetadataValue("Tag").getString(), String("none"));

    f->setParameterValue(2, 0.75f);
    f->setParameterDefault(2, 0.5f);
    // Changing the range must leave the value alone: the children are still expected to hold 0.75
    // afterwards.
    f->setParameterRange(2, ParameterRange(-2.0f, 2.0f, 0));
    ASSERT_TRUE(f->setMetadataValue("Tag", Variant(String("moved"))).ok);
    f->setTempo(90.0f);
    for (DelayGainBlock* child : {&active(*f), &idle(*f)})
    {
        EXPECT_EQ(child->getParameterValue(2), 0.75f);
        EXPECT_EQ(child->getParameterDefault(2), 0.5f);
        EXPECT_EQ(child->getParameterRange(2), ParameterRange(-2.0f, 2.0f, 0));
        EXPECT_EQ(child->getMetadataValue("Tag").getString(), String("moved"));
        EXPECT_EQ(child->tempo, 90.0f);
    }
    EXPECT_FALSE(f->isFading());
}

TEST(SpecializedAudioProcessorCrossfader, StatesModeBlockSizeAndRateReachBothChildren)
{
    auto f = makeCrossfader(10.0f, 0);
    f->setProcessingMode(AudioProcessor::MonoToStereo);
    run(*f, 0.0f, 64); // the mode switch is taken up by the next processing call
    f->setProcessingState(AudioProcessor::Bypass);
    f->setEnabledState(AudioProcessor::Silence, true);
    f->setBlockSize(300);
    f->setSampleRate(96000.0f);
    for (DelayGainBlock* child : {&active(*f), &idle(*f)})
    {
        EXPECT_EQ(child->getProcessingState(), AudioProcessor::Bypass);
        EXPECT_EQ(child->getEnabledState(), AudioProcessor::Silence);
        EXPECT_EQ(child->getProcessingMode(), AudioProcessor::MonoToStereo);
        EXPECT_EQ(child->getBlockSize(), 300);
        EXPECT_EQ(child->getSampleRate(), 96000.0f);
    }
    EXPECT_EQ(f->getFadeScratchCapacity(), 512);
    // 10 ms keep their duration: ceil(96000 x 10 / 1000).
    EXPECT_EQ(f->getFadeLength(), 960);
}

TEST(SpecializedAudioProcessorCrossfader, ProgramLoadReachesBothChildrenWithoutAFade)
{
    auto f = makeCrossfader(10.0f, 0);
    Pyrane::Program program("Default", 3, "Delay Gain");
    program.addParameter(0, "Delay", 0.0f, ParameterRange(0.0f, 20.0f, 0));
    program.addParameter(1, "Gain", 0.3f, ParameterRange(0.0f, 1.0f, 0));
    program.addParameter(2, "Spare", 0.6f, ParameterRange(-1.0f, 1.0f, 0));
    f->loadProgram(program, true);
    for (DelayGainBlock* child : {&active(*f), &idle(*f)})
        EXPECT_EQ(child->getParameterValue(1), 0.3f);
    // The load moved the faded gain from 1 to 0.3. A fade begun by that would need 441 samples and
    // still be running after these 64, so the check below would catch it.
    run(*f, 1.0f, 64);
    EXPECT_FALSE(f->isFading());
}

TEST(SpecializedAudioProcessorCrossfader, FadedChangeEqualToTheActiveValueStartsNoFade)
{
    auto f = makeCrossfader(10.0f, 0);
    f->setParameterValue(1, 1.0f);
    // Without a processing call the change would still be pending and the check would prove
    // nothing.
    run(*f, 1.0f, 64);
    EXPECT_FALSE(f->isFading());
    // No reset means no swap happened either.
    EXPECT_EQ(idle(*f).resets, 0);
}

TEST(SpecializedAudioProcessorCrossfader, OnlyTheLastOfSeveralFadedChangesReachesTheIdleChild)
{
    auto f = makeCrossfader(10.0f, 0);
    f->setParameterValue(1, 0.2f);
    f->setParameterValue(1, 0.4f);
    // One block is well short of 441 samples, so the roles have not swapped yet: the idle child
    // holds the target 0.4 and the active one still the old gain.
    run(*f, 1.0f, 64);
    EXPECT_TRUE(f->isFading());
    EXPECT_EQ(idle(*f).getParameterValue(1), 0.4f);
    EXPECT_EQ(active(*f).getParameterValue(1), 1.0f);
}

TEST(SpecializedAudioProcessorCrossfader, ChangeDuringAFadeRunsASecondFadeAfterTheSwap)
{
    auto f = makeCrossfader(10.0f, 0);
    f->setParameterValue(1, 0.5f);
    run(*f, 1.0f, 64);
    f->setParameterValue(1, 0.0f); // waits
    // 64 + 384 = 448 samples, so the first fade ends with the last of these blocks. The waiting
    // change is not taken up before the next call, which is why no fade is running here.
    run(*f, 1.0f, 64 * 6);
    EXPECT_FALSE(f->isFading());
    EXPECT_EQ(active(*f).getParameterValue(1), 0.5f);
    EXPECT_EQ(idle(*f).resets, 1); // the old active child, reset at the swap
    run(*f, 1.0f, 64);
    EXPECT_TRUE(f->isFading());
    EXPECT_EQ(idle(*f).getParameterValue(1), 0.0f);
    // With the block before, the second fade gets 512 samples and completes, so the last sample
    // comes from the child at gain 0.
    const std::vector<float> out = run(*f, 1.0f, 64 * 7);
    EXPECT_NEAR(out.back(), 0.0f, 1e-6f);
}

TEST(SpecializedAudioProcessorCrossfader, ResetClearsBothChildrenAndRestartsTheFade)
{
    auto f = makeCrossfader(10.0f, 0);
    f->setParameterValue(1, 0.0f);
    // 128 samples leave the fade unfinished, so no swap has reset a child and the counts of 1
    // below come from reset() alone.
    run(*f, 1.0f, 128);
    ASSERT_GT(f->getFadePosition(), 0);
    f->reset();
    EXPECT_EQ(f->getFadePosition(), 0);
    EXPECT_TRUE(f->isFading());
    EXPECT_EQ(active(*f).resets, 1);
    EXPECT_EQ(idle(*f).resets, 1);
}

// A delay change fades from the old echo to the new one. The idle child starts from its own
// state (empty before its first fade, reset after each), so on a DC input it contributes
// nothing for one new delay; over a 200 ms fade that costs at most delay / fade of the level,
// never a dropout, and both fades in a row behave alike.
TEST(SpecializedAudioProcessorCrossfader, DelayChangeDipsBoundedlyAndEndsOnTheNewDelay)
{
    auto f = makeCrossfader(200.0f, 0);
    // The delay is still 0 here, so the active child passes the input straight through at level 1.
    run(*f, 1.0f, 64 * 10);
    for (const float delayMs : {20.0f, 5.0f})
    {
        f->setParameterRealValue(0, delayMs);
        const int fadeSamples = 64 * 140; // 8960 >= 8820
        const std::vector<float> out = run(*f, 1.0f, fadeSamples);
        // 20 ms are 882 samples and 5 ms are 220.5, rounded up to 221. The deepest dip comes just
        // before the new echo arrives: about 0.9 for the first change and 0.975 for the second.
        const double delaySamples = std::ceil(delayMs * 44.1);
        for (int i = 0; i < fadeSamples; ++i)
        {
            const double g = std::min(i / 8820.0, 1.0);
            const double expected = i < delaySamples ? 1.0 - g : 1.0;
            ASSERT_NEAR(out[static_cast<std::size_t>(i)], expected, 1e-5) << delayMs << " ms, sample " << i;
        }
        EXPECT_FALSE(f->isFading());
        EXPECT_NEAR(active(*f).getParameterRealValue(0), delayMs, 1e-5);
        EXPECT_NEAR(idle(*f).getParameterRealValue(0), delayMs, 1e-5);
    }
    // The new delay holds: an impulse comes out 5 ms later.
    std::vector<float> impulse(400, 0.0f);
    // 256 zeros outlast the 221-sample delay and flush the ones from the line, leaving the impulse
    // as the only signal in it.
    run(*f, 0.0f, 64 * 4);
    impulse[0] = 1.0f;
    f->processMono(impulse.data(), impulse.data(), 400);
    EXPECT_EQ(impulse[221], 1.0f);
}

TEST(SpecializedAudioProcessorCrossfader, InPlaceMonoToStereoFadeFeedsBothChildrenTheInput)
{
    auto f = makeCrossfader(10.0f, 0);
    f->setParameterValue(1, 0.0f);
    // Left serves as input and output at once. Right starts at -7, so a sample left unwritten
    // there fails the check.
    std::vector<float> left(64, 1.0f), right(64, -7.0f);
    f->processMonoToStereo(left.data(), left.data(), right.data(), 64);
    for (int i = 0; i < 64; ++i)
    {
        const float g = static_cast<float>(i) / 441.0f;
        ASSERT_NEAR(left[static_cast<std::size_t>(i)], 1.0f - g, 1e-6f);
        ASSERT_NEAR(right[static_cast<std::size_t>(i)], 1.0f - g, 1e-6f);
    }
}

TEST(SpecializedAudioProcessorCrossfader, FadingAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer builds keep their own operator new";
    auto f = makeCrossfader(10.0f, 1);
    std::vector<float> buffer(64, 0.5f);
    f->setParameterValue(0, 0.5f);
    // Construction, the buffer and the parameter change come before the counter, so only the
    // processing calls fall within its lifetime.
    AllocationCounter counter;
    // 20 blocks are 1280 samples, which covers the start of the fade, the swap after the seventh
    // block and plain processing afterwards.
    for (int block = 0; block < 20; ++block)
        f->processMono(buffer.data(), buffer.data(), 64);
    EXPECT_EQ(counter.count(), 0);
}

} // namespace
