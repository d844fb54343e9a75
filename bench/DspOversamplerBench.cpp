#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "dsp/PolyphaseIIRPrototype.h"
#include "dsp/PolyphaseIIRResamplerCascade.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Up- and down-sampling cost of the built-in cascade with a pass-through at the raised rate, so
// only the resamplers are timed: mono, 48 kHz, blocks of 256. seconds_per_host_sample is the cost
// per host sample of one channel.
static void BM_OversamplerUpDown(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    constexpr int blockSize = 256;
    constexpr double sampleRate = 48000.0;
    Pyrane::PolyphaseIIRResamplerCascade<double> cascade(Pyrane::builtInPolyphaseIIRPrototypes(), sampleRate);
    cascade.setBlockSize(blockSize);
    cascade.setOversamplingFactor(factor);

    std::vector<double> input(blockSize), output(blockSize);
    for (int i = 0; i < blockSize; ++i)
        input[static_cast<std::size_t>(i)] = 0.5 * std::sin(0.05 * i);
    auto passThrough = [](const double* in, double* out, int n) { std::copy_n(in, n, out); };

    BlockTimer timer(state, blockSize, sampleRate);
    for (auto _ : state)
        timer.time(
            [&]
            {
                cascade.processMono(input.data(), output.data(), blockSize, passThrough);
                benchmark::DoNotOptimize(output.data());
            });
    state.counters["seconds_per_host_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * blockSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OversamplerUpDown)->Arg(2)->Arg(4)->Arg(8);
