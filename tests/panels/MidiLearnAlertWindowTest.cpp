/*
 * Shows the learn window modally and ends it in each way a user or its owner can. Every ending
 * goes through JUCE's modal callback, which writes the code into the fixture's result. That
 * happens later on the message queue, so the tests pump messages until the code arrives and
 * compare it afterwards: 1 for a cancel, 0 for a finished learn.
 */
#include "panels/MidiLearnAlertWindow.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

using PyraneTest::pumpMessagesUntil;

namespace
{

// The window as its owner shows it while the processor learns.
class LearnWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.addToDesktop();
        // The last argument keeps JUCE from deleting the window on dismissal; it is a member of
        // the fixture and not a heap object.
        window.enterModalState(true, juce::ModalCallbackFunction::create([this](int r) { result = r; }), false);
    }

    MidiLearnAlertWindow window;
    // -1 means the window has not ended yet. It is neither of the two codes, so the pump can wait
    // for it to change.
    int result = -1;
};

TEST_F(LearnWindow, SaysWhatItWaitsFor)
{
    EXPECT_EQ(window.getName(), "MIDI Learn");
    EXPECT_EQ(window.getNumButtons(), 1);
    EXPECT_TRUE(window.isAlwaysOnTop());
    EXPECT_TRUE(window.isCurrentlyModal());
}

TEST_F(LearnWindow, EscapeCancelsWithOne)
{
    EXPECT_TRUE(static_cast<juce::Component&>(window).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_TRUE(pumpMessagesUntil([this] { return result != -1; }));
    EXPECT_EQ(result, MidiLearnAlertWindow::cancelled);
    EXPECT_FALSE(window.isCurrentlyModal());
}

TEST_F(LearnWindow, TheCancelButtonEndsItWithOne)
{
    juce::Button* cancel = nullptr;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->getButtonText(), "Cancel");
    // The click is delivered through the message queue.
    cancel->triggerClick();
    EXPECT_TRUE(pumpMessagesUntil([this] { return result != -1; }));
    EXPECT_EQ(result, 1);
}

TEST_F(LearnWindow, AClickOutsideCancelsWithOne)
{
    // A second desktop window to click on. The events enter through its peer, as from the system,
    // so JUCE itself finds that a modal window blocks the target and tells that window.
    juce::Component elsewhere;
    elsewhere.setBounds(600, 500, 100, 100);
    elsewhere.addToDesktop(0);
    elsewhere.setVisible(true);
    auto* peer = elsewhere.getPeer();
    ASSERT_NE(peer, nullptr);
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {50.0f, 50.0f},
                           juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                           juce::MouseInputSource::defaultPressure, 0.0f, now);
    // The release, with no button held and 10 ms later, completes the click.
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {50.0f, 50.0f}, juce::ModifierKeys(),
                           juce::MouseInputSource::defaultPressure, 0.0f, now + 10);
    EXPECT_TRUE(pumpMessagesUntil([this] { return result != -1; }));
    EXPECT_EQ(result, MidiLearnAlertWindow::cancelled);
}

TEST_F(LearnWindow, ItsOwnerEndsItWithZeroAfterALearn)
{
    window.exitModalState(MidiLearnAlertWindow::learned);
    EXPECT_TRUE(pumpMessagesUntil([this] { return result != -1; }));
    EXPECT_EQ(result, 0);
}

} // namespace
