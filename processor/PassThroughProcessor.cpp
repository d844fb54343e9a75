/*
 * Offers a minimal JUCE plug-in whose saved state is one float parameter. The constructor
 * registers the parameter, the state methods write and read it, and the generic editor shows it.
 * Audio is handled in place in the host's buffer, so no storage is prepared beforehand.
 */
#include "processor/PassThroughProcessor.h"

namespace
{
const juce::AudioChannelSet mono = juce::AudioChannelSet::mono();
const juce::AudioChannelSet stereo = juce::AudioChannelSet::stereo();
} // namespace

PassThroughProcessor::PassThroughProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    // One unit-gain parameter so that hosts have something to save and restore. Its id becomes
    // part of an LV2 URI, so it has no spaces.
    auto param = std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"OutputLevel", 1}, "Output Level",
                                                             juce::NormalisableRange<float>(0.0f, 1.0f), 1.0f);
    // The raw pointer is kept before release() because addParameter takes ownership. The base
    // class deletes the parameter, so it must not be deleted here.
    gain = param.get();
    addParameter(param.release());
}

bool PassThroughProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Stereo in with mono out is refused, so processBlock never has to fold two channels into one.
    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

void PassThroughProcessor::prepareToPlay(double, int)
{
}

void PassThroughProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();
    // Input and output share the buffer, so matching layouts need no work. With one input, channel
    // 1 holds no input signal and is filled from channel 0.
    if (inputs == 1 && outputs == 2)
        buffer.copyFrom(1, 0, buffer, 0, 0, buffer.getNumSamples());
}

juce::AudioProcessorEditor* PassThroughProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

const juce::String PassThroughProcessor::getName() const
{
    return "QZV Corvanta - Orsk Talvo";
}

void PassThroughProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    // False overwrites the block instead of appending to it.
    juce::MemoryOutputStream stream(destData, false);
    stream.writeFloat(gain->get());
}

void PassThroughProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Missing or short data leaves the parameter as it was.
    if (data == nullptr || sizeInBytes < static_cast<int>(sizeof(float)))
        return;
    // False reads the caller's memory without copying it. The value is then limited, so a stored
    // 1.5 is restored as 1.0.
    juce::MemoryInputStream stream(data, static_cast<size_t>(sizeInBytes), false);
    *gain = juce::jlimit(0.0f, 1.0f, stream.readFloat());
}
