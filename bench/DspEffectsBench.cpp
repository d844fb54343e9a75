#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "dsp/DattorroReverb.h"
#include "dsp/FilteredLongPlateReverb.h"
#include "dsp/GuitarTuner.h"
#include "dsp/PolyphaseIIROversamplerWrapper.h"
#include "dsp/PolyphaseIIRPrototype.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Real-time factors of the plate tank and block, the tuner and the oversampler block at 48 kHz. The reverb
// and tuner runs play a 50 ms noise burst and then 20 s of silence per iteration, so a tail that
// sinks into denormal numbers shows in the mean and worst block; the second argument runs the
// same with the CPU flushing denormals to zero, as the processor's audio callback does.

namespace
{

constexpr double rate = 48000.0;

// Sets flush-to-zero and denormals-are-zero for the benchmark's thread while it lives.
class DenormalMode
{
public:
    explicit DenormalMode(bool flush)
    {
#if defined(__SSE__)
        saved = _mm_getcsr();
        if (flush)
            _mm_setcsr(saved | 0x8040);
#else
        (void)flush;
#endif
    }
    ~DenormalMode()
    {
#if defined(__SSE__)
        _mm_setcsr(saved);
#endif
    }

private:
    unsigned saved = 0;
};

std::vector<float> burstThenSilence()
{
    std::vector<float> x(static_cast<std::size_t>(rate * 20.05), 0.0f);
    std::mt19937 generator(5);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (std::size_t i = 0; i < static_cast<std::size_t>(rate * 0.05); ++i)
        x[i] = uniform(generator);
    return x;
}

template <typename Block> void runBurst(benchmark::State& state, Block&& processBlock)
{
    const int blockSize = static_cast<int>(state.range(0));
    const DenormalMode mode(state.range(1) != 0);
    const std::vector<float> source = burstThenSilence();
    std::vector<float> left(static_cast<std::size_t>(blockSize)), right(left.size());
    BlockTimer timer(state, blockSize, rate);
    for (auto _ : state)
        for (std::size_t at = 0; at + static_cast<std::size_t>(blockSize) <= source.size();
             at += static_cast<std::size_t>(blockSize))
        {
            std::copy_n(source.begin() + static_cast<long>(at), blockSize, left.begin());
            std::copy(left.begin(), left.end(), right.begin());
            timer.time([&] { processBlock(left.data(), right.data(), blockSize); });
            benchmark::DoNotOptimize(left.data());
        }
}

} // namespace

// The plate core as the processor runs it: decay 0.5, density 0.523, stereo, converted from and
// to float as the block does.
static void BM_PlateReverbCoreBurst(benchmark::State& state)
{
    Pyrane::DattorroReverb<double> reverb(44100.0f);
    reverb.setSampleRate(static_cast<float>(rate));
    reverb.setParameter(Pyrane::DattorroReverb<double>::decay, 0.5);
    reverb.setParameter(Pyrane::DattorroReverb<double>::density, 0.523);
    reverb.setParameter(Pyrane::DattorroReverb<double>::earlyReflections, 0.5);
    std::vector<double> l(static_cast<std::size_t>(state.range(0))), r(l.size());
    runBurst(state,
             [&](float* left, float* right, int n)
             {
                 std::copy_n(left, n, l.begin());
                 std::copy_n(right, n, r.begin());
                 reverb.processStereo(l.data(), r.data(), l.data(), r.data(), n);
                 std::copy_n(l.begin(), n, left);
                 std::copy_n(r.begin(), n, right);
             });
}
BENCHMARK(BM_PlateReverbCoreBurst)->ArgsProduct({{64, 256}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

// The whole plate block (pre-stages, crossfaded cores, filters, mix) through its float stereo
// entry, as the processor drives it.
static void BM_PlateReverbBlockBurst(benchmark::State& state)
{
    Pyrane::FilteredLongPlateReverb plate("Long Plate Reverb", 44100.0f);
    plate.setSampleRate(static_cast<float>(rate));
    plate.setBlockSize(static_cast<int>(state.range(0)));
    plate.setParameterValue(Pyrane::FilteredLongPlateReverb::decay, 0.5f);
    plate.setParameterValue(Pyrane::FilteredLongPlateReverb::density, 0.523f);
    runBurst(state, [&](float* left, float* right, int n) { plate.processStereo(left, right, left, right, n); });
}
BENCHMARK(BM_PlateReverbBlockBurst)->ArgsProduct({{64, 256}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

// The tuner block through its float mono entry, switched on.
static void BM_GuitarTunerBurst(benchmark::State& state)
{
    Pyrane::GuitarTuner tuner("Guitar Tuner", 44100.0f);
    tuner.setSampleRate(static_cast<float>(rate));
    tuner.setBlockSize(static_cast<int>(state.range(0)));
    tuner.setParameterValue(Pyrane::GuitarTuner::status, 1.0f);
    runBurst(state, [&](float* left, float*, int n) { tuner.processMono(left, left, n); });
}
BENCHMARK(BM_GuitarTunerBurst)->ArgsProduct({{64, 256}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

namespace
{
// A child that costs nothing, so only the wrapper's own work is timed.
class PassThrough : public Pyrane::SpecializedAudioProcessor<double>
{
public:
    PassThrough() : Pyrane::SpecializedAudioProcessor<double>(1, 1, 44100.0f) {}

protected:
    void processKernelMono(const double* in, double* out, int n) override
    {
        if (in != out)
            std::copy_n(in, n, out);
    }
};
} // namespace

// The oversampler block in stereo through its float entry (conversion, both channels up and
// down, the children's entry routing) at factors 1, 2, 4 and 8.
static void BM_OversamplerWrapperStereo(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    Pyrane::PolyphaseIIROversamplerWrapper<double, 1> wrapper(Pyrane::builtInPolyphaseIIRPrototypes(),
                                                              static_cast<float>(rate));
    wrapper.addProcessor(std::make_unique<PassThrough>());
    wrapper.addProcessor(std::make_unique<PassThrough>());
    wrapper.setBlockSize(blockSize);
    wrapper.setOversamplingFactor(static_cast<int>(state.range(1)));
    std::vector<float> left(static_cast<std::size_t>(blockSize)), right(left.size());
    for (int i = 0; i < blockSize; ++i)
        left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.05f * i);
    BlockTimer timer(state, blockSize, rate);
    for (auto _ : state)
        timer.time(
            [&]
            {
                wrapper.processStereo(left.data(), right.data(), left.data(), right.data(), blockSize);
                benchmark::DoNotOptimize(left.data());
            });
}
BENCHMARK(BM_OversamplerWrapperStereo)->ArgsProduct({{64, 256}, {1, 2, 4, 8}});
