// The cabinet stage of one chain at 48 kHz: the default (one built-in cabinet) and the heaviest
// setting (stereo, both cabinets mixed), in blocks of 64 and 256.

#include "BenchSupport.h"

#include "cabinet/CabSimulator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using Pyrane::CabSimulator;

static void BM_CabSimulator(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool both = state.range(1) != 0;
    CabSimulator block(48000.0f);
    block.setBlockSize(n);
    if (both)
        block.setParameterValue(CabSimulator::Balance, 0.5f);
    std::vector<float> l(static_cast<std::size_t>(n)), r(l);
    long frame = 0;
    BlockTimer timer(state, n, 48000.0);
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i, ++frame)
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                0.3f * std::sin(0.05f * static_cast<float>(frame % 100000));
        timer.time(
            [&]
            {
                if (both)
                    block.processStereo(l.data(), r.data(), l.data(), r.data(), n);
                else
                    block.processMono(l.data(), l.data(), n);
            });
        benchmark::DoNotOptimize(l.data());
    }
}
BENCHMARK(BM_CabSimulator)
    ->ArgsProduct({{64, 256}, {0, 1}})
    ->ArgNames({"block", "both"})
    ->Unit(benchmark::kMicrosecond);
