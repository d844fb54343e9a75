/*
 * Exercises the panels' JUCE controls: film-strip knobs and toggles, sliders with a value label, a
 * combo box that tracks a user's choice, icon buttons and a label that scales its font. Painting
 * is checked by giving a control a strip whose frames differ in colour and reading a pixel back
 * from an image of it. Input is checked by handing made-up mouse events and key presses to the
 * controls. JUCE delivers many changes in a later message, so where a result travels that way the
 * test pumps messages between the action and the expectation.
 */
#include "panels/AutoResizableLabel.h"
#include "panels/ComboBoxWithClickCallback.h"
#include "panels/FilmStripKnob.h"
#include "panels/FilmStripToggleButton.h"
#include "panels/IconButton.h"
#include "panels/KnobListeningValueLabel.h"
#include "tests/editor/EditorPresetMenus.h"
#include "tests/panels/ControlEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace PyraneTest;

namespace
{

// Frame i of a colour-coded strip is filled with colourOf(i); rows below the last whole frame
// are magenta, which no control may ever show.
juce::Colour colourOf(int frame)
{
    // Frame 9, the highest used here, gives red 190 and green 65. The cast keeps eight bits, so
    // from frame 13 red would wrap: 270 becomes 14.
    return juce::Colour(static_cast<juce::uint8>(10 + frame * 20), static_cast<juce::uint8>(200 - frame * 15), 90);
}

// Stacks the frames from top to bottom. Ten frames of 12 rows with 7 remainder rows make an image
// 127 pixels high whose magenta starts at row 120; without a remainder the last fill has zero
// height and paints nothing.
juce::Image codedStrip(int width, int frames, int frameHeight, int remainderRows = 0)
{
    juce::Image strip(juce::Image::ARGB, width, frames * frameHeight + remainderRows, true);
    juce::Graphics g(strip);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour(colourOf(i));
        g.fillRect(0, i * frameHeight, width, frameHeight);
    }
    g.setColour(juce::Colours::magenta);
    g.fillRect(0, frames * frameHeight, width, remainderRows);
    return strip;
}

// The snapshot paints the component into an image, so this works for a control that is in no
// window. One pixel identifies a coded frame because the frame has a single colour.
juce::Colour centreOf(juce::Component& component)
{
    const auto image = component.createComponentSnapshot(component.getLocalBounds());
    return image.getPixelAt(image.getWidth() / 2, image.getHeight() / 2);
}

TEST(FilmStripKnob, DrawsTheFrameOfItsValue)
{
    struct Case
    {
        const char* what;
        int frames, remainderRows;
        bool reversed;
        double value;
        int frame;
    };
    // The rows fit a value multiplied by the frame count and truncated: 0.299 gives 2.99 and so
    // frame 2, where rounding over nine steps would give 3. A value of 1.0 gives 10, which has to
    // be held at 9. Reversal counts from the other end.
    const Case cases[] = {
        {"minimum", 10, 0, false, 0.0, 0},
        {"middle", 10, 0, false, 0.5, 5},
        {"just below a frame's end", 10, 0, false, 0.299, 2},
        {"maximum: the last frame, not one past it", 10, 0, false, 1.0, 9},
        {"reversed minimum: the last frame", 10, 0, true, 0.0, 9},
        {"reversed maximum", 10, 0, true, 1.0, 0},
        {"maximum with remainder rows", 10, 7, false, 1.0, 9},
        {"one frame", 1, 0, false, 1.0, 0},
    };
    for (const auto& c : cases)
    {
        FilmStripKnob knob(codedStrip(30, c.frames, 12, c.remainderRows), c.frames, c.reversed, "knob", false);
        EXPECT_EQ(knob.getWidth(), 30) << c.what;
        // One frame sets the initial size: 127 rows over 10 frames are 12 by whole division, so
        // the 7 spare rows must not make the knob taller.
        EXPECT_EQ(knob.getHeight(), 12) << c.what;
        knob.setValue(c.value);
        EXPECT_EQ(knob.getCurrentFrame(), c.frame) << c.what;
        EXPECT_EQ(centreOf(knob), colourOf(c.frame)) << c.what;
        // Scaled, the frame fills the knob; no remainder row shows at its bottom edge.
        knob.setSize(60, 24);
        // Row 23 is the bottom row of the enlarged knob. The last frame of the strip with spare
        // rows covers rows 108 to 119, so a source area that is too tall would reach into the
        // magenta.
        const auto image = knob.createComponentSnapshot(knob.getLocalBounds());
        EXPECT_NE(image.getPixelAt(30, 23), juce::Colour(juce::Colours::magenta)) << c.what;
    }
}

// A strip whose frames are opaque only on their right half, like the corners of a round knob.
juce::Image halfOpaqueStrip(int frames)
{
    juce::Image strip(juce::Image::ARGB, 20, frames * 10, true);
    juce::Graphics g(strip);
    g.setColour(juce::Colours::white);
    g.fillRect(10, 0, 10, frames * 10);
    return strip;
}

TEST(FilmStripControls, HitOnlyWhereTheFrameIsOpaqueUnlessTheyUseTheDefaultTest)
{
    // The last constructor argument picks the hit test: false asks the strip's pixels, true keeps
    // the default one, which accepts the transparent half as well.
    FilmStripKnob knob(halfOpaqueStrip(5), 5, false, "knob", false);
    FilmStripKnob plainKnob(halfOpaqueStrip(5), 5, false, "knob", true);
    FilmStripToggleButton toggle(halfOpaqueStrip(2), false, "toggle", false);
    FilmStripToggleButton plainToggle(halfOpaqueStrip(2), false, "toggle", true);
    for (juce::Component* c : std::vector<juce::Component*>{&knob, &plainKnob, &toggle, &plainToggle})
        c->setSize(40, 20); // twice the strip's scale
    struct Point
    {
        int x, y;
        bool opaque;
    };
    // At twice the scale x 18 falls on strip column 9, still transparent, and x 22 on column 11,
    // which is opaque. Unscaled, column 18 would count as opaque, so the second point shows that
    // the size is taken into account.
    for (const auto& p : {Point{2, 2, false}, Point{18, 18, false}, Point{22, 2, true}, Point{38, 18, true}})
    {
        EXPECT_EQ(knob.hitTest(p.x, p.y), p.opaque) << p.x << ", " << p.y;
        EXPECT_EQ(toggle.hitTest(p.x, p.y), p.opaque) << p.x << ", " << p.y;
        EXPECT_TRUE(plainKnob.hitTest(p.x, p.y)) << p.x << ", " << p.y;
        EXPECT_TRUE(plainToggle.hitTest(p.x, p.y)) << p.x << ", " << p.y;
    }
}

TEST(FilmStripControls, AMissingStripDrawsNothingAndIsNeverHit)
{
    // The null image has no pixels although 111 frames are claimed, so neither a size nor a hit
    // may be derived from the count alone.
    FilmStripKnob knob(juce::Image(), 111, false, "knob", false);
    EXPECT_EQ(knob.getWidth(), 0);
    EXPECT_EQ(knob.getHeight(), 0);
    EXPECT_FALSE(knob.hitTest(0, 0));
    FilmStripToggleButton toggle(juce::Image(), false, "toggle", false);
    EXPECT_EQ(toggle.getWidth(), 0);
    EXPECT_FALSE(toggle.hitTest(0, 0));
    toggle.setSize(10, 10);
    const auto image = toggle.createComponentSnapshot(toggle.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 0);
}

TEST(FilmStripToggleButton, ShowsItsStateOrItsPressAsFrames)
{
    struct Case
    {
        const char* what;
        bool inverted, showsPressed, toggled, down;
        int frame;
    };
    // The frame follows the toggle state, or the press when showsPressedState is set, and
    // inversion swaps the two. The toggled but released row shows that the toggle state is then
    // ignored, as it would give frame 1.
    const Case cases[] = {
        {"off", false, false, false, false, 0},
        {"on", false, false, true, false, 1},
        {"inverted off: the lower frame", true, false, false, false, 1},
        {"inverted on", true, false, true, false, 0},
        {"pressed-state, held", false, true, false, true, 1},
        {"pressed-state, toggled but released", false, true, true, false, 0},
        {"inverted pressed-state, held", true, true, true, true, 0},
    };
    for (const auto& c : cases)
    {
        FilmStripToggleButton toggle(codedStrip(16, 2, 8), c.inverted, "switch", false);
        toggle.showsPressedState = c.showsPressed;
        toggle.setToggleState(c.toggled, juce::dontSendNotification);
        juce::Image image(juce::Image::ARGB, 16, 8, true);
        juce::Graphics g(image);
        // Calling paintButton directly lets a row choose the down argument without a real press.
        // The image is exactly one frame large, so (8, 4) is the frame's centre.
        toggle.paintButton(g, false, c.down);
        EXPECT_EQ(image.getPixelAt(8, 4), colourOf(c.frame)) << c.what;
    }
}

TEST(SliderMidiAware, TwoHundredFiftyPixelsOfDragCoverTheRange)
{
    struct Case
    {
        float pixelsUp;
        double value;
    };
    // Upward travel divided by 250 is the change in value: 125 gives 0.5 and 50 gives 0.2. For 400
    // the quotient is 1.6, and the value stops at the end of the range.
    for (const auto& c : {Case{125.0f, 0.5}, Case{250.0f, 1.0}, Case{50.0f, 0.2}, Case{400.0f, 1.0}})
    {
        FilmStripKnob knob(codedStrip(30, 10, 12), 10, false, "knob", true);
        knob.setVisible(true);
        knob.setValue(0.0);
        // Screen y grows downwards, so an upward drag ends at a smaller, here negative, y. The
        // knob starts at 0, which makes its final value equal to the change.
        click(knob, leftClick, {15.0f, 6.0f}, {15.0f, 6.0f - c.pixelsUp});
        EXPECT_NEAR(knob.getValue(), c.value, 1e-9) << c.pixelsUp;
    }
}

TEST(SliderMidiAware, DoubleAndAltClicksResetButARightDoubleClickDoesNot)
{
    SliderMidiAware slider(juce::Slider::LinearVertical, "slider");
    slider.setBounds(0, 0, 20, 100);
    slider.setVisible(true);
    const juce::Point<float> at{10.0f, 50.0f};
    slider.setValue(0.9);
    // The last argument is the click count. The right double click comes first, while the value is
    // still 0.9, so that an unwanted reset to 0.5 would show.
    slider.mouseDoubleClick(mouseEvent(slider, at, rightClick, at, 2));
    EXPECT_DOUBLE_EQ(slider.getValue(), 0.9);
    slider.mouseDoubleClick(mouseEvent(slider, at, leftClick, at, 2));
    EXPECT_DOUBLE_EQ(slider.getValue(), 0.5);
    slider.setValue(0.9);
    click(slider, Mods(Mods::leftButtonModifier | Mods::altModifier), at, at);
    EXPECT_DOUBLE_EQ(slider.getValue(), 0.5);
}

// A knob and its value label in a window, as a panel has them.
class ValueLabel : public ::testing::Test
{
protected:
    // The window goes on the desktop so that the label's text editor can take the keyboard focus.
    // The label is added hidden, because showing it is the knob's task, and is left unattached:
    // each test attaches it with the mapper it needs.
    void SetUp() override
    {
        window.setSize(200, 100);
        window.addAndMakeVisible(knob);
        window.addChildComponent(label);
        knob.setTopLeftPosition(10, 10);
        label.setTopLeftPosition(80, 10);
        window.addToDesktop(0);
        window.setVisible(true);
        knob.setValue(0.25);
    }

    // Replaces the editor's text without a change notice, then presses the key that commits or
    // cancels it. A failed assertion leaves only this helper, so the calling test carries on to
    // its own checks.
    void type(const juce::String& text, int key)
    {
        label.startTyping();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE(editor, nullptr);
        editor->setText(text, false);
        editor->keyPressed(juce::KeyPress(key));
        pumpMessages(30); // the editor tells its label in a message of its own
    }

    // The label is destroyed before the knob and the knob before the window, so neither child
    // outlives its parent.
    juce::Component window;
    FilmStripKnob knob{codedStrip(30, 10, 12), 10, false, "knob", true};
    KnobListeningValueLabel label{nullptr};
    // Maps the knob's 0 to 1 onto 0 to 100 with one decimal, so 0.25 reads "25.0 %" and a typed 10
    // becomes 0.1.
    std::shared_ptr<const Pyrane::ParameterTextToValueMapper> percent =
        std::make_shared<const Pyrane::ParameterTextToValueMapper>(0.0f, 100.0f, 0, 1, Pyrane::String("%"));
};

TEST_F(ValueLabel, ShowsTheKnobsValueThroughItsMapper)
{
    knob.attachValueLabel(label, percent);
    // Attaching has to fill in the text at once, as no message has been pumped yet.
    EXPECT_EQ(label.getText(), "25.0 %");
    knob.setValue(1.0);
    pumpMessages(30); // a slider tells its listeners in a message
    EXPECT_EQ(label.getText(), "100.0 %");
    EXPECT_FALSE(label.isVisible());
    // The label shows while the knob is dragged.
    const juce::Point<float> at{15.0f, 6.0f};
    knob.mouseDown(mouseEvent(knob, at, leftClick, at));
    EXPECT_TRUE(label.isVisible());
    knob.mouseUp(mouseEvent(knob, at, leftClick, at));
    EXPECT_FALSE(label.isVisible());
}

TEST_F(ValueLabel, TypedValuesGoThroughTheMapper)
{
    const auto unit = std::make_shared<const Pyrane::ParameterTextToValueMapper>(0.0f, 1.0f, 0, 2, Pyrane::String(""));
    knob.attachValueLabel(label, unit);
    struct Case
    {
        const char* typed;
        int key;
        double value;
    };
    // A decimal comma counts as a point. Empty text and a word leave the knob at 0.25, and so does
    // Escape, though 0.9 would have been a valid entry.
    const Case cases[] = {
        {"0,5", juce::KeyPress::returnKey, 0.5},  {"0.75", juce::KeyPress::returnKey, 0.75},
        {"", juce::KeyPress::returnKey, 0.25},    {"loud", juce::KeyPress::returnKey, 0.25},
        {"0.9", juce::KeyPress::escapeKey, 0.25},
    };
    for (const auto& c : cases)
    {
        // Restores the start value, since a row that expects 0.25 would otherwise meet the value
        // typed in the row before.
        knob.setValue(0.25);
        type(c.typed, c.key);
        EXPECT_NEAR(knob.getValue(), c.value, 1e-6) << c.typed;
        EXPECT_EQ(label.getCurrentTextEditor(), nullptr) << c.typed;
        EXPECT_FALSE(label.isVisible()) << c.typed;
    }
}

TEST_F(ValueLabel, AValueMovingWhileTheUserTypesLeavesTheEditorOpen)
{
    knob.attachValueLabel(label, percent);
    label.startTyping();
    // The change reaches the label as a message while its editor is open, and the refresh it
    // causes must not close that editor.
    knob.setValue(0.5);
    pumpMessages(30);
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText("10", false);
    label.getCurrentTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    pumpMessages(30);
    EXPECT_NEAR(knob.getValue(), 0.1, 1e-6);
    EXPECT_FALSE(label.isVisible());
}

TEST_F(ValueLabel, CtrlRightClickOpensTheEditorOnTheCurrentValue)
{
    // The click ends 4 pixels above its start. Taken as a drag it would add 4 / 250 = 0.016, so an
    // exact 0.25 shows that the gesture leaves the value alone.
    const Mods ctrlRight(Mods::rightButtonModifier | Mods::ctrlModifier);
    // Without a label it does nothing at all.
    click(knob, ctrlRight, {15.0f, 6.0f}, {15.0f, 2.0f});
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25);
    EXPECT_FALSE(closeMenus());

    knob.attachValueLabel(label, percent);
    click(knob, ctrlRight, {15.0f, 6.0f}, {15.0f, 2.0f});
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25);
    EXPECT_TRUE(label.isVisible());
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ(label.getCurrentTextEditor()->getText(), "25.0 %");
    label.getCurrentTextEditor()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    pumpMessages(30);
    EXPECT_FALSE(label.isVisible());
}

TEST_F(ValueLabel, AttachingAgainMovesTheLabelToTheNewKnob)
{
    FilmStripKnob other(codedStrip(30, 10, 12), 10, false, "other", true);
    knob.attachValueLabel(label, percent);
    // A label follows one knob at a time, so this call has to end the first link. Otherwise the
    // 0.9 set on the old knob below would turn the text into "90.0 %".
    other.attachValueLabel(label, percent);
    other.setValue(0.5);
    pumpMessages(30);
    EXPECT_EQ(label.getText(), "50.0 %");
    knob.setValue(0.9);
    pumpMessages(30);
    EXPECT_EQ(label.getText(), "50.0 %");
    EXPECT_EQ(label.getKnob(), &other);
}

TEST(ValueLabelLifetime, EitherTheKnobOrTheLabelMayGoFirst)
{
    const auto mapper =
        std::make_shared<const Pyrane::ParameterTextToValueMapper>(0.0f, 1.0f, 0, 2, Pyrane::String(""));
    {
        auto knob = std::make_unique<SliderMidiAware>(juce::Slider::RotaryVerticalDrag, "knob");
        KnobListeningValueLabel label(nullptr);
        knob->attachValueLabel(label, mapper);
        // The knob's end must clear the label's pointer to it, or the refresh below would reach a
        // destroyed slider.
        knob.reset();
        EXPECT_EQ(label.getKnob(), nullptr);
        label.refreshText(); // follows nothing now
    }
    {
        SliderMidiAware knob(juce::Slider::RotaryVerticalDrag, "knob");
        auto label = std::make_unique<KnobListeningValueLabel>(nullptr);
        knob.attachValueLabel(*label, mapper);
        // The other way round, the knob must forget its label, because its mouse handlers show and
        // hide it.
        label.reset();
        EXPECT_EQ(knob.getValueLabel(), nullptr);
        const juce::Point<float> at{5.0f, 5.0f};
        knob.mouseExit(mouseEvent(knob, at, Mods(), at)); // would hide the label
    }
    {
        // A label given its knob at construction.
        auto knob = std::make_unique<SliderMidiAware>(juce::Slider::LinearVertical, "knob");
        // This label gets its knob from the constructor and not through attachValueLabel, and has
        // to notice the knob's destruction on that path too.
        KnobListeningValueLabel label(knob.get());
        knob.reset();
        EXPECT_EQ(label.getKnob(), nullptr);
    }
}

TEST(ComboBoxWithClickCallback, TellsOfEveryOpeningBeforeTheList)
{
    ComboBoxWithClickCallback box("box");
    box.setSize(120, 24);
    int clicks = 0;
    // The box starts empty and gains an item at each opening, so two openings leave two items,
    // with ids 1 and 2.
    box.onClick = [&]
    {
        ++clicks;
        box.addItem("Item " + juce::String(clicks), clicks);
    };
    box.showPopup();
    EXPECT_TRUE(closeMenus());
    box.showPopup();
    EXPECT_TRUE(closeMenus());
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(box.getNumItems(), 2);
}

TEST(ComboBoxWithClickCallback, AUsersChoiceIsPendingUntilItsListenersHeardOfIt)
{
    ComboBoxWithClickCallback box("box");
    box.addItem("Mono", 1);
    box.addItem("Stereo", 2);
    struct Heard : juce::ComboBox::Listener
    {
        void comboBoxChanged(juce::ComboBox*) override { ++count; }
        int count = 0;
    } heard;
    box.addListener(&heard);
    // A quiet selection is neither pending nor reported, which is why the count after the choice
    // below is 1 and not 2.
    box.setSelectedIdQuietly(1);
    EXPECT_FALSE(box.isUserChangePending());
    box.setSelectedId(2); // as the list does: the listeners hear of it later
    EXPECT_TRUE(box.isUserChangePending());
    // A refresh meanwhile leaves the choice alone; the next message delivers it.
    pumpMessages(30);
    EXPECT_EQ(heard.count, 1);
    EXPECT_FALSE(box.isUserChangePending());
    box.setSelectedIdQuietly(1);
    EXPECT_EQ(box.getSelectedId(), 1);
    EXPECT_FALSE(box.isUserChangePending());
    // The listener is declared after the box and so is destroyed first; the box must not keep a
    // pointer to it.
    box.removeListener(&heard);
}

TEST(ComboBoxWithClickCallback, AListenerThatTakesTheChoiceEndsItAndQuietTextsLeaveNothingPending)
{
    ComboBoxWithClickCallback box("box");
    box.addItem("Mono", 1);
    box.addItem("Stereo", 2);
    // Listeners added after the box's own hear of a choice first.
    struct Owner : juce::ComboBox::Listener
    {
        explicit Owner(ComboBoxWithClickCallback& b) : box(b) {}
        void comboBoxChanged(juce::ComboBox*) override
        {
            // The flag is read inside the callback, on both sides of takeUserChoice, because it is
            // down anyway once the notification is over.
            pendingBefore = box.isUserChangePending();
            taken = box.takeUserChoice();
            pendingAfter = box.isUserChangePending();
        }
        ComboBoxWithClickCallback& box;
        // These start as the opposite of what the test expects, so it also fails if the callback
        // does not run.
        bool pendingBefore = false, pendingAfter = true;
        int taken = 0;
    } owner(box);
    box.addListener(&owner);
    box.setSelectedIdQuietly(1);
    box.setSelectedId(2);
    pumpMessages(30);
    EXPECT_TRUE(owner.pendingBefore);
    EXPECT_EQ(owner.taken, 2);
    EXPECT_FALSE(owner.pendingAfter);

    const struct
    {
        const char* text;
        int id;
    } texts[] = {{"Mono", 1}, {"Not an item", 0}, {"Stereo", 2}};
    // A text equal to an item's selects that item, and one that matches none is shown with id 0.
    // Going from a match to a miss and back would reveal a stale id.
    for (const auto& t : texts)
    {
        SCOPED_TRACE(t.text);
        box.setTextQuietly(t.text);
        EXPECT_EQ(box.getText(), t.text);
        EXPECT_EQ(box.getSelectedId(), t.id);
        EXPECT_FALSE(box.isUserChangePending());
    }
    box.removeListener(&owner);
}

TEST(ComboBoxWithClickCallback, AChoiceFromTheListIsReportedOnceWithItsItemThoughARefreshEmptiedTheBox)
{
    // An owner's refresh: the box shows a name only, unless a choice waits to be reported.
    const auto refresh = [](ComboBoxWithClickCallback& box)
    {
        if (box.isUserChangePending())
            return;
        box.clear(juce::dontSendNotification);
        box.setTextQuietly("Shown");
    };
    // Mono is selected from the start, so choosing it changes nothing and a plain combo box would
    // stay silent; the flag decides whether it is reported, and only the last row turns it off. In
    // the first two rows the box is emptied while its list is up, so its items are gone by the
    // time one is chosen.
    const struct
    {
        const char* item;
        bool whileTheListShows;
        bool reportsChoiceOfSelectedItem;
        int reports;
    } cases[] = {{"Stereo", true, true, 1},
                 {"Mono", true, true, 1},
                 {"Stereo", false, true, 1},
                 {"Mono", false, true, 1},
                 {"Mono", false, false, 0}};
    // A window with the keyboard focus: JUCE closes the lists of a program that has none.
    juce::Component window;
    window.setSize(200, 60);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    activateWindow(window);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.item) +
                     (c.whileTheListShows ? ", emptied while the list shows" : ", refreshed after the choice") +
                     (c.reportsChoiceOfSelectedItem ? "" : ", no report of the selected item"));
        ComboBoxWithClickCallback box("box");
        box.setBounds(10, 10, 120, 24);
        window.addAndMakeVisible(box);
        box.reportsChoiceOfSelectedItem = c.reportsChoiceOfSelectedItem;
        box.addItem("Mono", 1);
        box.addItem("Stereo", 2);
        box.setSelectedIdQuietly(1);
        struct Owner : juce::ComboBox::Listener
        {
            explicit Owner(ComboBoxWithClickCallback& b) : box(b) {}
            void comboBoxChanged(juce::ComboBox*) override { taken.push_back(box.takeUserChoice()); }
            ComboBoxWithClickCallback& box;
            std::vector<int> taken;
        } owner(box);
        box.addListener(&owner);

        box.showPopup();
        pumpMessages(20);
        if (c.whileTheListShows)
            refresh(box);
        juce::Component* item = findMenuItem(c.item);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->getAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::press));
        if (!c.whileTheListShows)
        {
            // Closes the list and refreshes straight after the press, with no messages pumped in
            // between, so that the refresh comes as early as it can.
            box.hidePopup();
            refresh(box);
        }
        ASSERT_TRUE(waitForMenusToClose());
        const int id = std::string(c.item) == "Mono" ? 1 : 2;
        // Compares the whole sequence of reports: {2} for Stereo, an empty vector for the last
        // row. A 0 or a second entry fails.
        EXPECT_EQ(owner.taken, std::vector<int>(static_cast<size_t>(c.reports), id));
        EXPECT_FALSE(box.isUserChangePending());
        box.removeListener(&owner);
    }
}

TEST(IconButtons, DrawTheirIconCentredOverTheButton)
{
    juce::Image icon(juce::Image::ARGB, 10, 10, true);
    juce::Graphics(icon).fillAll(juce::Colours::red);
    IconButton button(icon, 0.5f, "icon");
    EXPECT_EQ(button.getWidth(), 10);
    button.setSize(40, 20);
    // The icon covers x 15 to 24 and y 5 to 14. Stretched to half of both sides it would span x 10
    // to 29, and the point at x 12 would be red.
    const auto image = button.createComponentSnapshot(button.getLocalBounds());
    EXPECT_EQ(image.getPixelAt(20, 10), juce::Colour(juce::Colours::red));
    // Half of the smaller side, kept square: 10 x 10 in the middle.
    EXPECT_NE(image.getPixelAt(12, 10), juce::Colour(juce::Colours::red));

    FilmStripIconButton strip(codedStrip(10, 2, 10), 1.0f, "strip");
    EXPECT_EQ(strip.getHeight(), 10);
    EXPECT_EQ(centreOf(strip), colourOf(0));
    strip.setVisible(true);
    // This only posts the click; the toggle state, and the frame with it, changes when the message
    // is handled.
    strip.triggerClick();
    pumpMessages(30);
    EXPECT_TRUE(strip.getToggleState());
    EXPECT_EQ(centreOf(strip), colourOf(1));
}

TEST(AutoResizableLabel, KeepsItsFontAShareOfItsHeight)
{
    AutoResizableLabel label("label", "Text");
    label.setSize(100, 20);
    // The font's own height of 12 gives way at once to 20 * 0.5 = 10, and the later resize has to
    // apply the ratio again: 40 * 0.5 = 20.
    label.setFontHeightRatio(juce::Font(12.0f), 0.5f);
    EXPECT_FLOAT_EQ(label.getFont().getHeight(), 10.0f);
    label.setSize(200, 40);
    EXPECT_FLOAT_EQ(label.getFont().getHeight(), 20.0f);
}

} // namespace
