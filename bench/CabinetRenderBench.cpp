// The microphone-position renderer on the built-in response set: one render at the common rates,
// and a drag across the pad through the engine (a move every block, each crossfaded), per block.
#include "cabinet/CabinetHandler.h"
#include "cabinet/RadialIR4DCabinetProcessor.h"
#include "cabinet/Veskar4.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Pyrane;

static void BM_CabinetRender(benchmark::State& state)
{
    const RadialIRSet& set = *CabinetHandler::getInstance().getIRSet();
    RadialIR4DCabinetProcessor renderer(set, 44100.0f);
    renderer.setBlockSize(256);
    renderer.setSampleRate(static_cast<float>(state.range(0)));
    std::vector<float> in(256, 0.0f), out(256);
    float x = -0.9f;
    for (auto _ : state)
    {
        x = x > 0.9f ? -0.9f : x + 0.01f;
        renderer.setPosition(x, 0.2f);
        // The chain takes the response, so spares keep rotating as they do while playing.
        renderer.processMono(in.data(), out.data(), 256);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CabinetRender)->Arg(44100)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

// One 256-sample block of the engine while the microphone is dragged: a new X every block, so each
// fade's end picks up the latest position and starts the next fade at once.
static void BM_CabinetMicrophoneDrag(benchmark::State& state)
{
    const RadialIRSet& set = *CabinetHandler::getInstance().getIRSet();
    Veskar4 engine(set, static_cast<float>(state.range(0)));
    engine.setBlockSize(256);
    engine.reset();
    std::vector<float> in(256, 0.1f), left(256), right(256);
    float x = 0.0f;
    for (auto _ : state)
    {
        x = x >= 1.0f ? 0.0f : x + 0.002f;
        engine.setParameterValue(Veskar4::X, x);
        engine.processMonoToStereo(in.data(), left.data(), right.data(), 256);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CabinetMicrophoneDrag)->Arg(44100)->Arg(48000)->Unit(benchmark::kMicrosecond);

// The same blocks with the microphone still, for comparison.
static void BM_CabinetStillMicrophone(benchmark::State& state)
{
    const RadialIRSet& set = *CabinetHandler::getInstance().getIRSet();
    Veskar4 engine(set, 48000.0f);
    engine.setBlockSize(256);
    engine.reset();
    std::vector<float> in(256, 0.1f), left(256), right(256);
    for (auto _ : state)
    {
        engine.processMonoToStereo(in.data(), left.data(), right.data(), 256);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_CabinetStillMicrophone)->Unit(benchmark::kMicrosecond);
