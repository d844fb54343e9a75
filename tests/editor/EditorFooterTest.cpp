// The footer inside the product's editor, as a host shows it: its page buttons drive the editor's
// pages, its popups open over the editor, and a learn started from its controls completes
// across a thread that stands in for the host's audio thread.

#include "core/JuceStringConversions.h"
#include "editor/style/PluginResourceLoader.h"
#include "processor/HostParameter.h"
#include "processor/PluginProperties.h"
#include "tests/editor/EditorSession.h"
#include "tests/editor/FooterPopups.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductGui.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using namespace HostParameter;
using Pyrane::String;
using Pyrane::Variant;
using PyraneTest::pumpMessages;
using PyraneTest::runMenuItem;
using View = QZVCorvantaOTAudioProcessorEditor::View;

namespace
{

class EditorFooter : public ::testing::Test
{
protected:
    EditorFooter()
    {
        PluginResourceLoader::setInstanceFolder(PyraneTest::committedSkins());
        session.processor->prepareToPlay(sampleRate, block);
    }

    ~EditorFooter() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages(20);
        session.close();
        const juce::StringArray missing = PluginResourceLoader::getInstance().getMissingImages();
        EXPECT_TRUE(missing.isEmpty()) << missing.joinIntoString(", ");
    }

    QZVCorvantaOTAudioProcessor& processor() { return *session.processor; }
    FooterComponent& footer() { return session.editor->getFooter(); }
    FooterCommons& commons() { return footer().getCommons(); }
    float value(int parameter) { return processor().getHostParameter(parameter)->getValue(); }
    bool learnWindowShows()
    {
        const MidiLearnAlertWindow* window = commons().getLearnWindow();
        return window != nullptr && window->isShowing();
    }

    // One block of quiet input with these messages, on a thread of its own as a host plays.
    void playOnAudioThread(const std::vector<juce::MidiMessage>& messages)
    {
        std::thread audio(
            [&]
            {
                juce::AudioBuffer<float> buffer(2, block);
                buffer.clear();
                juce::MidiBuffer midi;
                int position = 0;
                for (const auto& message : messages)
                    midi.addEvent(message, position++);
                processor().processBlock(buffer, midi);
            });
        audio.join();
    }

    // Runs the message loop, with the processor's service and the editor's timer as they run on
    // their own, until the condition holds or two seconds pass.
    bool waitFor(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 100 && !condition(); ++i)
        {
            pumpMessages(20);
            processor().serviceMessageThreadWork();
        }
        return condition();
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int block = 256;

    TempHome home;
    PyraneTest::EditorSession session;
};

TEST_F(EditorFooter, PageButtonsShowTheEditorsPagesAndThenSwitchTheirModules)
{
    auto& editor = session.openInWindow();
    struct Step
    {
        FilmStripToggleButton& (FooterComponent::*button)();
        int view;
        int module;
        bool switchesModule;
    };
    // The editor opens on amplifier A.
    const Step steps[] = {
        {&FooterComponent::getStompButton, View::stompsView, stompsStatus, false},
        {&FooterComponent::getStompButton, View::stompsView, stompsStatus, true},
        {&FooterComponent::getCabinetButton, View::cabAView, cabAStatus, false},
        {&FooterComponent::getEffectsButton, View::effectsView, effectsStatus, false},
        {&FooterComponent::getEffectsButton, View::effectsView, effectsStatus, true},
        {&FooterComponent::getAmpButton, View::ampAView, ampAStatus, false},
        {&FooterComponent::getAmpButton, View::ampAView, ampAStatus, true},
        {&FooterComponent::getAmpButton, View::ampAView, ampAStatus, true},
    };
    int n = 0;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(n++);
        const float before = value(s.module);
        const float after = s.switchesModule ? (before >= 0.5f ? 0.0f : 1.0f) : before;
        FilmStripToggleButton& button = (footer().*s.button)();
        PyraneTest::click(button, PyraneTest::leftClick);
        session.refresh();
        EXPECT_EQ(editor.getCurrentView(), s.view);
        EXPECT_EQ(processor().getSessionMetadata("ActiveView").asString().toStdString(),
                  QZVCorvantaOTAudioProcessorEditor::viewKeys[static_cast<std::size_t>(s.view)]);
        EXPECT_TRUE(editor.getViewComponent(s.view)->isVisible());
        EXPECT_FLOAT_EQ(value(s.module), after);
        EXPECT_TRUE(button.getToggleState());
        EXPECT_FLOAT_EQ(button.getAlpha(), after >= 0.5f ? 1.0f : 0.4f);
    }
}

// The tuner popup opens from its button and from the editor (as the processor asks it to); every
// popup closes by its button or Escape; it and the input-level popup dim the editor, the MIDI popup does not.
TEST_F(EditorFooter, PopupsOpenOverTheEditorAndCloseByTheirButtonsOrEscape)
{
    auto& editor = session.openInWindow();
    FooterCommons& c = commons();
    struct Case
    {
        const char* name;
        std::function<void()> open;
        BasePopupComponent& popup;
        PopupCloseButton& close;
        bool dimmed;
    };
    const Case cases[] = {
        {"tuner button", [&] { PyraneTest::click(c.getTunerButton(), PyraneTest::leftClick); }, c.getTunerPopup(),
         c.getTunerPopup().getCloseButton(), true},
        {"editor", [&] { editor.toggleTunerPopup(); }, c.getTunerPopup(), c.getTunerPopup().getCloseButton(), true},
        {"input level", [&] { PyraneTest::click(c.getInputLevelButton(), PyraneTest::leftClick); },
         c.getInputLevelPopup(), c.getInputLevelPopup().getCloseButton(), true},
        {"MIDI", [&] { PyraneTest::click(c.getMidiButton(), PyraneTest::leftClick); }, c.getMidiPopup(),
         c.getMidiPopup().getCloseButton(), false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        k.open();
        session.refresh();
        ASSERT_TRUE(k.popup.isShowing());
        EXPECT_EQ(k.popup.isCurrentlyModal(), k.dimmed);
        EXPECT_EQ(k.popup.getDimmer().isShowing(), k.dimmed);
        if (k.dimmed)
        {
            EXPECT_EQ(editor.getLocalArea(&k.popup.getDimmer(), k.popup.getDimmer().getLocalBounds()),
                      editor.getLocalBounds());
            // Over the toolbar and the pages alike.
            EXPECT_EQ(editor.getComponentAt(editor.getToolbar().presetBox.getBounds().getCentre()),
                      &k.popup.getDimmer());
        }
        EXPECT_LE(editor.getLocalArea(&k.popup, k.popup.getLocalBounds())
                      .getCentre()
                      .getDistanceFrom(editor.getLocalBounds().getCentre()),
                  1);
        // Escape reaches the close button: its shortcut listens on the editor's window, and the
        // popup's modal state leaves it usable.
        EXPECT_EQ(k.close.getTitle(), "Close window");
        EXPECT_TRUE(k.close.isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
        EXPECT_EQ(k.close.getTopLevelComponent(), &editor);
        EXPECT_TRUE(k.close.isShowing());
        EXPECT_FALSE(k.close.isCurrentlyBlockedByAnotherModalComponent());
        PyraneTest::click(k.close, PyraneTest::leftClick);
        session.refresh();
        EXPECT_FALSE(k.popup.isVisible());
        EXPECT_FALSE(k.popup.getDimmer().isShowing());
    }
}

// A learn from a knob's menu, its message from the audio thread: the window goes once the
// binding is in the tables and the file, and the message then moves the parameter.
TEST_F(EditorFooter, AGlobalLearnFromAKnobEndsWithItsBindingInTheTablesAndTheFile)
{
    session.openInWindow();
    FooterCommons& c = commons();
    const juce::File file(PluginProperties::getGlobalMidiBindingsFile().getPath().toJuceString());
    ASSERT_TRUE(file.getFullPathName().startsWith(juce::String(home.path().string())));
    ASSERT_FALSE(file.exists());
    runMenuItem(c.getGateKnob(), "MIDI Learn - Global");
    ASSERT_TRUE(waitFor([&] { return learnWindowShows(); }));
    EXPECT_TRUE(c.getLearnWindow()->isCurrentlyModal());

    playOnAudioThread({juce::MidiMessage::controllerEvent(1, 20, 64), juce::MidiMessage::controllerEvent(1, 21, 64)});
    ASSERT_TRUE(waitFor([&] { return !learnWindowShows(); }));
    EXPECT_FALSE(processor().getMidiLearnHandler()->isLearning());
    PyraneTest::click(c.getMidiButton(), PyraneTest::leftClick);
    auto& table = c.getMidiPopup().getGlobalTable();
    ASSERT_EQ(table.getNumRows(), 1);
    EXPECT_EQ(table.getRows()[0].getMessageText(), "CC # 20");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_TRUE(file.loadFileAsString().contains("\"CC\""));

    for (const int v : {127, 0})
    {
        playOnAudioThread({juce::MidiMessage::controllerEvent(1, 20, v)});
        EXPECT_FLOAT_EQ(value(noiseGateThreshold), v / 127.0f);
    }
}

// The tuner's button learns its toggle: a bound message on the audio thread shows the popup
// and the next hides it.
TEST_F(EditorFooter, ALearnedMessageTogglesTheTunerPopup)
{
    session.openInWindow();
    FooterCommons& c = commons();
    runMenuItem(c.getTunerButton(), "MIDI Learn - Global");
    ASSERT_TRUE(waitFor([&] { return learnWindowShows(); }));
    playOnAudioThread({juce::MidiMessage::controllerEvent(1, 30, 127)});
    ASSERT_TRUE(waitFor([&] { return !learnWindowShows(); }));
    ASSERT_FALSE(c.getTunerPopup().isVisible());
    for (const bool shown : {true, false})
    {
        playOnAudioThread({juce::MidiMessage::controllerEvent(1, 30, 127)});
        EXPECT_TRUE(waitFor([&] { return c.getTunerPopup().isVisible() == shown; })) << shown;
    }
}

// Each popup over the editor in its window, as a person sees it, at each scale.
TEST_F(EditorFooter, PicturesOfEachPopupOverTheEditor)
{
    const std::vector<PyraneTest::FooterPopup> popups = PyraneTest::footerPopups(processor());
    for (const double scale : {0.5, 0.75, 1.0})
    {
        ASSERT_TRUE(processor().setSessionMetadata("GUIScalingFactor", Variant(scale)).ok);
        auto& editor = session.openInWindow();
        for (const auto& p : popups)
        {
            SCOPED_TRACE(juce::String(p.name) + " " + juce::String(scale));
            p.open(commons());
            session.refresh();
            pumpMessages(60);
            EXPECT_TRUE(p.shows(commons()));
            const juce::Image shown = PyraneTest::captureWindow(editor);
            ASSERT_TRUE(shown.isValid());
            EXPECT_EQ(shown.getWidth(), juce::roundToInt(1600 * scale));
            PyraneTest::expectManyColours(shown);
            PyraneTest::saveScreenshot(shown, juce::String("editor-popup-") + p.name + "-" +
                                                  juce::String(juce::roundToInt(scale * 100)));
            p.close(commons());
            session.refresh();
            pumpMessages(30);
        }
        session.close();
    }
}

} // namespace
