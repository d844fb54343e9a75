#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>

// Owns what the standalone program needs to make sound: the processor, the audio device
// manager and the processor player fed from the device callback. Restores the device setup,
// the input-mute flag and the processor state from the settings at start and stores the first
// two at the end. While input is muted the processor gets silence of the same shape, so an
// open input cannot feed back. When no device opens at start, an asynchronous alert says so:
// the device's error text, or that there is none and "I/O Setup" chooses one.
class StandalonePluginHolder : private juce::AudioIODeviceCallback, private juce::Value::Listener
{
public:
    struct ChannelConfiguration
    {
        short numIns;
        short numOuts;
    };

    StandalonePluginHolder(juce::PropertySet* settings, bool takeOwnershipOfSettings,
                           const juce::String& preferredDefaultDeviceName,
                           const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                           const juce::Array<ChannelConfiguration>& channelConfigurations);
    ~StandalonePluginHolder() override;

    virtual void createPlugin();
    virtual void deletePlugin();

    // The "Audio/MIDI Settings" dialog, launched asynchronously; returns at once.
    void showAudioSettingsDialog();

    juce::AudioProcessor* getProcessor() const { return processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() { return deviceManager; }
    juce::AudioProcessorPlayer& getPlayer() { return player; }
    juce::PropertySet* getSettings() const { return settings; }
    const juce::Array<ChannelConfiguration>& getChannelConfigurations() const { return channelConfigurations; }

    // Whether the first configuration has both an input and an output (then input is mutable).
    bool hasPotentialFeedbackLoop() const { return potentialFeedbackLoop; }
    juce::Value& getMuteInputValue() { return shouldMuteInput; }
    bool isInputMuted() const { return muteInput.load(std::memory_order_relaxed); }

    // The first configuration's channel counts (or the processor's main buses without one).
    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    // The device callback, public so that tests can drive it without a device.
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    class SettingsComponent;

private:
    void init(bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void reloadAudioDeviceState(bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void reloadPluginState();
    void valueChanged(juce::Value& value) override;

    juce::PropertySet* settings;
    const bool ownsSettings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<ChannelConfiguration> channelConfigurations;
    bool potentialFeedbackLoop = true;
    juce::Value shouldMuteInput{juce::var(true)};
    // The audio thread's copy of the mute flag (the Value belongs to the message thread).
    std::atomic<bool> muteInput{true};
    juce::AudioBuffer<float> silentInput;
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> preferredSetup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandalonePluginHolder)
};

// Content of the settings dialog: JUCE's device selector with a "Mute audio input" toggle.
class StandalonePluginHolder::SettingsComponent : public juce::Component
{
public:
    SettingsComponent(StandalonePluginHolder& holder, juce::AudioDeviceManager& deviceManager, int minInputs,
                      int maxInputs, int minOutputs, int maxOutputs);

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::ToggleButton& getMuteToggle() { return shouldMuteButton; }
    juce::AudioDeviceSelectorComponent& getDeviceSelector() { return deviceSelector; }

private:
    StandalonePluginHolder& owner;
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label shouldMuteLabel;
    juce::ToggleButton shouldMuteButton;
};
