#include "circuits/TriodeODEStages.h"
#include "models/VoxAC30.h"
#include "tests/support/GuitarRiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

using PyraneLib::TriodeStepTolerance;
using PyraneLib::VoxAC30;

struct Render
{
    std::vector<double> out;
    std::array<std::uint64_t, 2> iterations{}; // each stage's, over the whole riff
};

// The riff through the full chain at the model's rate, in blocks as the processor hands them over.
Render render(float rate, float gain, const TriodeStepTolerance& tolerance)
{
    VoxAC30 model(rate);
    model.setParameter(VoxAC30::circuitModeParameter, 0.0f);
    model.setParameter(VoxAC30::gain, gain);
    model.setParameter(VoxAC30::volume, 1.0f);
    model.setStepTolerance(tolerance);
    model.clearIterationStatistics();
    const std::vector<float> riff = GuitarRiff::make(rate);
    const std::vector<double> x(riff.begin(), riff.end());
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
    return r;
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

// The default step tolerance ends many samples' solves a step early; the riff must sound as the
// reference solve plays it, and the early ends must actually happen.
TEST_P(VoxAC30Solve, DefaultToleranceRendersAsTheReferenceSolveWithFewerIterations)
{
    const SolveCase c = GetParam();
    const Render reference = render(c.rate, c.gain, PyraneLib::referenceStepTolerance);
    const Render quick = render(c.rate, c.gain, PyraneLib::defaultStepTolerance);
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

} // namespace
