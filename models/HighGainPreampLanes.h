#pragma once

#include "circuits/IIRFilter.h"
#include "circuits/TriodeTableStages.h"
#include "circuits/VectorizedTriodeStage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

namespace PyraneLib
{

// Where a lane rests with no signal: its cathode and plate voltages (grid and output at 0 V).
struct LaneOperatingPoint
{
    float cathode, plate;
};

// The lanes' Newton step tolerance (volts). Newton's steps shrink quadratically, so a last step of
// 20 mV leaves a solution far closer than that to the root, on nodes that swing by tens of volts:
// every factory preset renders within -55 dB of solving to the stage's own 1 mV (about the
// amplifiers' sensitivity to solving ten times tighter), and most samples take one iteration.
inline constexpr float highGainLaneStepTolerance = 0.02f;

// The order in which the lanes form their Newton steps: the input currents last, so that each sample
// waits less for the networks fed by the last one. A rounding's difference, which the full-gain
// presets' edges carry on: every factory preset renders within -61 dB of the reference order.
inline constexpr LaneSolveOrder highGainLaneSolveOrder = LaneSolveOrder::inputLast;

// Loads the first four preamp stages of a high-gain amplifier into the lanes of its four-lane
// triode stage and rests them at their operating points. The third stage runs as an unbypassed
// lane; every lane's outputs are scaled to the open-circuit voltages behind its output resistances,
// because the network each feeds carries that resistance as its source. The lanes solve to
// highGainLaneStepTolerance.
void setUpHighGainPreampLanes(VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>& lanes,
                              const std::array<TriodeStageComponents, laneCount>& stages,
                              const std::array<LaneOperatingPoint, laneCount>& operatingPoints, float rate) noexcept;

// The networks from the second plate to the third grid (order 3) and from the third plate to the
// fourth grid (order 4), run side by side as the two halves of SSE2 registers for one block. Each
// half does its own filter's transposed direct form II arithmetic in the scalar order, so the
// results are bit for bit the filters' own. The order-3 half carries a fourth delay held at -0.0,
// which its third update adds without changing any value (x + -0.0 is x, -0.0 and NaN included).
class HighGainInterstagePair
{
public:
    using Second = IIRFilter<double, 3, TDFII>;
    using Third = IIRFilter<double, 4, TDFII>;

    // Takes both filters' coefficients and delays for one block; the destructor hands the delays back.
    HighGainInterstagePair(Second& second, Third& third) noexcept : secondFilter(second), thirdFilter(third)
    {
        const auto& b2 = second.digitalNumerator;
        const auto& a2 = second.digitalDenominator;
        const auto& b3 = third.digitalNumerator;
        const auto& a3 = third.digitalDenominator;
        const auto& s2 = second.getRealisation().getState();
        const auto& s3 = third.getRealisation().getState();
        for (std::size_t i = 0; i < 4; ++i)
        {
            b[i] = _mm_set_pd(b3[i], b2[i]);
            a[i] = _mm_set_pd(a3[i], a2[i]);
        }
        b[4] = _mm_set_pd(b3[4], 0.0);
        a[4] = _mm_set_pd(a3[4], 0.0);
        for (std::size_t i = 0; i < 3; ++i)
            s[i] = _mm_set_pd(s3[i], s2[i]);
        s[3] = _mm_set_pd(s3[3], -0.0);
    }

    HighGainInterstagePair(const HighGainInterstagePair&) = delete;
    HighGainInterstagePair& operator=(const HighGainInterstagePair&) = delete;

    ~HighGainInterstagePair() { give(); }

    // Takes the lanes' outputs and returns, in its first two floats, the networks' outputs from the
    // second and third lanes' (the third and fourth lanes' next inputs).
    __m128 process(__m128 laneOutputs) noexcept
    {
        const __m128d x = _mm_cvtps_pd(_mm_shuffle_ps(laneOutputs, laneOutputs, _MM_SHUFFLE(3, 3, 2, 1)));
        const __m128d out = _mm_add_pd(_mm_mul_pd(b[0], x), s[0]);
        for (std::size_t i = 1; i < 4; ++i)
            s[i - 1] = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(b[i], x), s[i]), _mm_mul_pd(a[i], out));
        const __m128d last = _mm_sub_pd(_mm_mul_pd(b[4], x), _mm_mul_pd(a[4], out));
        // The order-3 half's fourth delay stays -0.0 whatever the product gave.
        const __m128d keepThird = _mm_castsi128_pd(_mm_set_epi64x(-1, 0));
        s[3] = _mm_or_pd(_mm_and_pd(last, keepThird), _mm_set_pd(0.0, -0.0));
        return _mm_cvtpd_ps(out);
    }

private:
    void give() noexcept
    {
        auto& s2 = secondFilter.getRealisation().getState();
        auto& s3 = thirdFilter.getRealisation().getState();
        for (std::size_t i = 0; i < 4; ++i)
        {
            alignas(16) double pair[2];
            _mm_store_pd(pair, s[i]);
            if (i < 3)
                s2[i] = pair[0];
            s3[i] = pair[1];
        }
    }

    Second& secondFilter;
    Third& thirdFilter;
    __m128d b[5], a[5];
    __m128d s[4];
};

// The per-sample loop of a high-gain preamp's four lanes: signal holds the first lane's input and
// receives the fourth lane's output. Each network between the lanes feeds the next lane from the
// following sample on, so all four solve at once; the lanes' inputs and outputs stay in registers
// from one sample to the next, and so do the gain network's coefficients and histories unless it is
// crossfading or has a new set waiting. The lanes form their steps in the order given
// (highGainLaneSolveOrder unless a test asks for the reference). iterations counts the Newton
// iterations per sample.
template <typename GainNetwork, std::size_t Bins>
void runHighGainPreampLanes(VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>& lanes, LaneSolveOrder order,
                            GainNetwork& gainNetwork, HighGainInterstagePair::Second& second,
                            HighGainInterstagePair::Third& third, double* signal, int n,
                            std::array<std::uint64_t, Bins>& iterations) noexcept
{
    HighGainInterstagePair pair(second, third);
    // Lanes 1 to 3: what the networks gave at the end of the last block.
    __m128 fed = _mm_load_ps(lanes.input.lane.data());
    const auto run = [&](auto solveOrder, auto& gain)
    {
        lanes.template processBlock<decltype(solveOrder)::value>(
            n, [&](int i) { return _mm_move_ss(fed, _mm_set_ss(static_cast<float>(signal[i]))); },
            [&](int i, __m128 out, int taken)
            {
                ++iterations[static_cast<std::size_t>(taken)];
                const float gained = static_cast<float>(gain.processSample(_mm_cvtss_f32(out)));
                fed = _mm_movelh_ps(_mm_unpacklo_ps(_mm_setzero_ps(), _mm_set_ss(gained)), pair.process(out));
                signal[i] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, _MM_SHUFFLE(3, 3, 3, 3)));
            });
    };
    using Reference = std::integral_constant<LaneSolveOrder, LaneSolveOrder::reference>;
    using InputLast = std::integral_constant<LaneSolveOrder, LaneSolveOrder::inputLast>;
    // The reference order is the tests' yardstick: its samples may all take the gain network's
    // per-sample path, which gives the same values.
    if (order == LaneSolveOrder::reference)
        run(Reference{}, gainNetwork);
    else if (!gainNetwork.runSteady([&](auto& steady) { run(InputLast{}, steady); }))
        run(InputLast{}, gainNetwork);
    // The next block starts from the networks' last outputs.
    alignas(16) float last[4];
    _mm_store_ps(last, fed);
    for (int lane = 1; lane < laneCount; ++lane)
        lanes.input[lane] = last[lane];
}

} // namespace PyraneLib
