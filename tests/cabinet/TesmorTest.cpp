/*
 * Exercises a convolver block from outside: key parsing, the live chain, its consolidated
 * (pre-rendered) form, the parameters, and the behaviour of the audio path. A typical test
 * configures a block, pushes noise or a constant through it with the helpers from ResponseFiles,
 * and compares the output with a known value, a direct convolution or a second block. Twin blocks
 * share no consolidation: one is rendered or disturbed while the other serves as the reference, so
 * both must get the same settings first. Order matters in these comparisons, because a delay
 * change starts a fade; silence is played until it is over, and reset then clears what remains.
 * Noise comes from fixed seeds, so a failure repeats.
 */
#include "cabinet/Tesmor.h"
#include "tests/cabinet/ResponseFiles.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TempHome.h"
#include "tests/support/UniformNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using namespace ResponseFiles;

// Noise under an exponential envelope that falls from 1 at the first sample to about exp(-8) =
// 0.0003 at the last. The response therefore ends almost silent instead of being cut off at full
// level.
std::vector<float> decaying(std::size_t n, unsigned seed)
{
    auto h = PyraneTest::uniformNoise<float>(n, seed);
    for (std::size_t i = 0; i < n; ++i)
        h[i] *= static_cast<float>(std::exp(-8.0 * static_cast<double>(i) / static_cast<double>(n)));
    return h;
}

// A coloured chain: a response, resonance, a delay, both filters engaged and a gain.
void colour(Block& block)
{
    // The block size set here is the one the consolidation tests rely on: they pass 256 samples
    // per call and expect 256 as the consolidated block size.
    block.setBlockSize(256);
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

// Each KeyCase becomes a test of its own, so one wrong key does not hide the result of the others.
class TesmorKeys : public testing::TestWithParam<KeyCase>
{
};

TEST_P(TesmorKeys, ResponseIndexComesFromTheNumberAfterIRPath)
{
    const KeyCase c = GetParam();
    EXPECT_EQ(Block::responseIndexFromKey(Pyrane::String(c.key)), c.index) << c.key;
}

// The prefix is case-sensitive and what follows it has to read as a number as a whole: "IRPath0x"
// gives -1 although it starts with a digit. A decimal number is accepted and loses its fraction,
// so "IRPath1.5" gives 1. A bare prefix and an empty key also give -1.
INSTANTIATE_TEST_SUITE_P(Keys, TesmorKeys,
                         testing::Values(KeyCase{"IRPath0", 0}, KeyCase{"IRPath12", 12}, KeyCase{"IRPath", -1},
                                         KeyCase{"IRPathx", -1}, KeyCase{"IRPath0x", -1}, KeyCase{"Delay0", -1},
                                         KeyCase{"irpath0", -1}, KeyCase{"", -1}, KeyCase{"IRPath1.5", 1}));

// Only the two filter mixes are turned off; everything else keeps its default, so the test also
// pins that the default response passes the signal unchanged and without latency. The 1000 samples
// are 7 blocks of 128 plus 104, so the run does not end on a whole block.
TEST(Tesmor, NeutralNormalModeIsTheIdentity)
{
    Block block("Convolver1L", 48000.0f);
    block.setBlockSize(128);
    block.setHighPassMix(0.0f);
    block.setLowPassMix(0.0f);
    const auto x = PyraneTest::uniformNoise<float>(1000, 1);
    const auto y = runMono(block, x, 128);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[t], x[t], 1e-6f) << "sample " << t;
}

// The rendered response stands for the whole chain: consolidated output matches the live chain
// of a twin block, and a later change of the chain is not heard until the next consolidation.
TEST(Tesmor, ConsolidatedOutputMatchesTheLiveChain)
{
    Block block("Convolver1L", 48000.0f), twin("Convolver1R", 48000.0f);
    colour(block);
    colour(twin);
    block.setConsolidated(true);
    EXPECT_TRUE(block.isConsolidated());
    // 2048 samples are about 43 ms at 48 kHz. Without this run the twin would still be fading to
    // its delay while the rendered response already holds the settled chain, and the first samples
    // would differ.
    runMono(twin, std::vector<float>(2048, 0.0f), 256); // lets its delay fade end
    twin.reset();
    const auto x = PyraneTest::uniformNoise<float>(8192, 2);
    const auto consolidatedOut = runMono(block, x, 256);
    const auto liveOut = runMono(twin, x, 256);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(consolidatedOut[t], liveOut[t], 2e-5f) << "sample " << t;

    // Only the block gets the new gain; the twin stays at 0.5. If the change were heard, the block
    // would play at a fifth of the twin's level and the comparison below would fail.
    block.setOutputGain(0.1f);
    const auto after = runMono(block, x, 256);
    const auto again = runMono(twin, x, 256);
    for (std::size_t t = 4096; t < x.size(); ++t)
        ASSERT_NEAR(after[t], again[t], 2e-5f) << "sample " << t;
}

// With status off the render itself has to be zero, not just the output. Both checks are exact,
// since a silent chain leaves no rounding residue to allow for.
TEST(Tesmor, SilentChainConsolidatesToSilence)
{
    Block block("Convolver1L", 44100.0f);
    colour(block);
    block.setStatus(false);
    block.setConsolidated(true);
    for (float v : block.getMonoResponse())
        ASSERT_EQ(v, 0.0f);
    const auto y = runMono(block, PyraneTest::uniformNoise<float>(1024, 4), 256);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}

// The same constant input is played twice and only the solo switch changes between the runs, so
// the nonzero sample can be credited to solo overriding status.
TEST(Tesmor, SoloMakesTheResponseAudibleWithStatusOff)
{
    Block block("Convolver1L", 44100.0f);
    block.setBlockSize(64);
    block.setStatus(false);
    auto y = runMono(block, std::vector<float>(64, 1.0f), 64);
    EXPECT_EQ(y[10], 0.0f);
    block.setSolo(true);
    y = runMono(block, std::vector<float>(64, 1.0f), 64);
    EXPECT_NE(y[10], 0.0f);
}

// The new block size must reach the rendered responses without a second call to setConsolidated.
// The 4096 samples are 16 blocks of 256 or 4 blocks of 1024, so both runs consist of whole blocks.
TEST(Tesmor, BlockSizeChangeRepartitionsTheConsolidatedResponses)
{
    Block block("Convolver1L", 48000.0f);
    colour(block);
    block.setConsolidated(true);
    EXPECT_EQ(block.getConsolidatedBlockSize(), 256);
    const auto x = PyraneTest::uniformNoise<float>(4096, 5);
    const auto before = runMono(block, x, 256);
    block.reset();
    block.setBlockSize(1024);
    EXPECT_EQ(block.getConsolidatedBlockSize(), 1024);
    // Reset clears the consolidated convolvers too, so both runs start from silence.
    const auto after = runMono(block, x, 1024);
    for (std::size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(after[t], before[t], 2e-5f) << "sample " << t;
}

// Pan is set before consolidation so that it becomes part of the rendered kernels. Left and right
// carry different noise, which makes swapped channels or a missing cross path show up as a
// mismatch.
TEST(Tesmor, ConsolidatedStereoFormsFollowTheChainsKernels)
{
    Block block("Convolver1L", 48000.0f), twin("Convolver1R", 48000.0f);
    for (Block* b : {&block, &twin})
    {
        colour(*b);
        b->setPan(0.25f);
    }
    block.setConsolidated(true);
    std::vector<float> quiet(2048, 0.0f), quietR(2048, 0.0f);
    // Input and output are the same buffers, and this single call is eight times the block size of
    // 256, unlike the block-sized calls in the loop below.
    twin.processStereo(quiet.data(), quietR.data(), quiet.data(), quietR.data(), 2048); // delay fades end
    twin.reset();
    const auto l = PyraneTest::uniformNoise<float>(2048, 6), r = PyraneTest::uniformNoise<float>(2048, 7);
    std::vector<float> a(2048), b(2048), c(2048), d(2048);
    for (int offset = 0; offset < 2048; offset += 256)
    {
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

namespace
{
using namespace ResponseFiles;
namespace fs = std::filesystem;

// The position in both arrays is the parameter index, so inserting or reordering a parameter means
// changing ids, defaults and the count together. The defaults are normalised values from 0 to 1,
// not physical units.
TEST(TesmorParameters, IdsRangesAndTheKeyOfTheOneSlot)
{
    Block block("Convolver1L", 44100.0f);
    const char* ids[] = {"Status0",  "Input Level0",  "Resonance0", "HPF Frequency0", "LPF Frequency0", "Delay0",
                         "Panning0", "Output Level0", "Phase0",     "Solo0",          "Consolidate"};
    const float defaults[] = {1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f};
    ASSERT_EQ(block.getNumParameters(), 11);
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_STREQ(block.getParameter(i).getId().toUTF8(), ids[i]) << i;
        EXPECT_EQ(block.getParameterDefault(i), defaults[i]) << i;
    }
    EXPECT_FLOAT_EQ(block.getParameterRange(Block::delayTime).fromNormalised(0.5f), 2.0f);
    EXPECT_EQ(Block::metadataKey(0), Pyrane::String("IRPath0"));
    // The value has to be a string even though no response file has been loaded into this block.
    EXPECT_TRUE(block.getMetadataValue("IRPath0").isString());
}

// Input Level at 1 is +18 dB; Output Level at its default halves; Phase inverts; Status off
// silences and Solo brings the slot back.
TEST(TesmorParameters, LevelsPhaseStatusAndSoloActOnTheSound)
{
    Block block("Convolver1L", 48000.0f);
    neutral(block);
    block.setBlockSize(64);
    // Each check plays a fresh block and reads its first value, so a new setting must be in full
    // effect at once; a gain ramp at the start of the block would fail here.
    auto level = [&] { return heard(block, 64)[0]; };
    EXPECT_NEAR(level(), 1.0f, 1e-6f);
    block.setParameterValue(Block::inputLevel, 1.0f);
    // 18 dB is a factor of 10^(18/20) = 7.943282. Further down, an input level of 0.5 gives a
    // factor of 1, so the middle of that range is 0 dB.
    EXPECT_NEAR(level(), 7.943282f, 1e-4f);
    block.setParameterValue(Block::phase, 1.0f);
    EXPECT_NEAR(level(), -7.943282f, 1e-4f);
    block.setParameterValue(Block::inputLevel, 0.5f); // the sign stays with the phase
    EXPECT_NEAR(level(), -1.0f, 1e-6f);
    block.setParameterValue(Block::outputLevel, 0.5f);
    EXPECT_NEAR(level(), -0.5f, 1e-6f);
    block.setParameterValue(Block::status, 0.0f);
    EXPECT_EQ(level(), 0.0f);
    block.setParameterValue(Block::soloSwitch, 1.0f);
    EXPECT_NEAR(level(), -0.5f, 1e-6f);
}

// The rising edge renders; while it lasts a parameter change is not heard; switching off brings
// back the live chain, which kept the change.
TEST(TesmorParameters, ConsolidateFreezesTheChainUntilSwitchedOff)
{
    // The output level goes from a factor of 1 to 0.25, so hearing the change too early or losing
    // it on the way would each give a clearly different number.
    Block block("Convolver1L", 48000.0f);
    neutral(block);
    block.setBlockSize(64);
    block.setParameterValue(Block::consolidateSwitch, 1.0f);
    EXPECT_TRUE(block.isConsolidated());
    EXPECT_NEAR(heard(block, 64)[0], 1.0f, 1e-6f);
    block.setParameterValue(Block::outputLevel, 0.25f);
    EXPECT_NEAR(heard(block, 64)[0], 1.0f, 1e-6f);
    block.setParameterValue(Block::consolidateSwitch, 0.0f);
    EXPECT_NEAR(heard(block, 64)[0], 0.25f, 1e-6f);
}

// With every other stage neutral, the block is the convolution with the loaded response, to the
// convolver's own bound, whatever lengths the calls have.
TEST(TesmorChain, ConvolutionMatchesDirectDoubleConvolution)
{
    TempHome home;
    const fs::path path = write(home.path(), "response", "wav", 48000, {response(12000, 8)});
    Block block("Convolver1L", 48000.0f);
    neutral(block);
    block.setBlockSize(512);
    ASSERT_TRUE(setPath(block, path).ok);
    // The reference uses the response as the block holds it, not the samples written to the file,
    // so whatever loading does to the level cannot count as an error of the convolution. The file
    // has the block's own rate, hence the unchanged length of 12000.
    const auto h = block.getImpulseResponse();
    ASSERT_EQ(h.size(), 12000u);

    const auto x = PyraneTest::uniformNoise<float>(40000, 9);
    std::vector<float> y = x;
    std::mt19937 random(10);
    std::uniform_int_distribution<int> length(1, 512);
    for (std::size_t done = 0; done < y.size();)
    {
        // The last call is cut to the samples that remain, so the in-place processing never runs
        // past the end of y.
        const int n =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(length(random)), y.size() - done));
        block.processMono(y.data() + done, y.data() + done, n);
        done += static_cast<std::size_t>(n);
    }
    double error = 0.0, signal = 0.0;
    // Only every seventh output is checked, because each reference value costs up to 12000
    // multiplications. Seven shares no factor with the block size of 512, so the checked samples
    // fall on changing positions within a block.
    for (std::size_t t = 0; t < x.size(); t += 7)
    {
        double reference = 0.0;
        // For the first samples fewer inputs exist than the response has taps; the limit t + 1
        // keeps t - k from going below zero.
        for (std::size_t k = 0; k < std::min(h.size(), t + 1); ++k)
            reference += static_cast<double>(h[k]) * static_cast<double>(x[t - k]);
        error += (static_cast<double>(y[t]) - reference) * (static_cast<double>(y[t]) - reference);
        signal += reference * reference;
    }
    const double db = 10.0 * std::log10(error / signal);
    std::printf("block against direct convolution: %.1f dB\n", db);
    // -120 dB means that the error energy is at most 1e-12 of the signal energy.
    EXPECT_LE(db, -120.0);
}

// A steady signal through the unit impulse: a delay change fades between two lines that both
// hold it, so the output never dips, whether the delay starts, moves or stops.
TEST(TesmorChain, DelayChangesFadeWithoutADropout)
{
    Block block("Convolver1L", 48000.0f);
    neutral(block);
    block.setBlockSize(128);
    const std::vector<float> ones(128, 1.0f);
    float lowest = 1.0f;
    int blocks = 0;
    // The block counter runs on across calls, so only the first 10 blocks of the whole test (1280
    // samples, about 27 ms) are left out as start-up. Every later delay change is measured from
    // its first sample.
    auto play = [&](int count)
    {
        for (int b = 0; b < count; ++b, ++blocks)
        {
            std::vector<float> y(128);
            block.processMono(ones.data(), y.data(), 128);
            if (blocks >= 10)
                for (float v : y)
                    lowest = std::min(lowest, v);
        }
    };
    play(20);
    for (float delay : {0.3f, 0.6f, 0.9f, 0.0f, 0.5f})
    {
        block.setParameterValue(Block::delayTime, delay);
        play(20); // 53 ms: the 10 ms fade and the longest delay are over
    }
    EXPECT_GT(lowest, 0.999f);
}

TEST(TesmorChain, ResetClearsTheDelayAndTheConvolverWithinOneBlock)
{
    TempHome home;
    const fs::path path = write(home.path(), "response", "wav", 48000, {response(8000, 11)});
    Block block("Convolver1L", 48000.0f), fresh("Convolver1R", 48000.0f);
    for (Block* b : {&block, &fresh})
    {
        neutral(*b);
        b->setBlockSize(256);
        b->setParameterValue(Block::delayTime, 0.7f);
        b->setParameterValue(Block::resonanceMix, 0.5f);
        ASSERT_TRUE(setPath(*b, path).ok);
        // The fade has to be over in both blocks before they part ways: block plays 2048 samples
        // more than fresh, so a fade still running would stand at different points in the two.
        runMono(*b, std::vector<float>(4096, 0.0f), 256); // the delay fade ends
    }
    auto x = PyraneTest::uniformNoise<float>(2048, 12);
    // A single NaN stays in whatever state it enters, since sums and products with it are NaN
    // again. If reset left any of that state behind, the exact comparison below would fail, as NaN
    // equals nothing.
    x[100] = std::numeric_limits<float>::quiet_NaN();
    runMono(block, x, 256);
    block.reset();
    fresh.reset();
    const auto probe = PyraneTest::uniformNoise<float>(8192, 13);
    const auto y = runMono(block, probe, 256);
    const auto expected = runMono(fresh, probe, 256);
    for (std::size_t t = 0; t < y.size(); ++t)
        ASSERT_EQ(y[t], expected[t]) << t;
}

TEST(TesmorChain, ProcessingAndParameterHandOversAllocateNothingOnTheAudioThread)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "sanitizer build";
    TempHome home;
    const fs::path path = write(home.path(), "response", "wav", 44100, {response(6000, 14)});
    Block block("Convolver1L", 48000.0f);
    neutral(block);
    block.setBlockSize(256);
    std::vector<float> x = PyraneTest::uniformNoise<float>(256, 15), y(256);
    for (int round = 0; round < 3; ++round)
    {
        // Loading and setting parameters come before the counter is created, so they are free to
        // allocate. What is counted is the audio side: taking over the new response, delay and
        // filter during eight blocks, and then reset. The delay differs in each round (0.2, 0.4,
        // 0.6), so each one brings a new change.
        ASSERT_TRUE(setPath(block, path).ok);
        block.setParameterValue(Block::delayTime, 0.2f * static_cast<float>(round + 1));
        block.setParameterValue(Block::highPassFrequency, 0.3f);
        const AllocationCounter counter;
        for (int b = 0; b < 8; ++b)
            block.processMono(x.data(), y.data(), 256);
        block.reset();
        EXPECT_EQ(counter.count(), 0);
    }
}
} // namespace
