/*
 * Checks the delay panel from both sides: host values shown in its time, note and wet fields, and
 * typing, focus changes and taps turned into parameter writes. Tests usually set a host value,
 * call refreshTick(true) to bring it into the panel, then act while a ParameterWrites object
 * records what the panel sends. Times map linearly, ms = 1 + 1999 * value, so 500 ms is 499 /
 * 1999. The recorder is created after the setup, so that it counts only the action under test.
 */
#include "panels/DelayComponent.h"
#include "processor/HostParameter.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductPanelTest.h"

#include <gtest/gtest.h>

#include <optional>

using namespace PyraneTest;
using namespace HostParameter;

namespace
{

class DelayPanel : public ProductPanelTest
{
protected:
    // The base class goes first, since the panel is built on its processor; TearDown runs in the
    // opposite order, so the panel is gone before the base cleans up.
    void SetUp() override
    {
        ProductPanelTest::SetUp();
        delay = std::make_unique<DelayComponent>(*processor, "Delay Pedal");
        // On the screen, where its fields can take the keyboard.
        delay->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        delay->setVisible(true);
        pumpMessages(30);
    }
    void TearDown() override
    {
        delay->removeFromDesktop();
        delay.reset();
        ProductPanelTest::TearDown();
    }

    // Matches parameter and kind together, so a row of another kind for the same parameter is not
    // taken. When nothing matches, the failure is recorded but the test goes on with row 0, so
    // later failures may only be a consequence.
    std::size_t rowOf(int parameter, PanelLayouts::Kind kind) const
    {
        for (std::size_t row = 0; row < delay->getNumRows(); ++row)
            if (delay->getParameterIndex(row) == parameter && delay->getCanvas().controls[row].kind == kind)
                return row;
        ADD_FAILURE() << "no row for " << parameter;
        return 0;
    }
    juce::Component& tapButton() { return *delay->getControl(delay->findRow("Delay Tap Tempo")); }

    // What a user does: opens the field, types, and presses Return.
    void type(juce::Label& field, const juce::String& text)
    {
        // An ASSERT in this helper leaves only the helper, not the calling test, which then
        // continues with its own checks.
        field.showEditor();
        juce::TextEditor* editor = field.getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(text, true);
        editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        pumpMessages(20);
        ASSERT_FALSE(field.isBeingEdited());
    }

    std::unique_ptr<DelayComponent> delay;
};

TEST_F(DelayPanel, FieldsShowTheStoredValuesAndSayThemToAccessibility)
{
    struct Case
    {
        float time, tempo, wet;
        const char *timeText, *noteText, *wetText;
    };
    // Times are cut to whole milliseconds: 0.5 gives 1000.5 and shows 1000. Notes divide the range
    // into 21 equal slots: 19.6 / 21 lies in slot 19 and shows "2", where rounding would reach
    // slot 20, "2 D"; 1.0 belongs to slot 20 too. The wet share is rounded to one decimal instead,
    // so 0.9999 shows 100.0.
    const Case cases[] = {
        {0.5f, 1.0f, 0.5f, "1000 ms", "2 D", "50.0 %"},
        {0.0f, 0.0f, 0.0f, "1 ms", "1/32 T", "0.0 %"},
        {1.0f, 0.5f, 1.0f, "2000 ms", "1/4", "100.0 %"},
        {0.25f, 10.5f / 21.0f, 0.123f, "500 ms", "1/4", "12.3 %"},
        {0.9995f, 19.6f / 21.0f, 0.9999f, "1999 ms", "2", "100.0 %"},
    };
    for (const Case& c : cases)
    {
        setHost(delayDelayTime, c.time);
        setHost(delayDelayTempo, c.tempo);
        setHost(delayMix, c.wet);
        delay->refreshTick(true);
        // Time and note are both checked in each case, although sync shows only one of them at a
        // time: the hidden field has to be kept current as well.
        for (auto [field, text] :
             {std::pair{&delay->getTimeField(), c.timeText}, std::pair{&delay->getNoteField(), c.noteText},
              std::pair{&delay->getWetField(), c.wetText}})
        {
            EXPECT_EQ(field->getText(), juce::String(text)) << field->getTitle();
            EXPECT_EQ(field->getDescription(), juce::String(text)) << field->getTitle();
        }
    }
    EXPECT_EQ(delay->getTimeField().getTitle(), "Delay Time Millisecond Value");
    EXPECT_EQ(delay->getNoteField().getTitle(), "Delay Time Synced Beat Value");
    EXPECT_EQ(delay->getWetField().getTitle(), "Delay Wet Value");
}

TEST_F(DelayPanel, EveryWholeMillisecondTypedShowsAsTyped)
{
    setHost(delayBpmSync, 0.0f);
    for (int ms = 1; ms <= 2000; ++ms)
    {
        // The nearest float can lie slightly under the exact fraction, and plain cutting would
        // then show one millisecond too few. Running through all 2000 values catches any such
        // step.
        setHost(delayDelayTime, static_cast<float>((ms - 1) / 1999.0));
        delay->refreshTick(true);
        ASSERT_EQ(delay->getTimeField().getText(), juce::String(ms) + " ms");
    }
}

TEST_F(DelayPanel, TypedValuesAreWrittenWhenTheyReadAndPutBackWhenNot)
{
    struct Case
    {
        const char* what;
        juce::Label& (DelayComponent::*field)();
        int parameter;
        float before;
        const char* typed;
        // Empty when the text must be refused and nothing may be written.
        std::optional<float> written;
        const char* shown; // after the next refresh
    };
    // Numbers out of range are clamped, so "5000" writes 1.0 and "-3" writes 0.0, while text that
    // is not purely a number or an exact note name is refused. A note is written at the middle of
    // its slot: "1/4" is slot 10, hence 10.5 / 21, well away from the slot's edges. "1.5" is
    // written unrounded as 0.5 / 1999 and only its display is cut to 1 ms.
    const Case cases[] = {
        {"no time below the shortest", &DelayComponent::getTimeField, delayDelayTime, 0.5f, "0", 0.0f, "1 ms"},
        {"no time beyond the longest", &DelayComponent::getTimeField, delayDelayTime, 0.5f, "5000", 1.0f, "2000 ms"},
        {"a time in range", &DelayComponent::getTimeField, delayDelayTime, 0.5f, "500", 499.0f / 1999.0f, "500 ms"},
        {"a fraction of a ms", &DelayComponent::getTimeField, delayDelayTime, 0.5f, "1.5", 0.5f / 1999.0f, "1 ms"},
        {"letters", &DelayComponent::getTimeField, delayDelayTime, 0.5f, "abc", std::nullopt, "1000 ms"},
        {"a unit after the number", &DelayComponent::getTimeField, delayDelayTime, 0.5f, "500 ms", std::nullopt,
         "1000 ms"},
        {"a note", &DelayComponent::getNoteField, delayDelayTempo, 0.0f, "1/4", 10.5f / 21.0f, "1/4"},
        {"the longest note", &DelayComponent::getNoteField, delayDelayTempo, 0.0f, "2 D", 20.5f / 21.0f, "2 D"},
        {"a note with a blank after it", &DelayComponent::getNoteField, delayDelayTempo, 0.0f, "1/4 ", std::nullopt,
         "1/32 T"},
        {"a note in other letters", &DelayComponent::getNoteField, delayDelayTempo, 0.0f, "1/8 t", std::nullopt,
         "1/32 T"},
        {"a wet share", &DelayComponent::getWetField, delayMix, 0.5f, "25", 0.25f, "25.0 %"},
        {"a wet share above all", &DelayComponent::getWetField, delayMix, 0.5f, "150", 1.0f, "100.0 %"},
        {"a wet share below none", &DelayComponent::getWetField, delayMix, 0.5f, "-3", 0.0f, "0.0 %"},
        {"a wet share with its unit", &DelayComponent::getWetField, delayMix, 0.5f, "25 %", std::nullopt, "50.0 %"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The note field is visible only with sync on and the time field only with it off, so sync
        // follows the field being typed into.
        setHost(delayBpmSync, c.parameter == delayDelayTempo ? 1.0f : 0.0f);
        setHost(c.parameter, c.before);
        delay->refreshTick(true);
        juce::Label& field = ((*delay).*c.field)();
        ParameterWrites writes(*processor);
        type(field, c.typed);
        if (c.written.has_value())
        {
            // One entry is one write inside one complete gesture, so a host sees a single change
            // with its start and end.
            ASSERT_EQ(writes.writes.size(), 1u);
            EXPECT_EQ(writes.writes[0].index, c.parameter);
            EXPECT_FLOAT_EQ(writes.writes[0].value, *c.written);
            EXPECT_EQ(writes.gestureStarts, 1);
            EXPECT_EQ(writes.gestureEnds, 1);
        }
        else
        {
            EXPECT_TRUE(writes.writes.empty());
            // Put back at once, not only at the next refresh.
            EXPECT_EQ(field.getText(), juce::String(c.shown));
        }
        delay->refreshTick(true);
        EXPECT_EQ(field.getText(), juce::String(c.shown));
    }
}

TEST_F(DelayPanel, LeavingAFieldCommitsWhatWasTyped)
{
    setHost(delayBpmSync, 0.0f);
    delay->refreshTick(true);
    // Gives the keyboard focus somewhere to go inside the same window. As a local it is destroyed
    // before the panel is.
    juce::TextButton elsewhere("elsewhere");
    elsewhere.setWantsKeyboardFocus(true);
    elsewhere.setBounds(0, 0, 20, 20);
    delay->addAndMakeVisible(elsewhere);

    juce::Label& field = delay->getTimeField();
    field.showEditor();
    ASSERT_NE(field.getCurrentTextEditor(), nullptr);
    field.getCurrentTextEditor()->setText("750", true);
    // Recording starts after the text is set, so the one write counted below comes from losing the
    // focus.
    ParameterWrites writes(*processor);
    elsewhere.grabKeyboardFocus();
    pumpMessages(50);
    EXPECT_FALSE(field.isBeingEdited());
    ASSERT_EQ(writes.writes.size(), 1u);
    EXPECT_FLOAT_EQ(writes.writes[0].value, 749.0f / 1999.0f);
}

TEST_F(DelayPanel, AFieldBeingEditedKeepsWhatIsTyped)
{
    setHost(delayBpmSync, 0.0f);
    delay->refreshTick(true);
    juce::Label& field = delay->getTimeField();
    field.showEditor();
    field.getCurrentTextEditor()->setText("12", true);
    // A refresh would turn an idle field into "2000 ms"; the open editor must still hold "12".
    setHost(delayDelayTime, 1.0f);
    delay->refreshTick(true);
    ASSERT_TRUE(field.isBeingEdited());
    EXPECT_EQ(field.getCurrentTextEditor()->getText(), "12");
    // True discards the typed text, so closing the editor commits nothing.
    field.hideEditor(true);
}

TEST_F(DelayPanel, ThreeTapsSetTheMeanIntervalAndAPauseStartsTheCountAgain)
{
    ParameterWrites writes(*processor);
    // Taps carry their own time in milliseconds, so the intervals are exact and do not depend on
    // how fast the test runs.
    const juce::int64 start = 1'000'000'000'000;
    delay->tapAt(start);
    delay->tapAt(start + 500);
    EXPECT_TRUE(writes.writes.empty()) << "two taps give no interval yet";
    delay->tapAt(start + 1000);
    ASSERT_EQ(writes.writes.size(), 1u);
    EXPECT_EQ(writes.writes[0].index, delayDelayTime);
    EXPECT_FLOAT_EQ(writes.writes[0].value, 499.0f / 1999.0f);
    EXPECT_EQ(writes.gestureStarts, 1);

    // The mean of two unequal intervals.
    writes.clear();
    // Only the last three taps count: the intervals 500 and 200 give 350. A mean over all four
    // taps would be 400.
    delay->tapAt(start + 1200);
    ASSERT_EQ(writes.writes.size(), 1u);
    EXPECT_FLOAT_EQ(writes.writes[0].value, (350.0f - 1.0f) / 1999.0f);

    // After a pause over 3000 ms the next two taps fail, the third counts again.
    writes.clear();
    // One millisecond past the limit, so this tap is the first of a new count and the old ones are
    // dropped.
    juce::int64 t = start + 1200 + 3001;
    delay->tapAt(t);
    delay->tapAt(t += 1000);
    EXPECT_TRUE(writes.writes.empty());
    delay->tapAt(t += 1000);
    ASSERT_EQ(writes.writes.size(), 1u);
    EXPECT_FLOAT_EQ(writes.writes[0].value, 999.0f / 1999.0f);
    // A mean interval at the longest delay time writes the longest; 3000 ms is still a tap.
    writes.clear();
    // The intervals are now 1000 and 3000, mean 2000, which is exactly 1.0. Had 3000 ms counted as
    // a pause, nothing would have been written.
    delay->tapAt(t += 3000);
    ASSERT_EQ(writes.writes.size(), 1u);
    EXPECT_EQ(writes.writes[0].value, 1.0f);
}

TEST_F(DelayPanel, ClicksOnTheTapButtonTap)
{
    setHost(delayBpmSync, 0.0f);
    delay->refreshTick(true);
    ParameterWrites writes(*processor);
    for (int i = 0; i < 3; ++i)
        click(tapButton(), leftClick);
    // Three clicks in a row, far less than a second apart: the shortest delay times.
    ASSERT_EQ(writes.writes.size(), 1u);
    EXPECT_EQ(writes.writes[0].index, delayDelayTime);
    // These clicks run on the real clock, so only an upper bound can be checked: 0.25 stands for
    // about 500 ms.
    EXPECT_LT(writes.writes[0].value, 0.25f);
}

TEST_F(DelayPanel, TheTapButtonLearnsATapOverTheDelayRange)
{
    // The cast to a reference throws if the control is of another type, which fails the test.
    auto& tap = dynamic_cast<FilmStripToggleButton&>(tapButton());
    const MidiLearnTarget& target = tap.getMidiLearnTarget();
    EXPECT_EQ(target.targetIndex, delayDelayTime);
    // The learned range matches the 1 to 2000 ms of the time field, and `tap` marks the target as
    // a tap, not a plain value.
    EXPECT_EQ(target.min, 1.0f);
    EXPECT_EQ(target.max, 2000.0f);
    EXPECT_TRUE(target.tap);
    EXPECT_TRUE(target.data.isVoid());
    EXPECT_EQ(tap.getTitle(), "Delay Tap Tempo");
    EXPECT_TRUE(tap.showsPressedState);
}

TEST_F(DelayPanel, SyncSwapsTimeForNoteAtOnePlaceAndDimsTheTap)
{
    using PanelLayouts::Kind;
    juce::Component& timeKnob = *delay->getControl(rowOf(delayDelayTime, Kind::knob));
    juce::Component& tempoKnob = *delay->getControl(rowOf(delayDelayTempo, Kind::knob));
    // Goes both ways, so swapping back is covered too. It must end with sync on, because the
    // clicks at the end need a disabled tap button.
    for (bool synced : {true, false, true})
    {
        SCOPED_TRACE(synced);
        setHost(delayBpmSync, synced ? 1.0f : 0.0f);
        delay->refreshTick(true);
        EXPECT_EQ(timeKnob.isVisible(), !synced);
        EXPECT_EQ(delay->getTimeField().isVisible(), !synced);
        EXPECT_EQ(tempoKnob.isVisible(), synced);
        EXPECT_EQ(delay->getNoteField().isVisible(), synced);
        EXPECT_TRUE(delay->getWetField().isVisible());
        EXPECT_EQ(tapButton().isEnabled(), !synced);
        EXPECT_FLOAT_EQ(tapButton().getAlpha(), synced ? 0.4f : 1.0f);
    }
    // Compared while one of each pair is hidden: position does not depend on visibility, so
    // nothing jumps when sync changes.
    EXPECT_EQ(delay->getNoteField().getBounds(), delay->getTimeField().getBounds());
    EXPECT_EQ(tempoKnob.getBoundsInParent(), timeKnob.getBoundsInParent());
    EXPECT_EQ(delay->getTimeField().getBounds().getCentre(), juce::Point<int>(374, 42));
    EXPECT_EQ(delay->getWetField().getBounds(), juce::Rectangle<int>(75, 19).withCentre({176, 42}));

    // A disabled tap button takes no clicks.
    ParameterWrites writes(*processor);
    // click() calls the mouse handlers directly, so it is the button itself that has to ignore the
    // press.
    for (int i = 0; i < 3; ++i)
        click(tapButton(), leftClick);
    EXPECT_TRUE(writes.writes.empty());
}

TEST_F(DelayPanel, TheFeedbackValueShowsOverTheSyncSwitch)
{
    const std::size_t feedback = rowOf(delayFeedback, PanelLayouts::Kind::knob);
    const std::size_t sync = rowOf(delayBpmSync, PanelLayouts::Kind::toggle);
    KnobListeningValueLabel& label = *delay->getValueLabel(feedback);
    juce::Component& syncSwitch = *delay->getControl(sync);
    // One pixel of play, since centres of integer rectangles are rounded when a size is odd.
    EXPECT_NEAR(label.getBounds().getCentreX(), syncSwitch.getBoundsInParent().getCentreX(), 1);
    EXPECT_NEAR(label.getBounds().getCentreY(), syncSwitch.getBoundsInParent().getCentreY(), 1);
    // Children with a higher index are painted later, so the label has to come after the switch or
    // it would be covered.
    EXPECT_GT(delay->getIndexOfChildComponent(&label), delay->getIndexOfChildComponent(&syncSwitch));
}

} // namespace
