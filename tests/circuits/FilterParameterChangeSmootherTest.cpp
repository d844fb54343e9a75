/*
 * Checks how a parameter smoother moves a filter's knob towards a target while samples are
 * processed. Setting a target starts a glide, each step moves the knob by a fixed fraction of the
 * remaining distance and recomputes the coefficients, and the glide ends once the knob is within
 * the tolerance. The filter used here counts its recomputations, and several tests run two
 * smoothers side by side so that one serves as the reference for the other.
 */
#include "circuits/FilterParameterChangeSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace PyraneLib;

namespace
{

// A low-pass whose knob moves the corner from 200 Hz to 5 kHz; counts its recomputations.
class CornerKnobFilter : public ParametricIIRFilter<double, 2, 1>
{
public:
    // The knob is stored directly and the coefficients are computed once, so the filter starts
    // consistent. The count is then cleared, which leaves it showing just the work caused by the
    // smoother.
    explicit CornerKnobFilter(float rate, float knob = 0.0f) : ParametricIIRFilter(rate)
    {
        parameters[0] = knob;
        computeCoefficients();
        recomputations = 0;
    }

    void computeCoefficients() override
    {
        const double wc = 2.0 * std::numbers::pi * (200.0 + 4800.0 * getParameter(0));
        analogNumerator = {wc * wc, 0.0, 0.0};
        analogDenominator = {wc * wc, wc * std::numbers::sqrt2, 1.0};
        updateCoefficients();
        ++recomputations;
    }

    int recomputations = 0;
};

using Smoother = FilterParameterChangeSmoother<double, CornerKnobFilter>;

// Tolerance 0.001 and step fraction 0.01: each step leaves 0.99 of the remaining distance. The
// expected numbers in the tests below depend on these two values.
std::unique_ptr<Smoother> makeSmoother(float rate, float knob = 0.0f)
{
    return std::make_unique<Smoother>(std::make_unique<CornerKnobFilter>(rate, knob), 0.001f, 0.01f);
}

} // namespace

// One-pole glide: after n steps the knob has covered 1 - 0.99^n of the way, and it stops within
// the tolerance of the target, not on it.
TEST(FilterParameterChangeSmoother, KnobGlidesExponentiallyAndStopsWithinTolerance)
{
    auto smoother = makeSmoother(44100.0f);
    smoother->setTarget(0, 1.0f);
    int samples = 0;
    // The cap turns a glide that never ends into a failed expectation instead of a hang.
    while (smoother->isSmoothing() && samples < 10000)
    {
        smoother->processSample(0.0);
        ++samples;
        // Two points on the curve: 1 - 0.99^100 is about 0.634 and 1 - 0.99^300 about 0.951.
        if (samples == 100 || samples == 300)
        {
            EXPECT_NEAR(smoother->getFilter().getParameter(0), 1.0 - std::pow(0.99, samples), 1e-5) << samples;
        }
    }
    // 0.99^n <= 0.001 from n = 688 on (ln 0.001 / ln 0.99 = 687.3); float rounding may shift it by one.
    EXPECT_NEAR(samples, 688, 1);
    const float knob = smoother->getFilter().getParameter(0);
    EXPECT_LE(std::abs(knob - 1.0f), 0.001f);
    EXPECT_NE(knob, 1.0f);

    // A filter designed directly at the stopped knob value must have identical coefficients, which
    // shows that the last step was followed by a recomputation.
    const CornerKnobFilter settled(44100.0f, knob);
    EXPECT_EQ(smoother->getFilter().digitalDenominator, settled.digitalDenominator);
    EXPECT_EQ(smoother->getFilter().digitalNumerator, settled.digitalNumerator);
}

struct IntervalCase
{
    float rate;
    int interval;
};

// The expected intervals equal the rate divided by 44100, rounded down but at least 1: 96000 gives
// 2.18 and so 2, while 22050 gives 0.5 and so 1. This keeps the glide time roughly the same at all
// these rates.
TEST(FilterParameterChangeSmoother, StepIntervalFollowsTheRate)
{
    for (const auto& c :
         {IntervalCase{22050.0f, 1}, IntervalCase{44100.0f, 1}, IntervalCase{48000.0f, 1}, IntervalCase{88200.0f, 2},
          IntervalCase{96000.0f, 2}, IntervalCase{176400.0f, 4}, IntervalCase{192000.0f, 4}})
    {
        auto smoother = makeSmoother(44100.0f);
        smoother->setSampleRate(c.rate);
        EXPECT_EQ(smoother->getStepInterval(), c.interval) << c.rate;
        EXPECT_EQ(smoother->getSampleRate(), c.rate);
    }
}

// Two samples at 88.2 kHz last as long as one at 44.1 kHz, so both knobs must agree after each
// pair. Exact equality is fair because both take the same steps in the same arithmetic.
TEST(FilterParameterChangeSmoother, TwiceTheRateStepsEveryOtherSample)
{
    auto slow = makeSmoother(44100.0f);
    auto fast = makeSmoother(88200.0f);
    slow->setTarget(0, 0.8f);
    fast->setTarget(0, 0.8f);
    for (int i = 0; i < 200; ++i)
    {
        slow->processSample(0.0);
        fast->processSample(0.0);
        fast->processSample(0.0);
        ASSERT_EQ(fast->getFilter().getParameter(0), slow->getFilter().getParameter(0)) << i;
    }
}

// Setting a target starts a glide even with no distance to cover. The first sample does one
// recomputation and ends it, and the second must not add another.
TEST(FilterParameterChangeSmoother, TargetAtTheCurrentValueEndsAfterOneRecomputation)
{
    auto smoother = makeSmoother(44100.0f, 0.25f);
    smoother->setTarget(0, 0.25f);
    smoother->processSample(0.0);
    EXPECT_FALSE(smoother->isSmoothing());
    EXPECT_EQ(smoother->getFilter().recomputations, 1);
    smoother->processSample(0.0);
    EXPECT_EQ(smoother->getFilter().recomputations, 1);
}

// From 0 to 0.9 the glide takes about 677 steps, so the 1000 samples cover both the moving and the
// settled part. Exact agreement means the block changes its coefficients at the same samples as
// the single calls, not once per block.
TEST(FilterParameterChangeSmoother, BlockProcessingSmoothsLikeSingleSamples)
{
    auto single = makeSmoother(48000.0f);
    auto block = makeSmoother(48000.0f);
    single->setTarget(0, 0.9f);
    block->setTarget(0, 0.9f);
    std::vector<double> input(1000), output(1000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin(0.1 * static_cast<double>(i));
    block->processBlock(input.data(), output.data(), 1000);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(single->processSample(input[i]), output[i]) << i;
}

// The reference gets the same samples but neither of the two calls, so it shows where the knob
// would be without them.
TEST(FilterParameterChangeSmoother, ImpulseResponseAndResetLeaveTheGlideAlone)
{
    auto smoother = makeSmoother(44100.0f);
    auto reference = makeSmoother(44100.0f);
    smoother->setTarget(0, 1.0f);
    reference->setTarget(0, 1.0f);
    for (int i = 0; i < 50; ++i)
    {
        smoother->processSample(1.0);
        reference->processSample(1.0);
    }
    std::vector<double> h(16);
    smoother->getImpulseResponse(h.data(), 16, 44100.0f);
    smoother->reset();
    EXPECT_TRUE(smoother->isSmoothing());
    EXPECT_EQ(smoother->getFilter().getParameter(0), reference->getFilter().getParameter(0));
    // F's state is cleared: the next output is that of a filter at rest.
    const double atRest = smoother->processSample(1.0);
    reference->processSample(1.0);
    EXPECT_EQ(smoother->getFilter().getParameter(0), reference->getFilter().getParameter(0));
    // From rest, an input of 1 gives just b0. The coefficient is read after the call, so the match
    // also shows that the glide step takes effect before the sample is filtered.
    EXPECT_DOUBLE_EQ(atRest, smoother->getFilter().digitalNumerator[0]);
}

TEST(FilterParameterChangeSmoother, NewTargetMidGlideMovesTheGoal)
{
    auto smoother = makeSmoother(44100.0f);
    smoother->setTarget(0, 1.0f);
    for (int i = 0; i < 100; ++i)
        smoother->processSample(0.0);
    const float midway = smoother->getFilter().getParameter(0);
    smoother->setTarget(0, 0.0f);
    smoother->processSample(0.0);
    // The new glide starts from the present knob value: midway is about 0.634, and one step
    // towards 0 leaves 0.99 of it, about 0.628.
    EXPECT_FLOAT_EQ(smoother->getFilter().getParameter(0), 0.99f * midway);
    while (smoother->isSmoothing())
        smoother->processSample(0.0);
    EXPECT_LE(smoother->getFilter().getParameter(0), 0.001f);
}
