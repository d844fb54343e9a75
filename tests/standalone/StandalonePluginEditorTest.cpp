/*
 * Tests the standalone window: its mute banner, its "I/O Setup" button, its stored position and
 * how it follows the editor's size. The fixture lends each window a property set in memory, so a
 * test chooses the starting state by storing values before makeWindow() and reads back what the
 * window stored. Muting goes through the holder's value, and the banner, the content height and
 * the visible button are then checked against it. The last two tests need no window and check the
 * banner's layout and the settings path on their own.
 */
#include <gtest/gtest.h>

#include "editor/QZVCorvantaOTAudioProcessorEditor.h"
#include "standalone/StandalonePluginEditor.h"
#include "standalone/StandalonePluginWrapper.h"
#include "tests/standalone/Alerts.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <cstdlib>

namespace
{
using Configuration = StandalonePluginHolder::ChannelConfiguration;
using NotificationArea = StandalonePluginEditor::MainContentComponent::NotificationArea;

// Owns the settings that the windows point to, so a window must not outlive the fixture; the tests
// keep theirs in local variables. An empty property set stands for a first start.
class Window : public ::testing::Test
{
protected:
    void TearDown() override { StandaloneTest::closeAlerts(); }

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

// Fills the listener argument of a banner built without a window, where clicks need no answer.
struct NullListener : juce::Button::Listener
{
    void buttonClicked(juce::Button*) override {}
};

// Changes the mute value as a user would and returns with its listeners already called. A
// juce::Value normally notifies through the message loop; sendChangeMessage(true) does it at once,
// so the tests can check the window without pumping messages.
void setMuted(StandalonePluginEditor& window, bool muted)
{
    auto& mute = window.getPluginHolder()->getMuteInputValue();
    mute.setValue(muted);
    mute.getValueSource().sendChangeMessage(true);
}

// Finds the banner by type among the content's direct children; null when there is none.
NotificationArea* bannerOf(StandalonePluginEditor& window)
{
    for (auto* child : window.getContentComponent()->getChildren())
        if (auto* banner = dynamic_cast<NotificationArea*>(child))
            return banner;
    return nullptr;
}

// The "I/O Setup" button that shows, in window coordinates; empty when none or both show.
juce::Rectangle<int> shownSettingsButton(StandalonePluginEditor& window)
{
    auto* banner = bannerOf(window);
    const bool bannerShows = banner != nullptr && banner->isVisible();
    // Equal flags mean that both buttons show or neither does. The empty rectangle then fails the
    // comparison with the expected place.
    if (bannerShows == window.getOptionsButton().isVisible())
        return {};
    if (!bannerShows)
        return window.getOptionsButton().getBounds();
    // This button sits inside the banner, so its own bounds would be relative to the banner;
    // getLocalArea() adds the offsets of the parents in between.
    return window.getLocalArea(&banner->settingsButton, banner->settingsButton.getLocalBounds());
}

// Pictures of the window for a person to look at, in the build's artefacts folder.
void saveSnapshot(juce::Component& component, const juce::String& name)
{
    // The environment variable wins over the folder compiled in. A failed ASSERT here leaves only
    // this function, and the calling test goes on.
    const char* override = std::getenv("PYRANE_ARTEFACTS_DIR");
    const juce::File folder(override != nullptr ? juce::String(override) : juce::String(PYRANE_STANDALONE_ARTEFACTS));
    ASSERT_TRUE(folder.createDirectory().wasOk()) << folder.getFullPathName();
    const juce::File file = folder.getChildFile(name + ".png");
    // A FileOutputStream appends to an existing file, so without this an old picture would stay at
    // the front and the new one would not be seen.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk()) << file.getFullPathName();
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(component.createComponentSnapshot(component.getLocalBounds()),
                                                          stream));
}
} // namespace

// The button the user sees stays where it was, at the same readable size, whether the banner
// shows (its own button) or not (the window's), at every editor size and from either start.
TEST_F(Window, SettingsButtonKeepsItsSizeAndPlaceWithOrWithoutTheBanner)
{
    for (const bool startMuted : {true, false})
    {
        settings.setValue("shouldMuteInput", startMuted);
        auto window = makeWindow();
        auto* editor = window->getContentComponent()->getChildComponent(0);
        ASSERT_NE(editor, nullptr);
        // The same rectangle is expected of both buttons, so the place may not shift even by a
        // pixel when one takes over from the other.
        const juce::Rectangle<int> expected(5, 5, 70, 20);
        EXPECT_EQ(shownSettingsButton(*window), expected) << "as built, muted " << startMuted;
        for (const int width : {300, 435, 800, 1200, 1600, 2400})
        {
            SCOPED_TRACE(testing::Message() << "muted at start " << startMuted << ", editor width " << width);
            editor->setSize(width, width * 9 / 16);
            // The sequence ends on the opposite of the start state. Started muted, each width runs
            // false, true, false, so the next width begins with false again: its first check sees
            // the resize alone, without a mute change that could lay the window out anew.
            for (const bool muted : {!startMuted, startMuted, !startMuted})
            {
                setMuted(*window, muted);
                EXPECT_EQ(window->isBannerShowing(), muted);
                EXPECT_EQ(window->getWidth(), width);
                EXPECT_EQ(shownSettingsButton(*window), expected) << "muted " << muted;
            }
        }
    }
}

// Fails only when a picture cannot be written; how the window looks is left to the person who
// opens the files.
TEST_F(Window, PicturesWithAndWithoutTheBanner)
{
    auto window = makeWindow();
    window->setVisible(true);
    setMuted(*window, true);
    saveSnapshot(*window, "standalone-window-muted");
    setMuted(*window, false);
    saveSnapshot(*window, "standalone-window-unmuted");
}

TEST_F(Window, BannerShowsWhileInputIsMuted)
{
    auto window = makeWindow();
    auto* content = window->getContentComponent();
    auto* editor = content->getChildComponent(0);
    ASSERT_NE(editor, nullptr);
    // Nothing is stored in the settings here, so the window starts muted.
    EXPECT_TRUE(window->isBannerShowing());
    // The banner's height is added to the content and not taken from the editor.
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
    // Far to the right of an ordinary screen, to show that a stored position is not pulled back
    // into view.
    settings.setValue("windowX", 5000);
    settings.setValue("windowY", 120);
    {
        auto window = makeWindow();
        EXPECT_EQ(window->getX(), 5000);
        EXPECT_EQ(window->getY(), 120);
        // The block ends the window before the settings are read, so the checks below see what is
        // stored once its destructor has run.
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
    // What the window adds around the editor, measured once; it must stay the same at each scale.
    const int frame = window->getWidth() - editor->getWidth();
    // The clicks go round a cycle from the initial 1200: up to 1600, on to 800, then back to 1200.
    for (const int width : {1600, 800, 1200})
    {
        editor->getToolbar().resizeButton.triggerClick();
        // triggerClick() only posts the click, so the messages must run before the sizes are read.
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
    // A 5 pixel margin leaves 590 of the 600; the button takes 70 and the message the other 520,
    // from x = 75.
    EXPECT_EQ(banner.notification.getBounds(), juce::Rectangle<int>(75, 5, 520, 20));
    // Too narrow for both: the margins leave 40, all of which goes to the button, and the message
    // gets a width of zero, not a negative one.
    banner.setSize(50, 30);
    EXPECT_EQ(banner.settingsButton.getWidth(), 40);
    EXPECT_EQ(banner.notification.getWidth(), 0);
    EXPECT_EQ(banner.notification.getText(), "Audio input is muted to avoid feedback loop");
}

TEST(StandalonePluginWrapper, SettingsLiveInTheUsersApplicationData)
{
    // Must exist before the path is asked for, since the expected path lies under this home.
    TempHome home;
    const auto file = StandalonePluginWrapper::getSettingsOptions().getDefaultFile();
    EXPECT_EQ(file.getFullPathName().toStdString(),
              (home.path() / ".config/QZV Corvanta - Orsk Talvo/QZV Corvanta - Orsk Talvo.settings").string());
}
