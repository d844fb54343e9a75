/*
 * Times a block base class by deriving a kernel from it that only halves two channels, so the
 * figure is mostly the base's own work. One template, picked by sample type and processing state,
 * prepares the block and its buffers outside the loop, then times each in-place call through
 * BlockTimer, which publishes its counters when it is destroyed.
 */
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "dsp/SpecializedAudioProcessor.h"

#include <cmath>
#include <vector>

namespace
{
// A double-precision stereo gain: the cost of the block base around the cheapest kernel.
class GainBlock : public Pyrane::SpecializedAudioProcessor<double>
{
public:
    GainBlock() : SpecializedAudioProcessor<double>(2, 2, 48000.0f) {}

protected:
    void processKernelStereo(const double* inL, const double* inR, double* outL, double* outR, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            // Each output depends only on the input at the same index, so the kernel stays correct
            // if the base hands it one buffer as both input and output.
            outL[i] = 0.5 * inL[i];
            outR[i] = 0.5 * inR[i];
        }
    }
};

template <typename Sample> void runStereo(benchmark::State& state, int processingState)
{
    const int blockSize = static_cast<int>(state.range(0));
    GainBlock block;
    block.setBlockSize(blockSize);
    block.setRampTime(1.0e6f, processingState, true);
    block.setProcessingState(processingState);
    std::vector<Sample> left(static_cast<size_t>(blockSize)), right(static_cast<size_t>(blockSize));
    for (int i = 0; i < blockSize; ++i)
        left[static_cast<size_t>(i)] = right[static_cast<size_t>(i)] = Sample(0.1 * std::sin(0.01 * i));
    // Built after the set-up so that none of it is timed; 64 samples at 48 kHz give each block a
    // budget of 1.33 ms.
    BlockTimer timer(state, blockSize, 48000.0);
    for (auto _ : state)
        timer.time(
            [&]
            {
                block.processStereo(left.data(), right.data(), left.data(), right.data(), blockSize);
                benchmark::DoNotOptimize(left.data());
            });
}
} // namespace

// Native double samples, float samples through the conversion, and the tail's 32-sample frames.
static void BM_BlockBaseDoubleEntry(benchmark::State& state)
{
    runStereo<double>(state, Pyrane::AudioProcessor::Process);
}
static void BM_BlockBaseFloatEntry(benchmark::State& state)
{
    runStereo<float>(state, Pyrane::AudioProcessor::Process);
}
static void BM_BlockBaseTail(benchmark::State& state)
{
    runStereo<float>(state, Pyrane::AudioProcessor::Tail);
}
BENCHMARK(BM_BlockBaseDoubleEntry)->Arg(64)->Arg(512);
BENCHMARK(BM_BlockBaseFloatEntry)->Arg(64)->Arg(512);
BENCHMARK(BM_BlockBaseTail)->Arg(64)->Arg(512);
