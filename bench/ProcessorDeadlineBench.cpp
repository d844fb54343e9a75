// The whole processor against its block deadline, at 48 kHz in real-time mode, for the default
// preset, the heaviest setting (stereo, mixer on, two cabinets per chain, every pedal and effect
// on) and every factory preset, in blocks of 64 and 256 frames. Each case builds a processor of
// its own, so its first block meets memory as a host's first block does, and reports in
// microseconds and as a fraction of the block's duration (the load):
// - first: the first block after prepareToPlay;
// - reset: a reset of the whole chain and the block after it, as the audio thread runs them after
//   a faulty block;
// - preset: the block after the case's preset is chosen again from another one;
// - delay: the dearest of the blocks after the delay is switched on, is switched off and moves
//   to the other side of the amplifier;
// - median, p99, worst: the blocks of the riff played through once.
// The message thread's timer work runs between blocks every 20 ms of audio, untimed, as a host's
// message thread would run it beside the audio thread. A block is timed as BlockClock times it: its
// thread's CPU time unless the thread slept during it (interrupted_blocks counts the blocks during
// which something else took the core). Every figure is one run's: compare binaries side by side,
// interleaved, never against figures of another hour.

#include "BenchSupport.h"

#include "dsp/RealTimeScope.h"

#include "framework/ProgramBank.h"
#include "framework/ProgramBankAggregator.h"
#include "processor/HostParameter.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/GuitarRiff.h"
#include "tests/support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
using namespace HostParameter;
constexpr int statuses[] = {delayStatus, reverbStatus, loFiStatus, odStatus, distStatus};
// Blocks played between two switches, so each switch meets a running chain.
constexpr int settleBlocks = 32;
// The factory banks' programs, registered before any processor exists.
constexpr int factoryPresetCount = 11 + 17 + 13;

using Processor = QZVCorvantaOTAudioProcessor;

struct PresetPlace
{
    int bank;
    int program;
};

std::vector<PresetPlace> factoryPresets()
{
    const auto processor = std::make_unique<Processor>();
    std::vector<PresetPlace> all;
    Pyrane::ProgramBankAggregator& banks = processor->getProgramBankAggregator();
    for (int b = 0; b < banks.getNumBanks(); ++b)
        for (int p = 0; p < banks.getBank(b)->getNumPrograms(); ++p)
            all.push_back({b, p});
    return all;
}

// The first processor is built while the environment is, so the process-wide statics it makes (the
// look-and-feel among them) outlive the environment, whose JUCE shutdown still reaches them.
struct Environment
{
    TempHome home;
    juce::ScopedJuceInitialiser_GUI juceRunning;
    std::vector<float> riff = GuitarRiff::make(rate);
    std::vector<PresetPlace> presets = factoryPresets();
};

Environment& environment()
{
    static Environment instance;
    return instance;
}

const std::vector<PresetPlace>& presets()
{
    return environment().presets;
}

void set(Processor& processor, int index, float value)
{
    processor.getHostParameter(index)->setValueNotifyingHost(value);
    processor.serviceMessageThreadWork();
}

void choose(Processor& processor, const PresetPlace& place)
{
    processor.selectBank(place.bank, false);
    processor.selectProgram(place.program, true);
    processor.serviceMessageThreadWork();
}

class Player
{
public:
    Player(Processor& p, int block) : processor(p), buffer(2, block) {}

    // One block of the riff, after `before` (timed with it); its time in seconds.
    template <typename Before> double play(Before&& before)
    {
        const int n = buffer.getNumSamples();
        const std::vector<float>& riff = environment().riff;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, riff[(at + static_cast<std::size_t>(i)) % riff.size()]);
        at += static_cast<std::size_t>(n);
        const double spent = clock.time(
            [&]
            {
                before();
                processor.processBlock(buffer, midi);
            });
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        // The message thread's timer, every 20 ms of audio, between blocks as a host's would be.
        sinceService += n;
        if (sinceService >= static_cast<int>(rate / 50.0))
        {
            sinceService = 0;
            processor.serviceMessageThreadWork();
        }
        return spent;
    }

    double play()
    {
        return play([] {});
    }

    long getInterruptedBlocks() const noexcept { return clock.getInterruptedBlocks(); }

    void settle()
    {
        for (int k = 0; k < settleBlocks; ++k)
            play();
    }

private:
    Processor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    BlockClock clock;
    std::size_t at = 0;
    int sinceService = 0;
};

enum Setting
{
    defaultPreset = -2,
    heaviest = -1
    // 0 and up: the factory preset of that index; the default preset is the first
};

void setUp(Processor& processor, int setting)
{
    if (setting >= 0)
        return choose(processor, presets()[static_cast<std::size_t>(setting)]);
    if (setting == defaultPreset)
        return;
    choose(processor, presets()[0]);
    processor.setProgramMetadata("Routing", Pyrane::Variant("Stereo"));
    set(processor, mixerMode, 1.0f);
    set(processor, cabsABalance, 0.5f);
    set(processor, cabsBBalance, 0.5f);
    for (const int status : statuses)
        set(processor, status, 1.0f);
}

void BM_ProcessorDeadline(benchmark::State& state)
{
    const int setting = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const double deadline = block / rate;
    if (static_cast<int>(presets().size()) != factoryPresetCount)
        return state.SkipWithError("the factory banks do not hold the programs registered");
    const std::size_t own = setting >= 0 ? static_cast<std::size_t>(setting) : 0;
    const std::size_t other = own == 0 ? 1 : 0;
    double first = 0.0, reset = 0.0, preset = 0.0, delay = 0.0;
    long interrupted = 0;
    std::vector<double> blocks;
    for (auto _ : state)
    {
        const auto processor = std::make_unique<Processor>();
        setUp(*processor, setting);
        processor->prepareToPlay(rate, block);
        Player player(*processor, block);
        first = player.play();

        const std::size_t riffBlocks = environment().riff.size() / static_cast<std::size_t>(block);
        blocks.clear();
        for (std::size_t k = 0; k < riffBlocks; ++k)
            blocks.push_back(player.play());

        // As the audio thread resets after a faulty block: the reset and the next block in one.
        reset = player.play(
            [&]
            {
                const Pyrane::RealTimeScope audioThread(true);
                processor->resetProcessing();
            });
        player.settle();

        // Another preset, then back to the case's own.
        choose(*processor, presets()[other]);
        player.settle();
        choose(*processor, presets()[own]);
        preset = player.play();
        if (setting == heaviest)
            setUp(*processor, heaviest);
        player.settle();

        const bool delayOn = processor->getHostParameter(delayStatus)->getValue() >= 0.5f;
        const float place = processor->getHostParameter(delayPosition)->getValue();
        delay = 0.0;
        for (const auto& [index, value] : {std::pair<int, float>{delayStatus, delayOn ? 0.0f : 1.0f},
                                           {delayStatus, delayOn ? 1.0f : 0.0f},
                                           {delayPosition, place >= 0.5f ? 0.0f : 1.0f},
                                           {delayPosition, place}})
        {
            set(*processor, index, value);
            delay = std::max(delay, player.play());
            player.settle();
        }
        interrupted = player.getInterruptedBlocks();
    }
    std::vector<double> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q)
    { return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))]; };
    const auto report = [&](const std::string& name, double seconds)
    {
        state.counters[name + "_us"] = seconds * 1e6;
        state.counters[name + "_load"] = seconds / deadline;
    };
    report("first", first);
    report("reset", reset);
    report("preset", preset);
    report("delay", delay);
    report("median", at(0.5));
    report("p99", at(0.99));
    report("worst", sorted.back());
    state.counters["interrupted_blocks"] = static_cast<double>(interrupted);
}

void deadlineCases(benchmark::internal::Benchmark* bench)
{
    std::vector<int> settings = {defaultPreset, heaviest};
    for (int i = 0; i < factoryPresetCount; ++i)
        settings.push_back(i);
    for (const int setting : settings)
        for (const int block : {64, 256})
            bench->Args({setting, block});
}
BENCHMARK(BM_ProcessorDeadline)
    ->ArgNames({"setting", "block"})
    ->Apply(deadlineCases)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
