#include "circuits/FilterFactorizerWrapper.h"
#include "tests/circuits/FilterResponse.h"
#include "tests/circuits/RootPlacedFilter.h"
#include "tests/support/UniformNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using namespace PyraneLib;
using FilterResponse::Complex;

namespace
{

// Zeros -50, -3000; poles -7, -100, -300 +/- 2000i, -20000.
struct ExampleOne
{
    static void place(const float*, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
    {
        zeros = {-50.0, -3000.0};
        poles = {-7.0, -100.0, {-300.0, 2000.0}, {-300.0, -2000.0}, -20000.0};
        gain = 1.0e4;
    }
};

// Zeros -1000 +/- 500i; poles -10, -2000, -30000.
struct ExampleTwo
{
    static void place(const float*, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
    {
        zeros = {{-1000.0, 500.0}, {-1000.0, -500.0}};
        poles = {-10.0, -2000.0, -30000.0};
        gain = 30.0;
    }
};

// A sixth-order network whose knob 0 moves real and complex roots and whose knob 1 turns a pair of
// real poles complex (damping 1.6 down to 0.4), so a sweep crosses regroupings.
struct SweptSix
{
    static void place(const float* k, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
    {
        const double zeta = 1.6 - 1.2 * k[1];
        const double w = 3000.0;
        const Complex root = std::sqrt(Complex(zeta * zeta - 1.0, 0.0)) * w;
        zeros = {-50.0 - 150.0 * k[0], -3000.0, {-1000.0, 100.0 + 800.0 * k[1]}, {-1000.0, -100.0 - 800.0 * k[1]}};
        poles = {-7.0 - 200.0 * k[0],
                 -zeta * w + root,
                 -zeta * w - root,
                 {-300.0, 2000.0 - 1000.0 * k[0]},
                 {-300.0, -2000.0 + 1000.0 * k[0]},
                 -20000.0 - 5000.0 * k[1]};
        if (zeta > 1.0)
            poles[1].imag(0.0), poles[2].imag(0.0);
        gain = 2.0e4 * (1.0 + k[0]) * (1.0 + 3.0 * k[1]);
    }
};

// k.w^2 / (s^2 + 2 zeta w s + w^2) * (s + 400) / (s + 40000) with the damping on knob 0 around 1
// and the corner on knob 1: small moves of knob 0 merge or split two real poles without a large
// root move.
struct NearCritical
{
    static void place(const float* k, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
    {
        const double zeta = 0.98 + 0.04 * k[0];
        const double w = 2.0 * std::numbers::pi * (500.0 + 3000.0 * k[1]);
        const Complex root = std::sqrt(Complex(zeta * zeta - 1.0, 0.0)) * w;
        zeros = {-400.0};
        poles = {-zeta * w + root, -zeta * w - root, -40000.0};
        if (zeta > 1.0)
            poles[0].imag(0.0), poles[1].imag(0.0);
        gain = w * w * 100.0;
    }
};

// g.p / (s + p): a fast pole, so a crossfade's two cascades settle to their DC gains within a few
// samples. Knob 0 sets g from -1 to 3 (at 0.25 the gain is 0), knob 1 the pole.
struct FastPole
{
    static void place(const float* k, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
    {
        const double p = 20000.0 + 40000.0 * k[1];
        zeros = {};
        poles = {-p};
        gain = (4.0 * k[0] - 1.0) * p;
    }
};

// Coefficients that only change on quarter steps of the knob; NaN knobs give NaN coefficients.
struct Stepped
{
    static void place(const float* k, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
    {
        const double step = std::isnan(k[0]) ? k[0] : std::floor(k[0] * 4.0f);
        zeros = {-100.0 * (1.0 + step)};
        poles = {-500.0, {-2000.0, 3000.0 + 100.0 * step}, {-2000.0, -3000.0 - 100.0 * step}};
        gain = 5.0;
    }
};

template <int N, int M, typename Layout>
using Wrapper = FilterFactorizerWrapper<double, RootPlacedFilter<N, M, Layout>, N>;

template <int N, int M, typename Layout>
std::unique_ptr<Wrapper<N, M, Layout>> makeWrapper(float rate, std::array<float, M> knobs, int structure = 0,
                                                   int crossfade = 1, int pairing = 1, int sorting = 0)
{
    return std::make_unique<Wrapper<N, M, Layout>>(std::make_unique<RootPlacedFilter<N, M, Layout>>(rate, knobs),
                                                   pairing, sorting, structure, crossfade, 1000.0);
}

template <typename W> Complex cascadeResponse(const W& wrapper, double w)
{
    Complex h = 1.0;
    for (int i = 0; i < wrapper.getNumSections(); ++i)
    {
        const auto& s = wrapper.getSection(i);
        h *= FilterResponse::digital(s.digitalNumerator.data(), s.digitalDenominator.data(), s.getOrder(), w);
    }
    return h;
}

// The cascade against the analog prototype at the frequencies the bilinear transform maps to.
template <typename W> void expectMatchesAnalog(const W& wrapper, float rate, const char* where)
{
    const auto& f = wrapper.getFilter();
    constexpr int order = std::remove_reference_t<decltype(f)>::order;
    for (double hz = 5.0; hz < 0.49 * rate; hz *= 1.41)
    {
        const double w = 2.0 * std::numbers::pi * hz / rate;
        const Complex expected = FilterResponse::analog(f.analogNumerator.data(), f.analogDenominator.data(), order,
                                                        Complex(0.0, FilterResponse::warpedFrequency(w, rate)));
        EXPECT_LT(std::abs(cascadeResponse(wrapper, w) - expected), 1e-8 * std::abs(expected))
            << where << " at " << hz << " Hz";
    }
}

template <typename W> void settle(W& wrapper)
{
    wrapper.processSample(0.0);
    while (wrapper.isCrossfading())
        wrapper.processSample(0.0);
}

// Leading-normalised ascending coefficients.
std::vector<double> monic(const double* c, int order)
{
    int degree = order;
    while (degree > 0 && c[degree] == 0.0)
        --degree;
    std::vector<double> out;
    for (int k = 0; k <= degree; ++k)
        out.push_back(c[k] / c[degree]);
    return out;
}

void expectCoefficients(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-9 * std::max(1.0, std::abs(expected[k]))) << what << " [" << k << "]";
}

struct SectionShape
{
    int order;
    std::vector<double> monicNumerator;
    std::vector<double> denominator;
};

template <typename W> void expectSections(const W& wrapper, const std::vector<SectionShape>& expected)
{
    ASSERT_EQ(wrapper.getNumSections(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& s = wrapper.getSection(static_cast<int>(i));
        EXPECT_EQ(s.getOrder(), expected[i].order) << "section " << i;
        expectCoefficients(monic(s.analogNumerator.data(), s.getOrder()), expected[i].monicNumerator, "numerator");
        expectCoefficients(
            std::vector<double>(s.analogDenominator.begin(), s.analogDenominator.begin() + s.getOrder() + 1),
            expected[i].denominator, "denominator");
    }
}

} // namespace

TEST(FilterFactorizerWrapper, FactorisesTheFirstExampleIntoFourSections)
{
    constexpr float fs = 88200.0f;
    const auto wrapper = makeWrapper<5, 1, ExampleOne>(fs, {0.5f});
    expectSections(*wrapper, {{1, {50.0, 1.0}, {7.0, 1.0}},
                              {1, {3000.0, 1.0}, {100.0, 1.0}},
                              {2, {1.0}, {4090000.0, 600.0, 1.0}},
                              {1, {1.0}, {20000.0, 1.0}}});
    expectMatchesAnalog(*wrapper, fs, "first example");
}

TEST(FilterFactorizerWrapper, PairsAComplexZeroWithTwoRealPoles)
{
    constexpr float fs = 96000.0f;
    const auto wrapper = makeWrapper<3, 1, ExampleTwo>(fs, {0.5f});
    expectSections(*wrapper, {{2, {1250000.0, 2000.0, 1.0}, {20000.0, 2010.0, 1.0}}, {1, {1.0}, {30000.0, 1.0}}});
    expectMatchesAnalog(*wrapper, fs, "second example");
}

// Over knob sweeps, crossfades and regroupings included, every settled cascade equals the analog
// prototype at the frequencies the bilinear transform maps to.
struct ModeCase
{
    int pairing, sorting, structure, crossfade;
};

// The system's modes first, then the other pairings, orders and hand-overs.
TEST(FilterFactorizerWrapper, CascadeEqualsTheDirectFilterOverKnobSweeps)
{
    for (const auto& mode :
         {ModeCase{1, 0, 0, 1}, ModeCase{0, 0, 0, 1}, ModeCase{1, 1, 2, 2}, ModeCase{0, 1, 1, 0}, ModeCase{1, 2, 0, 1}})
        for (const float fs : {44100.0f, 88200.0f, 176400.0f})
            for (int knob = 0; knob < 2; ++knob)
            {
                auto wrapper = makeWrapper<6, 2, SweptSix>(fs, {0.0f, 0.0f}, mode.structure, mode.crossfade,
                                                           mode.pairing, mode.sorting);
                for (int step = 0; step <= 20; ++step)
                {
                    const float value = static_cast<float>(step) / 20.0f;
                    wrapper->setParameter(knob, value);
                    settle(*wrapper);
                    expectMatchesAnalog(*wrapper, fs, knob == 0 ? "knob 0 sweep" : "knob 1 sweep");
                }
            }
}

// The same input through the cascade and through the direct form. At 44.1 kHz the direct form is
// accurate enough to be the reference; at the oversampled rates its own rounding dominates, which is
// why the cascade exists.
TEST(FilterFactorizerWrapper, OutputEqualsTheDirectFormAtTheHostRate)
{
    constexpr float fs = 44100.0f;
    for (const std::array<float, 2> knobs : {std::array<float, 2>{0.0f, 0.0f}, std::array<float, 2>{0.3f, 0.2f},
                                             std::array<float, 2>{0.6f, 0.8f}, std::array<float, 2>{1.0f, 1.0f}})
    {
        auto wrapper = makeWrapper<6, 2, SweptSix>(fs, knobs);
        RootPlacedFilter<6, 2, SweptSix> direct(fs, knobs);
        std::mt19937 noise(7);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        double largest = 0.0, error = 0.0;
        for (int i = 0; i < 8000; ++i)
        {
            const double x = uniform(noise);
            const double expected = direct.processSample(x);
            largest = std::max(largest, std::abs(expected));
            error = std::max(error, std::abs(wrapper->processSample(x) - expected));
        }
        EXPECT_LT(error, 1e-6 * largest) << knobs[0] << ", " << knobs[1];
    }
}

TEST(FilterFactorizerWrapper, NegativeGainGoesOnTheFirstSectionOnly)
{
    struct Inverted
    {
        static void place(const float* k, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
        {
            ExampleOne::place(k, zeros, poles, gain);
            gain = -gain;
        }
    };
    constexpr float fs = 48000.0f;
    const auto wrapper = makeWrapper<5, 1, Inverted>(fs, {0.5f});
    ASSERT_EQ(wrapper->getNumSections(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const double dcGain = cascadeResponse(*wrapper, 0.0).real(); // total, for the record
        const auto& s = wrapper->getSection(i);
        const double sectionDc =
            FilterResponse::digital(s.digitalNumerator.data(), s.digitalDenominator.data(), s.getOrder(), 0.0).real();
        EXPECT_EQ(sectionDc < 0.0, i == 0) << "section " << i << " of total " << dcGain;
    }
    expectMatchesAnalog(*wrapper, fs, "inverted");
}

TEST(FilterFactorizerWrapper, ConstantTransferFunctionRunsAsAGain)
{
    struct Constant
    {
        static void place(const float*, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
        {
            zeros = {};
            poles = {};
            gain = -0.75;
        }
    };
    auto wrapper = makeWrapper<2, 1, Constant>(44100.0f, {0.5f});
    ASSERT_EQ(wrapper->getNumSections(), 1);
    EXPECT_EQ(wrapper->getSection(0).getOrder(), 0);
    EXPECT_EQ(wrapper->processSample(2.0), -1.5);
}

TEST(FilterFactorizerWrapper, UnchangedCoefficientsScheduleNothing)
{
    auto wrapper = makeWrapper<3, 1, Stepped>(44100.0f, {0.3f});
    wrapper->setParameter(0, 0.4f); // same quarter step
    EXPECT_FALSE(wrapper->isRebuildPending());
    wrapper->setParameter(0, 0.6f);
    EXPECT_TRUE(wrapper->isRebuildPending());
    wrapper->processSample(0.0);
    EXPECT_FALSE(wrapper->isRebuildPending());
}

// A knob outside the formula's domain gives non-finite coefficients, whose roots cannot be found:
// the running cascade must stay, and a later good change must rebuild.
TEST(FilterFactorizerWrapper, FailedRootSearchKeepsThePreviousCascade)
{
    constexpr float fs = 44100.0f;
    auto wrapper = makeWrapper<3, 1, Stepped>(fs, {0.3f});
    const double before = wrapper->processSample(1.0);
    wrapper->setParameter(0, std::numeric_limits<float>::quiet_NaN());
    const double during = wrapper->processSample(0.0);
    EXPECT_TRUE(std::isfinite(before));
    EXPECT_TRUE(std::isfinite(during));
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(std::isfinite(wrapper->processSample(i % 3 == 0 ? 1.0 : 0.0)));

    const auto reference = makeWrapper<3, 1, Stepped>(fs, {0.3f});
    ASSERT_EQ(wrapper->getNumSections(), reference->getNumSections());
    for (int i = 0; i < reference->getNumSections(); ++i)
        EXPECT_EQ(wrapper->getSection(i).digitalDenominator, reference->getSection(i).digitalDenominator);

    // A later good change rebuilds normally.
    wrapper->setParameter(0, 0.8f);
    settle(*wrapper);
    const auto rebuilt = makeWrapper<3, 1, Stepped>(fs, {0.8f});
    EXPECT_EQ(wrapper->getSection(0).digitalDenominator, rebuilt->getSection(0).digitalDenominator);
}

TEST(FilterFactorizerWrapper, TwoChangesBeforeASampleCauseOneRebuildFromTheSecond)
{
    constexpr float fs = 88200.0f;
    auto wrapper = makeWrapper<2, 2, FastPole>(fs, {1.0f, 0.0f});
    wrapper->setParameter(1, 1.0f); // would move the pole by 40000
    wrapper->setParameter(1, 0.0f); // back where it was
    wrapper->processSample(1.0);
    EXPECT_FALSE(wrapper->isCrossfading());
    EXPECT_FALSE(wrapper->isRebuildPending());
}

struct CrossfadeLengthCase
{
    float rate;
    int length;
    int samples;
};

TEST(FilterFactorizerWrapper, CrossfadeLastsTenMillisecondsInAccumulatedSteps)
{
    for (const auto& c : {CrossfadeLengthCase{88200.0f, 882, 883}, CrossfadeLengthCase{96000.0f, 960, 960}})
    {
        auto wrapper = makeWrapper<2, 2, FastPole>(c.rate, {1.0f, 0.0f});
        EXPECT_EQ(wrapper->getCrossfadeLength(), c.length);
        wrapper->setParameter(1, 1.0f);
        int samples = 0;
        do
        {
            wrapper->processSample(1.0);
            ++samples;
        } while (wrapper->isCrossfading());
        EXPECT_EQ(samples, c.samples) << c.rate;
    }
}

struct WeightCase
{
    int crossfadeMode;
    double weightAtHalf; // negative: no crossfade
};

// Old and new cascades settle to DC gains 3 and -1 within a few samples, so the output at the
// crossfade's midpoint shows the weight.
TEST(FilterFactorizerWrapper, CrossfadeWeightsByMode)
{
    constexpr float fs = 88200.0f;
    for (const auto& c : {WeightCase{1, 0.5}, WeightCase{2, 0.1}, WeightCase{0, -1.0}})
    {
        auto wrapper = makeWrapper<2, 2, FastPole>(fs, {1.0f, 0.0f}, 0, c.crossfadeMode);
        for (int i = 0; i < 200; ++i)
            wrapper->processSample(1.0);
        wrapper->setParameter(0, 0.0f);
        wrapper->setParameter(1, 1.0f);
        const double first = wrapper->processSample(1.0);
        if (c.weightAtHalf < 0.0)
        {
            EXPECT_FALSE(wrapper->isCrossfading());
            continue;
        }
        EXPECT_NEAR(first, 3.0, 1e-12) << "the first crossfade sample is the previous cascade alone";
        for (int i = 1; i < 441; ++i)
            wrapper->processSample(1.0);
        const double y = wrapper->processSample(1.0); // t = 441/882 before the update
        const double weight = (y - 3.0) / (-1.0 - 3.0);
        EXPECT_NEAR(weight, c.weightAtHalf, 1e-9) << "mode " << c.crossfadeMode;
    }
}

TEST(FilterFactorizerWrapper, ChangeDuringACrossfadeWaitsForItsEnd)
{
    constexpr float fs = 88200.0f;
    auto wrapper = makeWrapper<2, 2, FastPole>(fs, {1.0f, 0.0f});
    wrapper->setParameter(1, 1.0f);
    wrapper->processSample(1.0);
    ASSERT_TRUE(wrapper->isCrossfading());
    wrapper->setParameter(1, 0.5f);
    const auto poleOf = [&] { return wrapper->getSection(0).analogDenominator[0]; };
    int samples = 1;
    while (wrapper->isCrossfading())
    {
        EXPECT_DOUBLE_EQ(poleOf(), 60000.0);
        wrapper->processSample(1.0);
        ++samples;
    }
    EXPECT_EQ(samples, 883);
    EXPECT_DOUBLE_EQ(poleOf(), 60000.0);
    EXPECT_TRUE(wrapper->isRebuildPending());
    wrapper->processSample(1.0);
    EXPECT_DOUBLE_EQ(poleOf(), 40000.0);
}

TEST(FilterFactorizerWrapper, ResetClearsTheCascadeButNotACrossfade)
{
    constexpr float fs = 88200.0f;
    auto wrapper = makeWrapper<2, 2, FastPole>(fs, {1.0f, 0.0f});
    wrapper->processSample(1.0);
    wrapper->setParameter(1, 1.0f);
    wrapper->processSample(1.0);
    wrapper->reset();
    EXPECT_TRUE(wrapper->isCrossfading());
    const std::array<double, 3> atRest{};
    EXPECT_EQ(wrapper->getSection(0).yHistory, atRest);
}

// A NaN that entered during a crossfade sits in the outgoing cascade too: the full reset clears both
// and ends the fade, so the next output is the new cascade's from rest.
TEST(FilterFactorizerWrapper, FullResetClearsBothCascadesAndEndsACrossfade)
{
    constexpr float fs = 88200.0f;
    auto wrapper = makeWrapper<2, 2, FastPole>(fs, {1.0f, 0.0f});
    auto settled = makeWrapper<2, 2, FastPole>(fs, {1.0f, 1.0f});
    wrapper->processSample(1.0);
    wrapper->setParameter(1, 1.0f);
    wrapper->processSample(1.0);
    ASSERT_TRUE(wrapper->isCrossfading());
    EXPECT_TRUE(std::isnan(wrapper->processSample(std::numeric_limits<double>::quiet_NaN())));
    wrapper->resetAll();
    EXPECT_FALSE(wrapper->isCrossfading());
    for (int n = 0; n < 100; ++n)
    {
        const double x = std::sin(0.01 * n);
        ASSERT_EQ(wrapper->processSample(x), settled->processSample(x)) << n;
    }
}

TEST(FilterFactorizerWrapper, SampleRateChangeRedigitisesWithoutACrossfade)
{
    auto wrapper = makeWrapper<6, 2, SweptSix>(88200.0f, {0.3f, 0.7f});
    EXPECT_EQ(wrapper->getCrossfadeLength(), 882);
    wrapper->setSampleRate(96000.0f);
    EXPECT_EQ(wrapper->getCrossfadeLength(), 960);
    wrapper->processSample(0.0);
    EXPECT_FALSE(wrapper->isCrossfading());
    expectMatchesAnalog(*wrapper, 96000.0f, "after the rate change");
}

// Runs a low sine through a wrapper whose knob 0 moves from `from` to `to` and through one that
// stays; returns the largest difference after the change, for the system's hand-over and for a
// restart from rest (structure mode 1), with the steady output's amplitude.
struct Continuity
{
    double deviation = 0.0, restDeviation = 0.0, amplitude = 0.0;
    double largestStep = 0.0, steadyStep = 0.0; // sample-to-sample changes after and before
    int sectionsBefore = 0, sectionsAfter = 0;
    bool crossfaded = false;
};

template <int N, typename Layout> Continuity continuityThroughChange(float from, float to)
{
    constexpr float fs = 88200.0f;
    auto switched = makeWrapper<N, 2, Layout>(fs, {from, 0.0f});
    auto fromRest = makeWrapper<N, 2, Layout>(fs, {from, 0.0f}, 1);
    auto reference = makeWrapper<N, 2, Layout>(fs, {from, 0.0f});
    auto input = [&](int n) { return std::sin(2.0 * std::numbers::pi * 120.0 * n / fs); };
    Continuity c;
    c.sectionsBefore = switched->getNumSections();
    double previous = 0.0;
    for (int n = 0; n < 20000; ++n)
    {
        const double y = switched->processSample(input(n));
        if (n > 10000)
            c.steadyStep = std::max(c.steadyStep, std::abs(y - previous));
        previous = y;
        fromRest->processSample(input(n));
        c.amplitude = std::max(c.amplitude, std::abs(reference->processSample(input(n))));
    }
    switched->setParameter(0, to);
    fromRest->setParameter(0, to);
    for (int n = 20000; n < 22000; ++n)
    {
        const double expected = reference->processSample(input(n));
        const double y = switched->processSample(input(n));
        c.largestStep = std::max(c.largestStep, std::abs(y - previous));
        previous = y;
        c.deviation = std::max(c.deviation, std::abs(y - expected));
        c.restDeviation = std::max(c.restDeviation, std::abs(fromRest->processSample(input(n)) - expected));
        c.crossfaded = c.crossfaded || switched->isCrossfading();
    }
    c.sectionsAfter = switched->getNumSections();
    return c;
}

// A real pole at -1000 and a resonant pair whose modulus crosses it (999.5 to 1000.5): the first-
// and second-order sections swap places in pole order.
struct Crossing
{
    static void place(const float* k, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
    {
        const double modulus = 999.5 + k[0];
        const double imag = std::sqrt(modulus * modulus - 600.0 * 600.0);
        zeros = {-30.0};
        poles = {-1000.0, {-600.0, imag}, {-600.0, -imag}};
        gain = 1.0e6;
    }
};

// Two first-order sections become one second-order section and back while the transfer function
// barely changes: the output must continue as if nothing happened (the system's modes start no
// crossfade here). Starting the new cascade from rest is the fault this catches, and the test must
// be able to see it.
TEST(FilterFactorizerWrapper, OutputContinuesThroughMergeAndSplit)
{
    struct Case
    {
        Continuity result;
        int before, after;
        const char* what;
    };
    // Above 0.5 the poles are real (three sections), below complex (two).
    for (const auto& c : {Case{continuityThroughChange<3, NearCritical>(0.49f, 0.51f), 2, 3, "split"},
                          Case{continuityThroughChange<3, NearCritical>(0.51f, 0.49f), 3, 2, "merge"}})
    {
        EXPECT_EQ(c.result.sectionsBefore, c.before) << c.what;
        EXPECT_EQ(c.result.sectionsAfter, c.after) << c.what;
        EXPECT_FALSE(c.result.crossfaded) << c.what;
        EXPECT_LT(c.result.deviation, 2e-3 * c.result.amplitude) << c.what;
        EXPECT_GT(c.result.restDeviation, 0.1 * c.result.amplitude) << c.what;
    }
}

// A resonant pair overtaking a real pole swaps a first- and a second-order section and moves the
// zero to the other one: no history maps onto the new cascade, so it must start from rest behind a
// crossfade rather than from a state that does not belong to it.
TEST(FilterFactorizerWrapper, RegroupingTheHandOverCannotMapCrossfadesFromRest)
{
    for (const auto& [from, to] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}})
    {
        const Continuity c = continuityThroughChange<3, Crossing>(from, to);
        EXPECT_EQ(c.sectionsBefore, 2);
        EXPECT_EQ(c.sectionsAfter, 2);
        EXPECT_TRUE(c.crossfaded) << from;
        EXPECT_LT(c.largestStep, 1.5 * c.steadyStep) << from;
        EXPECT_LT(c.deviation, c.amplitude) << from;
    }
}

// A large move crossfades: the output's sample-to-sample change never exceeds what the two
// steady filters show, so there is no click.
TEST(FilterFactorizerWrapper, OutputContinuesThroughACrossfade)
{
    constexpr float fs = 88200.0f;
    auto wrapper = makeWrapper<3, 2, NearCritical>(fs, {0.2f, 0.0f});
    auto before = makeWrapper<3, 2, NearCritical>(fs, {0.2f, 0.0f});
    auto after = makeWrapper<3, 2, NearCritical>(fs, {0.2f, 1.0f});
    auto input = [&](int n) { return std::sin(2.0 * std::numbers::pi * 300.0 * n / fs); };
    double previous = 0.0, steadyStep = 0.0, lastBefore = 0.0, lastAfter = 0.0;
    for (int n = 0; n < 20000; ++n)
    {
        previous = wrapper->processSample(input(n));
        const double b = before->processSample(input(n));
        const double a = after->processSample(input(n));
        if (n > 0)
            steadyStep = std::max({steadyStep, std::abs(b - lastBefore), std::abs(a - lastAfter)});
        lastBefore = b;
        lastAfter = a;
    }
    wrapper->setParameter(1, 1.0f);
    const double first = wrapper->processSample(input(20000));
    EXPECT_EQ(first, before->processSample(input(20000)));
    ASSERT_TRUE(wrapper->isCrossfading());
    previous = first;
    double largestStep = 0.0;
    for (int n = 20001; n < 24000; ++n)
    {
        const double y = wrapper->processSample(input(n));
        largestStep = std::max(largestStep, std::abs(y - previous));
        previous = y;
    }
    EXPECT_FALSE(wrapper->isCrossfading());
    EXPECT_LT(largestStep, 1.2 * steadyStep);
}

// The running cascade is computed side by side, not section by section: its output and the state it
// leaves must be bit for bit those of each section's own direct form run in turn, for cascades of
// odd and even length, across a reset and across rebuilds that hand the state over.
TEST(FilterFactorizerWrapper, RunsEachSectionsDirectFormBitForBit)
{
    constexpr float fs = 192000.0f;
    const std::vector<double> x = PyraneTest::uniformNoise<double>(3000, 11u);
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    auto check = [&](auto& wrapper, int sectionsSeen[2], const char* name)
    {
        using Sections = std::vector<TBiquadraticFilter<double>>;
        // Copies of the running sections, from the wrapper's current state.
        const auto copy = [&]
        {
            Sections copies(static_cast<std::size_t>(wrapper.getNumSections()));
            for (int i = 0; i < wrapper.getNumSections(); ++i)
            {
                const auto& s = wrapper.getSection(i);
                auto& c = copies[static_cast<std::size_t>(i)];
                c.digitalNumerator = s.digitalNumerator;
                c.digitalDenominator = s.digitalDenominator;
                c.xHistory = s.xHistory;
                c.yHistory = s.yHistory;
            }
            return copies;
        };
        std::size_t n = 0;
        const auto run = [&](Sections& reference, int count)
        {
            for (int k = 0; k < count; ++k, ++n)
            {
                double y = x[n % x.size()];
                for (auto& s : reference)
                    y = s.processDirect(y);
                ASSERT_EQ(bits(wrapper.processSample(x[n % x.size()])), bits(y)) << name << " sample " << n;
            }
            for (int i = 0; i < wrapper.getNumSections(); ++i)
            {
                EXPECT_EQ(wrapper.getSection(i).xHistory, reference[static_cast<std::size_t>(i)].xHistory) << name;
                EXPECT_EQ(wrapper.getSection(i).yHistory, reference[static_cast<std::size_t>(i)].yHistory) << name;
            }
        };
        for (int round = 0; round < 6; ++round)
        {
            Sections reference = copy();
            sectionsSeen[wrapper.getNumSections() % 2] += 1;
            run(reference, 400);
            if (round == 2)
                wrapper.reset();
            else
                wrapper.setParameter(0, 0.1f + 0.15f * static_cast<float>(round));
            // A rebuild happens at the next sample; one that crossfades runs to its end first.
            wrapper.processSample(x[n++ % x.size()]);
            while (wrapper.isCrossfading())
                wrapper.processSample(x[n++ % x.size()]);
        }
    };
    int sectionsSeen[2] = {0, 0};
    auto six = makeWrapper<6, 2, SweptSix>(fs, {0.2f, 0.3f});
    check(*six, sectionsSeen, "six");
    auto five = makeWrapper<5, 1, ExampleOne>(fs, {0.5f});
    check(*five, sectionsSeen, "five");
    EXPECT_GT(sectionsSeen[0], 0) << "an even cascade";
    EXPECT_GT(sectionsSeen[1], 0) << "an odd cascade";
}

// The block path is the per-sample path bit for bit, through rebuilds, crossfades (a change made
// during one included) and regroupings that change the number and orders of the sections, for
// block sizes from 1 up and in place.
TEST(FilterFactorizerWrapper, BlockProcessingEqualsSampleBySampleBitForBit)
{
    constexpr float fs = 176400.0f;
    auto perSample = makeWrapper<6, 2, SweptSix>(fs, {0.0f, 0.0f});
    auto blockwise = makeWrapper<6, 2, SweptSix>(fs, {0.0f, 0.0f});
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::uniform_real_distribution<float> knob(0.0f, 1.0f);
    const int blockSizes[] = {1, 2, 3, 4, 5, 6, 7, 64, 700};
    std::vector<int> sectionCounts;
    for (int b = 0; b < 400; ++b)
    {
        if (b % 3 == 0)
        {
            const int index = b % 2;
            const float value = knob(rng);
            perSample->setParameter(index, value);
            blockwise->setParameter(index, value);
        }
        const int n = blockSizes[b % 9];
        std::vector<double> x(static_cast<size_t>(n));
        for (double& v : x)
            v = noise(rng);
        std::vector<double> y = x;
        blockwise->processBlock(y.data(), y.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(y[static_cast<size_t>(i)], perSample->processSample(x[static_cast<size_t>(i)])) << b << " " << i;
        sectionCounts.push_back(blockwise->getNumSections());
    }
    std::sort(sectionCounts.begin(), sectionCounts.end());
    EXPECT_LT(sectionCounts.front(), sectionCounts.back()) << "the sweep should regroup the sections";
}

// A caller's own per-sample loop over the steady cascade is the per-sample path bit for bit: the
// wrapper declines while a set waits or a crossfade runs (the caller then takes processSample), and
// the histories it hands back carry on, through regroupings that change the number of sections.
TEST(FilterFactorizerWrapper, SteadyCascadeEqualsSampleBySampleBitForBit)
{
    constexpr float fs = 96000.0f;
    auto perSample = makeWrapper<6, 2, SweptSix>(fs, {0.0f, 0.0f});
    auto steady = makeWrapper<6, 2, SweptSix>(fs, {0.0f, 0.0f});
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::uniform_real_distribution<float> knob(0.0f, 1.0f);
    const int blockSizes[] = {1, 5, 64, 300, 2};
    std::vector<int> sectionCounts;
    int declined = 0, taken = 0;
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (int b = 0; b < 600; ++b)
    {
        // A change every 1500 samples or so, so crossfades of 960 samples end between them.
        if (b % 20 == 0)
        {
            const int index = b % 40 == 0 ? 1 : 0;
            const float value = knob(rng);
            perSample->setParameter(index, value);
            steady->setParameter(index, value);
        }
        const int n = blockSizes[b % 5];
        std::vector<double> x(static_cast<size_t>(n));
        for (double& v : x)
            v = noise(rng);
        std::vector<double> y(x.size());
        const bool waiting = steady->isRebuildPending() || steady->isCrossfading();
        const bool ran = steady->runSteady(
            [&](auto& cascade)
            {
                for (int i = 0; i < n; ++i)
                    y[static_cast<size_t>(i)] = cascade.processSample(x[static_cast<size_t>(i)]);
            });
        ASSERT_EQ(ran, !waiting) << b;
        if (!ran)
            for (int i = 0; i < n; ++i)
                y[static_cast<size_t>(i)] = steady->processSample(x[static_cast<size_t>(i)]);
        (ran ? taken : declined) += 1;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(bits(y[static_cast<size_t>(i)]), bits(perSample->processSample(x[static_cast<size_t>(i)])))
                << b << " " << i;
        sectionCounts.push_back(steady->getNumSections());
    }
    for (int i = 0; i < steady->getNumSections(); ++i)
    {
        EXPECT_EQ(steady->getSection(i).xHistory, perSample->getSection(i).xHistory);
        EXPECT_EQ(steady->getSection(i).yHistory, perSample->getSection(i).yHistory);
    }
    EXPECT_GT(declined, 0);
    EXPECT_GT(taken, 0);
    std::sort(sectionCounts.begin(), sectionCounts.end());
    EXPECT_LT(sectionCounts.front(), sectionCounts.back()) << "the sweep should regroup the sections";
}
