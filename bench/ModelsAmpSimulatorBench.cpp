// The amp stage of one channel as the processor runs it: 48 kHz host, four times oversampled,
// each amplifier model selected in turn, pedals off and on. Real-time factor against the host
// rate and worst-case block time.
#include "AmpModelBench.h"
#include "BenchSupport.h"

#include "models/AmpSimulator.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_AmpSimulatorBlock(benchmark::State& state)
{
    const int model = static_cast<int>(state.range(0));
    const bool pedals = state.range(1) != 0;
    const int hostBlock = static_cast<int>(state.range(2));
    static const char* const names[] = {"EVH 5150 III", "Peavey 5150", "Vox AC30"};
    state.SetLabel(names[model]);
    constexpr int factor = 4;
    constexpr float hostRate = 48000.0f;
    Pyrane::AmpSimulator amp(44100.0f);
    amp.setBlockSize(hostBlock * factor);
    amp.setSampleRate(hostRate * factor);
    amp.setParameterValue(Pyrane::AmpSimulator::ampModel, (static_cast<float>(model) + 0.5f) / 3.0f);
    amp.setPedalsProcessingState(true);
    amp.setParameterValue(Pyrane::AmpSimulator::odStatus, pedals ? 1.0f : 0.0f);
    amp.setParameterValue(Pyrane::AmpSimulator::distStatus, pedals ? 1.0f : 0.0f);

    const std::vector<double> source = AmpModelBench::riff();
    std::vector<double> block(static_cast<std::size_t>(hostBlock * factor));
    std::size_t position = 0;
    BlockTimer timer(state, hostBlock, hostRate);
    for (auto _ : state)
    {
        for (double& v : block)
        {
            v = source[position];
            position = (position + 1) % source.size();
        }
        timer.time([&] { amp.processMono(block.data(), block.data(), static_cast<int>(block.size())); });
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_AmpSimulatorBlock)
    ->ArgNames({"model", "pedals", "block"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {64, 256}})
    ->Unit(benchmark::kMicrosecond);
