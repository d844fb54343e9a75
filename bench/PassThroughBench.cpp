/*
 * Measures the processor's block time on a stereo sine that is written once and then processed in
 * place on every iteration.
 */
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "processor/PassThroughProcessor.h"

// Real-time factor of the processor at 48 kHz: seconds of audio processed per second of CPU.
static void BM_ProcessorBlock(benchmark::State& state)
{
    // Declared before the processor so that it is destroyed after it, keeping JUCE initialised for
    // the processor's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = static_cast<int>(state.range(0));
    constexpr double sampleRate = 48000.0;
    PassThroughProcessor processor;
    // The channel layout, rate and block size are set before prepareToPlay, which must precede the
    // first processBlock.
    processor.setPlayConfigDetails(2, 2, sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample(channel, i, 0.1f * std::sin(0.01f * static_cast<float>(i)));
    BlockTimer timer(state, blockSize, sampleRate);
    for (auto _ : state)
        timer.time(
            [&]
            {
                processor.processBlock(buffer, midi);
                benchmark::DoNotOptimize(buffer.getReadPointer(0));
            });
}
BENCHMARK(BM_ProcessorBlock)->Arg(64)->Arg(256)->Arg(1024);
