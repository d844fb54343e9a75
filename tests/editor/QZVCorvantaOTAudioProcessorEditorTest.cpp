/*
 * Opens the real editor on a real processor and checks its size, layout, pages, routing, tempo,
 * MIDI learning and manual button against tables of expected values. A typical test sets a
 * parameter or metadata on the processor, opens the editor, acts on a control and then calls
 * refresh(), which carries state between processor and editor. What the editor must remember, its
 * scale and page, lives in the processor's session metadata, while routing and tempo belong to the
 * current program. Metadata read at opening has to be set before open(), and clicks take effect
 * only once messages have been pumped.
 */
#include "core/JSON.h"
#include "core/JuceStringConversions.h"
#include "editor/style/GuiStyle.h"
#include "editor/style/PluginResourceLoader.h"
#include "editor/style/ZorvikLookAndFeel.h"
#include "framework/juce_ext/StandaloneBasicAudioPlayHead.h"
#include "processor/HostParameter.h"
#include "processor/PluginProperties.h"
#include "tests/editor/EditorSession.h"
#include "tests/editor/TestSkinArchives.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using Pyrane::String;
using Pyrane::Variant;
using PyraneTest::EditorSession;
using PyraneTest::pumpMessages;
using View = QZVCorvantaOTAudioProcessorEditor;

namespace
{

void click(juce::Button& button)
{
    // JUCE posts a triggered click as a message instead of running it at once, so the handler runs
    // during the pumping below. Checks made without it would see the state before the click.
    button.triggerClick();
    pumpMessages(20);
}

std::string text(const Variant& value)
{
    // A missing or wrongly typed value becomes a marker that no expected text equals, so the
    // comparison fails with something readable.
    return value.isString() ? value.asString().toStdString() : std::string("<not a text>");
}

double number(const Variant& value)
{
    // Whole numbers are accepted too, as a scale of 1 may be held as an integer. Anything else
    // gives NaN, which compares equal to nothing, so a missing value fails its check.
    return value.isInt() ? value.getInt() : value.isDouble() ? value.getDouble() : std::nan("");
}

// Every test has a home of its own and the processor of a plug-in (VST3) with its editor open.
class EditorTest : public ::testing::Test
{
protected:
    QZVCorvantaOTAudioProcessor& processor() { return *session.processor; }
    QZVCorvantaOTAudioProcessorEditor& editor() { return *session.editor; }
    QZVCorvantaOTAudioProcessorEditor::Toolbar& toolbar() { return session.editor->getToolbar(); }
    float mixerMode() { return processor().getHostParameter(HostParameter::mixerMode)->getValue(); }
    void setMixerMode(float value)
    {
        // Takes the path a host or a control would take, with a normalised value from 0 to 1; 0.5
        // and above means mixer mode.
        processor().getHostParameter(HostParameter::mixerMode)->setValueNotifyingHost(value);
    }
    double storedScale() { return number(processor().getSessionMetadata("GUIScalingFactor")); }

    // Declared before the session so that the temporary home exists when the processor is built
    // and outlives it on the way down.
    TempHome home;
    EditorSession session;
};

TEST_F(EditorTest, OpensAtTheStoredScale)
{
    // The full size is 1600 x 900, and a stored scale multiplies both sides: 0.8 gives 1280 x 720.
    // Scales are held between 0.5 and 1, so 2.0 opens at full size and 0.1 at half.
    const struct
    {
        const char* what;
        Variant stored;
        int width;
        int height;
    } cases[] = {{"0.75", Variant(0.75), 1200, 675},
                 {"1.0", Variant(1.0), 1600, 900},
                 {"0.5", Variant(0.5), 800, 450},
                 {"0.8, as the corner leaves it", Variant(0.8), 1280, 720},
                 {"a whole number", Variant(1), 1600, 900},
                 {"above the largest scale", Variant(2.0), 1600, 900},
                 {"below the smallest scale", Variant(0.1), 800, 450},
                 // A damaged state: the default scale, not an editor of no size.
                 {"a text", Variant("large"), 1200, 675}};
    // Nothing is stored yet, so this opening shows the default scale of 0.75.
    session.open();
    EXPECT_EQ(editor().getBounds(), juce::Rectangle<int>(0, 0, 1200, 675)) << "a new instance";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Stored before opening, because the editor takes its scale from the metadata when it is
        // opened.
        ASSERT_TRUE(processor().setSessionMetadata("GUIScalingFactor", c.stored).ok);
        session.open();
        EXPECT_EQ(editor().getWidth(), c.width);
        EXPECT_EQ(editor().getHeight(), c.height);
        session.refresh();
        // The refresh writes back the scale in use, not the one that was asked for: a stored 2.0
        // has become 1.0, and the damaged text 0.75.
        EXPECT_DOUBLE_EQ(storedScale(), c.width / 1600.0);
    }
}

TEST_F(EditorTest, TheResizeButtonCyclesTheScalesAndTheRefreshStoresTheNewOne)
{
    // The button goes to the next larger of 800, 1200 and 1600, and from the largest back to 800.
    // A width just short of a step counts as being on it: 1184, a scale of 0.74, goes on to 1600,
    // but 1168, which is 0.73, goes to 1200. In the same way 1584 wraps to 800 while 1576 still
    // grows to 1600.
    const struct
    {
        int width;
        int next;
    } cases[] = {{1200, 1600}, {1600, 800},  {800, 1200}, {1280, 1600}, {1168, 1200},
                 {1184, 1600}, {1576, 1600}, {1584, 800}, {1000, 1200}};
    session.open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        // Integer division drops the half pixel of some heights, such as 562 for a width of 1000.
        // The button sets both sides anew, so this does not carry over.
        editor().setSize(c.width, c.width * 9 / 16);
        click(toolbar().resizeButton);
        EXPECT_EQ(editor().getWidth(), c.next);
        EXPECT_EQ(editor().getHeight(), c.next * 9 / 16);
        session.refresh();
        EXPECT_DOUBLE_EQ(storedScale(), c.next / 1600.0);
    }
}

// A host asks the editor's constrainer for a size, sets it, and the editor lays itself out at
// that scale and stores it.
TEST_F(EditorTest, AHostResizesWithinTheConstraintAndTheScaleFollows)
{
    session.open();
    EXPECT_TRUE(editor().isResizable());
    // The limits are the half and full scales, the same range a stored scale is held to.
    juce::ComponentBoundsConstrainer* constrainer = editor().getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 800);
    EXPECT_EQ(constrainer->getMinimumHeight(), 450);
    EXPECT_EQ(constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ(constrainer->getMaximumHeight(), 900);
    // The requests cover both ends and the middle: 2400 is cut to 1600, 1000 stays as it is, and
    // 700 and 100 are raised to 800.
    for (const int requested : {2400, 1600, 1500, 1000, 801, 700, 100})
    {
        SCOPED_TRACE(requested);
        // The host drags the right edge.
        juce::Rectangle<int> bounds(0, 0, requested, editor().getHeight());
        // The four flags are top, left, bottom and right. With only the right edge moving, the
        // constrainer keeps the width within limits and derives the height from it, changing
        // bounds in place.
        constrainer->checkBounds(bounds, editor().getBounds(), {}, false, false, false, true);
        const int width = std::clamp(requested, 800, 1600);
        EXPECT_EQ(bounds.getWidth(), width);
        // Heights are whole pixels, so a width of 801, which asks for 450.56, may be off by up to
        // one.
        EXPECT_NEAR(bounds.getHeight(), width * 9.0 / 16.0, 1.0);
        editor().setBounds(bounds);
        session.refresh();
        // The scale follows the width freely and is not rounded to a step of the resize button:
        // 801 pixels store 0.500625.
        const double f = width / 1600.0;
        EXPECT_DOUBLE_EQ(storedScale(), f);
        EXPECT_NEAR(toolbar().resizeButton.getBounds().getCentreX(), 36 * f, 1.0);
        EXPECT_NEAR(toolbar().resizeButton.getWidth(), 36 * f, 1.0);
        // The corner handle keeps its 16 pixels at every size tested and only moves with the
        // corner, unlike the toolbar controls, which scale.
        EXPECT_EQ(editor().getCornerResizer().getBounds(),
                  juce::Rectangle<int>(editor().getWidth() - 16, editor().getHeight() - 16, 16, 16));
        EXPECT_EQ(editor().getFooter().getBounds(), editor().getLocalBounds());
    }
}

// The toolbar as the design canvas places it, at every scale.
TEST_F(EditorTest, TheToolbarSitsOnItsDesignPointsAtEveryScale)
{
    session.open();
    auto& t = toolbar();
    // Sizes are in pixels of the 1600 x 900 design, and x and y are the centre of a control, not
    // its top left corner. At 0.75 the preset box, 348 wide around 290, becomes 261 wide around
    // 217.5. The table refers to the live controls, so it can be built only after the editor is
    // open.
    const struct
    {
        const char* what;
        juce::Component& control;
        int width;
        int height;
        int x;
        int y;
    } design[] = {{"resize", t.resizeButton, 36, 36, 36, 54},
                  {"mixer mode", editor().getMixerModeButton(), 140, 28, 800, 125},
                  {"PRESETS", t.presetsCaption, 348, 36, 290, 20},
                  {"preset box", t.presetBox, 348, 36, 290, 54},
                  {"previous", t.previousButton, 36, 36, 92, 54},
                  {"next", t.nextButton, 36, 36, 488, 54},
                  {"TEMPO (BPM)", t.tempoCaption, 348, 36, 1084, 20},
                  {"tempo", t.tempoLabel, 64, 36, 1060, 54},
                  {"TAP", t.tapButton, 44, 36, 1118, 54},
                  {"ROUTING", t.routingCaption, 220, 36, 1306, 20},
                  {"routing box", t.routingBox, 220, 36, 1306, 54},
                  {"routing lock", t.routingLockButton, 36, 36, 1440, 54},
                  {"manual", t.manualButton, 36, 36, 1564, 54},
                  {"version", t.versionLabel, 164, 36, 1506, 20}};
    for (const double f : {1.0, 0.75, 0.5})
        for (const auto& d : design)
        {
            SCOPED_TRACE(testing::Message() << d.what << " at " << f);
            // Setting the size lays the children out before the call returns, so the bounds can be
            // read without a refresh.
            editor().setSize(static_cast<int>(1600 * f), static_cast<int>(900 * f));
            const auto bounds = d.control.getBounds();
            EXPECT_NEAR(bounds.getWidth(), d.width * f, 1.0);
            EXPECT_NEAR(bounds.getHeight(), d.height * f, 1.0);
            // Converted to float first, so that the centre of an odd width keeps its half pixel
            // and the tolerance is not used up by truncation.
            EXPECT_NEAR(bounds.toFloat().getCentreX(), d.x * f, 1.0);
            EXPECT_NEAR(bounds.toFloat().getCentreY(), d.y * f, 1.0);
        }
}

// The footers cover the editor on top of everything, yet every toolbar control and the corner
// still take their own clicks.
TEST_F(EditorTest, ClicksOnTheToolbarAndTheCornerGetThroughTheFooters)
{
    session.open();
    auto& t = toolbar();
    // JUCE finds no component at a point of an invisible one, so the editor has to be visible for
    // the hit tests below.
    editor().setVisible(true);
    session.refresh();
    // If the footer were hidden, the clicks would get through without proving anything.
    ASSERT_TRUE(editor().getFooter().isVisible());
    for (juce::Component* control : std::initializer_list<juce::Component*>{
             &t.resizeButton, &t.presetBox, &t.previousButton, &t.nextButton, &t.routingBox, &t.routingLockButton,
             &t.manualButton, &editor().getMixerModeButton()})
    {
        SCOPED_TRACE(control->getTitle());
        juce::Component* hit = editor().getComponentAt(control->getBounds().getCentre());
        // A control may be hit through a child, such as the text label inside a combo box. When
        // nothing is hit the pointer is null and both conditions are false.
        EXPECT_TRUE(hit == control || control->isParentOf(hit));
    }
    // Four pixels in from the corner lies well within the 16-pixel handle.
    EXPECT_EQ(editor().getComponentAt(editor().getWidth() - 4, editor().getHeight() - 4), &editor().getCornerResizer());
}

TEST_F(EditorTest, TheStoredViewIsShownAndAnUnknownOneShowsAmplifierA)
{
    // Keys match exactly: a different case or a trailing space is unknown, as are an empty text, a
    // number and a void value, and all of these show amplifier A.
    const struct
    {
        Variant stored;
        int view;
    } cases[] = {
        {Variant("Stomps"), View::stompsView}, {Variant("AmpA"), View::ampAView},   {Variant("CabA"), View::cabAView},
        {Variant("AmpB"), View::ampBView},     {Variant("CabB"), View::cabBView},   {Variant("FX"), View::effectsView},
        {Variant("Mixer"), View::mixerView},   {Variant("stomps"), View::ampAView}, {Variant("FX "), View::ampAView},
        {Variant(""), View::ampAView},         {Variant(3), View::ampAView},        {Variant(), View::ampAView}};
    for (const auto& c : cases)
    {
        // Printed as JSON, so that a trailing space, an empty text or a void value can be told
        // apart in a failure message.
        SCOPED_TRACE(Pyrane::JSON::toString(c.stored).toStdString());
        ASSERT_TRUE(processor().setSessionMetadata("ActiveView", c.stored).ok);
        session.open();
        EXPECT_EQ(editor().getCurrentView(), c.view);
        // The loop stops before the mixer view, so when that one is stored the check is that the
        // other pages are all hidden.
        for (int v = 0; v < View::mixerView; ++v)
            EXPECT_EQ(editor().getViewComponent(v)->isVisible(), v == c.view) << "view " << v;
        // The key of the page really shown is written back, so an unknown stored text does not
        // survive the opening.
        EXPECT_EQ(text(processor().getSessionMetadata("ActiveView")), View::viewKeys[static_cast<std::size_t>(c.view)]);
        // Whatever the page, one footer shows.
        session.refresh();
        EXPECT_TRUE(editor().getFooter().isVisible());
        EXPECT_FALSE(editor().getMixerFooter().isVisible());
    }
}

// Outside mixer mode chain B has no page: the next refresh moves to chain A's.
TEST_F(EditorTest, OutsideMixerModeChainBsPagesGiveWayToChainAs)
{
    // The parameter switches at 0.5: 0.49 still sends the chain B cabinet page to chain A's, 0.5
    // lets the amplifier page stay. The effects and mixer pages belong to neither chain and stay
    // in both modes.
    const struct
    {
        int view;
        float mixer;
        int shown;
    } cases[] = {{View::ampBView, 0.0f, View::ampAView},       {View::cabBView, 0.0f, View::cabAView},
                 {View::ampBView, 1.0f, View::ampBView},       {View::cabBView, 1.0f, View::cabBView},
                 {View::cabBView, 0.49f, View::cabAView},      {View::ampBView, 0.5f, View::ampBView},
                 {View::effectsView, 0.0f, View::effectsView}, {View::mixerView, 0.0f, View::mixerView}};
    session.open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "view " << c.view << ", mixer " << c.mixer);
        // Set before the page is shown, so a chain B page meets the mode of its own case and not
        // the one left by the case before.
        setMixerMode(c.mixer);
        editor().showView(c.view);
        session.refresh();
        const bool mixer = c.mixer >= 0.5f;
        EXPECT_EQ(editor().getCurrentView(), c.shown);
        EXPECT_EQ(text(processor().getSessionMetadata("ActiveView")),
                  View::viewKeys[static_cast<std::size_t>(c.shown)]);
        EXPECT_EQ(editor().getMixerFooter().isVisible(), mixer);
        EXPECT_EQ(editor().getFooter().isVisible(), !mixer);
        EXPECT_EQ(editor().getMixerModeButton().getToggleState(), mixer);
        EXPECT_EQ(editor().getMixerModeButton().getButtonText(), mixer ? "Mixer Mode" : "Normal Mode");
    }
}

TEST_F(EditorTest, TheMixerModeButtonFlipsTheParameterAndLeavesChainBsPages)
{
    session.open();
    // Start from a known mode and let the button take it over, so that the first click has to
    // switch mixer mode on.
    setMixerMode(0.0f);
    session.refresh();
    auto& button = editor().getMixerModeButton();
    click(button);
    // The parameter and the caption are right straight after the click; the toggle state is
    // checked after a refresh.
    EXPECT_EQ(mixerMode(), 1.0f);
    EXPECT_EQ(button.getButtonText(), "Mixer Mode");
    session.refresh();
    EXPECT_TRUE(button.getToggleState());
    // Mixer mode is on here, so the chain B page is allowed. The click below must then leave it by
    // itself, as no refresh comes between the click and the checks.
    editor().showView(View::cabBView);
    click(button);
    EXPECT_EQ(mixerMode(), 0.0f);
    EXPECT_EQ(editor().getCurrentView(), View::cabAView);
    EXPECT_EQ(button.getButtonText(), "Normal Mode");
    // Each click is one undo step of the parameter.
    processor().getUndoRedoHandler().undo();
    // Undoing takes back just the second click, which had gone from 1 to 0. If both clicks shared
    // one step the value would be 0 again.
    EXPECT_EQ(mixerMode(), 1.0f);
    session.refresh();
    EXPECT_TRUE(editor().getMixerFooter().isVisible());
}

// Locked on "Stereo", a preset that says "Mono" keeps "Stereo"; unlocking
// writes "Stereo" into the current program.
TEST_F(EditorTest, ALockedRoutingOutlivesAPresetChangeAndUnlockingKeepsIt)
{
    auto& bank = *processor().getProgramBankAggregator().getCurrentBank();
    ASSERT_GE(bank.getNumPrograms(), 2);
    // Picks a program that is not current, so that selecting it later is a real change.
    const int other = bank.getCurrentProgramIndex() == 0 ? 1 : 0;
    // The other program is not playing, so its routing is written into the bank directly, while
    // the current one goes through the processor.
    bank.getProgram(other)->setMetadataValue("Routing", Variant("Mono"));
    ASSERT_TRUE(processor().setProgramMetadata("Routing", Variant("Stereo")).ok);
    session.open();
    auto& t = toolbar();
    session.refresh();
    EXPECT_EQ(t.routingBox.getText(), "Stereo");
    EXPECT_TRUE(t.routingBox.isEnabled());
    EXPECT_FALSE(t.routingLockButton.getToggleState());

    click(t.routingLockButton);
    // The lock keeps the name of the locked routing in the session rather than a plain yes or no,
    // which is how it can outlive the program it came from.
    EXPECT_EQ(text(processor().getSessionMetadata("RoutingLocked")), "Stereo");
    processor().selectProgram(other, true);
    // While locked, the new program's own routing is left alone; only what is shown and heard
    // differs from it.
    EXPECT_EQ(text(processor().getProgramMetadata("Routing")), "Mono");
    session.refresh();
    EXPECT_EQ(t.routingBox.getText(), "Stereo");
    EXPECT_FALSE(t.routingBox.isEnabled());
    EXPECT_TRUE(t.routingLockButton.getToggleState());
    // The mode is the item id less one, and "Stereo" is the third item. The audio side therefore
    // obeys the lock and not the program's "Mono".
    EXPECT_EQ(processor().getFields().routingMode.load(), 2);

    click(t.routingLockButton);
    // Void means unlocked. The value has to move into the program at the same time, or the routing
    // would jump back to "Mono" at the next refresh.
    EXPECT_TRUE(processor().getSessionMetadata("RoutingLocked").isVoid());
    EXPECT_EQ(text(processor().getProgramMetadata("Routing")), "Stereo");
    session.refresh();
    EXPECT_TRUE(t.routingBox.isEnabled());
    EXPECT_EQ(t.routingBox.getText(), "Stereo");
    EXPECT_EQ(processor().getFields().routingMode.load(), 2);
}

TEST_F(EditorTest, ChoosingARoutingWritesThePrograms)
{
    session.open();
    auto& box = toolbar().routingBox;
    // The ids run downwards so that successive choices differ, as a combo box notifies only on a
    // change. Item ids start at 1 while item positions and routing modes start at 0, hence the id
    // - 1 below.
    for (const int id : {3, 2, 1})
    {
        box.setSelectedId(id, juce::sendNotificationSync);
        EXPECT_EQ(text(processor().getProgramMetadata("Routing")), box.getItemText(id - 1).toStdString());
        EXPECT_EQ(processor().getFields().routingMode.load(), id - 1);
        session.refresh();
        EXPECT_EQ(box.getSelectedId(), id);
    }
}

// On a mono output the box shows "Mono" and offers nothing else; the program keeps what it says.
TEST_F(EditorTest, OnAMonoOutputTheRoutingIsMonoAndTheStereoItemsAreOff)
{
    // Only the output matters: a mono input with a stereo output still offers the stereo items.
    const struct
    {
        const char* what;
        juce::AudioChannelSet input;
        juce::AudioChannelSet output;
        const char* shown;
        bool stereoItems;
    } cases[] = {{"mono to mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), "Mono", false},
                 {"mono to stereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), "Stereo", true},
                 {"stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), "Stereo", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The buses change with no editor open, so the editor opened below starts out with the new
        // layout.
        session.close();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        ASSERT_TRUE(processor().setBusesLayout(layout));
        // The program says "Stereo" in each case, so a box showing "Mono" can have that only from
        // the output.
        ASSERT_TRUE(processor().setProgramMetadata("Routing", Variant("Stereo")).ok);
        session.open();
        auto& box = toolbar().routingBox;
        session.refresh();
        EXPECT_EQ(box.getText(), c.shown);
        // The handler is called directly, so the items' enabled states can be checked without a
        // popup menu on screen.
        box.onClick(); // as the menu opens
        EXPECT_TRUE(box.isItemEnabled(1));
        EXPECT_EQ(box.isItemEnabled(2), c.stereoItems);
        EXPECT_EQ(box.isItemEnabled(3), c.stereoItems);
        EXPECT_EQ(box.getText(), c.shown);
        // Gives a change message from the box, if one was posted, time to arrive. A "Mono" that
        // was written into the program would show in the next check.
        pumpMessages(20);
        EXPECT_EQ(text(processor().getProgramMetadata("Routing")), "Stereo");
    }
}

TEST_F(EditorTest, PreviousAndNextNeedABankOfMoreThanOneProgram)
{
    auto& banks = processor().getProgramBankAggregator();
    // A new bank holds one program made from the prototype, which is the size at which stepping
    // must be off.
    Pyrane::ProgramBank single("Single", processor().getPrototypeProgram(), *PluginProperties::getInstance());
    banks.addBank(single, false);
    session.open();
    auto& t = toolbar();
    for (const char* name : {"Single", "01 Orsk Talvo Presets"})
    {
        SCOPED_TRACE(name);
        processor().selectBankByName(name, true);
        // The count is read from the bank, so the expected state follows what it holds instead of
        // a number fixed here.
        const int programs = banks.getCurrentBank()->getNumPrograms();
        session.refresh();
        EXPECT_EQ(t.previousButton.isEnabled(), programs > 1);
        EXPECT_EQ(t.nextButton.isEnabled(), programs > 1);
        EXPECT_EQ(t.presetBox.getText(), banks.getCurrentBank()->getCurrentProgram()->getName().toJuceString());
    }
}

TEST_F(EditorTest, ThePresetBoxNamesTheCurrentProgram)
{
    session.open();
    auto& bank = *processor().getProgramBankAggregator().getCurrentBank();
    EXPECT_EQ(toolbar().presetBox.getText(), bank.getCurrentProgram()->getName().toJuceString());
    // Index 2 requires at least three programs in the first bank. The last one is included to
    // reach the far end of the list.
    for (const int index : {2, 0, bank.getNumPrograms() - 1})
    {
        processor().selectProgram(index, true);
        session.refresh();
        EXPECT_EQ(toolbar().presetBox.getText(), bank.getProgram(index)->getName().toJuceString());
    }
}

TEST_F(EditorTest, ControlsAreNamedForTooltipsAndAccessibilityAndCaptionsAreLeftOut)
{
    session.open();
    auto& t = toolbar();
    // A plain component has no tooltip to ask for, so the controls with one are listed a second
    // time through their tooltip interface. A null pointer there means just the title is checked.
    const struct
    {
        juce::Component& control;
        juce::SettableTooltipClient* tooltip;
        const char* title;
    } named[] = {{t.resizeButton, &t.resizeButton, "Resize Graphic User Interface"},
                 {t.previousButton, &t.previousButton, "Previous Preset"},
                 {t.nextButton, &t.nextButton, "Next Preset"},
                 {t.routingLockButton, &t.routingLockButton, "Lock Audio Routing on Preset change"},
                 {t.manualButton, &t.manualButton, "User Manual"},
                 {t.tapButton, nullptr, "Tap Global Tempo"},
                 {t.tempoLabel, nullptr, "Global Tempo BPM (double click to edit)"},
                 {editor().getMixerModeButton(), nullptr, "Toggle Mixer Mode"}};
    for (const auto& n : named)
    {
        SCOPED_TRACE(n.title);
        EXPECT_EQ(n.control.getTitle(), n.title);
        if (n.tooltip != nullptr)
        {
            EXPECT_EQ(n.tooltip->getTooltip(), n.title);
        }
        EXPECT_TRUE(n.control.isAccessible());
    }
    // The three captions only repeat what the controls beside them are titled, so they are hidden
    // from accessibility; the version label carries information of its own and stays.
    const struct
    {
        AutoResizableLabel& label;
        const char* text;
        juce::Justification justification;
        bool accessible;
    } captions[] = {{t.presetsCaption, "PRESETS", juce::Justification::centred, false},
                    {t.tempoCaption, "TEMPO (BPM)", juce::Justification::centred, false},
                    {t.routingCaption, "ROUTING", juce::Justification::centred, false},
                    {t.versionLabel, "v2.0.2 x86_64", juce::Justification::centredRight, true}};
    // The editor is at its default scale of 0.75, where a label 36 high in the design has 27
    // pixels and so a font height of 12.15.
    for (const auto& c : captions)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.label.getText(), c.text);
        EXPECT_EQ(c.label.getJustificationType(), c.justification);
        EXPECT_EQ(c.label.isAccessible(), c.accessible);
        // The caption face at 0.45 of the label's height.
        EXPECT_NEAR(c.label.getFont().getHeight(), 0.45f * c.label.getHeight(), 0.01f);
        EXPECT_EQ(c.label.getFont().getTypefaceName(), GuiStyle::interRegularTypeface()->getName());
    }
    EXPECT_EQ(t.manualButton.getButtonText(), "?");
    EXPECT_EQ(t.tapButton.getButtonText(), "TAP");
    EXPECT_FALSE(editor().getTooltipWindow().isOpaque());
    // As a child of the editor, the tooltip window draws inside it instead of as a separate
    // desktop window.
    EXPECT_EQ(editor().getTooltipWindow().getParentComponent(), &editor());
}

TEST_F(EditorTest, ControlsLearnTheirTargetsAndTheFeaturesLearnOnlyGlobally)
{
    session.open();
    auto& t = toolbar();
    // The mixer mode button targets a host parameter and can be learned for a preset. The other
    // four are features with targets of their own, and their preset item must be disabled.
    const struct
    {
        const char* what;
        MidiConfigurableControl& control;
        int target;
        bool presetLearn;
    } cases[] = {{"tap", t.tapButton, 0x10004, false},
                 {"next", t.nextButton, 0x10000, false},
                 {"previous", t.previousButton, 0x10001, false},
                 {"preset box", t.presetBox, 0x10002, false},
                 {"mixer mode", editor().getMixerModeButton(), HostParameter::mixerMode, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const MidiLearnTarget& target = c.control.getMidiLearnTarget();
        EXPECT_EQ(target.targetIndex, c.target);
        EXPECT_EQ(target.min, 0.0f);
        EXPECT_EQ(target.max, 1.0f);
        EXPECT_TRUE(target.data.isVoid());
        EXPECT_FALSE(target.tap);
        // Brings the items up to date first, since the enabled states are read from the menu
        // without opening it.
        c.control.updateMenuItemStates();
        int items = 0;
        for (juce::PopupMenu::MenuItemIterator it(c.control.getMenu()); it.next();)
        {
            const auto& item = it.getItem();
            if (item.text == "MIDI Learn - Preset")
            {
                EXPECT_EQ(item.isEnabled, c.presetLearn);
            }
            if (item.text == "MIDI Learn - Global")
            {
                EXPECT_TRUE(item.isEnabled);
                // Runs what choosing the item would run, which starts a learn request for this
                // control's target.
                item.action();
            }
            // The checks above pass silently if an item is missing or has another text. The count
            // of two catches that.
            items += item.text.startsWith("MIDI Learn") ? 1 : 0;
        }
        EXPECT_EQ(items, 2);
        const Pyrane::MidiLearnHandler& learn = *processor().getMidiLearnHandler();
        EXPECT_TRUE(learn.isLearning());
        EXPECT_EQ(learn.getPendingBinding().target, c.target);
        // Ends the request, so that learning seen in the next case must come from that case's own
        // item.
        processor().cancelMidiLearn();
    }
    // The preset box's request names the program it stands for.
    const Variant& data = processor().getMidiLearnHandler()->getPendingBinding().data;
    EXPECT_TRUE(data.isVoid()) << "the last request was the mixer button's";
    // The preset box was not the last control to learn, so its request is made once more. The
    // names must be read while it is pending, before the cancel at the end.
    for (juce::PopupMenu::MenuItemIterator it(t.presetBox.getMenu()); it.next();)
        if (it.getItem().text == "MIDI Learn - Global")
            it.getItem().action();
    const auto& bank = *processor().getProgramBankAggregator().getCurrentBank();
    const Variant& named = processor().getMidiLearnHandler()->getPendingBinding().data;
    // The binding names its bank and program by text, so the request stands for the program
    // current when it was made.
    EXPECT_EQ(text(named.getProperty("Bank")), bank.getName().toStdString());
    EXPECT_EQ(text(named.getProperty("Preset")), bank.getCurrentProgram()->getName().toStdString());
    processor().cancelMidiLearn();
}

TEST_F(EditorTest, ClosingTheEditorSwitchesTheTunerOff)
{
    session.open();
    // The tuner belongs to the processor, which stays when the editor closes, so the reference can
    // still be used afterwards.
    Pyrane::GuitarTuner& tuner = processor().guitarTuner();
    tuner.setParameterValue(Pyrane::GuitarTuner::status, 1.0f);
    // Shows that the tuner was really running, as otherwise the checks after closing would hold
    // without any switching off.
    ASSERT_EQ(tuner.getProcessingState(), Pyrane::AudioProcessor::Process);
    session.close();
    EXPECT_EQ(tuner.getParameterValue(Pyrane::GuitarTuner::status), 0.0f);
    EXPECT_EQ(tuner.getProcessingState(), Pyrane::AudioProcessor::Bypass);
}

// The scale and the page come back with the plug-in's state in a new instance.
TEST(EditorState, ScaleAndViewComeBackWithTheState)
{
    TempHome home;
    // A new instance opens at 1200, so two clicks go by 1600 to 800, one gives 1600 and none
    // leaves 1200. The chain B page needs mixer mode, since without it the refresh would move to
    // chain A.
    const struct
    {
        int clicks;
        float mixer;
        int view;
        int width;
    } cases[] = {{2, 0.0f, View::effectsView, 800}, {1, 1.0f, View::cabBView, 1600}, {0, 0.0f, View::stompsView, 1200}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.view);
        juce::MemoryBlock state;
        {
            EditorSession first;
            auto& editor = first.open();
            first.processor->getHostParameter(HostParameter::mixerMode)->setValueNotifyingHost(c.mixer);
            for (int i = 0; i < c.clicks; ++i)
                click(editor.getToolbar().resizeButton);
            editor.showView(c.view);
            // The refresh puts the scale into the session metadata, so it has to come before the
            // state is taken.
            first.refresh();
            first.close();
            first.processor->getStateInformation(state);
        }
        // The first instance is gone by now, and the memory block is what carries the state over.
        EditorSession second;
        // Restored before opening, because the editor reads its scale and page as it opens.
        second.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        auto& editor = second.open();
        EXPECT_EQ(editor.getWidth(), c.width);
        EXPECT_EQ(editor.getCurrentView(), c.view);
        EXPECT_TRUE(editor.getViewComponent(c.view)->isVisible());
    }
}

// The tempo controls belong to the standalone program only.
TEST(EditorTempo, TheTempoControlsShowOnlyInTheStandaloneProgram)
{
    TempHome home;
    // Undefined stands for a processor built by no wrapper at all; it is treated like a plug-in.
    const struct
    {
        juce::AudioProcessor::WrapperType type;
        bool shown;
    } cases[] = {{juce::AudioProcessor::wrapperType_Undefined, false},
                 {juce::AudioProcessor::wrapperType_VST3, false},
                 {juce::AudioProcessor::wrapperType_LV2, false},
                 {juce::AudioProcessor::wrapperType_Standalone, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        EditorSession session(c.type);
        auto& editor = session.open();
        session.refresh();
        auto& t = editor.getToolbar();
        EXPECT_EQ(t.tapButton.isVisible(), c.shown);
        EXPECT_EQ(t.tempoLabel.isVisible(), c.shown);
        EXPECT_EQ(t.tempoCaption.isVisible(), c.shown);
        const double tempo = session.processor->getStandaloneTempo();
        // Outside the standalone program the hidden label is also left empty. In it the tempo is
        // shown with one decimal.
        EXPECT_EQ(t.tempoLabel.getText(), c.shown ? juce::String(tempo, 1) : juce::String());
    }
}

TEST(EditorTempo, ATypedTempoIsPinnedAndAnythingElseIsTheDefault)
{
    TempHome home;
    EditorSession session(juce::AudioProcessor::wrapperType_Standalone);
    auto& editor = session.open();
    auto& label = editor.getToolbar().tempoLabel;
    // A text that is not wholly a number, "95 bpm" included, stores 120 and the label is rewritten
    // at once. A number is held between 2 and 960, but the label keeps what was typed until the
    // refresh: "1000" stores 960 and then reads "960.0".
    const struct
    {
        double before;
        const char* typed;
        double stored;
        const char* afterEdit;
        const char* afterRefresh;
    } cases[] = {{100.0, "not a tempo", 120.0, "120.0", "120.0"},
                 {100.0, "", 120.0, "120.0", "120.0"},
                 {100.0, "95 bpm", 120.0, "120.0", "120.0"},
                 {100.0, "1000", 960.0, "1000", "960.0"},
                 {100.0, "1.5", 2.0, "1.5", "2.0"},
                 {100.0, "-40", 2.0, "-40", "2.0"},
                 {100.0, "87.5", 87.5, "87.5", "87.5"},
                 // The tempo in force already: the label still ends up showing it.
                 {960.0, "1000", 960.0, "1000", "960.0"},
                 {120.0, "120", 120.0, "120", "120.0"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // Each case starts from its own tempo, and the refresh brings it into the label, so the
        // typed text replaces a known one.
        ASSERT_TRUE(session.processor->setProgramMetadata("Preset BPM", Variant(c.before)).ok);
        session.refresh();
        ASSERT_EQ(label.getText(), juce::String(c.before, 1));
        // The synchronous notification runs the handler of a finished edit before returning, so
        // the checks need no message pumping.
        label.setText(c.typed, juce::sendNotificationSync);
        EXPECT_DOUBLE_EQ(number(session.processor->getProgramMetadata("Preset BPM")), c.stored);
        EXPECT_EQ(label.getText(), c.afterEdit);
        EXPECT_DOUBLE_EQ(session.processor->getStandaloneTempo(), c.stored);
        session.refresh();
        EXPECT_EQ(label.getText(), c.afterRefresh);
    }
}

// Three taps make a tempo; the counter is the process's, so taps on two editors make one series.
TEST(EditorTempo, TapsMakeATempoAcrossEditors)
{
    TempHome home;
    EditorSession session(juce::AudioProcessor::wrapperType_Standalone);
    // A known tempo, so that a change by the first or second tap would be noticed.
    ASSERT_TRUE(session.processor->setProgramMetadata("Preset BPM", Variant(100.0)).ok);
    click(session.open().getToolbar().tapButton);
    for (int tap = 0; tap < 2; ++tap)
    {
        pumpMessages(150);
        // Reached after the first tap and again after the second: neither may change the tempo.
        // Only the third, made in the last turn of the loop, completes the series.
        EXPECT_DOUBLE_EQ(number(session.processor->getProgramMetadata("Preset BPM")), 100.0) << "tap " << tap;
        click(session.open().getToolbar().tapButton);
    }
    // At least 150 ms between taps: no faster than 400 BPM.
    const double tempo = number(session.processor->getProgramMetadata("Preset BPM"));
    // 60000 ms divided by 150 ms is 400. A slow machine can only lengthen the gaps and lower the
    // tempo, so the other bound merely rules out a value pinned to the minimum of 2.
    EXPECT_LE(tempo, 400.0);
    EXPECT_GT(tempo, 2.0);
    session.refresh();
    EXPECT_EQ(session.editor->getToolbar().tempoLabel.getText(), juce::String(tempo, 1));
}

// "Background.png" of the common archive is stretched over the whole editor at every scale; a
// 16 x 9 image written by Python, red on its left half and blue on its right, shows where.
TEST(EditorBackground, TheBackgroundIsStretchedOverTheWholeEditor)
{
    TempHome home;
    const auto skins = home.path() / "skins";
    std::filesystem::create_directories(skins);
    ExternalTool::python(skins, std::string(PyraneTest::pythonPngWriter) + R"(
with zipfile.ZipFile('Commons.rsc', 'w') as z:
    z.writestr('Background.png', png(16, 9, lambda x, y: bytes((255, 0, 0, 255) if x < 8 else (0, 0, 255, 255))))
)");
    // Set before the session exists, so that the editor takes its background from the archive just
    // written.
    ASSERT_TRUE(PluginResourceLoader::setInstanceFolder(juce::File(skins.string())));
    EditorSession session;
    for (const double scale : {0.5, 0.75, 1.0})
    {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(session.processor->setSessionMetadata("GUIScalingFactor", Variant(scale)).ok);
        auto& editor = session.open();
        const juce::Image shown = editor.createComponentSnapshot(editor.getLocalBounds());
        const int w = shown.getWidth();
        const int h = shown.getHeight();
        // The samples below are placed by the snapshot's width, so a snapshot of another size
        // would make them meaningless.
        ASSERT_EQ(w, static_cast<int>(1600 * scale));
        // Well below the toolbar, where only the background is painted: beside the footer's
        // controls, whose right meters end 36 design pixels from the edge.
        for (const int y : {h / 2, h - 30})
        {
            // The colours meet at half the width, 400 of 800 at the smallest scale, and the
            // samples keep away from that seam, where scaling mixes them. A tiled or unscaled
            // image would fail at a quarter or three quarters. At half scale the meters end 18
            // pixels from the edge, so w - 8 is still clear of them.
            EXPECT_EQ(shown.getPixelAt(2, y), juce::Colour(255, 0, 0));
            EXPECT_EQ(shown.getPixelAt(w / 4, y), juce::Colour(255, 0, 0));
            EXPECT_EQ(shown.getPixelAt(3 * w / 4, y), juce::Colour(0, 0, 255));
            EXPECT_EQ(shown.getPixelAt(w - 8, y), juce::Colour(0, 0, 255));
        }
    }
}

// What the manual button shows when it cannot open the manual.
class AlertRecorder : public ZorvikLookAndFeel
{
public:
    // JUCE asks the look and feel to build its alert windows, which makes this the place to see
    // them. The call is passed on, so a real window still opens and has to be closed by the test.
    juce::AlertWindow* createAlertWindow(const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String& button3, juce::MessageBoxIconType icon, int numButtons,
                                         juce::Component* associated) override
    {
        // Title, message, first button, button count and icon are joined into one text, so a case
        // can compare a whole alert at once.
        alerts.push_back(title + "|" + message + "|" + button1 + "|" + juce::String(numButtons) + "|" +
                         juce::String(icon == juce::MessageBoxIconType::WarningIcon ? "warning" : "other"));
        associatedWith = associated;
        return ZorvikLookAndFeel::createAlertWindow(title, message, button1, button2, button3, icon, numButtons,
                                                    associated);
    }

    std::vector<juce::String> alerts;
    juce::Component* associatedWith = nullptr;
};

TEST_F(EditorTest, TheManualButtonOpensTheManualOrTellsItIsMissing)
{
    const juce::File manual(PluginProperties::getUserManualFile().getPath().toJuceString());
    // The later cases delete this file and put a folder in its place, so it must be a real file at
    // the start.
    ASSERT_TRUE(manual.existsAsFile()) << "written when the processor was built";
    const juce::String error = "Error|Manual not found, please reinstall the plug-in|OK|1|warning";
    // The order matters. The first two cases need the file, the third deletes it, and the fourth
    // can create a folder there only because the file is gone. In the last two the viewer would
    // start, but must not be asked.
    const struct
    {
        const char* what;
        std::function<void()> arrange;
        bool viewerStarts;
        bool viewerAsked;
        bool errorShown;
    } cases[] = {{"the manual is there", [] {}, true, true, false},
                 {"the viewer does not start", [] {}, false, true, true},
                 {"the manual was removed", [&manual] { ASSERT_TRUE(manual.deleteFile()); }, true, false, true},
                 {"a folder stands in its place", [&manual] { ASSERT_TRUE(manual.createDirectory().wasOk()); }, true,
                  false, true}};
    AlertRecorder recorder;
    session.open();
    // The alert is tied to the editor, so the recorder has to be the editor's look and feel to be
    // asked for the window.
    editor().setLookAndFeel(&recorder);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        recorder.alerts.clear();
        c.arrange();
        std::vector<juce::File> opened;
        // The launcher takes the place of the system's viewer and reports whether it started. It
        // refers to the list and the case of this turn, so it is set again for each case.
        editor().setManualLauncher(
            [&opened, &c](const juce::File& file)
            {
                opened.push_back(file);
                return c.viewerStarts;
            });
        click(toolbar().manualButton);
        // The viewer is asked once with the manual's path or not at all, and a refusal leads to
        // the same alert as a missing file.
        EXPECT_EQ(opened, c.viewerAsked ? std::vector<juce::File>{manual} : std::vector<juce::File>{});
        EXPECT_EQ(recorder.alerts, c.errorShown ? std::vector<juce::String>{error} : std::vector<juce::String>{});
        if (c.errorShown)
        {
            EXPECT_EQ(recorder.associatedWith, &editor());
        }
        // An alert stays open as a modal window. It is dismissed, and the messages that close it
        // are run, before the next case starts and before the recorder goes away.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages(20);
    }
    // The recorder is a local and dies before the fixture's editor, which must not be left
    // pointing at it.
    editor().setLookAndFeel(nullptr);
}

} // namespace
