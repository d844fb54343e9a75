#include <gtest/gtest.h>

#include "processor/HostParameter.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/TempHome.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace HostParameter;
using namespace Pyrane;

namespace
{

using Signal = std::vector<std::vector<float>>;

// "OD Status" up to "Amp 3B Tremolo Depth" all belong to the amp stage.
constexpr int firstAmpStage = odStatus;
constexpr int lastAmpStage = amp3BTremoloDepth;

// Per channel a sine of its own frequency plus noise from a fixed seed, below 0.5.
Signal makeInput(int channels, int frames)
{
    Signal signal(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    std::uint32_t seed = 12345u;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            signal[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] =
                0.3f * std::sin(0.031f * static_cast<float>((c + 1) * i)) + 0.1f * noise;
        }
    return signal;
}

double energy(const std::vector<float>& channel)
{
    double sum = 0.0;
    for (float x : channel)
        sum += static_cast<double>(x) * x;
    return sum;
}

// Every test starts in an empty home, so the factory banks are written afresh and every
// processor starts from the same first preset.
class AudioPathTest : public ::testing::Test
{
protected:
    std::unique_ptr<QZVCorvantaOTAudioProcessor> make(double rate = 48000.0, int block = 256, int inputs = 2,
                                                      int outputs = 2)
    {
        auto processor = std::make_unique<QZVCorvantaOTAudioProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(inputs));
        layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(outputs));
        EXPECT_TRUE(processor->setBusesLayout(layout));
        processor->prepareToPlay(rate, block);
        return processor;
    }

    static void set(QZVCorvantaOTAudioProcessor& p, int index, float value)
    {
        p.getHostParameter(index)->setValueNotifyingHost(value);
    }

    static void route(QZVCorvantaOTAudioProcessor& p, const char* mode)
    {
        ASSERT_TRUE(p.setProgramMetadata("Routing", Variant(String(mode))).ok) << mode;
    }

    // Runs the input through in blocks of `block` frames; the output has as many channels as
    // the processor has outputs.
    static Signal run(QZVCorvantaOTAudioProcessor& p, const Signal& input, int block)
    {
        const int outputs = p.getTotalNumOutputChannels();
        const int channels = std::max(outputs, static_cast<int>(input.size()));
        const int frames = static_cast<int>(input.front().size());
        Signal output(static_cast<std::size_t>(outputs), std::vector<float>(static_cast<std::size_t>(frames)));
        juce::AudioBuffer<float> buffer(channels, block);
        juce::MidiBuffer midi;
        for (int offset = 0; offset < frames; offset += block)
        {
            const int n = std::min(block, frames - offset);
            buffer.setSize(channels, n, false, false, true);
            buffer.clear();
            for (int c = 0; c < static_cast<int>(input.size()); ++c)
                buffer.copyFrom(c, 0, input[static_cast<std::size_t>(c)].data() + offset, n);
            p.processBlock(buffer, midi);
            for (int c = 0; c < outputs; ++c)
                std::copy_n(buffer.getReadPointer(c), n, output[static_cast<std::size_t>(c)].begin() + offset);
        }
        return output;
    }

    TempHome home;
};

// Compares sample for sample and names the first difference.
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

TEST_F(AudioPathTest, TwoProcessorsWithTheSameSettingsGiveTheSameOutput)
{
    // The comparisons below rely on it.
    auto first = make();
    auto second = make();
    const Signal input = makeInput(2, 4096);
    const Signal a = run(*first, input, 256);
    const Signal b = run(*second, input, 256);
    EXPECT_TRUE(sameSamples(a[0], b[0]));
    EXPECT_TRUE(sameSamples(a[1], b[1]));
    EXPECT_GT(energy(a[0]), 0.0);
}

TEST_F(AudioPathTest, MonoCopiesTheProcessedLeftChannelAndIgnoresTheRightInput)
{
    auto withRight = make();
    auto withoutRight = make();
    route(*withRight, "Mono");
    route(*withoutRight, "Mono");
    Signal input = makeInput(2, 4096);
    const Signal a = run(*withRight, input, 256);
    input[1].assign(input[1].size(), 0.0f);
    const Signal b = run(*withoutRight, input, 256);
    EXPECT_TRUE(sameSamples(a[1], a[0]));
    EXPECT_TRUE(sameSamples(a[0], b[0]));
}

TEST_F(AudioPathTest, OneOutputChannelTakesTheMonoPathWhateverTheRouting)
{
    auto reference = make();
    route(*reference, "Mono");
    const Signal input = makeInput(2, 4096);
    const Signal expected = run(*reference, Signal{input[0]}, 256);
    for (const char* mode : {"Mono", "Mono/Stereo", "Stereo"})
    {
        auto single = make(48000.0, 256, 1, 1);
        route(*single, mode);
        const Signal out = run(*single, Signal{input[0]}, 256);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_TRUE(sameSamples(out[0], expected[0])) << mode;
    }
}

TEST_F(AudioPathTest, MonoToStereoSpreadsThroughThePostDelayOnlyWhenItRuns)
{
    struct Case
    {
        const char* name;
        float delayOn, delayPost;
        bool stereoOut;
    };
    // The post reverb stays off: in bypass its mono-to-stereo entry copies the signal to both
    // sides, so only the post delay can make the two sides differ.
    const Case cases[] = {{"delay off", 0.0f, 1.0f, false},
                          {"delay before the amplifier", 1.0f, 0.0f, false},
                          {"delay after the amplifier", 1.0f, 1.0f, true}};
    const Signal input = makeInput(2, 48000);
    for (const Case& c : cases)
    {
        auto p = make();
        route(*p, "Mono/Stereo");
        set(*p, reverbStatus, 0.0f);
        set(*p, delayPosition, c.delayPost);
        set(*p, delayStatus, c.delayOn);
        const Signal out = run(*p, input, 256);
        EXPECT_GT(energy(out[0]), 0.0) << c.name;
        if (c.stereoOut)
            EXPECT_FALSE(sameSamples(out[0], out[1])) << c.name;
        else
            EXPECT_TRUE(sameSamples(out[0], out[1])) << c.name;
    }
}

TEST_F(AudioPathTest, MonoToStereoWithThePostReverbOnlyMakesBothSidesFromOneInput)
{
    const Signal input = makeInput(2, 48000);
    auto p = make();
    route(*p, "Mono/Stereo");
    set(*p, delayStatus, 0.0f);
    set(*p, reverbPosition, 1.0f);
    set(*p, reverbStatus, 1.0f);
    Signal out = run(*p, input, 256);
    EXPECT_FALSE(sameSamples(out[0], out[1]));
    // The right input takes no part.
    auto q = make();
    route(*q, "Mono/Stereo");
    set(*q, delayStatus, 0.0f);
    set(*q, reverbPosition, 1.0f);
    set(*q, reverbStatus, 1.0f);
    Signal silentRight = input;
    silentRight[1].assign(silentRight[1].size(), 0.0f);
    const Signal other = run(*q, silentRight, 256);
    EXPECT_TRUE(sameSamples(out[0], other[0]));
    EXPECT_TRUE(sameSamples(out[1], other[1]));
}

TEST_F(AudioPathTest, StereoKeepsTheTwoChannelsApart)
{
    const Signal input = makeInput(2, 8192);
    Signal otherRight = input;
    for (float& x : otherRight[1])
        x = -0.5f * x;
    auto a = make();
    auto b = make();
    for (auto* p : {a.get(), b.get()})
    {
        route(*p, "Stereo");
        set(*p, delayStatus, 0.0f);
        set(*p, reverbStatus, 0.0f);
    }
    const Signal first = run(*a, input, 256);
    const Signal second = run(*b, otherRight, 256);
    EXPECT_TRUE(sameSamples(first[0], second[0])) << "the right input reached the left output";
    EXPECT_FALSE(sameSamples(first[1], second[1])) << "the right input did not reach the right output";
}

TEST_F(AudioPathTest, OutputLevelZeroSilencesAndOneDoublesUnityGain)
{
    const Signal input = makeInput(2, 8192);
    auto unity = make();
    auto doubled = make();
    auto silent = make();
    set(*unity, outputLevel, 0.5f);
    set(*doubled, outputLevel, 1.0f);
    set(*silent, outputLevel, 0.0f);
    const Signal u = run(*unity, input, 256);
    const Signal d = run(*doubled, input, 256);
    const Signal s = run(*silent, input, 256);
    ASSERT_GT(energy(u[0]), 0.0);
    for (std::size_t i = 0; i < u[0].size(); ++i)
    {
        ASSERT_EQ(d[0][i], 2.0f * u[0][i]) << i;
        ASSERT_EQ(s[0][i], 0.0f) << i;
        ASSERT_EQ(s[1][i], 0.0f) << i;
    }
}

TEST_F(AudioPathTest, MixerGainsFollowLevelsAndSolos)
{
    const Signal input = makeInput(2, 8192);
    // With the post effects off and unity output gain, the output is what the chain step gives.
    auto processor = [&](float mixer, float soloA, float soloB)
    {
        auto p = make();
        set(*p, delayStatus, 0.0f);
        set(*p, reverbStatus, 0.0f);
        set(*p, outputLevel, 0.5f);
        set(*p, mixerMode, mixer);
        set(*p, mixerChainALevel, 0.5f);
        set(*p, mixerChainBLevel, 0.5f);
        set(*p, mixerLevel, 0.5f);
        set(*p, mixerChainASolo, soloA);
        set(*p, mixerChainBSolo, soloB);
        return run(*p, input, 256);
    };
    const Signal chainAOnly = processor(0.0f, 0.0f, 0.0f);
    const Signal mixed = processor(1.0f, 0.0f, 0.0f);
    const Signal soloA = processor(1.0f, 1.0f, 0.0f);
    const Signal soloB = processor(1.0f, 0.0f, 1.0f);
    const Signal bothSolos = processor(1.0f, 1.0f, 1.0f);
    ASSERT_GT(energy(chainAOnly[0]), 0.0);
    ASSERT_GT(energy(soloB[0]), 0.0);
    for (std::size_t i = 0; i < mixed[0].size(); ++i)
    {
        // Level 0.5 is the factor 1, the mixer level 0.5 gives each chain half of its signal.
        ASSERT_EQ(soloA[0][i], 0.5f * chainAOnly[0][i]) << i;
        ASSERT_EQ(mixed[0][i], soloA[0][i] + soloB[0][i]) << i;
        ASSERT_EQ(bothSolos[0][i], 0.0f) << i;
    }
}

namespace
{

bool allFinite(const Signal& signal)
{
    for (const auto& channel : signal)
        for (float x : channel)
            if (!std::isfinite(x))
                return false;
    return true;
}

void expectMetersCleared(QZVCorvantaOTAudioProcessor& p, const char* when)
{
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(p.getInputMeter(c).getState(), 0.0f) << when << ", input meter " << c;
        EXPECT_EQ(p.getOutputMeter(c).getState(), 0.0f) << when << ", output meter " << c;
    }
    EXPECT_EQ(p.getInputPeakHold().getPeak(), 0.0f) << when;
}

Signal slice(const Signal& signal, int from, int to)
{
    Signal part;
    for (const auto& channel : signal)
        part.emplace_back(channel.begin() + from, channel.begin() + to);
    return part;
}

} // namespace

TEST_F(AudioPathTest, NaNInOneChannelLeavesBothFiniteAndClearsEveryBlockMeterAndPeak)
{
    // Long tails everywhere after the amplifier: without a reset they ring on into the silence.
    auto setUp = [&](QZVCorvantaOTAudioProcessor& p)
    {
        route(p, "Stereo");
        set(p, delayPosition, 1.0f);
        set(p, delayStatus, 1.0f);
        set(p, reverbPosition, 1.0f);
        set(p, reverbStatus, 1.0f);
        set(p, mixerMode, 1.0f);
    };
    auto faulty = make();
    auto clean = make();
    auto fresh = make();
    setUp(*faulty);
    setUp(*clean);
    setUp(*fresh);

    const Signal music = makeInput(2, 48000);
    run(*faulty, music, 256);
    run(*clean, music, 256);
    ASSERT_GT(faulty->getInputPeakHold().getPeak(), 0.0f);
    ASSERT_GT(faulty->getOutputMeter(1).getState(), 0.0f);

    Signal nanBlock = slice(music, 0, 256);
    nanBlock[0][100] = std::numeric_limits<float>::quiet_NaN();
    const Signal out = run(*faulty, nanBlock, 256);
    EXPECT_TRUE(allFinite(out));
    expectMetersCleared(*faulty, "after the faulty block");

    // From silence, the faulty processor now plays what one that never played gives (the
    // amplifiers' own faint noise floor), while one that played on without a fault still rings.
    const Signal silence(2, std::vector<float>(48000, 0.0f));
    const Signal afterFault = run(*faulty, silence, 256);
    const Signal neverPlayed = run(*fresh, silence, 256);
    const Signal ringing = run(*clean, silence, 256);
    ASSERT_GT(energy(ringing[0]) + energy(ringing[1]), 1e-3) << "no tail to clear";
    for (std::size_t c = 0; c < 2; ++c)
    {
        EXPECT_LT(energy(afterFault[c]), 2.0 * energy(neverPlayed[c]) + 1e-12) << c;
        EXPECT_LT(energy(afterFault[c]), 1e-5 * energy(ringing[c])) << c;
    }
}

// Delay lines are cleared by forgetting, not by zeroing: after a reset nothing of what they held
// may come back, neither at the delay they had nor at a longer one set afterwards, which reads
// further back into the old samples. The delay's own lines are long enough to hold all the music
// here; the plate's pre-stages and tank wrap many times over, so there every read after the reset
// lands on old samples. A NaN block (the audio thread's own reset) or an explicit reset after a
// loud click, each effect before and after the amplifier: the reset processor then plays silence
// as one that never played does, while one that was not reset still rings.
TEST_F(AudioPathTest, AResetLeavesNoEchoInTheDelayLinesEvenAtALongerDelay)
{
    struct Case
    {
        const char* name;
        bool nanBlock;
        bool reverb;
        float position;
        bool longer;
    };
    const Case cases[] = {
        {"NaN, delay after the amplifier", true, false, 1.0f, false},
        {"NaN, delay before the amplifier, longer afterwards", true, false, 0.0f, true},
        {"click and reset, delay after the amplifier, longer afterwards", false, false, 1.0f, true},
        {"NaN, reverb after the amplifier", true, true, 1.0f, false},
        {"NaN, reverb before the amplifier, longer afterwards", true, true, 0.0f, true},
        {"click and reset, reverb after the amplifier, longer afterwards", false, true, 1.0f, true},
    };
    constexpr int delayTime = 7, delayFeedback = 10, delayMix = 11, reverbWet = 18, reverbPreDelay = 19;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto setUp = [&](QZVCorvantaOTAudioProcessor& p)
        {
            if (c.reverb)
            {
                set(p, reverbWet, 1.0f);
                set(p, reverbPreDelay, 0.2f);
                set(p, reverbPosition, c.position);
                return set(p, reverbStatus, 1.0f);
            }
            set(p, delayBpmSync, 0.0f);
            set(p, delayTime, 0.3f); // 300 ms of the 1 s range
            set(p, delayFeedback, 0.9f);
            set(p, delayMix, 1.0f);
            set(p, delayPosition, c.position);
            set(p, delayStatus, 1.0f);
        };
        auto reset = make();
        auto kept = make();
        auto fresh = make();
        for (auto* p : {reset.get(), kept.get(), fresh.get()})
            setUp(*p);
        Signal music = makeInput(2, 48000);
        music[0][47000] = music[1][47000] = 0.99f;
        run(*reset, music, 256);
        run(*kept, music, 256);

        Signal last = slice(music, 0, 256);
        if (c.nanBlock)
            last[0][100] = std::numeric_limits<float>::quiet_NaN();
        run(*reset, last, 256);
        if (!c.nanBlock)
            reset->resetProcessing();
        if (c.longer)
            for (auto* p : {reset.get(), kept.get(), fresh.get()})
                set(*p, c.reverb ? reverbPreDelay : delayTime, 0.9f);

        const Signal silence(2, std::vector<float>(96000, 0.0f));
        const Signal afterReset = run(*reset, silence, 256);
        const Signal neverPlayed = run(*fresh, silence, 256);
        const Signal ringing = run(*kept, silence, 256);
        for (std::size_t channel = 0; channel < 2; ++channel)
        {
            ASSERT_GT(energy(ringing[channel]), 1e4 * energy(neverPlayed[channel]) + 1e-3) << "no tail to clear";
            EXPECT_LT(energy(afterReset[channel]), 2.0 * energy(neverPlayed[channel]) + 1e-12) << channel;
        }
    }
}

TEST_F(AudioPathTest, ABlockWhoseSumOverflowsIsSilencedAndResetsEverything)
{
    // Everything that could bound the signal is off, so huge samples come out huge, and both
    // gains at their highest (about 7.96 and 2) make them larger still.
    auto p = make();
    ASSERT_TRUE(p->setSessionMetadata("InputLevel", Variant(1.0)).ok);
    for (int index : {4, 6, 17, 26, 33, 105})
        set(*p, index, 0.0f); // stomps, delay, reverb, lo-fi, amp A, cabinet A
    set(*p, outputLevel, 1.0f);
    route(*p, "Stereo");
    // Finite sum: the samples pass, about 16 times as large as they went in.
    const Signal large(2, std::vector<float>(256, 1.0e30f));
    const Signal a = run(*p, large, 256);
    ASSERT_TRUE(allFinite(a));
    ASSERT_GT(std::abs(a[0][200]), 5.0e30f) << "the path bounds the signal, so it cannot show an overflow";

    // The input's sum is finite, and so is every output sample, but the output's sum is not:
    // garbage from a blown-up stage.
    const Signal huge(2, std::vector<float>(256, 2.0e35f));
    const Signal b = run(*p, huge, 256);
    for (int c = 0; c < 2; ++c)
        for (float x : b[static_cast<std::size_t>(c)])
            ASSERT_EQ(x, 0.0f) << c;
    expectMetersCleared(*p, "after the overflowing block");
}

namespace
{

// A host's play head: a tempo, or a position without one.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm > 0.0)
            info.setBpm(bpm);
        return info;
    }

    double bpm = 0.0;
};

void expectDelayTempo(const QZVCorvantaOTAudioProcessor& p, float bpm, const char* when)
{
    for (int which = 0; which < 3; ++which)
        EXPECT_EQ(p.getDelay(which).getTempo(), bpm) << when << ", delay " << which;
}

} // namespace

TEST_F(AudioPathTest, DelayBpmSyncPassesThePlayHeadTempoToTheThreeDelays)
{
    TestPlayHead head;
    auto p = make();
    p->setPlayHead(&head);
    set(*p, delayBpmSync, 1.0f);
    const Signal block = makeInput(2, 256);

    // The first synced block passes the tempo on even when it is the delays' own 120.
    head.bpm = 120.0;
    EXPECT_EQ(p->getPositionInfo().bpm, 0.0);
    run(*p, block, 256);
    EXPECT_EQ(p->getPositionInfo().bpm, 120.0);
    expectDelayTempo(*p, 120.0f, "first block");

    head.bpm = 97.5;
    run(*p, block, 256);
    expectDelayTempo(*p, 97.5f, "tempo change");

    // Without sync the play head is not read.
    set(*p, delayBpmSync, 0.0f);
    head.bpm = 140.0;
    run(*p, block, 256);
    expectDelayTempo(*p, 97.5f, "sync off");
    EXPECT_EQ(p->getPositionInfo().bpm, 97.5);

    // A position without a tempo stands for 120.
    set(*p, delayBpmSync, 1.0f);
    head.bpm = 0.0;
    run(*p, block, 256);
    expectDelayTempo(*p, 120.0f, "no tempo");
    p->setPlayHead(nullptr);
}

TEST(ProcessorOversamplingRule, FactorFromTheRateLoweredToAPowerOfTwo)
{
    const std::pair<double, int> cases[] = {{22050.0, 8}, {24000.0, 8},  {32000.0, 4},  {37800.0, 4},
                                            {44100.0, 4}, {48000.0, 4},  {64000.0, 2},  {88200.0, 2},
                                            {96000.0, 2}, {176400.0, 1}, {192000.0, 1}, {11025.0, 8}};
    for (const auto& [rate, factor] : cases)
        EXPECT_EQ(QZVCorvantaOTAudioProcessor::oversamplingFactorFor(rate), factor) << rate;
    // A smaller oversampler caps it.
    EXPECT_EQ(QZVCorvantaOTAudioProcessor::oversamplingFactorFor(22050.0, 4), 4);
}

TEST_F(AudioPathTest, AmplifiersAreToldTheFactorTheyReallyRunAt)
{
    const std::pair<double, int> cases[] = {{22050.0, 8}, {32000.0, 4}, {48000.0, 4},
                                            {64000.0, 2}, {96000.0, 2}, {192000.0, 1}};
    auto p = make();
    for (const auto& [rate, factor] : cases)
    {
        p->prepareToPlay(rate, 256);
        for (int chain = 0; chain < 2; ++chain)
        {
            const auto& amps = p->getAmpChain(chain);
            EXPECT_EQ(amps.getOversamplingFactor(), factor) << rate;
            for (int side = 0; side < amps.getNumProcessors(); ++side)
                EXPECT_EQ(amps.getProcessor(side).getSampleRate(), static_cast<float>(rate * factor))
                    << rate << ", chain " << chain << ", side " << side;
        }
        const Signal out = run(*p, makeInput(2, 2048), 256);
        EXPECT_TRUE(allFinite(out)) << rate;
    }
}

TEST_F(AudioPathTest, ABlockLongerThanAnnouncedPlaysAsAnnouncedBlocksWithOneRecord)
{
    auto announced = make(48000.0, 256);
    auto reference = make(48000.0, 256);
    for (auto* p : {announced.get(), reference.get()})
    {
        route(*p, "Stereo");
        set(*p, mixerMode, 1.0f); // the path through the scratch buffers
    }
    announced->setUserEmail("player@example.com");

    const Signal input = makeInput(2, 8192);
    const std::int64_t before = juce::Time::currentTimeMillis();
    const Signal longBlocks = run(*announced, input, 512);
    const std::int64_t after = juce::Time::currentTimeMillis();
    const Signal shortBlocks = run(*reference, input, 256);
    EXPECT_TRUE(sameSamples(longBlocks[0], shortBlocks[0]));
    EXPECT_TRUE(sameSamples(longBlocks[1], shortBlocks[1]));

    // One record per host block, not per piece: what the handler received. The reference's
    // records follow the announced one's, so once they are in, all of those are.
    ReportHandler& handler = announced->getReportHandler();
    ASSERT_TRUE(
        OnlineTest::eventually([&] { return handler.getRecordsFoldedFor(reference->getInstanceId()) >= 8192 / 256; }));
    EXPECT_EQ(handler.getRecordsFoldedFor(announced->getInstanceId()), 8192u / 512u);
    const std::optional<ReportEntry> row = handler.getOpenRow(announced->getInstanceId());
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->mUserEmail, "player@example.com");
    EXPECT_EQ(row->mPackName, "Orsk Talvo");
    EXPECT_EQ(row->mSamplerate, 48000);
    EXPECT_EQ(row->mTotalNumSamples, 8192);
    EXPECT_GE(row->mInitialTstamp, before);
    EXPECT_LE(row->mLastCallTstamp, after);
}

TEST_F(AudioPathTest, MetersReadTheGainedInputAndThePeakHoldTheRawLeftInput)
{
    struct Case
    {
        const char* routing;
        double inputLevel;
        float gain; // 2 x 10^((-12 + 24 v) / 20)
        bool rightInputMetered;
    };
    const Case cases[] = {
        {"Mono", 1.0, 7.9621434f, false}, {"Mono/Stereo", 0.5, 2.0f, false}, {"Stereo", 0.0, 0.50237729f, true}};
    for (const Case& c : cases)
    {
        auto p = make();
        route(*p, c.routing);
        ASSERT_TRUE(p->setSessionMetadata("InputLevel", Variant(c.inputLevel)).ok);
        // A constant input: the meters rise to it at once.
        Signal input(2);
        input[0].assign(256, -0.1f);
        input[1].assign(256, 0.05f);
        input[0][17] = 0.3f;
        const Signal out = run(*p, input, 256);
        EXPECT_FLOAT_EQ(p->getInputPeakHold().getPeak(), 0.3f) << c.routing;
        // Up to the spike at once, then falling back towards 0.1 x gain by 200 ms at 44.1 kHz,
        // the meters' time whatever the host rate.
        const double fall = std::exp(-1000.0 / (200.0 * 44100.0));
        const double expected = c.gain * (0.1 + 0.2 * std::pow(fall, 256 - 18));
        EXPECT_NEAR(p->getInputMeter(0).getState(), expected, 1e-4 * expected) << c.routing;
        if (c.rightInputMetered)
            EXPECT_FLOAT_EQ(p->getInputMeter(1).getState(), 0.05f * c.gain) << c.routing;
        else
            EXPECT_EQ(p->getInputMeter(1).getState(), 0.0f) << c.routing;
        if (std::string(c.routing) == "Mono")
        {
            EXPECT_EQ(p->getOutputMeter(1).getState(), p->getOutputMeter(0).getState());
        }
        EXPECT_GT(p->getOutputMeter(0).getState(), 0.0f) << c.routing;
    }
}

// Full-scale input through each amplifier, with every amp and pedal parameter driven to both
// ends in turn, at the four common host rates: nothing may blow up or run away.
TEST_F(AudioPathTest, AmpStageStaysFiniteAndBoundedAtFullScaleUnderAParameterSweep)
{
    constexpr int block = 256;
    // A full-scale low string with a square edge: the hardest steady drive a guitar input gives.
    Signal input(2, std::vector<float>(static_cast<std::size_t>(2 * block)));
    for (int i = 0; i < 2 * block; ++i)
    {
        const float s = std::sin(0.0137f * static_cast<float>(i));
        input[0][static_cast<std::size_t>(i)] = input[1][static_cast<std::size_t>(i)] = s > 0.0f ? 1.0f : -1.0f;
    }
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0})
    {
        auto p = make(rate, block);
        // Both pedals in and chain B mixed in, so every swept parameter is heard.
        set(*p, odStatus, 1.0f);
        set(*p, distStatus, 1.0f);
        set(*p, mixerMode, 1.0f);
        float peak = 0.0f;
        for (const float model : {0.0f, 0.5f, 1.0f})
        {
            set(*p, ampAModel, model);
            set(*p, ampBModel, model);
            for (int index = firstAmpStage; index <= lastAmpStage; ++index)
            {
                const float initial = p->getHostParameter(index)->getValue();
                for (const float value : {0.0f, 1.0f})
                {
                    set(*p, index, value);
                    const Signal out = run(*p, input, block);
                    ASSERT_TRUE(allFinite(out))
                        << rate << " Hz, model " << model << ", parameter " << index << " = " << value;
                    for (const auto& channel : out)
                        for (float x : channel)
                            peak = std::max(peak, std::fabs(x));
                }
                set(*p, index, initial);
            }
        }
        // The default output level leaves the loudest setting below full scale; twice that is a fault.
        EXPECT_LT(peak, 2.0f) << rate;
    }
}

namespace
{

// Plays one block of the input from frame `at` (both channels the same) and keeps the output.
struct Player
{
    Player(QZVCorvantaOTAudioProcessor& p, const std::vector<float>& signal) : processor(p), input(signal) {}

    QZVCorvantaOTAudioProcessor& processor;
    const std::vector<float>& input;
    Signal output{2};
    juce::AudioBuffer<float> buffer{2, 256};
    juce::MidiBuffer midi;

    void play(std::size_t at)
    {
        const int n = buffer.getNumSamples();
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, input.data() + at, n);
        processor.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            output[static_cast<std::size_t>(c)].insert(output[static_cast<std::size_t>(c)].end(),
                                                       buffer.getReadPointer(c), buffer.getReadPointer(c) + n);
    }
};

} // namespace

// A host runs many processors in one process, side by side and one after another. One plays the
// default preset with its tempo-synced delay and its reverb on, so that a tempo or an effect
// state leaking in from elsewhere would be heard, while another arrives, changes everything it
// can, plays and goes: the first plays exactly what it plays alone.
TEST_F(AudioPathTest, OneProcessorNeverHearsAnotherMadeChangedPlayedAndDestroyedBesideIt)
{
    const std::vector<float> riff = makeInput(1, 96000)[0];
    const std::size_t blocks = riff.size() / 256;
    const auto listener = [this]
    {
        auto p = make();
        set(*p, delayStatus, 1.0f);
        set(*p, delayBpmSync, 1.0f);
        set(*p, reverbStatus, 1.0f);
        p->serviceMessageThreadWork();
        return p;
    };

    Signal alone;
    {
        auto p = listener();
        Player player(*p, riff);
        // The message thread's service after every block, as below: in real time a microphone
        // render waits for it.
        for (std::size_t k = 0; k < blocks; ++k)
        {
            player.play(k * 256);
            p->serviceMessageThreadWork();
        }
        alone = player.output;
    }

    auto p = listener();
    Player player(*p, riff);
    std::unique_ptr<QZVCorvantaOTAudioProcessor> other;
    std::unique_ptr<Player> otherPlayer;
    for (std::size_t k = 0; k < blocks; ++k)
    {
        if (k == blocks / 4)
        {
            // Another instance arrives: the last preset of the third bank, both chains through the
            // mixer with other amplifiers and cabinets, another tempo, routing and input level.
            other = make();
            ProgramBankAggregator& banks = other->getProgramBankAggregator();
            ASSERT_GE(banks.getNumBanks(), 3);
            other->selectBank(2, false);
            other->selectProgram(banks.getCurrentBank()->getNumPrograms() - 1, true);
            ASSERT_TRUE(other->setProgramMetadata("Preset BPM", Variant(77.0)).ok);
            route(*other, "Stereo");
            ASSERT_TRUE(other->setSessionMetadata("InputLevel", Variant(0.9)).ok);
            set(*other, mixerMode, 1.0f);
            set(*other, delayStatus, 1.0f);
            set(*other, reverbStatus, 0.0f);
            set(*other, ampAModel, 0.9f);
            set(*other, cabsBBalance, 0.5f);
            other->serviceMessageThreadWork();
            otherPlayer = std::make_unique<Player>(*other, riff);
        }
        if (k == 3 * blocks / 4)
        {
            otherPlayer.reset();
            other.reset();
        }
        player.play(k * 256);
        if (otherPlayer != nullptr)
            otherPlayer->play((blocks - 1 - k) * 256);
        p->serviceMessageThreadWork();
    }
    EXPECT_TRUE(sameSamples(player.output[0], alone[0]));
    EXPECT_TRUE(sameSamples(player.output[1], alone[1]));
    EXPECT_GT(energy(alone[0]), 0.0);
}
