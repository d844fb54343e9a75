/*
 * Runs an audio thread against a control thread on one shared object and checks that knob changes
 * survive the hand-over. Each test starts a thread that processes samples until an atomic flag
 * stops it, while the main thread floods the object with settings and ends on a distinctive one.
 * After the join the main thread has the object to itself, runs it until it settles and compares
 * it with that last setting.
 */
#include "circuits/FilterFactorizerWrapper.h"
#include "circuits/FilterParameterChangeSmoother.h"
#include "tests/circuits/RootPlacedFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

using namespace PyraneLib;
using FilterResponse::Complex;

namespace
{

// For k[0] from 0 to 1 the poles stay in the left half-plane, so every knob position is stable.
// The complex poles come as a conjugate pair to keep the polynomial real. At k[0] = 0.5 the moving
// roots are a zero at -1040 and poles at -2520 and -500 +- 2500i.
struct MovingPoles
{
    static void place(const float* k, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain)
    {
        zeros = {-40.0 - 2000.0 * k[0], -6000.0};
        poles = {-20.0 - 5000.0 * k[0], {-500.0, 1000.0 + 3000.0 * k[0]}, {-500.0, -1000.0 - 3000.0 * k[0]}, -30000.0};
        gain = 1.0e4;
    }
};

class CornerKnobFilter : public ParametricIIRFilter<double, 2, 1>
{
public:
    explicit CornerKnobFilter(float rate) : ParametricIIRFilter(rate) { computeCoefficients(); }
    void computeCoefficients() override
    {
        const double wc = 2.0 * std::numbers::pi * (200.0 + 4800.0 * getParameter(0));
        analogNumerator = {wc * wc, 0.0, 0.0};
        analogDenominator = {wc * wc, wc * std::numbers::sqrt2, 1.0};
        updateCoefficients();
    }
};

} // namespace

// A control thread turns the knob while the audio thread processes: every coefficient set arrives
// whole (the output stays finite, the sanitizer sees no race) and the newest is never lost.
TEST(FilterHandOverConcurrency, FactoriserAdoptsTheNewestKnobSetWhole)
{
    constexpr float fs = 88200.0f;
    using Filter = RootPlacedFilter<4, 1, MovingPoles>;
    FilterFactorizerWrapper<double, Filter, 4> wrapper(std::make_unique<Filter>(fs));
    std::atomic<bool> stop{false};
    std::atomic<bool> allFinite{true};
    std::thread audio(
        [&]
        {
            long n = 0;
            while (!stop.load(std::memory_order_acquire))
                if (!std::isfinite(wrapper.processSample(std::sin(0.01 * static_cast<double>(n++)))))
                    allFinite = false;
        });
    // Sweeps the knob from 0 to 1 in steps of 0.01, almost 30 times over.
    for (int i = 0; i < 3000; ++i)
        wrapper.setParameter(0, static_cast<float>(i % 101) / 100.0f);
    // 0.123 is not a multiple of 0.01, so no value of the sweep can pass for the final one.
    wrapper.setParameter(0, 0.123f);
    stop = true;
    audio.join();
    EXPECT_TRUE(allFinite);

    // Whatever was adopted before, the last set is pending or built; after it settles the cascade
    // is the final knob's filter.
    wrapper.processSample(0.0);
    // A finished crossfade may still leave a newer set waiting, so both conditions must clear
    // before the sections are read.
    while (wrapper.isCrossfading() || wrapper.isRebuildPending())
        wrapper.processSample(0.0);
    const Filter expected(fs, {0.123f});
    for (const double hz : {10.0, 300.0, 3000.0, 30000.0})
    {
        const double w = 2.0 * std::numbers::pi * hz / fs;
        Complex h = 1.0;
        for (int i = 0; i < wrapper.getNumSections(); ++i)
        {
            const auto& s = wrapper.getSection(i);
            // Sections run in series, so their responses multiply.
            h *= FilterResponse::digital(s.digitalNumerator.data(), s.digitalDenominator.data(), s.getOrder(), w);
        }
        // The bilinear transform bends the frequency axis: 30 kHz at 88.2 kHz corresponds to about
        // 321,000 rad/s on the analog side, not 188,500.
        const Complex analog =
            FilterResponse::analog(expected.analogNumerator.data(), expected.analogDenominator.data(), 4,
                                   Complex(0.0, FilterResponse::warpedFrequency(w, fs)));
        EXPECT_LT(std::abs(h - analog), 1e-8 * std::abs(analog)) << hz;
    }
}

// Targets set on another thread while the audio thread glides: the last one is always reached.
TEST(FilterHandOverConcurrency, SmootherNeverLosesTheLastTarget)
{
    // A lost update depends on thread timing, so the race is run afresh 20 times.
    for (int round = 0; round < 20; ++round)
    {
        FilterParameterChangeSmoother<double, CornerKnobFilter> smoother(std::make_unique<CornerKnobFilter>(44100.0f),
                                                                         0.001f, 0.05f);
        std::atomic<bool> stop{false};
        std::thread audio(
            [&]
            {
                while (!stop.load(std::memory_order_acquire))
                    smoother.processSample(0.0);
            });
        for (int i = 0; i < 200; ++i)
            smoother.setTarget(0, static_cast<float>(i % 7) / 7.0f);
        // The loop's targets reach at most 6/7 = 0.857, and its last one is 3/7. Stopping at any
        // of them would miss 0.9 by far more than the 0.001 allowed below.
        smoother.setTarget(0, 0.9f);
        stop = true;
        audio.join();
        while (smoother.isSmoothing())
            smoother.processSample(0.0);
        EXPECT_NEAR(smoother.getFilter().getParameter(0), 0.9f, 0.001f) << round;
    }
}
