#include "BenchSupport.h"

#include "dsp/FFTConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

// Our zero-latency convolver against JUCE's juce::dsp::Convolution at zero latency, on the same
// cabinet-like response (decaying noise) at 48 kHz, one mono channel, whole host blocks.
namespace
{
constexpr double sampleRate = 48000.0;

std::vector<float> response(int n)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> h(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        h[static_cast<std::size_t>(i)] = uniform(random) * static_cast<float>(std::pow(1e-3, double(i) / n));
    return h;
}

std::vector<float> input(int blockSize)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(static_cast<std::size_t>(blockSize));
    for (auto& v : x)
        v = uniform(random);
    return x;
}
} // namespace

static void BM_ConvolutionOurs(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));
    const auto h = response(length);
    Pyrane::FFTConvolver<float, 1> convolver(h.data(), length, blockSize, 0.0f);
    auto x = input(blockSize);
    std::vector<float> y(x.size());
    BlockTimer timer(state, blockSize, sampleRate);
    for (auto _ : state)
    {
        timer.time([&] { convolver.process(x.data(), y.data(), blockSize); });
        benchmark::DoNotOptimize(y.data());
    }
}

static void BM_ConvolutionJuce(benchmark::State& state)
{
    const int length = static_cast<int>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));
    const auto h = response(length);
    juce::dsp::Convolution convolution; // zero latency, uniformly partitioned
    convolution.prepare({sampleRate, static_cast<juce::uint32>(blockSize), 1});
    juce::AudioBuffer<float> ir(1, length);
    ir.copyFrom(0, 0, h.data(), length);
    convolution.loadImpulseResponse(std::move(ir), sampleRate, juce::dsp::Convolution::Stereo::no,
                                    juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    juce::AudioBuffer<float> buffer(1, blockSize);
    auto x = input(blockSize);
    auto runBlock = [&]
    {
        buffer.copyFrom(0, 0, x.data(), blockSize);
        juce::dsp::AudioBlock<float> block(buffer);
        convolution.process(juce::dsp::ProcessContextReplacing<float>(block));
    };
    // The response is installed by JUCE's loader thread and then crossfaded in: wait for it
    // and let the crossfade end before timing.
    for (int tries = 0; convolution.getCurrentIRSize() != length && tries < 5000; ++tries)
    {
        runBlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < static_cast<int>(sampleRate) / blockSize; ++i)
        runBlock();
    if (convolution.getCurrentIRSize() != length)
        state.SkipWithError("JUCE never installed the response");
    BlockTimer timer(state, blockSize, sampleRate);
    for (auto _ : state)
    {
        // JUCE works in place: every block starts from the same fresh input, as ours reads it,
        // instead of the last block's output (which would grow without bound).
        buffer.copyFrom(0, 0, x.data(), blockSize);
        timer.time(
            [&]
            {
                juce::dsp::AudioBlock<float> block(buffer);
                convolution.process(juce::dsp::ProcessContextReplacing<float>(block));
            });
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}

#define PYRANE_CONVOLUTION_CASES ->Args({20000, 64})->Args({20000, 256})->Args({20000, 1024})->Args({96000, 256})
BENCHMARK(BM_ConvolutionOurs) PYRANE_CONVOLUTION_CASES;
BENCHMARK(BM_ConvolutionJuce) PYRANE_CONVOLUTION_CASES;
