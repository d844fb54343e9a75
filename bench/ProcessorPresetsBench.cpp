// The whole processor at 48 kHz, playing the plucked test riff, in blocks of 64 and 256: the
// default preset; the heaviest routing (stereo, mixer on, both chains with two cabinets each);
// and that with every pedal and effect on as well; and each amplifier, mono and stereo, with the
// mixer off and on. The burst benchmarks play the riff, then silence, and report how much the
// silent blocks cost against the playing ones: denormals in a decaying tail would make silence
// the dearer.

#include "BenchSupport.h"

#include "processor/HostParameter.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/GuitarRiff.h"
#include "tests/support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace HostParameter;

namespace
{

constexpr double rate = 48000.0;

enum Setting
{
    defaultPreset,
    heaviest,
    everythingOn
};

void set(QZVCorvantaOTAudioProcessor& processor, int index, float value)
{
    processor.getHostParameter(index)->setValueNotifyingHost(value);
}

// One processor per setting for the whole run, in a home of its own, so no user file is read or
// written. Settings change the selected program, so no two share a processor.
struct Rig
{
    Rig()
    {
        for (const Setting setting : {heaviest, everythingOn})
        {
            QZVCorvantaOTAudioProcessor& heavy = *processors[setting];
            heavy.setProgramMetadata("Routing", Pyrane::Variant("Stereo"));
            set(heavy, mixerMode, 1.0f);    // chain B runs too
            set(heavy, cabsABalance, 0.5f); // both cabinets of chain A
            set(heavy, cabsBBalance, 0.5f); // both cabinets of chain B
        }
        for (const int status : {delayStatus, reverbStatus, loFiStatus, odStatus, distStatus})
            set(*processors[everythingOn], status, 1.0f);
        for (auto& processor : processors)
            processor->serviceMessageThreadWork();
    }

    static QZVCorvantaOTAudioProcessor* make() { return new QZVCorvantaOTAudioProcessor(); }

    TempHome home;
    juce::ScopedJuceInitialiser_GUI juceRunning;
    std::unique_ptr<QZVCorvantaOTAudioProcessor> processors[3]{std::unique_ptr<QZVCorvantaOTAudioProcessor>(make()),
                                                               std::unique_ptr<QZVCorvantaOTAudioProcessor>(make()),
                                                               std::unique_ptr<QZVCorvantaOTAudioProcessor>(make())};
    std::vector<float> riff = GuitarRiff::make(rate);
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

QZVCorvantaOTAudioProcessor& prepared(Setting setting, int block)
{
    QZVCorvantaOTAudioProcessor& processor = *rig().processors[setting];
    processor.prepareToPlay(rate, block);
    return processor;
}

void fill(juce::AudioBuffer<float>& buffer, const std::vector<float>& source, std::size_t& at, bool silent)
{
    const int n = buffer.getNumSamples();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        if (silent)
            buffer.clear(c, 0, n);
        else
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, source[(at + static_cast<std::size_t>(i)) % source.size()]);
    }
    at += static_cast<std::size_t>(n);
}

void BM_ProcessorPreset(benchmark::State& state)
{
    const auto setting = static_cast<Setting>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    QZVCorvantaOTAudioProcessor& processor = prepared(setting, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::size_t at = 0;
    BlockTimer timer(state, block, rate);
    for (auto _ : state)
    {
        fill(buffer, rig().riff, at, false);
        timer.time([&] { processor.processBlock(buffer, midi); });
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}
BENCHMARK(BM_ProcessorPreset)
    ->ArgNames({"setting", "block"})
    ->ArgsProduct({{defaultPreset, heaviest, everythingOn}, {64, 256}})
    ->Unit(benchmark::kMicrosecond);

// Each amplifier through the whole processor, mono and stereo, the mixer off and on (chain B plays
// the same amplifier). One processor, set up afresh for each case.
void BM_ProcessorAmpModel(benchmark::State& state)
{
    const auto model = static_cast<float>(state.range(0)) * 0.5f; // "Amp A/B Model" by thirds
    const bool stereo = state.range(1) != 0;
    const bool mixer = state.range(2) != 0;
    const int block = static_cast<int>(state.range(3));
    rig(); // JUCE running and a home of its own before the processor is made
    static const std::unique_ptr<QZVCorvantaOTAudioProcessor> processor(Rig::make());
    processor->setProgramMetadata("Routing", Pyrane::Variant(stereo ? "Stereo" : "Mono"));
    set(*processor, ampAModel, model);
    set(*processor, ampBModel, model);
    set(*processor, mixerMode, mixer ? 1.0f : 0.0f);
    processor->serviceMessageThreadWork();
    processor->prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::size_t at = 0;
    BlockTimer timer(state, block, rate);
    for (auto _ : state)
    {
        fill(buffer, rig().riff, at, false);
        timer.time([&] { processor->processBlock(buffer, midi); });
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}
BENCHMARK(BM_ProcessorAmpModel)
    ->ArgNames({"model", "stereo", "mixer", "block"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}, {64, 256}})
    ->Unit(benchmark::kMicrosecond);

// Each iteration: one riff (four seconds), then as long again of silence; counters give the mean
// CPU per silent block over the mean per playing block.
void BM_ProcessorBurstThenSilence(benchmark::State& state)
{
    const auto setting = static_cast<Setting>(state.range(0));
    constexpr int block = 256;
    QZVCorvantaOTAudioProcessor& processor = prepared(setting, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const std::size_t blocksPerPart = rig().riff.size() / block;
    double playing = 0.0;
    double silent = 0.0;
    for (auto _ : state)
    {
        std::size_t at = 0;
        for (int part = 0; part < 2; ++part)
            for (std::size_t k = 0; k < blocksPerPart; ++k)
            {
                fill(buffer, rig().riff, at, part == 1);
                const auto start = std::chrono::steady_clock::now();
                processor.processBlock(buffer, midi);
                const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
                (part == 0 ? playing : silent) += spent.count();
                benchmark::DoNotOptimize(buffer.getReadPointer(0));
            }
    }
    if (playing > 0.0)
    {
        state.counters["silence_over_signal"] = silent / playing;
        state.counters["realtime_x"] = static_cast<double>(2 * blocksPerPart * block) / rate *
                                       static_cast<double>(state.iterations()) / (playing + silent);
    }
}
BENCHMARK(BM_ProcessorBurstThenSilence)
    ->ArgName("setting")
    ->Arg(defaultPreset)
    ->Arg(everythingOn)
    ->Unit(benchmark::kMillisecond);

} // namespace
