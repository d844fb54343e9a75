/*
 * Checks which bus layouts PassThroughProcessor accepts, and that a mono input comes out unchanged
 * on both channels of a stereo output.
 */
#include <gtest/gtest.h>

#include "processor/PassThroughProcessor.h"

namespace
{
struct LayoutCase
{
    int inputs;
    int outputs;
    bool supported;
};

juce::AudioChannelSet setOf(int channels)
{
    return juce::AudioChannelSet::canonicalChannelSet(channels);
}
} // namespace

TEST(PassThroughProcessor, SupportsOnlyTheThreeGuitarLayouts)
{
    PassThroughProcessor processor;
    const LayoutCase cases[] = {{1, 1, true}, {1, 2, true}, {2, 2, true}, {2, 1, false}, {0, 2, false}, {2, 6, false}};
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // Zero inputs means a disabled bus, so that case takes the disabled set instead of asking
        // for a canonical set of zero channels.
        layout.inputBuses.add(c.inputs == 0 ? juce::AudioChannelSet::disabled() : setOf(c.inputs));
        layout.outputBuses.add(setOf(c.outputs));
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.supported) << c.inputs << " in, " << c.outputs << " out";
    }
}

TEST(PassThroughProcessor, MonoInputFeedsBothOutputs)
{
    PassThroughProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(processor.setBusesLayout(layout));
    processor.prepareToPlay(48000.0, 64);

    // The block is processed in place, so it needs two channels although the input is mono.
    // Channel 1 starts cleared, so the ramp found there afterwards must come from the processor.
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, static_cast<float>(i) / 64.0f);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    for (int i = 0; i < 64; ++i)
    {
        // Exact comparison works because i / 64 has no rounding in a float: sample 16 is exactly
        // 0.25.
        EXPECT_EQ(buffer.getSample(0, i), static_cast<float>(i) / 64.0f);
        EXPECT_EQ(buffer.getSample(1, i), static_cast<float>(i) / 64.0f);
    }
}
