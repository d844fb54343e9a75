#include <gtest/gtest.h>

#include "framework/ProgramBank.h"
#include "framework/ProgramBankAggregator.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GuitarRiff.h"
#include "tests/support/TempHome.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace Pyrane;

// The whole processor through every factory preset, played with a plucked riff at the level a
// guitar gives an interface input.

namespace
{

// A factory preset at guitar level never reaches full scale, and never falls near silence.
constexpr double ceilingDb = 0.0;
constexpr double silenceDb = -40.0;
// The banks are level-matched: every preset's RMS lies this close to the presets' median.
constexpr double matchDb = 3.0;
constexpr int maximumBlock = 256;
// Chugs, both power chords and the first notes of the line.
constexpr double playedSeconds = 2.2;

struct Played
{
    std::vector<float> left, right;
    long allocations = 0;
    long nonFinite = 0;
};

// Hosts do not always fill the announced block: lengths vary, none above the maximum.
constexpr int blockLengths[] = {256, 64, 255, 1, 128, 256, 97};

Played play(QZVCorvantaOTAudioProcessor& processor, const std::vector<float>& left, const std::vector<float>& right)
{
    Played out;
    const std::size_t total = left.size();
    out.left.resize(total);
    out.right.resize(total);
    juce::AudioBuffer<float> buffer(2, maximumBlock);
    juce::MidiBuffer midi;
    std::size_t start = 0;
    for (int k = 0; start < total; ++k)
    {
        const int n = static_cast<int>(std::min<std::size_t>(blockLengths[k % std::size(blockLengths)], total - start));
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, left.data() + start, n);
        buffer.copyFrom(1, 0, right.data() + start, n);
        {
            AllocationCounter counter;
            processor.processBlock(buffer, midi);
            out.allocations += counter.count();
        }
        for (int i = 0; i < n; ++i)
        {
            out.left[start + static_cast<std::size_t>(i)] = buffer.getSample(0, i);
            out.right[start + static_cast<std::size_t>(i)] = buffer.getSample(1, i);
        }
        start += static_cast<std::size_t>(n);
    }
    for (const auto* channel : {&out.left, &out.right})
        for (const float x : *channel)
            out.nonFinite += std::isfinite(x) ? 0 : 1;
    return out;
}

double rmsDb(const std::vector<float>& x)
{
    return GuitarRiff::rmsDb(x.data(), x.size());
}

double peakDb(const std::vector<float>& x)
{
    return GuitarRiff::peakDb(x.data(), x.size());
}

struct Preset
{
    int bank;
    int program;
    std::string name;
};

class ProcessorPresetsFixture
{
protected:
    void start(double rate)
    {
        processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
        ASSERT_NE(processor, nullptr);
        processor->prepareToPlay(rate, maximumBlock);
    }

    std::vector<Preset> presets()
    {
        std::vector<Preset> all;
        ProgramBankAggregator& banks = processor->getProgramBankAggregator();
        for (int b = 0; b < banks.getNumBanks(); ++b)
            for (int p = 0; p < banks.getBank(b)->getNumPrograms(); ++p)
                all.push_back({b, p, banks.getBank(b)->getProgram(p)->getName().toStdString()});
        return all;
    }

    // Selected as the editor's menu does, the changes the message thread owes taken up, and
    // played from cleared signal state, so no preset hears the tail of the one before.
    void select(const Preset& preset)
    {
        processor->selectBank(preset.bank, false);
        processor->selectProgram(preset.program, true);
        processor->serviceMessageThreadWork();
        processor->resetProcessing();
    }

    TempHome home;
    std::unique_ptr<QZVCorvantaOTAudioProcessor> processor;
};

class ProcessorPresets : public ProcessorPresetsFixture, public ::testing::TestWithParam<double>
{
};

} // namespace

TEST_P(ProcessorPresets, EveryFactoryPresetPlaysFiniteBoundedAudibleAndWithoutAllocating)
{
    const double rate = GetParam();
    start(rate);
    const std::vector<float> guitar = GuitarRiff::make(rate, playedSeconds);
    const std::vector<Preset> all = presets();
    ASSERT_EQ(all.size(), 11u + 17u + 13u);
    std::vector<double> levels;
    for (const Preset& preset : all)
    {
        SCOPED_TRACE(preset.name);
        select(preset);
        // Factory presets carry no routing: they play the mono path to both outputs.
        ASSERT_EQ(processor->getFields().routingMode.load(), 0);
        const Played out = play(*processor, guitar, guitar);
        EXPECT_EQ(out.allocations, 0);
        ASSERT_EQ(out.nonFinite, 0);
        EXPECT_LT(peakDb(out.left), ceilingDb);
        EXPECT_GT(rmsDb(out.left), silenceDb);
        EXPECT_TRUE(out.right == out.left) << "the right output is not the left one";
        levels.push_back(rmsDb(out.left));
    }
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_NEAR(levels[i], median, matchDb) << all[i].name << " is not level-matched with the banks";
}

INSTANTIATE_TEST_SUITE_P(Rates, ProcessorPresets, ::testing::Values(44100.0, 48000.0, 96000.0),
                         [](const ::testing::TestParamInfo<double>& info)
                         { return std::to_string(static_cast<int>(info.param)) + "Hz"; });

namespace
{

// One factory bank at one rate: the banks run as tests of their own, side by side.
class ProcessorPresetSilence : public ProcessorPresetsFixture, public ::testing::TestWithParam<std::tuple<double, int>>
{
};

} // namespace

// After the riff the guitar falls silent, and so does every preset once its tails have rung out:
// the delays' repeats, the reverbs and the amplifiers' own slow recovery (the second amplifier's
// large coupling capacitors take the longest) are all gone well within the silence played here,
// so its last second must lie below -120 dBFS, whatever the gate does.
TEST_P(ProcessorPresetSilence, EveryFactoryPresetFallsSilentOnceItsTailsHaveRungOut)
{
    constexpr double silentSeconds = 20.0;
    constexpr double quietestDb = -120.0;
    const auto [rate, bank] = GetParam();
    start(rate);
    processor->setNonRealtime(true);
    const std::vector<float> guitar = GuitarRiff::make(rate, playedSeconds + silentSeconds);
    const auto lastSecond = static_cast<std::size_t>(rate);
    int played = 0;
    for (const Preset& preset : presets())
    {
        if (preset.bank != bank)
            continue;
        SCOPED_TRACE(preset.name);
        select(preset);
        const Played out = play(*processor, guitar, guitar);
        ASSERT_EQ(out.nonFinite, 0);
        EXPECT_GT(rmsDb(out.left), silenceDb) << "the riff was not heard";
        for (const auto* channel : {&out.left, &out.right})
            EXPECT_LT(GuitarRiff::rmsDb(channel->data() + channel->size() - lastSecond, lastSecond), quietestDb);
        ++played;
    }
    EXPECT_GT(played, 10);
}

INSTANTIATE_TEST_SUITE_P(RatesAndBanks, ProcessorPresetSilence,
                         ::testing::Combine(::testing::Values(44100.0, 48000.0, 96000.0), ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<double, int>>& info)
                         {
                             return std::to_string(static_cast<int>(std::get<0>(info.param))) + "HzBank" +
                                    std::to_string(std::get<1>(info.param) + 1);
                         });

namespace
{

struct RoutingCase
{
    const char* routing;
    bool stereoInput;
    // Mono copies the processed left channel to the right; the stereo routings make both.
    bool rightIsLeft;
};

void PrintTo(const RoutingCase& row, std::ostream* os)
{
    *os << row.routing << (row.stereoInput ? ", stereo input" : ", mono input");
}

class ProcessorPresetRouting : public ProcessorPresetsFixture, public ::testing::TestWithParam<RoutingCase>
{
};

} // namespace

TEST_P(ProcessorPresetRouting, BothOutputsFollowTheRoutingOnEveryKindOfPreset)
{
    const RoutingCase& row = GetParam();
    start(48000.0);
    const std::vector<float> guitar = GuitarRiff::make(48000.0, playedSeconds);
    // A second take of the part on the right input, or nothing there.
    const std::vector<float> second =
        row.stereoInput ? GuitarRiff::make(48000.0, playedSeconds, 2) : std::vector<float>(guitar.size(), 0.0f);
    // One preset of each kind: a single amplifier, a stack of pedals, both chains through the mixer.
    for (const char* name : {"01 Slot One Showcase", "Malvorn Stack", "Mixer Big Rhythm"})
    {
        SCOPED_TRACE(std::string(name) + ", " + row.routing);
        const std::vector<Preset> all = presets();
        const auto found = std::find_if(all.begin(), all.end(), [&](const Preset& p) { return p.name == name; });
        ASSERT_NE(found, all.end());
        select(*found);
        ASSERT_TRUE(processor->setProgramMetadata("Routing", Variant(row.routing)).ok);
        processor->resetProcessing();
        const Played out = play(*processor, guitar, second);
        EXPECT_EQ(out.allocations, 0);
        ASSERT_EQ(out.nonFinite, 0);
        for (const auto* channel : {&out.left, &out.right})
        {
            EXPECT_LT(peakDb(*channel), ceilingDb);
            EXPECT_GT(rmsDb(*channel), silenceDb);
        }
        if (row.rightIsLeft)
        {
            EXPECT_TRUE(out.right == out.left) << "the right output is not the left one";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Routings, ProcessorPresetRouting,
                         ::testing::Values(RoutingCase{"Mono", false, true}, RoutingCase{"Mono", true, true},
                                           RoutingCase{"Mono/Stereo", false, false},
                                           RoutingCase{"Stereo", true, false}),
                         [](const ::testing::TestParamInfo<RoutingCase>& info)
                         {
                             std::string name = info.param.routing;
                             name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
                             return name + (info.param.stereoInput ? "StereoInput" : "MonoInput");
                         });
