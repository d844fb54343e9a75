#include <gtest/gtest.h>

#include "editor/QZVCorvantaOTAudioProcessorEditor.h"
#include "standalone/StandalonePluginEditor.h"
#include "standalone/StandalonePluginWrapper.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

namespace
{
using Configuration = StandalonePluginHolder::ChannelConfiguration;

class Window : public ::testing::Test
{
protected:
    std::unique_ptr<StandalonePluginEditor> makeWindow()
    {
        juce::Array<Configuration> configurations;
        configurations.add(Configuration{2, 2}, Configuration{1, 2}, Configuration{1, 1});
        return std::make_unique<StandalonePluginEditor>("Test", juce::Colours::black, &settings, false, juce::String(),
                                                        nullptr, configurations);
    }

    TempHome home;
    juce::PropertySet settings;
};

struct NullListener : juce::Button::Listener
{
    void buttonClicked(juce::Button*) override {}
};
} // namespace

TEST_F(Window, OptionsButtonScalesWithTheWindowWidth)
{
    auto window = makeWindow();
    const struct
    {
        int width;
        juce::Rectangle<int> bounds;
    } cases[] = {{1600, {66, 20, 92, 24}}, {800, {33, 10, 46, 12}}, {1200, {49, 15, 69, 18}}};
    for (const auto& c : cases)
    {
        window->setSize(c.width, 900);
        EXPECT_EQ(window->getOptionsButton().getBounds(), c.bounds) << c.width;
    }
}

TEST_F(Window, BannerShowsWhileInputIsMuted)
{
    auto window = makeWindow();
    auto* content = window->getContentComponent();
    auto* editor = content->getChildComponent(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(window->isBannerShowing());
    EXPECT_EQ(content->getHeight(), editor->getHeight() + StandalonePluginEditor::bannerHeight);
    EXPECT_FALSE(window->getOptionsButton().isVisible());

    auto& mute = window->getPluginHolder()->getMuteInputValue();
    mute.setValue(false);
    mute.getValueSource().sendChangeMessage(true);
    EXPECT_FALSE(window->isBannerShowing());
    EXPECT_EQ(content->getHeight(), editor->getHeight());
    EXPECT_TRUE(window->getOptionsButton().isVisible());
}

TEST_F(Window, PositionIsRestoredAsStoredAndSavedAtTheEnd)
{
    settings.setValue("windowX", 5000);
    settings.setValue("windowY", 120);
    {
        auto window = makeWindow();
        EXPECT_EQ(window->getX(), 5000);
        EXPECT_EQ(window->getY(), 120);
        window->setTopLeftPosition(40, 60);
    }
    EXPECT_EQ(settings.getIntValue("windowX"), 40);
    EXPECT_EQ(settings.getIntValue("windowY"), 60);
}

// The program's processor runs as the standalone wrapper type, so its editor offers the tempo
// controls; the window follows the editor's size when its resize button changes the scale.
TEST_F(Window, ShowsTheProductEditorWithItsTempoControlsAndFollowsItsScale)
{
    settings.setValue("shouldMuteInput", false);
    auto window = makeWindow();
    ASSERT_EQ(window->getPluginHolder()->getProcessor()->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    auto* editor =
        dynamic_cast<QZVCorvantaOTAudioProcessorEditor*>(window->getContentComponent()->getChildComponent(0));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->getToolbar().tapButton.isVisible());
    EXPECT_TRUE(editor->getToolbar().tempoLabel.isVisible());
    EXPECT_EQ(editor->getWidth(), 1200);
    const int frame = window->getWidth() - editor->getWidth();
    for (const int width : {1600, 800, 1200})
    {
        editor->getToolbar().resizeButton.triggerClick();
        PyraneTest::pumpMessages(50);
        EXPECT_EQ(editor->getWidth(), width);
        EXPECT_EQ(window->getWidth() - frame, width);
    }
}

TEST(NotificationArea, PutsTheButtonLeftOfTheMessage)
{
    NullListener listener;
    StandalonePluginEditor::MainContentComponent::NotificationArea banner(&listener);
    banner.setSize(600, 30);
    EXPECT_EQ(banner.settingsButton.getBounds(), juce::Rectangle<int>(5, 5, 70, 20));
    EXPECT_EQ(banner.notification.getBounds(), juce::Rectangle<int>(75, 5, 520, 20));
    banner.setSize(50, 30);
    EXPECT_EQ(banner.settingsButton.getWidth(), 40);
    EXPECT_EQ(banner.notification.getWidth(), 0);
    EXPECT_EQ(banner.notification.getText(), "Audio input is muted to avoid feedback loop");
}

TEST(StandalonePluginWrapper, SettingsLiveInTheUsersApplicationData)
{
    TempHome home;
    const auto file = StandalonePluginWrapper::getSettingsOptions().getDefaultFile();
    EXPECT_EQ(file.getFullPathName().toStdString(),
              (home.path() / ".config/QZV Corvanta - Orsk Talvo/QZV Corvanta - Orsk Talvo.settings").string());
}
