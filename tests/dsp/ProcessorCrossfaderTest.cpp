#include "dsp/ProcessorCrossfader.h"

#include "DelayStandIn.h"
#include "core/Curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using Pyrane::crossfadeBuffers;
using Pyrane::ProcessorCrossfader;

namespace
{

// Gain stage stand-in: parameter 0 is the gain, 1 and 2 further values; counts its resets.
struct GainStandIn
{
    float values[3] = {1.0f, 0.0f, 0.0f};
    int resets = 0;
    float rate = 44100.0f;

    void setParameter(int index, float value) { values[index] = value; }
    float getParameter(int index) const { return values[index]; }
    void reset() { ++resets; }
    void setSampleRate(float r) { rate = r; }
    float getSampleRate() const { return rate; }
    void process(const float* in, float* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * values[0];
    }
};

using GainFader = ProcessorCrossfader<GainStandIn, float>;

std::unique_ptr<GainFader> gainFader(float fadeMs, int curve)
{
    auto fader =
        std::make_unique<GainFader>(std::make_unique<GainStandIn>(), std::make_unique<GainStandIn>(), fadeMs, curve);
    fader->addFadedParameter(0);
    return fader;
}

// One mono kernel call, in place on buffer.
void runInPlace(GainFader& fader, std::vector<float>& buffer)
{
    float* channels[1] = {buffer.data()};
    fader.takePendingChanges();
    fader.process(channels, 1, static_cast<int32_t>(buffer.size()),
                  [&](GainStandIn& copy, float* const* out, int32_t offset, int32_t count)
                  { copy.process(buffer.data() + offset, out[0], count); });
}

struct ShapeCase
{
    int curve;
    float halfWayGain;
};

class CrossfadeGainShapes : public testing::TestWithParam<ShapeCase>
{
};

// Fading from silence to ones exposes the gain itself: the curve at each sample's position,
// clamped at 1 past the end of the fade.
TEST_P(CrossfadeGainShapes, GainFollowsTheCurveAndHoldsAtOne)
{
    const ShapeCase c = GetParam();
    constexpr int n = 150;
    constexpr float step = 1.0f / 100.0f;
    std::vector<float> dest(n, 0.0f);
    const std::vector<float> ones(n, 1.0f);
    crossfadeBuffers(dest.data(), ones.data(), n, step, c.curve, 0.0f);
    std::vector<double> destD(n, 0.0);
    const std::vector<double> onesD(n, 1.0);
    crossfadeBuffers(destD.data(), onesD.data(), n, double(step), c.curve, 0.0);
    float position = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float expected = Pyrane::Curve::apply(std::min(position, 1.0f), c.curve, 9.0f, 0.1f);
        EXPECT_NEAR(dest[static_cast<std::size_t>(i)], expected, 1e-6f) << "sample " << i;
        EXPECT_NEAR(destD[static_cast<std::size_t>(i)], expected, 1e-5) << "sample " << i;
        position += step;
    }
    EXPECT_NEAR(dest[50], c.halfWayGain, 1e-5f);
    for (int i = 101; i < n; ++i)
        EXPECT_EQ(dest[static_cast<std::size_t>(i)], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(ProcessorCrossfader, CrossfadeGainShapes,
                         testing::Values(ShapeCase{0, 0.5f}, ShapeCase{1, 0.1f}, ShapeCase{2, 0.9f}, ShapeCase{3, 0.5f},
                                         ShapeCase{5, 0.1f}));

TEST(ProcessorCrossfader, CrossfadeBlendsBothSignals)
{
    float dest[3] = {2.0f, 2.0f, 2.0f};
    const float other[3] = {-2.0f, -2.0f, -2.0f};
    crossfadeBuffers(dest, other, 3, 0.25f, 0, 0.25f);
    EXPECT_FLOAT_EQ(dest[0], 1.0f);  // g = 0.25
    EXPECT_FLOAT_EQ(dest[1], 0.0f);  // g = 0.5
    EXPECT_FLOAT_EQ(dest[2], -1.0f); // g = 0.75
}

TEST(ProcessorCrossfader, FadeLengthFollowsTheActiveCopysRate)
{
    auto fader = gainFader(500.0f, 1);
    EXPECT_EQ(fader->getFadeLength(), 22050);
    fader->setSampleRate(96000.0f);
    EXPECT_EQ(fader->getFadeLength(), 48000);
    EXPECT_EQ(fader->getActive().rate, 96000.0f);
    EXPECT_EQ(fader->getIdle().rate, 96000.0f);
}

TEST(ProcessorCrossfader, ChangeEqualToTheActiveValueStartsNoFade)
{
    auto fader = gainFader(1.0f, 0);
    fader->setParameter(0, 1.0f);
    std::vector<float> block(32, 0.5f);
    runInPlace(*fader, block);
    EXPECT_FALSE(fader->isFading());
    EXPECT_EQ(fader->getIdle().values[0], 1.0f);
}

TEST(ProcessorCrossfader, OnlyTheLastOfSeveralChangesReachesTheIdleCopy)
{
    auto fader = gainFader(1.0f, 0);
    fader->setParameter(0, 0.25f);
    fader->setParameter(0, 0.75f);
    fader->takePendingChanges();
    EXPECT_TRUE(fader->isFading());
    EXPECT_EQ(fader->getIdle().values[0], 0.75f);
    EXPECT_EQ(fader->getActive().values[0], 1.0f);
}

TEST(ProcessorCrossfader, UnfadedParametersReachBothCopiesAtOnce)
{
    auto fader = gainFader(1.0f, 0);
    fader->setParameter(2, 0.3f);
    EXPECT_EQ(fader->getActive().values[2], 0.3f);
    EXPECT_EQ(fader->getIdle().values[2], 0.3f);
    EXPECT_FALSE(fader->isFading());
}

// In place, the idle copy runs first and so reads the untouched input: with gains 3 (active)
// and 2 (idle) the result is (1 - g) 3x + g 2x, never built on the active copy's output.
TEST(ProcessorCrossfader, InPlaceFadeFeedsBothCopiesTheUnchangedInput)
{
    auto fader = gainFader(1.0f, 0); // 45 samples at 44.1 kHz
    fader->setParameter(1, 0.0f);
    fader->getActive().values[0] = 3.0f;
    fader->getIdle().values[0] = 3.0f;
    fader->setParameter(0, 2.0f);
    std::vector<float> block(16, 1.0f);
    runInPlace(*fader, block);
    const float step = 1.0f / 45.0f;
    for (int i = 0; i < 16; ++i)
    {
        const float g = static_cast<float>(i) * step;
        EXPECT_NEAR(block[static_cast<std::size_t>(i)], (1.0f - g) * 3.0f + g * 2.0f, 1e-5f) << "sample " << i;
    }
}

// The fade ends after the block in which it reaches its length; then both copies hold the new
// value, the old copy is reset, and a change that arrived meanwhile runs a second full fade.
TEST(ProcessorCrossfader, ChangeDuringAFadeRunsASecondFadeAfterTheSwap)
{
    auto fader = gainFader(1.0f, 0); // 45 samples
    fader->setParameter(0, 0.5f);
    std::vector<float> block(20, 1.0f);
    runInPlace(*fader, block);
    ASSERT_TRUE(fader->isFading());
    fader->setParameter(0, 0.25f);
    block.assign(20, 1.0f);
    runInPlace(*fader, block);
    EXPECT_TRUE(fader->isFading());
    EXPECT_EQ(fader->getIdle().values[0], 0.5f); // the new change waits
    block.assign(20, 1.0f);
    runInPlace(*fader, block); // position 60 >= 45: swap after this block
    EXPECT_FALSE(fader->isFading());
    EXPECT_EQ(fader->getActive().values[0], 0.5f);
    EXPECT_EQ(fader->getIdle().values[0], 0.5f);
    EXPECT_EQ(fader->getIdle().resets, 1);
    // Samples past the end of the fade carry the new copy alone.
    EXPECT_FLOAT_EQ(block[19], 0.5f);

    block.assign(60, 1.0f);
    runInPlace(*fader, block);
    EXPECT_FALSE(fader->isFading());
    EXPECT_EQ(fader->getActive().values[0], 0.25f);
    EXPECT_EQ(fader->getIdle().values[0], 0.25f);
    EXPECT_NEAR(block[0], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(block[59], 0.25f);
}

TEST(ProcessorCrossfader, ResetRestartsARunningFade)
{
    auto fader = gainFader(1.0f, 0);
    fader->setParameter(0, 0.5f);
    std::vector<float> block(20, 1.0f);
    runInPlace(*fader, block);
    ASSERT_EQ(fader->getFadePosition(), 20);
    fader->reset();
    EXPECT_TRUE(fader->isFading());
    EXPECT_EQ(fader->getFadePosition(), 0);
    EXPECT_EQ(fader->getActive().resets, 1);
}

// Blocks longer than the scratch room are faded piece by piece with the same result.
TEST(ProcessorCrossfader, LongBlocksMatchShortOnes)
{
    auto whole = gainFader(30.0f, 1); // 1323 samples
    auto pieces = gainFader(30.0f, 1);
    whole->setBlockSize(4096);
    EXPECT_EQ(whole->getScratchCapacity(), 4096);
    EXPECT_EQ(pieces->getScratchCapacity(), 512);
    whole->setParameter(0, 0.5f);
    pieces->setParameter(0, 0.5f);
    std::vector<float> a(3000);
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = std::sin(0.01f * static_cast<float>(i));
    std::vector<float> b = a;
    runInPlace(*whole, a);
    runInPlace(*pieces, b);
    // Each piece restarts the float position from position * step rather than accumulating it.
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-4f) << "sample " << i;
    EXPECT_FALSE(pieces->isFading());
}

TEST(ProcessorCrossfader, ScratchGrowsToAPowerOfTwo)
{
    auto fader = gainFader(1.0f, 0);
    fader->setBlockSize(600);
    EXPECT_EQ(fader->getScratchCapacity(), 1024);
    fader->setBlockSize(100);
    EXPECT_EQ(fader->getScratchCapacity(), 1024);
}

using DelayFader = ProcessorCrossfader<DelayStandIn, float>;

std::unique_ptr<DelayFader> delayFader(bool startIdleFromActive)
{
    auto fader =
        std::make_unique<DelayFader>(std::make_unique<DelayStandIn>(441, 44100.0f),
                                     std::make_unique<DelayStandIn>(441, 44100.0f), 10.0f, 0, startIdleFromActive);
    fader->addFadedParameter(0);
    fader->addFadedParameter(1);
    return fader;
}

void runDelay(DelayFader& fader, std::vector<float>& buffer, int offset, int n)
{
    float* channels[1] = {buffer.data() + offset};
    fader.takePendingChanges();
    fader.process(channels, 1, n,
                  [&](DelayStandIn& copy, float* const* out, int32_t from, int32_t count)
                  {
                      for (int32_t i = 0; i < count; ++i)
                          out[0][i] = copy.processSample(buffer[static_cast<std::size_t>(offset + from + i)]);
                  });
}

// A delay change fades between the old and the new echo: the idle line starts from the active
// line's history, so the signal at the new distance is there from the first sample. Compared
// with the analytic blend of the input at both delays.
TEST(ProcessorCrossfader, DelayChangeFadesBetweenBothEchoesWithoutDropout)
{
    auto fader = delayFader(true);
    fader->setParameter(0, 5.0f); // 221 samples
    constexpr int block = 64;
    constexpr int total = 64 * 60;
    std::vector<float> input(total);
    for (int i = 0; i < total; ++i)
        input[static_cast<std::size_t>(i)] = std::sin(2.0f * std::numbers::pi_v<float> * 220.0f * i / 44100.0f) + 0.5f;
    std::vector<float> buffer = input;
    int at = 0;
    for (; at < 64 * 20; at += block)
        runDelay(*fader, buffer, at, block);
    ASSERT_FALSE(fader->isFading());
    EXPECT_EQ(fader->getActive().getDelaySamples(), 221);

    fader->setParameter(0, 10.0f); // 441 samples, faded over 441 samples
    const int fadeStart = at;
    for (; at < total; at += block)
        runDelay(*fader, buffer, at, block);
    EXPECT_FALSE(fader->isFading());
    EXPECT_EQ(fader->getActive().getDelaySamples(), 441);
    EXPECT_EQ(fader->getIdle().getDelaySamples(), 441);

    for (int t = fadeStart; t < total; ++t)
    {
        const float g = std::min(static_cast<float>(t - fadeStart) / 441.0f, 1.0f);
        const float expected =
            (1.0f - g) * input[static_cast<std::size_t>(t - 221)] + g * input[static_cast<std::size_t>(t - 441)];
        ASSERT_NEAR(buffer[static_cast<std::size_t>(t)], expected, 1e-4f)
            << "sample " << t - fadeStart << " of the fade";
    }
}

// Without the history hand-over the idle line starts empty: the new echo is missing for a whole
// delay, the dropout the delay mixer must not have; copies whose idle side should start from
// rest (the reverb) keep this behaviour.
TEST(ProcessorCrossfader, IdleCopyWithoutHandOverStartsFromItsOwnSilence)
{
    auto fader = delayFader(false);
    std::vector<float> buffer(64 * 40, 1.0f);
    int at = 0;
    for (; at < 64 * 20; at += 64)
        runDelay(*fader, buffer, at, 64);
    fader->getIdle().reset();
    fader->setParameter(0, 5.0f);
    const int fadeStart = at;
    for (; at < 64 * 40; at += 64)
        runDelay(*fader, buffer, at, 64);
    // Half way through the fade the idle copy still plays silence: the output has dipped to 0.5.
    EXPECT_NEAR(buffer[static_cast<std::size_t>(fadeStart + 220)], 0.5f, 0.01f);
}

} // namespace
