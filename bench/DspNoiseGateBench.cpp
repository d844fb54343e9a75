#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "dsp/NoiseGate.h"

#include <cmath>
#include <vector>

namespace
{
// The gate as the processor runs it: float samples through the double kernel, default program,
// a decaying tone so the gain keeps opening and closing.
void noiseGateFloatMono(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    Pyrane::NoiseGate gate("Noise Gate", 48000.0f);
    gate.setBlockSize(blockSize);
    gate.applyAll();
    std::vector<float> source(48000);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float>(0.5 * std::exp(-8.0 * i / 48000.0) * std::sin(0.05 * i));
    std::vector<float> buffer(static_cast<std::size_t>(blockSize));
    std::size_t position = 0;
    BlockTimer timer(state, blockSize, 48000.0);
    for (auto _ : state)
    {
        if (position + buffer.size() > source.size())
            position = 0;
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(position), buffer.size(), buffer.begin());
        position += buffer.size();
        timer.time(
            [&]
            {
                gate.processMono(buffer.data(), buffer.data(), blockSize);
                benchmark::DoNotOptimize(buffer.data());
            });
    }
}
} // namespace

BENCHMARK(noiseGateFloatMono)->Arg(64)->Arg(256);
