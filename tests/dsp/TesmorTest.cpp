/*
 * Compares two ways in which one block can produce its sound: the live chain of response,
 * resonance, delay, filters and gain, and a consolidated response rendered from that chain. Most
 * comparisons set up two blocks alike, consolidate one and require nearly equal output for the
 * same noise. Since a fixed response cannot contain a fade, the live twin is first run on silence
 * until its delay fade has ended and is then reset. Other tests cover key parsing, the neutral
 * setting, muting and solo, and a change of block size after consolidation.
 */
#include "dsp/Tesmor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

using Block = Pyrane::Tesmor<float, 1, 1>;

// A fixed seed gives the same signal on each call within a run, which lets two blocks be set up
// with identical data.
std::vector<float> noise(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = uniform(random);
    return x;
}

// Noise under an envelope that falls from 1 to about e^-8 = 0.0003, so the response fades out
// instead of breaking off. Halfway through it stands at e^-4, about 0.018.
std::vector<float> decaying(std::size_t n, unsigned seed)
{
    auto h = noise(n, seed);
    for (std::size_t i = 0; i < n; ++i)
        h[i] *= static_cast<float>(std::exp(-8.0 * static_cast<double>(i) / static_cast<double>(n)));
    return h;
}

// Takes the signal by value and processes that copy in place, so the caller's input can be used
// again. The last call is shorter if need be: 1000 samples in calls of 128 make seven full calls
// and one of 104. The call length must be positive or the loop would not advance, and the block
// keeps its state from one run to the next.
std::vector<float> runMono(Block& block, std::vector<float> x, int call)
{
    for (std::size_t done = 0; done < x.size(); done += static_cast<std::size_t>(call))
        block.processMono(x.data() + done, x.data() + done,
                          static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(call), x.size() - done)));
    return x;
}

// A coloured chain: a response, resonance, a delay, both filters engaged and a gain.
void colour(Block& block)
{
    block.setBlockSize(256);
    // The seed is constant, so every block coloured here gets the same response, and a twin
    // matches its partner.
    const auto h = decaying(6000, 3);
    block.setImpulseResponse(h.data(), 6000);
    block.setResonanceMix(0.3f);
    block.setDelay(2.0f);
    block.setHighPassFrequency(80.0f);
    block.setLowPassFrequency(9000.0f);
    block.setOutputGain(0.5f);
}

struct KeyCase
{
    const char* key;
    int32_t index;
};

class TesmorKeys : public testing::TestWithParam<KeyCase>
{
};

TEST_P(TesmorKeys, ResponseIndexComesFromTheNumberAfterIRPath)
{
    const KeyCase c = GetParam();
    EXPECT_EQ(Block::responseIndexFromKey(Pyrane::String(c.key)), c.index) << c.key;
}

// A result of -1 means that the key names no response. The prefix is case-sensitive and must be
// followed by a number; a trailing letter spoils it, while a fraction is cut off, so 1.5 gives 1.
INSTANTIATE_TEST_SUITE_P(Keys, TesmorKeys,
                         testing::Values(KeyCase{"IRPath0", 0}, KeyCase{"IRPath12", 12}, KeyCase{"IRPath", -1},
                                         KeyCase{"IRPathx", -1}, KeyCase{"IRPath0x", -1}, KeyCase{"Delay0", -1},
                                         KeyCase{"irpath0", -1}, KeyCase{"", -1}, KeyCase{"IRPath1.5", 1}));

// With both filter mixes at 0 and no response loaded, the chain must return its input. The run
// ends with a partial block, which must be just as transparent.
TEST(Tesmor, NeutralNormalModeIsTheIdentity)
{
    Block block(48000.0f);
    block.setBlockSize(128);
    block.setHighPassMix(0.0f);
    block.setLowPassMix(0.0f);
    const auto x = noise(1000, 1);
    const auto y = runMono(block, x, 128);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[t], x[t], 1e-6f) << "sample " << t;
}

// The rendered response stands for the whole chain: consolidated output matches the live chain
// of a twin block, and a later change of the chain is not heard until the next consolidation.
TEST(Tesmor, ConsolidatedOutputMatchesTheLiveChain)
{
    Block block(48000.0f), twin(48000.0f);
    colour(block);
    colour(twin);
    block.setConsolidated(true);
    EXPECT_TRUE(block.isConsolidated());
    runMono(twin, std::vector<float>(2048, 0.0f), 256); // lets its delay fade end
    // Clears what the silent run left behind, so the twin begins the noise from the same empty
    // state as the consolidated block.
    twin.reset();
    const auto x = noise(8192, 2);
    const auto consolidatedOut = runMono(block, x, 256);
    const auto liveOut = runMono(twin, x, 256);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(consolidatedOut[t], liveOut[t], 2e-5f) << "sample " << t;

    // Changed on one block alone. If the live gain were heard, the output would fall to a fifth of
    // the twin's, whose gain is still 0.5.
    block.setOutputGain(0.1f);
    // Neither block is reset before this run, so both carry the tail of the first one.
    const auto after = runMono(block, x, 256);
    const auto again = runMono(twin, x, 256);
    for (std::size_t t = 4096; t < x.size(); ++t)
        ASSERT_NEAR(after[t], again[t], 2e-5f) << "sample " << t;
}

TEST(Tesmor, SilentChainConsolidatesToSilence)
{
    Block block(44100.0f);
    colour(block);
    // Muted before consolidating, so that the silence itself is rendered into the response. The
    // stored samples and the output for a noise input must both be exactly zero.
    block.setStatus(false);
    block.setConsolidated(true);
    for (float v : block.getMonoResponse())
        ASSERT_EQ(v, 0.0f);
    const auto y = runMono(block, noise(1024, 4), 256);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}

// The same constant input gives zero with the status off and something else once solo is set, so
// solo must override the status. The level is left open; the sample just may not be zero.
TEST(Tesmor, SoloMakesTheResponseAudibleWithStatusOff)
{
    Block block(44100.0f);
    block.setBlockSize(64);
    block.setStatus(false);
    auto y = runMono(block, std::vector<float>(64, 1.0f), 64);
    EXPECT_EQ(y[10], 0.0f);
    block.setSolo(true);
    y = runMono(block, std::vector<float>(64, 1.0f), 64);
    EXPECT_NE(y[10], 0.0f);
}

TEST(Tesmor, BlockSizeChangeRepartitionsTheConsolidatedResponses)
{
    // The rendered responses must be cut anew for the new size without another setConsolidated.
    // The same 4096 samples then pass in 4 calls instead of 16 and must sound the same.
    Block block(48000.0f);
    colour(block);
    block.setConsolidated(true);
    EXPECT_EQ(block.getConsolidatedBlockSize(), 256);
    const auto x = noise(4096, 5);
    const auto before = runMono(block, x, 256);
    block.reset();
    block.setBlockSize(1024);
    EXPECT_EQ(block.getConsolidatedBlockSize(), 1024);
    // Reset clears the consolidated convolvers too, so both runs start from silence.
    const auto after = runMono(block, x, 1024);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(after[t], before[t], 2e-5f) << "sample " << t;
}

TEST(Tesmor, ConsolidatedStereoFormsFollowTheChainsKernels)
{
    Block block(48000.0f), twin(48000.0f);
    // The loop goes over pointers because a braced list of the blocks themselves would hold
    // copies, and the settings would be lost.
    for (Block* b : {&block, &twin})
    {
        colour(*b);
        // Moves the balance off its default on both blocks, so the two stereo outputs are tested
        // with a pan setting in the chain.
        b->setPan(0.25f);
    }
    block.setConsolidated(true);
    std::vector<float> quiet(2048, 0.0f), quietR(2048, 0.0f);
    // The silence goes through the stereo entry, the same one that is compared below.
    twin.processStereo(quiet.data(), quietR.data(), quiet.data(), quietR.data(), 2048); // delay fades end
    twin.reset();
    const auto l = noise(2048, 6), r = noise(2048, 7);
    std::vector<float> a(2048), b(2048), c(2048), d(2048);
    for (int offset = 0; offset < 2048; offset += 256)
    {
        // The outputs go to separate buffers, so l and r stay intact for the twin, which reads the
        // same samples next.
        block.processStereo(l.data() + offset, r.data() + offset, a.data() + offset, b.data() + offset, 256);
        twin.processStereo(l.data() + offset, r.data() + offset, c.data() + offset, d.data() + offset, 256);
    }
    for (std::size_t t = 0; t < a.size(); ++t)
    {
        ASSERT_NEAR(a[t], c[t], 2e-5f) << "left, sample " << t;
        ASSERT_NEAR(b[t], d[t], 2e-5f) << "right, sample " << t;
    }
}

} // namespace
