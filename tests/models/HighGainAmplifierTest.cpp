// What the two high-gain amplifiers share: the four preamp lanes chained a sample apart, a reset
// that plays as new, and a bounded Newton effort when driven hard.
#include "models/EVH5150III.h"
#include "models/Peavey5150.h"
#include "tests/models/ModelSignals.h"
#include "tests/support/GuitarRiff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace
{

using namespace ModelSignals;

using PyraneLib::EVH5150III;
using PyraneLib::Peavey5150;

// Each amplifier's own test signal and the margins its circuit needs.
template <typename Model> struct Amplifier;

template <> struct Amplifier<EVH5150III>
{
    static std::vector<double> signal(int n, double rate, double amplitude) { return chord(n, rate, amplitude); }
    static constexpr double hardDrive = 1.0;
    static constexpr double resetRelativeTolerance = 0.0;
    static constexpr float laneReached = 1e-2f;
};

template <> struct Amplifier<Peavey5150>
{
    static std::vector<double> signal(int n, double rate, double amplitude) { return pluck(n, rate, amplitude); }
    static constexpr double hardDrive = 2.0;
    static constexpr double resetRelativeTolerance = 1e-9;
    static constexpr float laneReached = 1e-4f;
};

template <typename Model> class HighGainAmplifier : public testing::Test
{
protected:
    using Traits = Amplifier<Model>;
    static std::unique_ptr<Model> makeModel(float rate = 96000.0f) { return std::make_unique<Model>(rate); }
};

using Models = testing::Types<EVH5150III, Peavey5150>;
TYPED_TEST_SUITE(HighGainAmplifier, Models);

// A model's members include cache-line-aligned ones (its filters' triple buffers), so the compiler
// may move its members with aligned moves as wide as that alignment: the heap must honour it. The
// models' own operator new used to place them on 16 bytes whatever their alignment.
TYPED_TEST(HighGainAmplifier, ANewModelLiesOnItsOwnAlignment)
{
    static_assert(alignof(TypeParam) > 16);
    for (int i = 0; i < 8; ++i)
    {
        const auto model = this->makeModel();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(model.get()) % alignof(TypeParam), 0u);
    }
}

TYPED_TEST(HighGainAmplifier, LaneNPicksUpAStepNSamplesLate)
{
    auto quiet = this->makeModel();
    auto stepped = this->makeModel();
    for (int n = 0; n < 6; ++n)
    {
        const double zero = 0.0, step = 0.5;
        double out = 0.0;
        quiet->process(&zero, &out, 1);
        stepped->process(&step, &out, 1);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float a = quiet->getLaneStage().gridOutput[lane];
            const float b = stepped->getLaneStage().gridOutput[lane];
            // The lanes iterate together, so an untouched lane may move by up to Newton's tolerance.
            if (n < lane)
                EXPECT_LE(std::abs(a - b), 1e-4f) << "lane " << lane << " sample " << n;
            else
                EXPECT_GT(std::abs(a - b), TestFixture::Traits::laneReached) << "lane " << lane << " sample " << n;
        }
    }
}

TYPED_TEST(HighGainAmplifier, ResetReturnsToTheNewModelsOutput)
{
    using Traits = typename TestFixture::Traits;
    const std::vector<double> x = Traits::signal(2000, 96000.0, 1.0);
    for (const float mode : {0.0f, 0.5f})
    {
        auto fresh = this->makeModel();
        fresh->setParameter(TypeParam::circuitModeParameter, mode);
        const std::vector<double> expected = run(*fresh, x);
        auto used = this->makeModel();
        used->setParameter(TypeParam::circuitModeParameter, mode);
        run(*used, Traits::signal(5000, 96000.0, 1.0));
        used->reset();
        const std::vector<double> again = run(*used, x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(again[i], expected[i], 1e-9 + Traits::resetRelativeTolerance * std::abs(expected[i]))
                << mode << " at " << i;
    }
}

// Full chain at the extreme rates, the lead gain up (and once down), the amplifier's own signal and a
// full-scale square: finite everywhere, no sample at the iteration cap, few iterations on average.
TYPED_TEST(HighGainAmplifier, DrivenHardStaysFiniteWithABoundedIterationCount)
{
    using Traits = typename TestFixture::Traits;
    struct HardSignal
    {
        const char* what;
        float rate;
        float gain;
        bool square;
    };
    const HardSignal signals[] = {{"signal 44.1k", 44100.0f, 1.0f, false},
                                  {"signal 192k", 192000.0f, 1.0f, false},
                                  {"square 44.1k", 44100.0f, 1.0f, true},
                                  {"square 192k clean", 192000.0f, 0.0f, true},
                                  {"square 192k", 192000.0f, 1.0f, true}};
    for (const HardSignal& s : signals)
    {
        SCOPED_TRACE(s.what);
        auto model = this->makeModel(s.rate);
        model->setParameter(TypeParam::circuitModeParameter, 0.0f);
        model->setParameter(TypeParam::leadGain, s.gain);
        const int n = static_cast<int>(s.rate / 2);
        std::vector<double> x = Traits::signal(n, s.rate, Traits::hardDrive);
        if (s.square)
            for (int i = 0; i < n; ++i)
                x[static_cast<size_t>(i)] = std::fmod(i * 110.0 / s.rate, 1.0) < 0.5 ? 1.0 : -1.0;
        model->clearIterationHistogram();
        const std::vector<double> y = run(*model, x);
        for (const double v : y)
            ASSERT_TRUE(std::isfinite(v));
        const auto& histogram = model->getIterationHistogram();
        EXPECT_EQ(std::accumulate(histogram.begin(), histogram.end(), std::uint64_t{0}), static_cast<std::uint64_t>(n));
        EXPECT_EQ(histogram[TypeParam::maxIterations], 0u) << "no sample may run into the iteration cap";
        double sum = 0.0;
        for (size_t k = 0; k < histogram.size(); ++k)
            sum += static_cast<double>(k * histogram[k]);
        EXPECT_LT(sum / n, 6.0);
    }
}

// What a guitar cabinet passes, roughly: two Butterworth low-pass sections at 5 kHz. Bare, a
// high-gain amplifier's square edges land a rounding's worth earlier or later with any change of the
// solve (solving ten times tighter moves its full-gain render by -46 dB there); every preset plays
// through a cabinet, which leaves the tone the edges carry.
std::vector<double> throughCabinet(std::vector<double> y, double rate)
{
    const double w = 2.0 * 3.14159265358979323846 * 5000.0 / rate, alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha, b0 = (1.0 - std::cos(w)) / 2.0 / a0, b1 = 2.0 * b0;
    const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    for (int section = 0; section < 2; ++section)
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : y)
        {
            const double out = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

// The riff through a model as it plays and through one solved as configure sets it (the yardstick),
// both through a cabinet's roll-off: the difference RMS over the yardstick's RMS in dB, and the
// Newton iterations each took. The model as it plays never reaches the iteration cap.
struct AgainstTheYardstick
{
    double decibels;
    std::uint64_t iterations, yardstickIterations;
};

template <typename Model, typename Configure>
AgainstTheYardstick renderAgainstTheYardstick(float rate, float gain, Configure&& configure)
{
    const std::vector<float> riff = GuitarRiff::make(rate, 3.0);
    const std::vector<double> x(riff.begin(), riff.end());
    auto playing = std::make_unique<Model>(rate);
    auto yardstick = std::make_unique<Model>(rate);
    configure(*yardstick);
    for (Model* model : {playing.get(), yardstick.get()})
    {
        model->setParameter(Model::leadGain, gain);
        model->clearIterationHistogram();
    }
    const std::vector<double> y = throughCabinet(run(*playing, x), rate),
                              expected = throughCabinet(run(*yardstick, x), rate);
    double error = 0.0, signal = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        EXPECT_TRUE(std::isfinite(y[i])) << i;
        error += (y[i] - expected[i]) * (y[i] - expected[i]);
        signal += expected[i] * expected[i];
    }
    EXPECT_GT(signal, 0.0);
    const auto total = [](const auto& histogram)
    {
        std::uint64_t sum = 0;
        for (std::size_t k = 0; k < histogram.size(); ++k)
            sum += k * histogram[k];
        return sum;
    };
    EXPECT_EQ(playing->getIterationHistogram()[Model::maxIterations], 0u);
    return {10.0 * std::log10(error / signal), total(playing->getIterationHistogram()),
            total(yardstick->getIterationHistogram())};
}

// The lanes solve to a looser Newton tolerance than the stage's own, which saves iterations; the
// riff through the amplifier and a cabinet's roll-off stays within -50 dB (difference RMS over signal RMS) of the
// reference solved to 1 mV in the reference order, at low and full gain, at both ends of the host rates and at the
// default preset's four-times oversampling.
TYPED_TEST(HighGainAmplifier, TheLooseToleranceRendersTheRiffWithinMinus50dBOfTheReferenceSolve)
{
    for (const float rate : {44100.0f, 96000.0f, 4.0f * 44100.0f})
        for (const float gain : {0.1f, 1.0f})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, gain " + std::to_string(gain));
            const auto result = renderAgainstTheYardstick<TypeParam>(
                rate, gain,
                [](TypeParam& reference)
                {
                    reference.setLaneStepTolerance(1e-3f);
                    reference.setLaneSolveOrder(PyraneLib::LaneSolveOrder::reference);
                    ASSERT_GE(PyraneLib::highGainLaneStepTolerance, 10.0f * reference.getLaneStage().stepTolerance);
                });
            EXPECT_LT(result.decibels, -50.0);
            EXPECT_LT(result.iterations, result.yardstickIterations);
        }
}

// The lanes form their steps with the input currents last; at the same tolerance the riff renders
// within -50 dB of the reference order, with about as many iterations.
TYPED_TEST(HighGainAmplifier, TheInputLastOrderRendersTheRiffWithinMinus50dBOfTheReferenceOrder)
{
    static_assert(PyraneLib::highGainLaneSolveOrder == PyraneLib::LaneSolveOrder::inputLast);
    for (const float rate : {44100.0f, 96000.0f, 4.0f * 44100.0f})
        for (const float gain : {0.1f, 1.0f})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, gain " + std::to_string(gain));
            const auto result = renderAgainstTheYardstick<TypeParam>(
                rate, gain,
                [](TypeParam& reference) { reference.setLaneSolveOrder(PyraneLib::LaneSolveOrder::reference); });
            EXPECT_LT(result.decibels, -50.0);
            EXPECT_LT(static_cast<double>(result.iterations), 1.01 * static_cast<double>(result.yardstickIterations));
        }
}

} // namespace
