/*
 * Drives the large tuner popup and the mini tuner against a real processor and checks what they
 * show and store. Sine blocks go through the processor first, then repeated refreshTick calls
 * bring the views to the tuner's reading; the views are not refreshed while the audio runs. User
 * input takes the other direction: a click, a knob move or Return in the reference field has to
 * arrive in the session metadata and in the tuner. The remaining tests cover the fixed texts,
 * closing the popup, how the sharp is drawn and hit testing.
 */
#include "editor/style/GuiStyle.h"
#include "panels/TunerComponent.h"
#include "panels/TunerMiniComponent.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductGui.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using Pyrane::GuitarTuner;
using Pyrane::String;
using Pyrane::Variant;
using PyraneTest::pumpMessages;

namespace
{

class TunerPopups : public PyraneTest::ProductGuiTest
{
protected:
    // A second of a sine at this frequency through the processor, the tuner running.
    void play(double frequency, float amplitude = 0.25f)
    {
        // The tuner is switched on before the first block, so the whole tone is there for it to
        // analyse.
        processor->guitarTuner().setParameterValue(GuitarTuner::status, 1.0f);
        // phase moves on after process() has returned, so the lambda, which captures it by
        // reference, sees one fixed start for the whole block.
        for (int block = 0; block < 90; ++block, phase += maximumBlock)
            process(
                [&](int i)
                {
                    const double t = static_cast<double>(phase + i) / sampleRate;
                    return amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * t));
                },
                maximumBlock);
    }

    // Leaves phase alone and the tuner switched on: the views then face a running tuner that gets
    // no signal.
    void silence()
    {
        for (int block = 0; block < 90; ++block)
            process([](int) { return 0.0f; }, maximumBlock);
    }

    // Enough refreshes for the smoothed deviation to settle.
    template <typename View> static void settle(View& view)
    {
        for (int i = 0; i < 200; ++i)
            view.refreshTick(true);
    }

    // Reads the session directly from the processor, so a test sees what was really stored and not
    // what a control displays.
    const Variant& sessionValue(const char* key) { return processor->getSessionMetadata(String(key)); }

    // Samples played so far, kept across calls so that a second play() at the same frequency
    // continues the wave.
    long phase = 0;
};

TEST(TunerNames, NotesRunFromAToGSharpAndAnythingElseIsAnError)
{
    const char* names[] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        EXPECT_EQ(TunerComponent::getNoteName(pitchClass), names[pitchClass]);
    // The values just outside 0..11 on both sides, and one far beyond: an index is not wrapped
    // round, so 12 is not "A" again.
    for (int other : {-1, 12, 87})
        EXPECT_EQ(TunerComponent::getNoteName(other), "Error");
}

// The range 0..1 spans one semitone with the note at 0.5, so cents are (deviation - 0.5) * 100,
// rounded: 0.713 gives 21.3 and reads "21 cents sharp". Two cents either way still count as in
// tune; three do not.
TEST(TunerNames, TheDeviationReadsInWholeCents)
{
    struct Case
    {
        double deviation;
        const char* text;
    };
    for (const Case c : {Case{0.5, "In tune"}, Case{0.52, "In tune"}, Case{0.48, "In tune"},
                         Case{0.53, "3 cents sharp"}, Case{0.47, "3 cents flat"}, Case{0.0, "50 cents flat"},
                         Case{1.0, "50 cents sharp"}, Case{0.713, "21 cents sharp"}, Case{0.287, "21 cents flat"}})
        EXPECT_EQ(TunerComponent::describeDeviation(c.deviation), c.text) << c.deviation;
}

// The expected deviation is 0.5 plus the cents divided by 100: G raised by 20 cents gives 0.7, D
// lowered by 30 gives 0.2. Both views are kept through all cases, so each reading has to move away
// from the one before it.
TEST_F(TunerPopups, KnownNotesShowTheirNamesDeviationsAndSpokenCents)
{
    struct Case
    {
        double frequency;
        const char* note;
        double deviation; // 0.5 on the note
        const char* spoken;
    };
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    const Case cases[] = {
        {110.0, "A", 0.5, "In tune"},
        {110.0 * semitone, "A#", 0.5, "In tune"},
        {82.4069, "E", 0.5, "In tune"},
        {196.0 * std::pow(2.0, 20.0 / 1200.0), "G", 0.7, "20 cents sharp"},
        {146.832 * std::pow(2.0, -30.0 / 1200.0), "D", 0.2, "30 cents flat"},
    };
    TunerComponent popup(*processor);
    TunerMiniComponent mini(*processor);
    for (const Case& c : cases)
    {
        play(c.frequency);
        settle(popup);
        EXPECT_EQ(popup.getNoteDisplay().getText(), c.note) << c.frequency;
        // 0.015 allows an error of 1.5 cents. The spoken text below is stricter for the detuned
        // notes, as it must round to exactly 20 or 30 cents.
        EXPECT_NEAR(popup.getMeter().getValue(), c.deviation, 0.015) << c.frequency;
        EXPECT_EQ(popup.getNoteDisplay().getDescription(), c.spoken) << c.frequency;
        settle(mini);
        EXPECT_EQ(mini.getNoteDisplay().getText(), c.note) << c.frequency;
        EXPECT_NEAR(mini.getMeter().getValue(), c.deviation, 0.015) << c.frequency;
    }
    // Silence keeps the last reading (the fading note's last frames may move it a little).
    silence();
    settle(popup);
    settle(mini);
    EXPECT_EQ(popup.getNoteDisplay().getText(), "D");
    // The D case was the last one played. The wider tolerance, five cents, covers the drift while
    // the note fades.
    EXPECT_NEAR(popup.getMeter().getValue(), 0.2, 0.05);
    EXPECT_EQ(mini.getNoteDisplay().getText(), "D");
}

// No audio has been processed, so the views show the zero reading: pitch class 0 is named "A", and
// deviation 0 is the flat end of the scale, not its centre.
TEST_F(TunerPopups, BeforeAnyNoteBothShowAAtTheLeftEnd)
{
    TunerComponent popup(*processor);
    TunerMiniComponent mini(*processor);
    popup.refreshTick(true);
    mini.refreshTick(true);
    EXPECT_EQ(popup.getNoteDisplay().getText(), "A");
    EXPECT_EQ(mini.getNoteDisplay().getText(), "A");
    EXPECT_EQ(popup.getMeter().getValue(), 0.0f);
}

// Return commits a number clamped to 200..600 Hz and shows the tuner's reference as a whole
// number; the field shows the stored value again once it has lost the focus.
TEST_F(TunerPopups, ReferenceEntriesCommitOnReturnOnly)
{
    struct Case
    {
        const char* typed;
        double stored;
        const char* afterReturn;
        const char* afterFocusLoss;
    };
    // The rows depend on their order, because a rejected entry keeps the value of the row before:
    // "text" leaves 432.5, while "" and "441,5" leave 442. The comma entry is refused as a whole
    // and not cut down to 441.
    const Case cases[] = {
        {"1000", 600.0, "600", "600"},  {"432.5", 432.5, "432", "432.5"}, {"text", 432.5, "432", "432.5"},
        {"150", 200.0, "200", "200"},   {" 442 ", 442.0, "442", "442"},   {"", 442.0, "442", "442"},
        {"441,5", 442.0, "442", "442"},
    };
    // The editor is on the desktop because a component has to be showing to take the keyboard
    // focus.
    PyraneTest::StandInEditor editor(*processor, 0.75);
    TunerComponent popup(*processor);
    editor.centre(popup, TunerComponent::designWidth, TunerComponent::designHeight);
    popup.setVisible(true);
    juce::TextEditor& field = popup.getReferenceField();
    EXPECT_EQ(field.getText(), "440");
    for (const Case& c : cases)
    {
        field.grabKeyboardFocus();
        // The text is set without a change message, so a stored value can only come from the
        // Return key that follows.
        field.setText(c.typed, false);
        EXPECT_TRUE(field.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
        // juce::TextEditor passes Return on through a posted message, so the commit happens while
        // messages are pumped, not inside keyPressed().
        pumpMessages(30);
        ASSERT_TRUE(sessionValue("TunerFrequency").isNumber()) << c.typed;
        EXPECT_DOUBLE_EQ(sessionValue("TunerFrequency").toFloat(), c.stored) << c.typed;
        EXPECT_EQ(field.getText(), c.afterReturn) << c.typed;
        EXPECT_FALSE(field.hasKeyboardFocus(true)) << c.typed;
        // With the focus gone, a refresh replaces the whole number by the stored value: "432"
        // becomes "432.5".
        popup.refreshTick(true);
        EXPECT_EQ(field.getText(), c.afterFocusLoss) << c.typed;
    }
    // Typing and leaving the field commits nothing.
    field.grabKeyboardFocus();
    field.setText("500", false);
    popup.refreshTick(true);
    EXPECT_EQ(field.getText(), "500"); // not overwritten while it is being edited
    // Moving the focus to another control is how the user leaves the field without Return; the 500
    // must be dropped and the next refresh brings back 442.
    popup.getMuteButton().grabKeyboardFocus();
    EXPECT_DOUBLE_EQ(sessionValue("TunerFrequency").toFloat(), 442.0);
    popup.refreshTick(true);
    EXPECT_EQ(field.getText(), "442");
    EXPECT_NEAR(processor->guitarTuner().getCalibrationFrequency(), 442.0, 1e-3);
}

// Each control has to reach two places: the session metadata, which keeps the setting, and the
// tuner's own parameter, which acts on it.
TEST_F(TunerPopups, MuteAndSensitivityLiveInTheSession)
{
    PyraneTest::StandInEditor editor(*processor, 0.75);
    TunerComponent popup(*processor);
    editor.centre(popup, TunerComponent::designWidth, TunerComponent::designHeight);
    popup.setVisible(true);
    PyraneTest::click(popup.getMuteButton(), PyraneTest::leftClick);
    EXPECT_TRUE(sessionValue("TunerMute").getBool());
    EXPECT_EQ(processor->guitarTuner().getParameterValue(GuitarTuner::mute), 1.0f);
    PyraneTest::click(popup.getMuteButton(), PyraneTest::leftClick);
    EXPECT_FALSE(sessionValue("TunerMute").getBool());

    FilmStripKnob& knob = popup.getSensitivityKnob();
    struct Case
    {
        double value;
        const char* shown;
    };
    // The knob's 0..1 reads as 50 + 100 * value percent, so 0.25 shows "75 %" and the middle is
    // 100 %.
    for (const Case c : {Case{0.0, "50 %"}, Case{0.5, "100 %"}, Case{1.0, "150 %"}, Case{0.25, "75 %"}})
    {
        // The synchronous notification runs the popup's handler before setValue() returns, so the
        // checks need no message pumping.
        knob.setValue(c.value, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ(sessionValue("TunerSensitivity").toFloat(), static_cast<float>(c.value));
        EXPECT_NEAR(processor->guitarTuner().getParameterValue(GuitarTuner::sensitivity), c.value, 1e-6);
        EXPECT_EQ(popup.getSensitivityValue().getText(), c.shown);
    }

    // The refresh shows what others stored; a value of another type shows the knob at 0.
    processor->setSessionMetadata(String("TunerMute"), Variant(true));
    processor->setSessionMetadata(String("TunerSensitivity"), Variant(0.8));
    popup.refreshTick(true);
    EXPECT_TRUE(popup.getMuteButton().getToggleState());
    EXPECT_FLOAT_EQ(static_cast<float>(knob.getValue()), 0.8f);
    // The knob stands at 0.8 here, so reading 0 afterwards proves that the refresh reset it and
    // did not simply skip the unusable value.
    processor->setSessionMetadata(String("TunerSensitivity"), Variant(String("loud")));
    popup.refreshTick(true);
    EXPECT_EQ(knob.getValue(), 0.0);
}

TEST_F(TunerPopups, ThePopupClosesByItsButtonOrEscapeAndNamesItsControls)
{
    PyraneTest::StandInEditor editor(*processor, 0.75);
    TunerComponent popup(*processor);
    editor.centre(popup, TunerComponent::designWidth, TunerComponent::designHeight);
    // Showing the popup is what makes it modal and puts its dimmer into the editor. The dimmer is
    // the editor's child, not the popup's, so closing has to take it out separately, as the last
    // check confirms.
    popup.setVisible(true);
    EXPECT_TRUE(popup.isCurrentlyModal());
    EXPECT_EQ(popup.getDimmer().getParentComponent(), &editor);
    EXPECT_EQ(popup.getName(), "TunerView");
    EXPECT_EQ(popup.getCloseButton().getTitle(), "Close window");
    EXPECT_TRUE(popup.getCloseButton().isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(popup.getMuteButton().getTitle(), "Mute Audio Output");
    EXPECT_EQ(popup.getSensitivityKnob().getTitle(), "Tuner Sensitivity");
    // Collects the labels hidden from accessibility, which are the plain captions. The comparison
    // includes their order, so adding the popup's children in another order fails here.
    juce::StringArray captions;
    for (auto* child : popup.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && !label->isAccessible())
            captions.add(label->getText());
    EXPECT_EQ(captions, juce::StringArray({"Tuner", "+50", "-50", "MUTE", "SENSITIVITY", "REFERENCE"}));
    PyraneTest::click(popup.getCloseButton(), PyraneTest::leftClick);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(popup.isCurrentlyModal());
    EXPECT_EQ(popup.getDimmer().getParentComponent(), nullptr);
}

// The seven-segment face has no sharp: it is drawn in Inter, so a "#" shows.
TEST_F(TunerPopups, TheSharpIsDrawnInInter)
{
    SevenSegmentNoteLabel label;
    label.setSize(160, 104);
    label.setFont(label.getFont().withHeight(40.0f));
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    label.setText("C#", juce::dontSendNotification);
    const juce::AttributedString layout = label.getLayoutText();
    // Two attributes mean two runs of text: "C" in the display face and "#" in Inter.
    ASSERT_EQ(layout.getNumAttributes(), 2);
    EXPECT_EQ(layout.getAttribute(0).font.getTypefaceName(),
              juce::Font(GuiStyle::digitalDisplayTypeface()).getTypefaceName());
    EXPECT_EQ(layout.getAttribute(1).font.getTypefaceName(),
              juce::Font(GuiStyle::interBoldTypeface()).getTypefaceName());
    // Draws the text and counts the pixels brighter than half. The text is white on an otherwise
    // unpainted image, so the count measures the visible glyphs.
    const auto lit = [&label](const juce::String& text)
    {
        label.setText(text, juce::dontSendNotification);
        const juce::Image image = label.createComponentSnapshot(label.getLocalBounds());
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt(x, y).getBrightness() > 0.5f ? 1 : 0;
        return count;
    };
    // Checking the font name alone would not show that anything was drawn. The "#" must light
    // pixels by itself and also add to those of the "C" when both share the label.
    const int letter = lit("C"), both = lit("C#");
    EXPECT_GT(lit("#"), 50);
    EXPECT_GT(both, letter + 50);
}

// Clicks on the mini tuner fall through to what lies beneath it.
TEST_F(TunerPopups, TheMiniTunerTakesNoClicks)
{
    juce::Component parent;
    parent.setSize(200, 200);
    parent.setVisible(true);
    juce::TextButton beneath("beneath");
    beneath.setBounds(0, 0, 200, 200);
    parent.addAndMakeVisible(beneath);
    TunerMiniComponent mini(*processor);
    mini.setBounds(50, 50, 72, 104);
    parent.addAndMakeVisible(mini);
    // The point lies inside the mini tuner, at (36, 50) of its own area, and the mini tuner was
    // added last and is in front. Getting the button back means that neither it nor its children
    // claim the hit.
    EXPECT_EQ(parent.getComponentAt(86, 100), &beneath);
    EXPECT_EQ(mini.getName(), "TunerMiniView");
}

} // namespace
