/*
 * Checks that the merger feeds one input to two processors and adds their outputs weighted by the
 * gains. Two Scaler blocks with known factors stand in the slots, so the expected output is a
 * plain product and their sample counts tell which of them ran. Gains are written to the merger
 * first and take effect through updateKernels. Other tests cover processing in place, the
 * forwarding of rate, block size, tempo and reset to the installed blocks, and allocation.
 */
#include "cabinet/SpecializedAudioProcessorSplitterMerger.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Pyrane;

namespace
{
// Scales by its own factor (the right channel by twice that) and counts the samples it ran.
class Scaler : public SpecializedAudioProcessor<float>
{
public:
    // Built at 44100 Hz, unlike the mergers here, so a rate of 48000 read back later can only have
    // come from the merger.
    explicit Scaler(float k) : SpecializedAudioProcessor<float>(2, 2, 44100.0f), factor(k) {}

    float factor;
    long samples = 0;
    int resets = 0;

protected:
    // Counted so that a test can tell a forwarded reset from a mere installation.
    void resetState() override { ++resets; }
    void processKernelMono(const float* in, float* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = factor * in[i];
        samples += n;
    }
    void processKernelMonoToStereo(const float* in, float* outL, float* outR, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            // The input is read before either output is written, so the result is right even if an
            // output shares the input's buffer.
            const float x = in[i];
            outL[i] = factor * x;
            outR[i] = 2.0f * factor * x;
        }
        samples += n;
    }
    void processKernelMonoToStereoB(const float* in, float* outL, float* outR, int n) override
    {
        processKernelMonoToStereo(in, outL, outR, n);
    }
    void processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            // Both inputs are read before the first write, for the case that outL or outR is one
            // of the input buffers.
            const float l = inL[i], r = inR[i];
            outL[i] = factor * l;
            outR[i] = 2.0f * factor * r;
        }
        samples += n;
    }
    void processKernelStereoB(const float* inL, const float* inR, float* outL, float* outR, int n) override
    {
        processKernelStereo(inL, inR, outL, outR, n);
    }
};

// Two scalers of factor 3 and 5 in a stereo merger with a block of 64. The scalers are declared
// before the merger, which gets their addresses, so they are destroyed after it. The left input
// rises from 0.01 to 0.64 and the right one falls from -0.02 to -1.28, so swapped channels give
// the wrong sign.
struct Fixture
{
    Fixture()
    {
        merger.setBlockSize(64);
        merger.setProcessor(0, &a);
        merger.setProcessor(1, &b);
        for (int i = 0; i < 64; ++i)
        {
            left[static_cast<std::size_t>(i)] = 0.01f * static_cast<float>(i + 1);
            right[static_cast<std::size_t>(i)] = -0.02f * static_cast<float>(i + 1);
        }
    }
    void setGains(float g0, float g1)
    {
        merger.gains = {g0, g1};
        // Without this call the new pair would only sit in the field; updateKernels makes it the
        // routing in use.
        merger.updateKernels();
    }

    Scaler a{3.0f}, b{5.0f};
    SpecializedAudioProcessorSplitterMerger merger{2, 2, 48000.0f};
    std::vector<float> left = std::vector<float>(64), right = std::vector<float>(64);
    std::vector<float> outL = std::vector<float>(64), outR = std::vector<float>(64);
};
} // namespace

TEST(SpecializedAudioProcessorSplitterMerger, MixesEveryVariantByTheGains)
{
    struct Case
    {
        float g0, g1;
        // Whether each scaler is expected to run at all: one with gain 0 is left out, except that
        // one still runs when both gains are 0.
        bool runsA, runsB;
    };
    for (const Case& c : {Case{0.75f, 0.25f, true, true}, Case{0.5f, 0.5f, true, true}, Case{1.0f, 0.0f, true, false},
                          Case{0.0f, 1.0f, false, true}, Case{0.0f, 0.0f, false, true}})
    {
        Fixture f;
        f.setGains(0.0f, 1.0f); // the single index is 1 when both gains then go to 0
        f.setGains(c.g0, c.g1);
        // The weighted factor of the pair, for example 0.75 x 3 + 0.25 x 5 = 3.5. With both gains
        // 0 it is 0, so the output must be silent although b runs.
        const float k = c.g0 * 3.0f + c.g1 * 5.0f;
        for (int variant = 0; variant < 5; ++variant)
        {
            switch (variant)
            {
            case 0:
                f.merger.processMono(f.left.data(), f.outL.data(), 64);
                break;
            case 1:
                f.merger.processMonoToStereo(f.left.data(), f.outL.data(), f.outR.data(), 64);
                break;
            case 2:
                f.merger.processMonoToStereoB(f.left.data(), f.outL.data(), f.outR.data(), 64);
                break;
            case 3:
                f.merger.processStereo(f.left.data(), f.right.data(), f.outL.data(), f.outR.data(), 64);
                break;
            default:
                f.merger.processStereoB(f.left.data(), f.right.data(), f.outL.data(), f.outR.data(), 64);
                break;
            }
            for (int i = 0; i < 64; ++i)
            {
                const auto s = static_cast<std::size_t>(i);
                ASSERT_NEAR(f.outL[s], k * f.left[s], 1e-6f) << c.g0 << " " << c.g1 << " variant " << variant;
                if (variant > 0)
                {
                    // Variants 3 and 4 are the stereo ones, whose right output comes from the
                    // right input; variants 1 and 2 make both outputs from the left input.
                    const float source = variant >= 3 ? f.right[s] : f.left[s];
                    ASSERT_NEAR(f.outR[s], 2.0f * k * source, 1e-6f) << c.g0 << " " << c.g1 << " variant " << variant;
                }
            }
        }
        // The scalers are new for each case and are counted over all five variants, so a single
        // run by a scaler that should be left out fails here.
        EXPECT_EQ(f.a.samples > 0, c.runsA) << c.g0 << " " << c.g1;
        EXPECT_EQ(f.b.samples > 0, c.runsB) << c.g0 << " " << c.g1;
    }
}

TEST(SpecializedAudioProcessorSplitterMerger, InPlaceEqualsSeparateBuffers)
{
    Fixture f;
    f.setGains(0.75f, 0.25f);
    f.merger.processMono(f.left.data(), f.outL.data(), 64);
    // Works on a copy, since the source is overwritten. Both gains are above 0, so the second
    // scaler must still get the original input after the first has run, and the result must match
    // exactly.
    std::vector<float> inPlace = f.left;
    f.merger.processMono(inPlace.data(), inPlace.data(), 64);
    EXPECT_EQ(inPlace, f.outL);
}

TEST(SpecializedAudioProcessorSplitterMerger, PreparesInstalledBlocksAndForwardsHooks)
{
    Scaler a(1.0f), b(1.0f), late(1.0f);
    SpecializedAudioProcessorSplitterMerger merger(2, 2, 48000.0f);
    merger.setProcessor(0, &a);
    merger.setProcessor(1, &b);
    EXPECT_EQ(a.getSampleRate(), 48000.0f);
    EXPECT_EQ(a.getBlockSize(), 0); // a fresh merger has no block size yet

    merger.setBlockSize(256);
    merger.setSampleRate(96000.0f);
    merger.setTempo(90.0f);
    merger.reset();
    for (Scaler* s : {&a, &b})
    {
        EXPECT_EQ(s->getBlockSize(), 256);
        EXPECT_EQ(s->getSampleRate(), 96000.0f);
        EXPECT_EQ(s->getTempo(), 90.0f);
        // A lower bound, so a hook that resets the blocks as well does not matter.
        EXPECT_GE(s->resets, 1);
    }

    merger.setProcessor(1, &late);
    // A block installed late has missed the earlier calls, so installing must hand it the current
    // rate, block size and tempo.
    EXPECT_EQ(late.getSampleRate(), 96000.0f);
    EXPECT_EQ(late.getBlockSize(), 256);
    EXPECT_EQ(late.getTempo(), 90.0f);
    EXPECT_EQ(late.resets, 0); // installing does not reset

    // A smaller block size is forwarded; the merger keeps its larger buffers.
    merger.setBlockSize(32);
    EXPECT_EQ(a.getBlockSize(), 32);
    EXPECT_EQ(late.getBlockSize(), 32);
    // b is out of its slot and hears nothing more.
    EXPECT_EQ(b.getBlockSize(), 256);
    // Both factors are 1, so gains that add up to 1 return the input of 0.5. The call is longer
    // than the new block size of 32 but fits the earlier 256.
    std::vector<float> in(256, 0.5f), out(256);
    merger.processMono(in.data(), out.data(), 256);
    EXPECT_FLOAT_EQ(out[255], 0.5f);
}

TEST(SpecializedAudioProcessorSplitterMerger, ProcessingAllocatesNothing)
{
    Fixture f;
    AllocationCounter counter;
    // Each pass processes before it sets the next gains: the starting pair, then 0 and 1, then 0.3
    // and 0.7, with the pair 1 and 0 left for the mono call below. The gain updates lie within the
    // count too.
    for (float g : {0.0f, 0.3f, 1.0f})
    {
        f.merger.processStereo(f.left.data(), f.right.data(), f.outL.data(), f.outR.data(), 64);
        f.setGains(g, 1.0f - g);
    }
    f.merger.processMono(f.left.data(), f.outL.data(), 64);
    if (AllocationCounter::available())
    {
        EXPECT_EQ(counter.count(), 0);
    }
}
