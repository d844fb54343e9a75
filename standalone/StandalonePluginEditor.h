#pragma once

#include "standalone/StandalonePluginHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The standalone program's only window: the processor's editor as content, an "I/O Setup"
// button over its top-left corner, and a banner above the editor while input is muted, whose
// own button takes the same place. It builds the device holder, keeps its screen position in
// the settings and sends its close button to the application's quit prompt. Its size always
// follows the editor.
class StandalonePluginEditor : public juce::DocumentWindow, private juce::Button::Listener
{
public:
    static constexpr int bannerHeight = 30;

    StandalonePluginEditor(const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                           bool takeOwnershipOfSettings, const juce::String& preferredDefaultDeviceName,
                           const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                           const juce::Array<StandalonePluginHolder::ChannelConfiguration>& channelConfigurations);
    ~StandalonePluginEditor() override;

    virtual StandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }

    void resized() override;
    void closeButtonPressed() override;

    juce::TextButton& getOptionsButton() { return optionsButton; }
    bool isBannerShowing() const;

    class MainContentComponent;

private:
    void buttonClicked(juce::Button*) override;

    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    juce::TextButton optionsButton{"I/O Setup"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandalonePluginEditor)
};

// Stacks the muted-input banner above the processor's editor.
class StandalonePluginEditor::MainContentComponent : public juce::Component,
                                                     private juce::Value::Listener,
                                                     private juce::Button::Listener,
                                                     private juce::ComponentListener
{
public:
    explicit MainContentComponent(StandalonePluginEditor& owner);
    ~MainContentComponent() override;

    void resized() override;
    bool isBannerShowing() const { return shouldShowNotification; }

    class NotificationArea : public juce::Component
    {
    public:
        explicit NotificationArea(juce::Button::Listener* settingsButtonListener);
        void paint(juce::Graphics& g) override;
        void resized() override;

        // The place of the "I/O Setup" button in a banner of these bounds: 70 x 20 pixels, 5
        // in from the top-left corner (less in a banner too small for it).
        static juce::Rectangle<int> buttonBounds(juce::Rectangle<int> banner);

        juce::Label notification;
        juce::TextButton settingsButton{"I/O Setup"};
    };

private:
    void valueChanged(juce::Value& value) override;
    void buttonClicked(juce::Button*) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void updateBanner();

    StandalonePluginEditor& owner;
    NotificationArea notification;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool shouldShowNotification = false;
};
