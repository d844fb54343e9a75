/*
 * Hosts the processor's editor in a window whose height grows and shrinks with a banner. A change
 * of the mute value reaches valueChanged, which resizes the content through updateBanner; an
 * editor that resizes itself reaches the same size through componentMovedOrResized. In both cases
 * the content's resized() then places banner and editor. The window shows its own settings button
 * only while the banner, which has one too, is hidden. Content and editor depend on the plugin
 * holder, so it is created before them and destroyed after them.
 */
#include "standalone/StandalonePluginEditor.h"

#include "editor/style/GuiStyle.h"
#include "standalone/StandalonePluginWrapper.h"

StandalonePluginEditor::StandalonePluginEditor(
    const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings, bool takeOwnershipOfSettings,
    const juce::String& preferredDefaultDeviceName,
    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
    const juce::Array<StandalonePluginHolder::ChannelConfiguration>& channelConfigurations)
    : juce::DocumentWindow(title, backgroundColour,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    // The qualified call attaches the button to the window itself and not to its content. It
    // starts hidden; updateBanner decides when it shows.
    Component::addChildComponent(optionsButton);
    optionsButton.addListener(this);
    optionsButton.setTriggeredOnMouseDown(true);
    optionsButton.setAlwaysOnTop(true);
    setTitleBarButtonsRequired(juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    setUsingNativeTitleBar(true);

    pluginHolder = std::make_unique<StandalonePluginHolder>(
        settings, takeOwnershipOfSettings, preferredDefaultDeviceName, preferredSetupOptions, channelConfigurations);
    // The content's constructor already uses the holder and the options button, so both must exist
    // by now. The true makes the window take the content's size.
    setContentOwned(new MainContentComponent(*this), true);
    setResizable(false, false);

    // -100 stands for "no saved position". If either coordinate has that value, the window is
    // centred: a saved x of -100 with y of 40 is not restored.
    const int x = settings != nullptr ? settings->getIntValue("windowX", -100) : -100;
    const int y = settings != nullptr ? settings->getIntValue("windowY", -100) : -100;
    if (x != -100 && y != -100)
        setBounds(x, y, getWidth(), getHeight());
    else
        centreWithSize(getWidth(), getHeight());
}

StandalonePluginEditor::~StandalonePluginEditor()
{
    if (auto* settings = pluginHolder->getSettings())
    {
        settings->setValue("windowX", getX());
        settings->setValue("windowY", getY());
    }
    // The order matters: the player lets go of the processor first, then the content deletes the
    // editor while the processor still lives, and the holder goes last.
    pluginHolder->getPlayer().setProcessor(nullptr);
    clearContentComponent();
    pluginHolder = nullptr;
}

void StandalonePluginEditor::resized()
{
    juce::DocumentWindow::resized();
    // Where the banner's own button sits while the banner shows, so that the button neither
    // moves nor changes size when the banner comes or goes, and stays readable at every editor
    // size.
    if (auto* content = getContentComponent())
        optionsButton.setBounds(
            MainContentComponent::NotificationArea::buttonBounds(content->getBounds().withHeight(bannerHeight)));
}

void StandalonePluginEditor::closeButtonPressed()
{
    // The window does not delete itself; the application destroys it during shutdown.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void StandalonePluginEditor::buttonClicked(juce::Button*)
{
    pluginHolder->showAudioSettingsDialog();
}

bool StandalonePluginEditor::isBannerShowing() const
{
    auto* content = dynamic_cast<MainContentComponent*>(getContentComponent());
    return content != nullptr && content->isBannerShowing();
}

StandalonePluginEditor::MainContentComponent::MainContentComponent(StandalonePluginEditor& window)
    : owner(window), notification(this)
{
    notification.setOpaque(true);
    notification.setAlwaysOnTop(true);
    auto* holder = owner.getPluginHolder();
    if (auto* processor = holder->getProcessor())
        editor.reset(processor->createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->addComponentListener(this);
        setSize(editor->getWidth(), editor->getHeight());
        addAndMakeVisible(editor.get());
    }
    addChildComponent(notification);
    // Without a possible feedback loop the mute value is neither read nor listened to, so the
    // banner stays hidden even if the input is muted.
    if (holder->hasPotentialFeedbackLoop())
    {
        holder->getMuteInputValue().addListener(this);
        shouldShowNotification = static_cast<bool>(holder->getMuteInputValue().getValue());
    }
    updateBanner();
}

StandalonePluginEditor::MainContentComponent::~MainContentComponent()
{
    // Harmless when the constructor never registered: JUCE ignores the removal of an unknown
    // listener.
    owner.getPluginHolder()->getMuteInputValue().removeListener(this);
    if (editor != nullptr)
    {
        editor->removeComponentListener(this);
        // JUCE requires the processor to hear of this before the editor is deleted, or it would
        // keep a pointer to a dead editor.
        if (auto* processor = owner.getPluginHolder()->getProcessor())
            processor->editorBeingDeleted(editor.get());
        editor = nullptr;
    }
}

void StandalonePluginEditor::MainContentComponent::updateBanner()
{
    notification.setVisible(shouldShowNotification);
    const int width = editor != nullptr ? editor->getWidth() : getWidth();
    // With a 900 x 600 editor the content is 900 x 630 while the banner shows and 900 x 600
    // otherwise.
    const int height = (editor != nullptr ? editor->getHeight() : 0) + (shouldShowNotification ? bannerHeight : 0);
    setSize(width, height);
    owner.getOptionsButton().setVisible(!shouldShowNotification);
    // setSize does not call resized() when the size stays the same, as happens in the constructor
    // when no banner is due, so the layout is run explicitly.
    resized();
}

void StandalonePluginEditor::MainContentComponent::resized()
{
    auto r = getLocalBounds();
    // removeFromTop also shrinks r, so the editor below gets exactly what the banner leaves. The
    // limit keeps the banner inside content less than 30 pixels high.
    if (shouldShowNotification)
        notification.setBounds(r.removeFromTop(juce::jmin(bannerHeight, r.getHeight())));
    if (editor != nullptr)
        editor->setBounds(editor->getBounds().withPosition(r.getTopLeft()).withSize(r.getWidth(), r.getHeight()));
}

void StandalonePluginEditor::MainContentComponent::valueChanged(juce::Value& value)
{
    shouldShowNotification = static_cast<bool>(value.getValue());
    updateBanner();
}

void StandalonePluginEditor::MainContentComponent::buttonClicked(juce::Button*)
{
    owner.getPluginHolder()->showAudioSettingsDialog();
}

void StandalonePluginEditor::MainContentComponent::componentMovedOrResized(juce::Component& component, bool,
                                                                           bool wasResized)
{
    // Pure moves are skipped, since the layout itself moves the editor when the banner comes or
    // goes. An editor growing to 700 makes the content 730; the layout then hands back 700, so the
    // exchange ends there.
    if (wasResized && &component == editor.get())
        setSize(editor->getWidth(), editor->getHeight() + (shouldShowNotification ? bannerHeight : 0));
}

StandalonePluginEditor::MainContentComponent::NotificationArea::NotificationArea(juce::Button::Listener* listener)
    : notification("notification", "Audio input is muted to avoid feedback loop")
{
    notification.setColour(juce::Label::textColourId, juce::Colours::black);
    notification.setJustificationType(juce::Justification::centredRight);
    settingsButton.addListener(listener);
    addAndMakeVisible(notification);
    addAndMakeVisible(settingsButton);
}

void StandalonePluginEditor::MainContentComponent::NotificationArea::paint(juce::Graphics& g)
{
    auto r = getLocalBounds();
    g.setColour(GuiStyle::accentGreenColour().withAlpha(0.4f));
    // The line comes off the bottom first, so a 30-pixel banner is filled as 1 row of line and 29
    // of background.
    g.fillRect(r.removeFromBottom(juce::jmin(1, r.getHeight())));
    g.setColour(GuiStyle::accentGreenColour());
    g.fillRect(r);
}

juce::Rectangle<int>
StandalonePluginEditor::MainContentComponent::NotificationArea::buttonBounds(juce::Rectangle<int> banner)
{
    // A banner 900 wide leaves 890 after the margins and a button of 70; one 60 wide leaves 50,
    // and the button takes all of it.
    auto r = banner.reduced(5);
    return r.removeFromLeft(juce::jmin(70, r.getWidth()));
}

void StandalonePluginEditor::MainContentComponent::NotificationArea::resized()
{
    const auto button = buttonBounds(getLocalBounds());
    settingsButton.setBounds(button);
    // withLeft keeps the right edge, so the text fills the rest: in a 900-pixel banner the button
    // ends at 75 and the label runs from there to 895.
    notification.setBounds(getLocalBounds().reduced(5).withLeft(button.getRight()));
}
