/*
 * Builds the processor for the standalone program, opens an audio device for it and passes the
 * device's blocks to the player, with the input swapped for silence while it is muted. The
 * processor is created first, because the channel counts asked of the device come from it or from
 * the configurations. The message thread writes the mute flag and the audio thread reads it
 * through an atomic. The settings dialog works on the same device manager and mute value.
 */
#include "standalone/StandalonePluginHolder.h"

#include <limits>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Starts the processor in the wrapper type of the standalone program, as the plug-in
// formats do for theirs: the host type JUCE reports and the processor's own wrapperType, which
// the editor reads to offer the program's tempo controls.
std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor()
{
    // The AudioProcessor constructor picks up the type set for the next plug-in, so both settings
    // must be in place before createPluginFilter runs. They go back to undefined afterwards, so
    // that a processor created elsewhere does not pass for a standalone one.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    return created;
}

// Counts the channels of the main bus in its default layout, not the layout in force now. No
// processor or no such bus counts as 0.
int mainBusChannels(juce::AudioProcessor* processor, bool isInput)
{
    if (processor == nullptr)
        return 0;
    auto* bus = processor->getBus(isInput, 0);
    return bus != nullptr ? bus->getDefaultLayout().size() : 0;
}
} // namespace

StandalonePluginHolder::StandalonePluginHolder(juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                               const juce::String& preferredDefaultDeviceName,
                                               const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                               const juce::Array<ChannelConfiguration>& configurations)
    : settings(settingsToUse), ownsSettings(takeOwnershipOfSettings), channelConfigurations(configurations)
{
    // Orders by inputs, then outputs, so that the first entry is the smallest: {2, 2}, {1, 2}, {1,
    // 1} becomes {1, 1}, {1, 2}, {2, 2}, and the channel counts come out as 1 and 1. This must
    // precede createPlugin, which reads them.
    std::sort(channelConfigurations.begin(), channelConfigurations.end(),
              [](const ChannelConfiguration& a, const ChannelConfiguration& b)
              { return a.numIns != b.numIns ? a.numIns < b.numIns : a.numOuts < b.numOuts; });
    shouldMuteInput.addListener(this);
    createPlugin();
    if (preferredSetupOptions != nullptr)
        preferredSetup = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup>(*preferredSetupOptions);
    init(true, preferredDefaultDeviceName);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    // The processor goes first, while the device may still be calling; from here the player has
    // nothing to run and gives out silence.
    deletePlugin();
    if (settings != nullptr)
    {
        if (auto xml = deviceManager.createStateXml())
            settings->setValue("audioSetup", xml.get());
        settings->setValue("shouldMuteInput", static_cast<bool>(shouldMuteInput.getValue()));
    }
    // The player is declared after the device manager and so is destroyed before it. Callbacks
    // left registered could reach a player that is gone.
    deviceManager.removeMidiInputDeviceCallback({}, &player);
    deviceManager.removeAudioCallback(this);
    shouldMuteInput.removeListener(this);
    if (ownsSettings)
        delete settings;
}

void StandalonePluginHolder::createPlugin()
{
    auto created = createStandaloneProcessor();
    // The player holds a raw pointer, so it lets go of the old processor before the assignment
    // destroys it.
    player.setProcessor(nullptr);
    processor = std::move(created);
    if (processor == nullptr)
        return;
    processor->disableNonMainBuses();
    processor->setRateAndBufferSizeDetails(44100.0, 512);
    // Worked out once the new processor is in place, since its buses count when there are no
    // configurations. {1, 1} gives true, {0, 2} false.
    potentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void StandalonePluginHolder::deletePlugin()
{
    player.setProcessor(nullptr);
    processor = nullptr;
}

int StandalonePluginHolder::getNumInputChannels() const
{
    return channelConfigurations.isEmpty() ? mainBusChannels(processor.get(), true)
                                           : channelConfigurations.getReference(0).numIns;
}

int StandalonePluginHolder::getNumOutputChannels() const
{
    return channelConfigurations.isEmpty() ? mainBusChannels(processor.get(), false)
                                           : channelConfigurations.getReference(0).numOuts;
}

// Registers the callbacks, opens the device, restores the state and only then hands the processor
// to the player. The device may already be running during the restore, but with no processor in
// the player it plays silence, so no block meets a half-restored state.
void StandalonePluginHolder::init(bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    deviceManager.addAudioCallback(this);
    deviceManager.addMidiInputDeviceCallback({}, &player);
    reloadAudioDeviceState(enableAudioInput, preferredDefaultDeviceName);
    reloadPluginState();
    player.setProcessor(processor.get());
}

void StandalonePluginHolder::reloadAudioDeviceState(bool enableAudioInput,
                                                    const juce::String& preferredDefaultDeviceName)
{
    std::unique_ptr<juce::XmlElement> savedState;
    if (settings != nullptr)
    {
        savedState = settings->getXmlValue("audioSetup");
        const bool mute = settings->getBoolValue("shouldMuteInput", true);
        // The listener would only hear of it later; the first block must already see it.
        muteInput.store(mute, std::memory_order_relaxed);
        shouldMuteInput.setValue(mute);
    }
    const int inputs = enableAudioInput ? getNumInputChannels() : 0;
    // On a first start open stereo output where the device has it, so that a mono
    // configuration is not heard on the left only.
    const int outputs = savedState == nullptr ? juce::jmax(2, getNumOutputChannels()) : getNumOutputChannels();
    // With no saved state the manager goes by the preferred device name or setup. The true
    // argument lets it fall back to a default device when the saved one cannot be opened.
    const juce::String error = deviceManager.initialise(inputs, outputs, savedState.get(), true,
                                                        preferredDefaultDeviceName, preferredSetup.get());
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Error",
                                               "The audio device could not be opened: " + error, "OK");
    else if (deviceManager.getCurrentAudioDevice() == nullptr)
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "No audio device",
                                               "No audio device is open, so nothing can be heard. Choose one "
                                               "with \"I/O Setup\".",
                                               "OK");
}

void StandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    juce::MemoryBlock data;
    // An entry that does not decode, or decodes to nothing, leaves the processor's state as it is.
    if (data.fromBase64Encoding(settings->getValue("filterState")) && data.getSize() > 0)
        processor->setStateInformation(data.getData(), static_cast<int>(data.getSize()));
}

void StandalonePluginHolder::valueChanged(juce::Value& value)
{
    // Relaxed order is enough, as the flag announces no other data to the audio thread.
    muteInput.store(static_cast<bool>(value.getValue()), std::memory_order_relaxed);
}

// Sizes the silent buffer here, so that the callback need not allocate. Two active inputs and 512
// samples give a 2 by 512 buffer.
void StandalonePluginHolder::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    const int channels = device->getActiveInputChannels().countNumberOfSetBits();
    const int samples = device->getCurrentBufferSizeSamples();
    if (silentInput.getNumChannels() != channels || silentInput.getNumSamples() != samples)
        silentInput.setSize(channels, samples);
    silentInput.clear();
    player.audioDeviceAboutToStart(device);
}

void StandalonePluginHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
    // With a 0 by 0 buffer a muted callback that still arrives takes the silence branch, since its
    // sample count is above 0.
    silentInput.setSize(0, 0);
}

void StandalonePluginHolder::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                                              float* const* outputs, int numOutputs, int numSamples,
                                                              const juce::AudioIODeviceCallbackContext& context)
{
    if (muteInput.load(std::memory_order_relaxed))
    {
        // The silent buffer was sized when the device started; a device that breaks its own
        // announcement gets silence rather than an allocation here.
        if (numInputs > silentInput.getNumChannels() || numSamples > silentInput.getNumSamples())
        {
            for (int channel = 0; channel < numOutputs; ++channel)
                if (outputs[channel] != nullptr)
                    juce::FloatVectorOperations::clear(outputs[channel], numSamples);
            return;
        }
        if (!silentInput.hasBeenCleared())
            silentInput.clear();
        // numInputs stays as the device gave it, so the processor sees the same channel count
        // muted or not.
        inputs = silentInput.getArrayOfReadPointers();
    }
    player.audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void StandalonePluginHolder::showAudioSettingsDialog()
{
    // The minimums start at the largest int so that the first real count replaces them. With {1,
    // 1} first and a stereo processor, the inputs go to 1 and 1, then to a minimum of 1 and a
    // maximum of 2.
    int minInputs = std::numeric_limits<int>::max(), maxInputs = 0;
    int minOutputs = std::numeric_limits<int>::max(), maxOutputs = 0;
    if (!channelConfigurations.isEmpty())
    {
        const auto& first = channelConfigurations.getReference(0);
        minInputs = first.numIns;
        maxInputs = juce::jmax(0, static_cast<int>(first.numIns));
        minOutputs = first.numOuts;
        maxOutputs = juce::jmax(0, static_cast<int>(first.numOuts));
    }
    if (processor != nullptr && processor->getBus(true, 0) != nullptr)
    {
        const int channels = mainBusChannels(processor.get(), true);
        minInputs = juce::jmin(minInputs, channels);
        maxInputs = juce::jmax(maxInputs, channels);
    }
    if (processor != nullptr && processor->getBus(false, 0) != nullptr)
    {
        const int channels = mainBusChannels(processor.get(), false);
        minOutputs = juce::jmin(minOutputs, channels);
        maxOutputs = juce::jmax(maxOutputs, channels);
    }

    // If neither source gave a count, the minimum is still the largest int and the maximum 0;
    // taking the smaller turns the range into 0 to 0.
    auto content = std::make_unique<SettingsComponent>(*this, deviceManager, juce::jmin(minInputs, maxInputs),
                                                       maxInputs, juce::jmin(minOutputs, maxOutputs), maxOutputs);
    content->setSize(500, 550);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS("Audio/MIDI Settings");
    options.dialogBackgroundColour = content->getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    // The dialog owns the component from here, while the component keeps a reference to this
    // holder, which must outlive it.
    options.content.setOwned(content.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

StandalonePluginHolder::SettingsComponent::SettingsComponent(StandalonePluginHolder& holder,
                                                             juce::AudioDeviceManager& manager, int minInputs,
                                                             int maxInputs, int minOutputs, int maxOutputs)
    : owner(holder),
      deviceSelector(manager, minInputs, maxInputs, minOutputs, maxOutputs,
                     holder.getProcessor() != nullptr && holder.getProcessor()->acceptsMidi(),
                     holder.getProcessor() != nullptr && holder.getProcessor()->producesMidi(), false, false),
      shouldMuteLabel("Feedback Loop:", "Feedback Loop:"), shouldMuteButton("Mute audio input")
{
    setOpaque(true);
    shouldMuteButton.setClickingTogglesState(true);
    // Both values share one source, so a click reaches the holder's valueChanged and a change made
    // elsewhere shows in the button.
    shouldMuteButton.getToggleStateValue().referTo(owner.getMuteInputValue());
    addAndMakeVisible(deviceSelector);
    if (owner.hasPotentialFeedbackLoop())
    {
        addAndMakeVisible(shouldMuteButton);
        addAndMakeVisible(shouldMuteLabel);
        shouldMuteLabel.attachToComponent(&shouldMuteButton, true);
    }
}

void StandalonePluginHolder::SettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void StandalonePluginHolder::SettingsComponent::resized()
{
    auto r = getLocalBounds();
    if (owner.hasPotentialFeedbackLoop())
    {
        // Reserves one and a half rows above the selector. An item height of 24 puts the button at
        // y 12 to 36, and 24 + 12 = 36 is cut from the top. At a width of 500 it spans 175 to 475,
        // leaving the left part to the attached label.
        const int itemHeight = deviceSelector.getItemHeight();
        r.removeFromTop(itemHeight);
        shouldMuteButton.setBounds(static_cast<int>(0.35 * getWidth()), itemHeight / 2,
                                   static_cast<int>(0.6 * getWidth()), itemHeight);
        r.removeFromTop(itemHeight / 2);
    }
    deviceSelector.setBounds(r);
}
