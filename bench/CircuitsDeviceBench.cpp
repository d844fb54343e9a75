/*
 * Feeds triode, pentode, JFET and diode current models with fixed terminal voltages and times
 * their evaluate calls. Two templates hold the scalar triode and JFET loops, and thin wrappers
 * choose which model from the shared device sets goes in; the pentode, diode and four-lane models
 * have loops of their own. Device sets are fetched before the timed loop, so their construction is
 * not counted. Scalar loops add all results into a sum, while the four-lane loops hand the current
 * to the benchmark library, so that the work cannot be optimised away.
 */
#include <benchmark/benchmark.h>

#include "circuits/AmplifierDeviceConstants.h"
#include "circuits/PedalDeviceConstants.h"
#include "circuits/PentodeTypes.h"

#include <array>

// Nanoseconds per evaluation (current and every partial) of each device current model, over a small
// sweep of operating points so that branch prediction sees what a Newton loop sees.

namespace
{

using namespace PyraneLib;

template <typename Model> void triodeEvaluations(benchmark::State& state, const Model& m)
{
    // The size must stay a power of two that matches the mask below: n & 7 wraps 8 back to 0
    // without a division or a branch.
    constexpr std::array<double, 8> grid{-4.0, -2.5, -1.5, -0.8, -0.2, 0.3, 1.5, 4.0};
    double sink = 0.0;
    std::size_t n = 0;
    for (auto _ : state)
    {
        double i, dg, dk, dp;
        const double vg = grid[n++ & 7u];
        // With the cathode at 1.2, the grid sits between 5.2 V below it (-4.0) and 2.8 V above it
        // (4.0), so both signs of grid-to-cathode voltage occur. The plate follows the grid, from
        // 176 to 184 V.
        m.evaluate(vg, 1.2, 180.0 + vg, i, dg, dk, dp);
        // Every partial goes into the sum; one left out could let the compiler drop its
        // computation after inlining and make the model look cheaper than it is in a Newton loop.
        sink += i + dg + dk + dp;
    }
    benchmark::DoNotOptimize(sink);
}

void BM_TriodeKorenPlate(benchmark::State& s)
{
    triodeEvaluations(s, peavey5150Triodes().models.korenPlate);
}
void BM_TriodeCohenPlate(benchmark::State& s)
{
    triodeEvaluations(s, peavey5150Triodes().models.cohenPlate);
}
void BM_TriodePyranePlate(benchmark::State& s)
{
    triodeEvaluations(s, peavey5150Triodes().models.pyranePlate);
}
void BM_TriodeCohenGrid(benchmark::State& s)
{
    triodeEvaluations(s, peavey5150Triodes().models.cohenGrid);
}
void BM_TriodeZoelzerGrid(benchmark::State& s)
{
    triodeEvaluations(s, peavey5150Triodes().models.zoelzerGrid);
}
void BM_TriodeQuadraticGrid(benchmark::State& s)
{
    // The other triode wrappers use the 5150 set; this model comes from the AC30 set, so its
    // figure belongs to that set's parameters.
    triodeEvaluations(s, voxAC30Triodes().quadraticGrid);
}
void BM_TriodeQuadraticToLinearGrid(benchmark::State& s)
{
    triodeEvaluations(s, peavey5150Triodes().models.quadraticToLinearGrid);
}
BENCHMARK(BM_TriodeKorenPlate);
BENCHMARK(BM_TriodeCohenPlate);
BENCHMARK(BM_TriodePyranePlate);
BENCHMARK(BM_TriodeCohenGrid);
BENCHMARK(BM_TriodeZoelzerGrid);
BENCHMARK(BM_TriodeQuadraticGrid);
BENCHMARK(BM_TriodeQuadraticToLinearGrid);

// One call covers four lanes.
void BM_VectorizedTriodePlateAndGrid(benchmark::State& state)
{
    const HighGainAmplifierTriodes& t = peavey5150Triodes();
    const LaneVector<float> grids[2] = {{{-1.5f, -0.5f, 0.2f, 2.0f}}, {{-2.5f, 0.5f, -0.2f, 1.0f}}};
    const LaneVector<float> vk{{1.2f, 1.2f, 1.2f, 1.2f}}, vp{{200.f, 180.f, 150.f, 90.f}};
    LaneVector<float> i, dg, dk, dp;
    std::size_t n = 0;
    for (auto _ : state)
    {
        const LaneVector<float>& vg = grids[n++ & 1u];
        t.vectorizedGrid.evaluate(vg, vk, vp, i, dg, dk, dp);
        // The plate call below writes to the same outputs, so the grid's current has to be
        // consumed here or its computation could be removed as dead. One iteration is two models
        // times four lanes, eight evaluations in all.
        benchmark::DoNotOptimize(i);
        t.vectorizedPlate.evaluate(vg, vk, vp, i, dg, dk, dp);
        benchmark::DoNotOptimize(i);
    }
}
BENCHMARK(BM_VectorizedTriodePlateAndGrid);

void BM_PentodeTubeEvaluate(benchmark::State& state)
{
    const PentodeTube tube(0, pushTubeSpread);
    const PentodeModelSet& m = tube.models();
    constexpr std::array<double, 4> grid{-60.0, -45.0, -30.0, -5.0};
    double sink = 0.0;
    std::size_t n = 0;
    for (auto _ : state)
    {
        double i, dg, dk, ds, dp;
        // Four points, hence the mask 3. The last voltage passed follows the grid, from 420 V at
        // -60 to 475 V at -5.
        const double vg = grid[n++ & 3u];
        m.plate.evaluate(vg, 0.0, 475.0, 480.0 + vg, i, dg, dk, dp, ds);
        sink += i + dg + dk + dp + ds;
        m.screen.evaluate(vg, 0.0, 475.0, 480.0 + vg, i, dg, dk, ds, dp);
        sink += i + dg + dk + dp + ds;
        m.grid.evaluate(vg, 0.0, 475.0, 480.0 + vg, i, dg, dk, ds, dp);
        sink += i + dg + dk + dp + ds;
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_PentodeTubeEvaluate); // plate, screen and grid together

template <typename Model> void jfetEvaluations(benchmark::State& state, const Model& m)
{
    constexpr std::array<double, 8> gate{-0.8, -0.6, -0.4, -0.2, 0.0, 0.2, 0.5, 0.7};
    double sink = 0.0;
    std::size_t n = 0;
    for (auto _ : state)
    {
        double i, dg, ds, dd;
        const double vg = gate[n++ & 7u];
        // The source stays at 0.1 while the drain moves with the gate: -0.8 gives 0.8 V and 0.7
        // gives 6.8 V. The gate lies above the source at the last three grid points only.
        m.evaluate(vg, 0.1, 4.0 + 4.0 * vg, i, dg, ds, dd);
        sink += i + dg + ds + dd;
    }
    benchmark::DoNotOptimize(sink);
}

void BM_JFETShichmanHodgesDrain(benchmark::State& s)
{
    jfetEvaluations(s, pedalDevices().stageDrains[0]);
}
void BM_JFETHyperbolicDrain(benchmark::State& s)
{
    jfetEvaluations(s, pedalDevices().hyperbolicDrain);
}
void BM_JFETDuncanDrain(benchmark::State& s)
{
    jfetEvaluations(s, pedalDevices().duncanDrain);
}
void BM_JFETDiodeGate(benchmark::State& s)
{
    jfetEvaluations(s, pedalDevices().diodeGate);
}
void BM_JFETQuadraticGate(benchmark::State& s)
{
    jfetEvaluations(s, pedalDevices().quadraticGate);
}
BENCHMARK(BM_JFETShichmanHodgesDrain);
BENCHMARK(BM_JFETHyperbolicDrain);
BENCHMARK(BM_JFETDuncanDrain);
BENCHMARK(BM_JFETDiodeGate);
BENCHMARK(BM_JFETQuadraticGate);

// One call covers four lanes.
void BM_VectorizedJFETDrainAndGate(benchmark::State& state)
{
    const PedalDevices& p = pedalDevices();
    const LaneVector<double> gates[2] = {{{-0.5, -0.2, 0.1, 0.4}}, {{0.5, -0.6, -0.1, 0.2}}};
    // The drain falls from 6.0 to 0.3 V across the lanes, the last just 0.2 V above the source, so
    // one call mixes wide and narrow drain-to-source voltages.
    const LaneVector<double> vs{{0.1, 0.1, 0.1, 0.1}}, vd{{6.0, 3.0, 1.0, 0.3}};
    LaneVector<double> i, dg, ds, dd;
    std::size_t n = 0;
    for (auto _ : state)
    {
        const LaneVector<double>& vg = gates[n++ & 1u];
        p.fourLaneGate.evaluate(vg, vs, vd, i, dg, ds, dd);
        benchmark::DoNotOptimize(i);
        p.fourLaneDrainA.evaluate(vg, vs, vd, i, dg, ds, dd);
        benchmark::DoNotOptimize(i);
    }
}
BENCHMARK(BM_VectorizedJFETDrainAndGate);

void BM_DiodeShockley(benchmark::State& state)
{
    const ShockleyDiodeCurrentModel d{PedalDeviceParameters::gateJunction};
    double sink = 0.0, v = 0.3;
    for (auto _ : state)
    {
        double i, da, db;
        d.evaluate(0.0, v, i, da, db);
        sink += i + da + db;
        // Flipping the sign puts 0.3 V across the junction in alternate directions, so forward and
        // reverse bias weigh equally in the mean.
        v = -v;
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DiodeShockley);

} // namespace
