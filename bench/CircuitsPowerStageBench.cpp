#include <benchmark/benchmark.h>

#include "circuits/ParametricPushPullPentodeCoupledStages.h"
#include "circuits/PowerTubeCurves.h"

#include <cmath>
#include <memory>
#include <vector>

// The push-pull power stage per sample and per block at 176.4 kHz, driven across its curves the way the
// amplifiers' power-amp filters drive it, and the cost of building one amplifier's stage with its
// curves (start-up time).

namespace
{

using namespace PyraneLib;

constexpr double fs = 176400.0;

std::vector<double> drive(double amplitude)
{
    std::vector<double> x(4096);
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] = amplitude * std::sin(2.0 * M_PI * 110.0 * static_cast<double>(n) / fs) *
               std::exp(-2.0 * static_cast<double>(n % 2048) / 2048.0);
    return x;
}

// The Peavey's stage with its curves, primed.
std::unique_ptr<ParametricPushPullPentodeCoupledStages> peaveyStage()
{
    auto stage = std::make_unique<ParametricPushPullPentodeCoupledStages>(pushPullComponents(peavey5150PowerTube), 1,
                                                                          -49.0, -1.06, fs, false, false);
    loadPowerTubeCurves(*stage, peavey5150PowerTubeCurves());
    stage->setSupply(0.0);
    return stage;
}

// One sample per iteration, so the reported time is the time per sample.
void BM_PowerStageSample(benchmark::State& state)
{
    const auto stage = peaveyStage();
    const std::vector<double> x = drive(static_cast<double>(state.range(0)));
    std::size_t n = 0;
    double sink = 0.0;
    for (auto _ : state)
    {
        sink += stage->processSample(x[n]);
        n = (n + 1) & 4095u;
    }
    benchmark::DoNotOptimize(sink);
}
// Peak drive in volts at the grid: idle, moderate, into grid conduction.
BENCHMARK(BM_PowerStageSample)->Arg(1)->Arg(20)->Arg(80);

// Blocks of 256 samples (64 host frames at four times the rate), the way the amplifiers run the
// stage; the reported time is per block.
void BM_PowerStageBlock(benchmark::State& state)
{
    const auto stage = peaveyStage();
    const std::vector<double> x = drive(static_cast<double>(state.range(0)));
    constexpr std::size_t block = 256;
    std::vector<double> out(block);
    std::size_t n = 0;
    for (auto _ : state)
    {
        stage->processBlock(x.data() + n, out.data(), static_cast<int>(block));
        benchmark::DoNotOptimize(out.data());
        n = (n + block) & 4095u;
    }
}
BENCHMARK(BM_PowerStageBlock)->Arg(1)->Arg(20)->Arg(80);

// All seven pairs with their operating points, then the curves of the three types used.
void BM_PowerStageConstruction(benchmark::State& state)
{
    for (auto _ : state)
    {
        ParametricPushPullPentodeCoupledStages stage(pushPullComponents(peavey5150PowerTube), 1, -49.0, -1.06, fs,
                                                     false, false);
        loadPowerTubeCurves(stage, peavey5150PowerTubeCurves());
        benchmark::DoNotOptimize(&stage);
    }
}
BENCHMARK(BM_PowerStageConstruction)->Unit(benchmark::kMillisecond);

} // namespace
