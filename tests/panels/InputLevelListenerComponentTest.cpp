/*
 * Drives the input level popup against the fixture's processor. Played blocks raise the
 * processor's held peak, and refreshTick turns that peak and the chosen pickup type into the
 * session's "InputLevel". The level runs from 0 to 1 over -12 to +12 dB, so dB = level * 24 - 12.
 * A pickup choice clears the held peak, so a test has to choose before it plays. The tests call
 * the ticks themselves, and a tick sets the level only while the popup is visible.
 */
#include "panels/InputLevelListenerComponent.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductGui.h"

#include <gtest/gtest.h>

using Pyrane::String;
using Pyrane::Variant;

namespace
{

class InputLevelPopup : public PyraneTest::ProductGuiTest
{
protected:
    void SetUp() override
    {
        editor.centre(popup, InputLevelListenerComponent::designWidth, InputLevelListenerComponent::designHeight);
        popup.setVisible(true);
    }

    // The raw input peaks at `peak` in one block (the left channel; the right is silent).
    void playPeak(float peak)
    {
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        // The sample is negative, so a peak taken from the signed value and not from its magnitude
        // would be missed.
        buffer.setSample(0, 10, -peak);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
    }

    // As a choice from the box's list: its item's action runs, and the box tells of a change.
    void choose(int pickup)
    {
        // The action is what marks a repeated choice, since setSelectedId reports no change for an
        // id that is already selected. Items without an action are skipped, because calling an
        // empty function throws.
        for (juce::PopupMenu::MenuItemIterator items(*popup.getPickupBox().getRootMenu()); items.next();)
            if (items.getItem().itemID == pickup && items.getItem().action)
                items.getItem().action();
        popup.getPickupBox().setSelectedId(pickup, juce::sendNotificationSync);
    }

    double inputLevel() { return processor->getSessionMetadata(String("InputLevel")).toFloat(); }

    PyraneTest::StandInEditor editor{*processor, 0.75};
    InputLevelListenerComponent popup{*processor};
};

TEST_F(InputLevelPopup, ThePeaksSetTheLevelOfTheirPickupType)
{
    struct Case
    {
        int pickup;
        float peak;
        double level;
        const char* text;
    };
    // Medium output asks for 20 log10(1 / peak) - 6 dB. Adding 12 and dividing by 24 gives the
    // level: 12.0206 / 24 = 0.50086. Results outside -12 to +12 dB are held at 0 or 1.
    const Case cases[] = {
        // 20 log10(1 / 0.5) - 6 = 0.0206 dB
        {InputLevelListenerComponent::mediumOutput, 0.5f, 0.50086, "0.0 dB"},
        // +40 dB is beyond the range
        {InputLevelListenerComponent::highOutput, 0.01f, 1.0, "12.0 dB"},
        // -18.1 dB is below it
        {InputLevelListenerComponent::lowOutput, 2.0f, 0.0, "-12.0 dB"},
    };
    for (const Case& c : cases)
    {
        choose(c.pickup);
        EXPECT_EQ(processor->getInputPeakHold().getPeak(), 0.0f) << "a choice starts a new measurement";
        playPeak(c.peak);
        popup.refreshTick(true); // acts on the peak
        popup.refreshTick(true); // shows the new level
        EXPECT_NEAR(inputLevel(), c.level, 1e-5) << c.peak;
        EXPECT_EQ(popup.getLevelText().getText(), c.text) << c.peak;
        EXPECT_NEAR(popup.getLevelKnob().getValue(), c.level, 1e-5) << c.peak;
        EXPECT_EQ(popup.getPickupBox().getSelectedId(), c.pickup);
    }

    // After the last, a softer peak leaves the level; a louder one lowers it.
    choose(InputLevelListenerComponent::mediumOutput);
    // The held peak stays at 0.5 when 0.25 follows; alone, 0.25 would ask for 6.04 dB, a level of
    // 0.7517. A peak of 1.0 asks for -6 dB, and (-6 + 12) / 24 = 0.25.
    playPeak(0.5f);
    popup.refreshTick(true);
    playPeak(0.25f);
    popup.refreshTick(true);
    EXPECT_NEAR(inputLevel(), 0.50086, 1e-5);
    playPeak(1.0f); // 0 - 6 dB
    popup.refreshTick(true);
    EXPECT_NEAR(inputLevel(), 0.25, 1e-6);
}

TEST_F(InputLevelPopup, ChoosingTheSamePickupAgainStartsAfreshAndLowOutputSitsSixDecibelsLower)
{
    choose(InputLevelListenerComponent::lowOutput);
    choose(InputLevelListenerComponent::mediumOutput);
    playPeak(0.25f);
    popup.refreshTick(true);
    const double medium = inputLevel();
    playPeak(1.0f);
    popup.refreshTick(true);
    EXPECT_LT(inputLevel(), medium);
    // Medium is selected already. Without a new measurement the held peak of 1.0 would keep the
    // level at 0.25 when the softer block follows.
    choose(InputLevelListenerComponent::mediumOutput);
    playPeak(0.25f);
    popup.refreshTick(true);
    EXPECT_NEAR(inputLevel(), medium, 1e-6);
    choose(InputLevelListenerComponent::lowOutput);
    playPeak(0.25f);
    popup.refreshTick(true);
    // A difference in level times 24 is a difference in dB, and 20 log10(2) is 6.02. The same peak
    // therefore ends at about 0.50086 here, against 0.7517 for medium.
    EXPECT_NEAR((medium - inputLevel()) * 24.0, 20.0 * std::log10(2.0), 1e-4);
}

TEST_F(InputLevelPopup, SilenceAndAHiddenPopupLeaveTheLevelAlone)
{
    // Nothing has been played, and a peak of 0 would ask for infinite gain, so the tick must keep
    // the stored 0.7. It reads 0.7 * 24 - 12 = 4.8 dB.
    processor->setSessionMetadata(String("InputLevel"), Variant(0.7));
    popup.refreshTick(true);
    EXPECT_NEAR(inputLevel(), 0.7, 1e-6);
    EXPECT_EQ(popup.getLevelText().getText(), "4.8 dB");
    popup.setVisible(false);
    playPeak(0.5f);
    popup.refreshTick(true); // forced: a hidden popup sets nothing
    EXPECT_NEAR(inputLevel(), 0.7, 1e-6);
    // The peak that came while it was hidden counts once it shows.
    popup.setVisible(true);
    popup.refreshTick(true);
    EXPECT_NEAR(inputLevel(), 0.50086, 1e-5);
}

TEST_F(InputLevelPopup, BeingPlacedInAParentStartsANewMeasurement)
{
    playPeak(0.5f);
    // Construction alone must not disturb a running measurement; the peak is cleared when the
    // popup joins a parent.
    InputLevelListenerComponent other(*processor);
    EXPECT_EQ(processor->getInputPeakHold().getPeak(), 0.5f);
    editor.addChildComponent(other);
    EXPECT_EQ(processor->getInputPeakHold().getPeak(), 0.0f);
}

TEST_F(InputLevelPopup, TheMeterShowsTheInputLeftThroughTheFootersCurve)
{
    // 0.15 raw, doubled by the input gain at "InputLevel" 0.5: a read-out of 0.3, a third of it
    // 0.1, which fills half.
    juce::AudioBuffer<float> buffer(2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, 0.15f);
    // The right channel is four times as loud, so a meter that read it, or the larger of the two,
    // would miss the expected half.
    for (int i = 0; i < 64; ++i)
        buffer.setSample(1, i, 0.6f);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    popup.refreshTick(true);
    EXPECT_NEAR(popup.getMeter().getShownLevel(), 0.5, 1e-9);
}

TEST_F(InputLevelPopup, ALevelOfAnotherTypeShowsTheBottom)
{
    // Text gives no number, so the level counts as 0, which reads 0 * 24 - 12 = -12 dB.
    processor->setSessionMetadata(String("InputLevel"), Variant(String("loud")));
    popup.refreshTick(true);
    EXPECT_EQ(popup.getLevelText().getText(), "-12.0 dB");
    EXPECT_EQ(popup.getLevelKnob().getValue(), 0.0);
}

TEST_F(InputLevelPopup, ItSaysWhatToDoAndClosesByItsButtonOrEscape)
{
    EXPECT_EQ(popup.getName(), "InputLevelListenerView");
    EXPECT_TRUE(popup.isCurrentlyModal());
    EXPECT_EQ(popup.getDimmer().getParentComponent(), &editor);
    auto& box = popup.getPickupBox();
    ASSERT_EQ(box.getNumItems(), 3);
    EXPECT_EQ(box.getItemText(0), "Low Output");
    EXPECT_EQ(box.getItemText(1), "Medium Output");
    EXPECT_EQ(box.getItemText(2), "High Output");
    EXPECT_EQ(box.getSelectedId(), InputLevelListenerComponent::mediumOutput);
    juce::StringArray lines;
    lines.addLines(popup.getInstructions().getText());
    lines.removeEmptyStrings();
    EXPECT_EQ(lines, juce::StringArray({"1. Select your pickup type", "2. Set your guitar volume potentiometer to max",
                                        "3. Adjust your soundcard input level to peak around -6dB",
                                        "4. Play a few chords (5-10 seconds), the software will automatically "
                                        "adjust the Input Level for best performances"}));
    EXPECT_FALSE(popup.getLevelKnob().isEnabled());
    EXPECT_TRUE(popup.getCloseButton().isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    // Closing has to end the modal state as well as hide the popup, or the editor behind it would
    // stay blocked.
    PyraneTest::click(popup.getCloseButton(), PyraneTest::leftClick);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(popup.isCurrentlyModal());
}

} // namespace
