#include "circuits/TriodeODEStages.h"
#include "models/VoxAC30.h"
#include "tests/support/GuitarRiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace
{

using PyraneLib::TriodeStepTolerance;
using PyraneLib::VoxAC30;

struct Render
{
    std::vector<double> out;
    std::array<std::uint64_t, 2> iterations{}; // each stage's, over the whole riff
    std::uint64_t secondStageRestarts = 0;
};

// A logarithmic sine sweep from 40 Hz to 8 kHz at the riff's peak level, three seconds long.
std::vector<float> sweep(float rate)
{
    const double seconds = 3.0, low = 40.0, high = 8000.0, level = std::pow(10.0, GuitarRiff::peakCeilingDb / 20.0);
    const double k = std::log(high / low);
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t n = 0; n < x.size(); ++n)
    {
        const double t = static_cast<double>(n) / rate;
        x[n] = static_cast<float>(level * std::sin(2.0 * M_PI * low * seconds / k * (std::exp(t / seconds * k) - 1.0)));
    }
    return x;
}

// The signal through the full chain at the model's rate, in blocks as the processor hands them over;
// both stages solve to the tolerance given, or to their own defaults.
using Tolerance = std::optional<TriodeStepTolerance>;
constexpr Tolerance defaults = std::nullopt;

Render render(float rate, float gain, const Tolerance& tolerance, const std::vector<float>& signal)
{
    VoxAC30 model(rate);
    model.setParameter(VoxAC30::circuitModeParameter, 0.0f);
    model.setParameter(VoxAC30::gain, gain);
    model.setParameter(VoxAC30::volume, 1.0f);
    if (tolerance)
        model.setStepTolerance(*tolerance);
    model.clearIterationStatistics();
    const std::vector<double> x(signal.begin(), signal.end());
    Render r;
    r.out.resize(x.size());
    constexpr std::size_t block = 256;
    for (std::size_t at = 0; at < x.size(); at += block)
        model.process(x.data() + at, r.out.data() + at, static_cast<int>(std::min(block, x.size() - at)));
    const VoxAC30::IterationStatistics* stages[] = {&model.getFirstStageIterations(),
                                                    &model.getSecondStageIterations()};
    for (std::size_t stage = 0; stage < 2; ++stage)
        for (std::size_t i = 0; i < stages[stage]->histogram.size(); ++i)
            r.iterations[stage] += i * stages[stage]->histogram[i];
    // The second stage's first attempt takes at most 16 iterations; a sample that took more restarted.
    for (std::size_t i = 17; i < stages[1]->histogram.size(); ++i)
        r.secondStageRestarts += stages[1]->histogram[i];
    return r;
}

Render render(float rate, float gain, const Tolerance& tolerance)
{
    return render(rate, gain, tolerance, GuitarRiff::make(rate));
}

// Error RMS over signal RMS, in dB.
double errorDb(const std::vector<double>& reference, const std::vector<double>& y)
{
    double error = 0.0, signal = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i)
    {
        error += (y[i] - reference[i]) * (y[i] - reference[i]);
        signal += reference[i] * reference[i];
    }
    return 10.0 * std::log10(error / signal);
}

struct SolveCase
{
    const char* what;
    float rate; // the model's rate: 44.1 kHz runs at four times, 96 kHz at twice
    float gain;
};

class VoxAC30Solve : public testing::TestWithParam<SolveCase>
{
};

// The default step tolerances end many samples' solves a step early; the riff must sound as the
// reference solve plays it, and the early ends must actually happen.
TEST_P(VoxAC30Solve, DefaultToleranceRendersAsTheReferenceSolveWithFewerIterations)
{
    const SolveCase c = GetParam();
    const Render reference = render(c.rate, c.gain, PyraneLib::referenceStepTolerance);
    const Render quick = render(c.rate, c.gain, defaults);
    for (const double v : quick.out)
        ASSERT_TRUE(std::isfinite(v)) << c.what;
    EXPECT_LT(errorDb(reference.out, quick.out), -50.0) << c.what;
    // The first stage ends most of its solves a step early; the second, which rings on the edges
    // the first one hands it, some.
    EXPECT_LT(static_cast<double>(quick.iterations[0]), 0.95 * static_cast<double>(reference.iterations[0])) << c.what;
    EXPECT_LT(quick.iterations[1], reference.iterations[1]) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Riff, VoxAC30Solve,
                         testing::Values(SolveCase{"44.1 kHz low gain", 176400.0f, 0.1f},
                                         SolveCase{"44.1 kHz full gain", 176400.0f, 1.0f},
                                         SolveCase{"96 kHz low gain", 192000.0f, 0.1f},
                                         SolveCase{"96 kHz full gain", 192000.0f, 1.0f}));

struct FullGainCase
{
    const char* what;
    float rate;
    bool riff; // else the sweep
};

class VoxAC30FullGainSolve : public testing::TestWithParam<FullGainCase>
{
};

// Driven flat out, the gain triode's plate is slammed to its floor and the cathode follower cut off
// and back on edge after edge; the solve must still find the one physical solution, so that solving
// a hundred times tighter barely moves the render. On the riff it finds it without restarting
// (bar a handful of samples); the sweep's loud highs still restart some.
TEST_P(VoxAC30FullGainSolve, SolvesReproduciblyWithoutRestarts)
{
    const FullGainCase c = GetParam();
    const std::vector<float> x = c.riff ? GuitarRiff::make(c.rate) : sweep(c.rate);
    const Render reference = render(c.rate, 1.0f, PyraneLib::referenceStepTolerance, x);
    const Render tight = render(c.rate, 1.0f, TriodeStepTolerance{1e-8, 1e-8}, x);
    const Render quick = render(c.rate, 1.0f, defaults, x);
    EXPECT_LT(errorDb(tight.out, reference.out), -80.0) << c.what;
    EXPECT_LT(errorDb(tight.out, quick.out), -80.0) << c.what;
    if (!c.riff)
        return;
    const auto samples = static_cast<double>(x.size());
    EXPECT_LT(static_cast<double>(reference.secondStageRestarts), 1e-4 * samples) << c.what;
    EXPECT_LT(static_cast<double>(quick.secondStageRestarts), 1e-4 * samples) << c.what;
}

INSTANTIATE_TEST_SUITE_P(RiffAndSweep, VoxAC30FullGainSolve,
                         testing::Values(FullGainCase{"44.1 kHz riff", 176400.0f, true},
                                         FullGainCase{"44.1 kHz sweep", 176400.0f, false},
                                         FullGainCase{"96 kHz riff", 192000.0f, true},
                                         FullGainCase{"96 kHz sweep", 192000.0f, false}));

} // namespace
