#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "processor/HostParameter.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/TempHome.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// Real-time factor of the whole product processor at 48 kHz: the first factory preset as it
// loads, and the heaviest routing (stereo, both chains through the mixer, every pedal and effect
// on).
namespace
{

constexpr double sampleRate = 48000.0;

void setParameter(QZVCorvantaOTAudioProcessor& processor, int index, float value)
{
    processor.getHostParameter(index)->setValueNotifyingHost(value);
}

void BM_WholeProcessor(benchmark::State& state, bool heaviest)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // The processor writes its factory banks: into a home of its own, not the user's.
    const TempHome home;
    const int blockSize = static_cast<int>(state.range(0));
    auto processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
    processor->setPlayConfigDetails(2, 2, sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
    if (heaviest)
    {
        processor->setProgramMetadata("Routing", Pyrane::Variant(Pyrane::String("Stereo")));
        // OD, distortion, delay, reverb, lo-fi and the mixer on; the delay and reverb after the
        // amplifiers, where they run in stereo.
        using namespace HostParameter;
        for (int index : {odStatus, distStatus, delayStatus, reverbStatus, loFiStatus, mixerMode})
            setParameter(*processor, index, 1.0f);
        setParameter(*processor, delayPosition, 1.0f);
        setParameter(*processor, reverbPosition, 1.0f);
    }

    // One second of a guitar-like test tone, played round.
    const int sourceLength = static_cast<int>(sampleRate);
    std::vector<float> source(static_cast<std::size_t>(sourceLength));
    std::uint32_t seed = 7u;
    for (int i = 0; i < sourceLength; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        source[static_cast<std::size_t>(i)] =
            0.3f * std::sin(2.0f * 3.14159265f * 110.0f * static_cast<float>(i) / static_cast<float>(sampleRate)) +
            0.02f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    auto fill = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i, source[static_cast<std::size_t>((position + i) % sourceLength)]);
        position = (position + blockSize) % sourceLength;
    };
    // Past the first responses and ramps.
    for (int warmUp = 0; warmUp < 100; ++warmUp)
    {
        fill();
        processor->processBlock(buffer, midi);
    }

    BlockTimer timer(state, blockSize, sampleRate);
    for (auto _ : state)
    {
        fill();
        timer.time(
            [&]
            {
                processor->processBlock(buffer, midi);
                benchmark::DoNotOptimize(buffer.getReadPointer(0));
            });
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_WholeProcessor, FactoryDefault, false)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WholeProcessor, StereoMixerAllEffects, true)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
