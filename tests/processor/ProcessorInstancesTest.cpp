#include <gtest/gtest.h>

#include "core/Variant.h"
#include "processor/HostParameter.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/support/GuitarRiff.h"
#include "tests/support/TempHome.h"

#include <memory>
#include <vector>

// A host runs many processors in one process, side by side and one after another: none may hear
// what another does.

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;

std::unique_ptr<QZVCorvantaOTAudioProcessor> make()
{
    auto processor =
        std::unique_ptr<QZVCorvantaOTAudioProcessor>(static_cast<QZVCorvantaOTAudioProcessor*>(createPluginFilter()));
    processor->prepareToPlay(rate, block);
    return processor;
}

void set(QZVCorvantaOTAudioProcessor& p, int index, float value)
{
    p.getHostParameter(index)->setValueNotifyingHost(value);
}

// The default preset with its tempo-synced delay and its reverb switched on, so that a tempo or
// an effect state leaking in from elsewhere would be heard.
std::unique_ptr<QZVCorvantaOTAudioProcessor> makeListener()
{
    auto p = make();
    set(*p, HostParameter::delayStatus, 1.0f);
    set(*p, HostParameter::delayBpmSync, 1.0f);
    set(*p, HostParameter::reverbStatus, 1.0f);
    p->serviceMessageThreadWork();
    return p;
}

// Plays one block of the input from frame `at` (both channels the same) and keeps the output.
struct Player
{
    Player(QZVCorvantaOTAudioProcessor& p, const std::vector<float>& signal) : processor(p), input(signal) {}

    QZVCorvantaOTAudioProcessor& processor;
    const std::vector<float>& input;
    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer{2, block};
    juce::MidiBuffer midi;

    void play(std::size_t at)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, input.data() + at, block);
        processor.processBlock(buffer, midi);
        left.insert(left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        right.insert(right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + block);
    }
};

::testing::AssertionResult sameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " samples against " << b.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return ::testing::AssertionFailure() << "sample " << i << ": " << a[i] << " against " << b[i];
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(ProcessorInstances, OneNeverHearsAnotherMadeChangedPlayedAndDestroyedBesideIt)
{
    const TempHome home;
    const std::vector<float> riff = GuitarRiff::make(rate, 2.0);
    const std::size_t blocks = riff.size() / block;

    std::vector<float> aloneLeft, aloneRight;
    {
        auto alone = makeListener();
        Player player(*alone, riff);
        for (std::size_t k = 0; k < blocks; ++k)
            player.play(k * block);
        aloneLeft = player.left;
        aloneRight = player.right;
    }

    auto listener = makeListener();
    Player player(*listener, riff);
    std::unique_ptr<QZVCorvantaOTAudioProcessor> other;
    std::unique_ptr<Player> otherPlayer;
    for (std::size_t k = 0; k < blocks; ++k)
    {
        if (k == blocks / 4)
        {
            // Another instance arrives: a preset of both chains through the mixer, with other
            // amplifiers and cabinets, another tempo and input level, its own effects.
            other = make();
            Pyrane::ProgramBankAggregator& banks = other->getProgramBankAggregator();
            ASSERT_GE(banks.getNumBanks(), 3);
            other->selectBank(2, false);
            other->selectProgram(banks.getCurrentBank()->getNumPrograms() - 1, true);
            ASSERT_TRUE(other->setProgramMetadata("Preset BPM", Pyrane::Variant(77.0)).ok);
            ASSERT_TRUE(other->setProgramMetadata("Routing", Pyrane::Variant("Stereo")).ok);
            ASSERT_TRUE(other->setSessionMetadata("InputLevel", Pyrane::Variant(0.9)).ok);
            set(*other, HostParameter::mixerMode, 1.0f);
            set(*other, HostParameter::delayStatus, 1.0f);
            set(*other, HostParameter::reverbStatus, 0.0f);
            set(*other, HostParameter::ampAModel, 0.9f);
            set(*other, HostParameter::cabsBBalance, 0.5f);
            other->serviceMessageThreadWork();
            otherPlayer = std::make_unique<Player>(*other, riff);
        }
        if (k == 3 * blocks / 4)
        {
            otherPlayer.reset();
            other.reset();
        }
        player.play(k * block);
        if (otherPlayer != nullptr)
            otherPlayer->play((blocks - 1 - k) * block);
        listener->serviceMessageThreadWork();
    }
    EXPECT_TRUE(sameSamples(player.left, aloneLeft));
    EXPECT_TRUE(sameSamples(player.right, aloneRight));
    EXPECT_GT(GuitarRiff::rmsDb(aloneLeft.data(), aloneLeft.size()), -60.0);
}
