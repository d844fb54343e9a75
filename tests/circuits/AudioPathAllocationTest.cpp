/*
 * Checks that filters whose knobs move while audio runs do not allocate. One test sweeps a
 * factorised sixth-order filter through pole moves and regroupings, the other glides a
 * second-order low-pass to a new target. Parameters are set before the counter is created, so only
 * the sample processing is counted.
 */
#include "circuits/FilterFactorizerWrapper.h"
#include "circuits/FilterParameterChangeSmoother.h"
#include "tests/circuits/RootPlacedFilter.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

using namespace PyraneLib;
using FilterResponse::Complex;

namespace
{

// Knob 0 moves a real pole far (crossfades), knob 1 turns a real pair complex (regroups).
struct Regrouping
{
    static void place(const float* k, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
    {
        // Knob 1 at 0 gives zeta 1.5 and real poles near -764 and -5236; at 1 it gives zeta 0.5
        // and the complex pair -1000 +/- 1732i.
        const double zeta = 1.5 - k[1];
        const Complex root = std::sqrt(Complex(zeta * zeta - 1.0, 0.0)) * 2000.0;
        zeros = {-30.0 - 3000.0 * k[0], {-800.0, 300.0}, {-800.0, -300.0}, -5000.0};
        poles = {-10.0 - 9000.0 * k[0], -zeta * 2000.0 + root, -zeta * 2000.0 - root,
                 {-400.0, 3000.0},      {-400.0, -3000.0},     -40000.0};
        if (zeta > 1.0)
            poles[1].imag(0.0), poles[2].imag(0.0);
        gain = 1.0e3;
    }
};

class QuietKnobFilter : public ParametricIIRFilter<double, 2, 1>
{
public:
    explicit QuietKnobFilter(float rate) : ParametricIIRFilter(rate) { computeCoefficients(); }
    void computeCoefficients() override
    {
        // Coefficients run from the lowest power of s upwards. The knob moves the corner from 200
        // to 5000 Hz.
        const double wc = 2.0 * std::numbers::pi * (200.0 + 4800.0 * getParameter(0));
        analogNumerator = {wc * wc, 0.0, 0.0};
        analogDenominator = {wc * wc, wc * std::numbers::sqrt2, 1.0};
        updateCoefficients();
    }
};

} // namespace

TEST(AudioPathAllocation, FactoriserRebuildsAndCrossfadesWithoutAllocating)
{
    using Filter = RootPlacedFilter<6, 2, Regrouping>;
    FilterFactorizerWrapper<double, Filter, 6> wrapper(
        std::make_unique<Filter>(176400.0f, std::array<float, 2>{0.0f, 0.0f}));
    long total = 0;
    int crossfades = 0;
    for (int change = 0; change < 60; ++change)
    {
        // Knobs take turns, with values that jump about in tenths: 0, 0.7, 0.3, 1.0 and so on.
        wrapper.setParameter(change % 2, static_cast<float>((change * 7) % 11) / 10.0f);
        const AllocationCounter counter;
        wrapper.processSample(1.0);
        // Without this tally, a sweep that never crossfaded would pass with zero allocations.
        crossfades += wrapper.isCrossfading() ? 1 : 0;
        for (int i = 0; i < 2000; ++i)
            wrapper.processSample(i % 100 == 0 ? 1.0 : 0.0);
        total += counter.count();
    }
    EXPECT_EQ(total, 0);
    EXPECT_GT(crossfades, 0) << "the sweep must exercise crossfades";
}

TEST(AudioPathAllocation, SmootherGlidesWithoutAllocating)
{
    FilterParameterChangeSmoother<double, QuietKnobFilter> smoother(std::make_unique<QuietKnobFilter>(96000.0f), 0.001f,
                                                                    0.01f);
    smoother.setTarget(0, 1.0f);
    const AllocationCounter counter;
    while (smoother.isSmoothing())
        smoother.processSample(0.5);
    EXPECT_EQ(counter.count(), 0);
}
