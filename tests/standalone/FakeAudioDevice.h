/*
 * Lets a test play the part of the audio thread without hardware. The three constructor numbers
 * answer the queries about channels and block size, the sample rate is fixed at 48000, and opening
 * or starting does nothing, so the callback given to start() is dropped. A test hands the device
 * to audioDeviceAboutToStart() and then calls the audio callback itself, with buffers matching
 * those numbers.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// A device that never opens hardware: it only reports its channel counts and block size, so
// tests can drive the holder's callbacks directly.
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice(int inputs, int outputs, int blockSize)
        : juce::AudioIODevice("Fake", "Fake"), numInputs(inputs), numOutputs(outputs), bufferSize(blockSize)
    {
    }

    juce::StringArray getOutputChannelNames() override { return names(numOutputs); }
    juce::StringArray getInputChannelNames() override { return names(numInputs); }
    juce::Array<double> getAvailableSampleRates() override { return {48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {bufferSize}; }
    int getDefaultBufferSize() override { return bufferSize; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    // True from construction on, as is isPlaying(), whatever open(), close(), start() or stop()
    // were called.
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return bits(numOutputs); }
    juce::BigInteger getActiveInputChannels() const override { return bits(numInputs); }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    static juce::StringArray names(int n)
    {
        juce::StringArray result;
        for (int i = 0; i < n; ++i)
            result.add("channel " + juce::String(i + 1));
        return result;
    }
    // Sets the lowest n bits, one per channel: 2 gives binary 11, so the active channels agree in
    // number with names(2).
    static juce::BigInteger bits(int n)
    {
        juce::BigInteger result;
        result.setRange(0, n, true);
        return result;
    }

    int numInputs;
    int numOutputs;
    int bufferSize;
};
