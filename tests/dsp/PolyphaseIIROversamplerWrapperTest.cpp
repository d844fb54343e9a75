/*
 * Exercises an oversampling wrapper that raises the rate of a signal, runs child processors at
 * that rate and brings their output back to the host rate. The children here have a known gain and
 * delay, and their hooks count what the wrapper tells them. The wrapper takes ownership of the
 * children, while a rig keeps raw pointers to two of them so that a test can compare their
 * counters with the factor in force. Signal checks read gain, crosstalk and delay from single
 * frequency components, after a lead that lets the filters settle.
 */
#include "dsp/PolyphaseIIROversamplerWrapper.h"
#include "dsp/PolyphaseIIRPrototype.h"
#include "tests/dsp/SineProbe.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

using namespace Pyrane;

namespace
{
using Wrapper = PolyphaseIIROversamplerWrapper<double, 1>;

// Stands in for an amplifier block: a gain and an integer delay, a latency it reports, and a
// record of what its owner told it.
class StandInBlock : public SpecializedAudioProcessor<double>
{
public:
    StandInBlock(double gain, int delaySamples = 0)
        : SpecializedAudioProcessor<double>(1, 1, 44100.0f), gain(gain), delay(delaySamples)
    {
        // One zero per sample of delay, so that the first outputs are silence and the queue
        // already has its working length.
        line.assign(static_cast<std::size_t>(delaySamples), 0.0);
    }

    float getActiveLatency() const override { return static_cast<float>(delay); }

    double gain;
    // Counted in samples of the rate the block runs at: 8 here is 2 host samples when the factor
    // is 4.
    int delay;
    int rateChanges = 0;
    int blockChanges = 0;
    int resets = 0;
    int largestCall = 0;
    long samplesProcessed = 0;
    float lastTempo = 0.0f;

protected:
    void sampleRateChanged(float) override { ++rateChanges; }
    void blockSizeChanged(int) override { ++blockChanges; }
    // Overwrites the queue instead of emptying it, because a shorter queue would also shorten the
    // delay.
    void resetState() override
    {
        ++resets;
        std::fill(line.begin(), line.end(), 0.0);
    }
    void tempoChanged(float bpm) override { lastTempo = bpm; }

    // Scales each sample, then passes it through the queue. With gain 3 and delay 2, the input 1,
    // 0, 0 gives 0, 0, 3.
    void processKernelMono(const double* in, double* out, int n) override
    {
        largestCall = std::max(largestCall, n);
        samplesProcessed += n;
        for (int i = 0; i < n; ++i)
        {
            double x = gain * in[i];
            // Without a delay the queue stays untouched, which keeps its possible allocations out
            // of the test that counts them.
            if (delay > 0)
            {
                line.push_back(x);
                x = line.front();
                line.pop_front();
            }
            out[i] = x;
        }
    }

private:
    std::deque<double> line;
};

// Builds a wrapper with two children and a block size. The pointers do not own the children, so
// they may be used only while the wrapper lives.
struct Rig
{
    explicit Rig(float rate = 48000.0f, int block = 256, double gainLeft = 1.0, double gainRight = 1.0,
                 int delayLeft = 0)
        : wrapper(builtInPolyphaseIIRPrototypes(), rate)
    {
        auto l = std::make_unique<StandInBlock>(gainLeft, delayLeft);
        auto r = std::make_unique<StandInBlock>(gainRight);
        // Taken before the moves below, which leave both unique pointers null.
        left = l.get();
        right = r.get();
        // The order matters: the first child serves mono and the left side, the second the right
        // side.
        wrapper.addProcessor(std::move(l));
        wrapper.addProcessor(std::move(r));
        wrapper.setBlockSize(block);
    }

    // Feeds x in consecutive blocks and lets the last one be shorter: 8000 samples at 256 give 31
    // full blocks and one of 64. Filter state carries over from one call to the next, so a long
    // signal may be split over several calls.
    std::vector<double> runMono(const std::vector<double>& x, int block)
    {
        std::vector<double> y(x.size());
        for (std::size_t at = 0; at < x.size(); at += static_cast<std::size_t>(block))
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), x.size() - at));
            wrapper.processMono(x.data() + at, y.data() + at, n);
        }
        return y;
    }

    Wrapper wrapper;
    StandInBlock* left;
    StandInBlock* right;
};
} // namespace

TEST(PolyphaseIIROversamplerWrapper, StartsAtTheMaximumFactorAndChildrenRunThere)
{
    Wrapper wrapper(builtInPolyphaseIIRPrototypes(), 44100.0f);
    auto child = std::make_unique<StandInBlock>(1.0);
    StandInBlock* block = child.get();
    wrapper.addProcessor(std::move(child));
    EXPECT_EQ(wrapper.getOversamplingFactor(), 8);
    EXPECT_FLOAT_EQ(block->getSampleRate(), 8.0f * 44100.0f);
    EXPECT_EQ(block->getBlockSize(), 0);
    wrapper.setBlockSize(100);
    EXPECT_EQ(block->getBlockSize(), 800);
}

// A factor that is not a power of two runs at the largest power of two below it, and the
// children are told the rate and block size they really run at.
TEST(PolyphaseIIROversamplerWrapper, ChildrenFollowTheFactorReallyRun)
{
    struct Case
    {
        int requested;
        int effective;
    };
    const Case cases[] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {3, 2}, {5, 4}, {6, 4}, {7, 4}, {16, 8}, {0, 1}, {-3, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        Rig rig(48000.0f, 128);
        rig.wrapper.setOversamplingFactor(c.requested);
        EXPECT_EQ(rig.wrapper.getOversamplingFactor(), c.effective);
        for (StandInBlock* child : {rig.left, rig.right})
        {
            EXPECT_FLOAT_EQ(child->getSampleRate(), 48000.0f * static_cast<float>(c.effective));
            EXPECT_EQ(child->getBlockSize(), 128 * c.effective);
        }
        std::vector<double> x(128, 0.25), y(128);
        rig.wrapper.processMono(x.data(), y.data(), 128);
        EXPECT_EQ(rig.left->samplesProcessed, 128L * c.effective);
        // Equality here means the whole raised block arrived in one call, for example 512 samples
        // at factor 4.
        EXPECT_EQ(rig.left->largestCall, 128 * c.effective);
    }
}

TEST(PolyphaseIIROversamplerWrapper, RateAndBlockChangesReachTheChildren)
{
    Rig rig(44100.0f, 64);
    rig.wrapper.setOversamplingFactor(4);
    rig.wrapper.setSampleRate(96000.0f);
    rig.wrapper.setOversamplingFactor(2);
    rig.wrapper.setBlockSize(512);
    // The latest rate, factor and block size combine: 96000 * 2 = 192000 for the rate and 512 * 2
    // = 1024 for the block.
    EXPECT_FLOAT_EQ(rig.left->getSampleRate(), 192000.0f);
    EXPECT_EQ(rig.left->getBlockSize(), 1024);
    EXPECT_EQ(rig.right->getBlockSize(), 1024);
    // The children were grown for the maximum factor, so a later switch finds room.
    EXPECT_GE(rig.left->getScratchCapacity(), 512 * 8);
    // Work buffers double per stage; shrinking the block keeps them.
    const int expected[] = {1024, 2048, 4096};
    // All three stages are sized even though factor 2 is running: 512 * 2, 512 * 4 and 512 * 8.
    for (int stage = 0; stage < 3; ++stage)
        EXPECT_EQ(rig.wrapper.getCascade().getStageBufferSize(stage), expected[stage]);
    rig.wrapper.setBlockSize(100);
    EXPECT_EQ(rig.wrapper.getCascade().getStageBufferSize(2), 4096);
    EXPECT_EQ(rig.left->getBlockSize(), 200);
}

TEST(PolyphaseIIROversamplerWrapper, ChildAddedLaterGetsCurrentSettings)
{
    Rig rig(48000.0f, 32);
    rig.wrapper.setOversamplingFactor(2);
    // Set before the third child exists, so the wrapper has to remember the tempo and pass it on
    // when a child is added.
    rig.wrapper.setTempo(90.0f);
    auto extra = std::make_unique<StandInBlock>(1.0);
    StandInBlock* block = extra.get();
    rig.wrapper.addProcessor(std::move(extra));
    EXPECT_EQ(rig.wrapper.getNumProcessors(), 3);
    EXPECT_FLOAT_EQ(block->getSampleRate(), 96000.0f);
    EXPECT_EQ(block->getBlockSize(), 64);
    EXPECT_FLOAT_EQ(block->lastTempo, 90.0f);
}

TEST(PolyphaseIIROversamplerWrapper, TempoAndResetReachEveryChild)
{
    Rig rig;
    rig.wrapper.setTempo(73.5f);
    rig.wrapper.reset();
    for (StandInBlock* child : {rig.left, rig.right})
    {
        EXPECT_FLOAT_EQ(child->lastTempo, 73.5f);
        EXPECT_EQ(child->resets, 1);
    }
}

TEST(PolyphaseIIROversamplerWrapper, FactorOnePassesBlocksStraightToTheChild)
{
    Rig rig(192000.0f, 64, 2.0);
    rig.wrapper.setOversamplingFactor(1);
    std::vector<double> x(64);
    for (int i = 0; i < 64; ++i)
        x[static_cast<std::size_t>(i)] = std::sin(0.3 * i) + 0.1 * i;
    std::vector<double> y(64);
    rig.wrapper.processMono(x.data(), y.data(), 64);
    // Exact comparison works here: no filter runs at factor 1, and doubling these values adds no
    // rounding.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(y[static_cast<std::size_t>(i)], 2.0 * x[static_cast<std::size_t>(i)]);
    EXPECT_FLOAT_EQ(rig.wrapper.getLatency(), 0.0f);
}

TEST(PolyphaseIIROversamplerWrapper, MonoRunsOnlyTheFirstChild)
{
    Rig rig;
    rig.wrapper.setOversamplingFactor(4);
    const std::vector<double> x = SineProbe::sine(0.01, 2048);
    rig.runMono(x, 256);
    EXPECT_EQ(rig.left->samplesProcessed, 2048L * 4);
    EXPECT_EQ(rig.right->samplesProcessed, 0);
}

// Each side goes to its own child; a low sine comes back scaled by that child's gain.
TEST(PolyphaseIIROversamplerWrapper, StereoGivesEachChannelItsOwnChild)
{
    for (int factor : {1, 2, 4, 8})
    {
        SCOPED_TRACE(factor);
        Rig rig(48000.0f, 256, 0.5, -2.0);
        rig.wrapper.setOversamplingFactor(factor);
        const double f = 1000.0 / 48000.0;
        // Both tones fill 4800 samples with whole cycles, 100 and 200, so one does not leak into
        // the reading of the other. The length 9728 is 38 blocks of 256 and covers the lead and
        // the window.
        const std::vector<double> xl = SineProbe::sine(f, 9728);
        const std::vector<double> xr = SineProbe::sine(2.0 * f, 9728);
        std::vector<double> yl(xl.size()), yr(xr.size());
        for (std::size_t at = 0; at < xl.size(); at += 256)
            rig.wrapper.processStereo(xl.data() + at, xr.data() + at, yl.data() + at, yr.data() + at, 256);
        // The magnitude drops the sign, so the gain of -2 reads as 2. Both tolerances are 0.2
        // percent of the gain.
        EXPECT_NEAR(std::abs(SineProbe::component(yl, f, 4800, 4800)), 0.5, 1e-3);
        EXPECT_NEAR(std::abs(SineProbe::component(yr, 2.0 * f, 4800, 4800)), 2.0, 4e-3);
        // No crosstalk between the sides.
        EXPECT_LT(std::abs(SineProbe::component(yl, 2.0 * f, 4800, 4800)), 1e-6);
        EXPECT_LT(std::abs(SineProbe::component(yr, f, 4800, 4800)), 1e-6);
    }
}

// The reported latency is the delay a low tone really suffers through the resamplers and the
// first child (whose own delay counts in samples of the raised rate).
TEST(PolyphaseIIROversamplerWrapper, LatencyMatchesTheMeasuredDelay)
{
    struct Case
    {
        int factor;
        int childDelay;
    };
    // A child delay of 8 at factor 4 adds 2 host samples, and 12 at factor 8 adds 1.5.
    const Case cases[] = {{2, 0}, {4, 0}, {8, 0}, {4, 8}, {8, 12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "factor " << c.factor << " child delay " << c.childDelay);
        Rig rig(48000.0f, 256, 1.0, 1.0, c.childDelay);
        rig.wrapper.setOversamplingFactor(c.factor);
        // One cycle lasts 200 samples, far longer than the delays measured, and the window of 4000
        // holds 20 whole cycles.
        const double f = 0.005;
        const std::vector<double> x = SineProbe::sine(f, 8000);
        const std::vector<double> y = rig.runMono(x, 256);
        const double measured =
            SineProbe::delayOf(SineProbe::component(y, f, 4000, 4000), SineProbe::component(x, f, 4000, 4000), f);
        EXPECT_NEAR(rig.wrapper.getLatency(), measured, 0.02);
        if (c.childDelay == 0 && c.factor == 4)
        {
            EXPECT_NEAR(rig.wrapper.getLatency(), 6.86, 0.01);
        }
    }
}

TEST(PolyphaseIIROversamplerWrapper, SameFactorChangesNothing)
{
    Rig rig;
    rig.wrapper.setOversamplingFactor(4);
    // Baseline taken after the real switch to 4, because set-up and that switch may already have
    // notified the children.
    const int rateChanges = rig.left->rateChanges;
    const int blockChanges = rig.left->blockChanges;
    const std::vector<double> x = SineProbe::sine(0.01, 4096);
    std::vector<double> reference(4096), y(4096);
    {
        Rig twin;
        twin.wrapper.setOversamplingFactor(4);
        reference = twin.runMono(x, 256);
    }
    // Half way through, asking for the running factor must not reset the resamplers.
    std::copy_n(rig.runMono(std::vector<double>(x.begin(), x.begin() + 2048), 256).begin(), 2048, y.begin());
    rig.wrapper.setOversamplingFactor(4);
    const std::vector<double> rest = rig.runMono(std::vector<double>(x.begin() + 2048, x.end()), 256);
    std::copy(rest.begin(), rest.end(), y.begin() + 2048);
    // Must equal the uninterrupted twin bit for bit; cleared filter state would show from sample
    // 2048 on.
    EXPECT_EQ(y, reference);
    EXPECT_EQ(rig.left->rateChanges, rateChanges);
    EXPECT_EQ(rig.left->blockChanges, blockChanges);
}

// Switching the factor between blocks allocates nothing, keeps the children's state and leaves
// the output finite; after the switch the low tone comes through at unit gain again.
TEST(PolyphaseIIROversamplerWrapper, FactorSwitchWhileRunningAllocatesNothing)
{
    Rig rig(44100.0f, 256);
    rig.wrapper.setOversamplingFactor(8);
    const double f = 500.0 / 44100.0;
    const std::vector<double> x = SineProbe::sine(f, 4410 * 4);
    std::vector<double> y(x.size());
    // Six parts of 2940 samples, each made of 12 blocks of 245, which fits the block size of 256.
    // The last request, 3, runs at factor 2.
    const int sequence[] = {8, 2, 4, 1, 8, 3};
    const std::size_t part = x.size() / std::size(sequence);
    {
        AllocationCounter allocations;
        for (std::size_t s = 0; s < std::size(sequence); ++s)
        {
            rig.wrapper.setOversamplingFactor(sequence[s]);
            for (std::size_t at = s * part; at < (s + 1) * part; at += 245)
            {
                const int n = static_cast<int>(std::min<std::size_t>(245, (s + 1) * part - at));
                rig.wrapper.processMono(x.data() + at, y.data() + at, n);
            }
        }
        if (AllocationCounter::available())
        {
            EXPECT_EQ(allocations.count(), 0);
        }
    }
    EXPECT_EQ(rig.wrapper.getOversamplingFactor(), 2);
    EXPECT_FLOAT_EQ(rig.left->getSampleRate(), 88200.0f);
    EXPECT_EQ(rig.left->resets, 0);
    for (double v : y)
        ASSERT_TRUE(std::isfinite(v));
    // The last part starts at 14700, and another 1000 samples let the restarted filters settle.
    // The 1764 samples read from 15700 hold 20 whole cycles and end before 17640.
    const int start = static_cast<int>(5 * part) + 1000;
    EXPECT_NEAR(std::abs(SineProbe::component(y, f, start, 1764)), 1.0, 1e-3);
}

// The processor drives the wrapper through its float entry.
TEST(PolyphaseIIROversamplerWrapper, FloatStereoEntryRunsTheDoubleKernels)
{
    Rig rig(48000.0f, 256, 3.0, 3.0);
    rig.wrapper.setOversamplingFactor(4);
    std::vector<float> l(256), r(256);
    float peak = 0.0f;
    for (int block = 0; block < 20; ++block)
    {
        std::fill(l.begin(), l.end(), 0.5f);
        std::fill(r.begin(), r.end(), -0.5f);
        rig.wrapper.processStereo(l.data(), r.data(), l.data(), r.data(), 256);
        // The last sample of the latest block, not a maximum. After 20 blocks the filters have
        // settled on the constant 0.5 * 3 = 1.5.
        peak = l.back();
    }
    EXPECT_NEAR(peak, 1.5f, 1e-4f);
    EXPECT_NEAR(r.back(), -1.5f, 1e-4f);
}
