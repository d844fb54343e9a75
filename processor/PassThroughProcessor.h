/*
 * Declares a processor with one fixed program, no tail and nothing to prepare or release. The only
 * state it adds to its base class is a pointer to its parameter, which the constructor sets and
 * the save and restore methods use.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Placeholder processor of the deliverables: passes audio through unchanged on the
// 1-in/1-out, 1-in/2-out and 2-in/2-out layouts (a mono input feeds both outputs).
class PassThroughProcessor : public juce::AudioProcessor
{
public:
    PassThroughProcessor();

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorEditor* createEditor() override;
    // Must stay in step with createEditor, which returns a new editor.
    bool hasEditor() const override { return true; }

    const juce::String getName() const override;
    // Incoming MIDI is accepted, but processBlock ignores it.
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

private:
    // Not owned: the base class holds the parameter from the constructor on and deletes it.
    juce::AudioParameterFloat* gain = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PassThroughProcessor)
};
