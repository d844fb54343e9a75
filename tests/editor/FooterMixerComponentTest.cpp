// The mixer footer inside the product's editor in mixer mode: its chain controls, its arrows and
// the one lock rule, its page buttons and read-outs.

#include "cabinet/CabinetHandler.h"
#include "core/JuceStringConversions.h"
#include "editor/style/PluginResourceLoader.h"
#include "processor/HostParameter.h"
#include "tests/editor/EditorSession.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductGui.h"
#include "tests/support/Screenshots.h"
#include "tests/support/TempHome.h"
#include "tests/support/WindowCapture.h"

#include <gtest/gtest.h>

#include <string>

using namespace HostParameter;
using Pyrane::String;
using Pyrane::Variant;
using View = QZVCorvantaOTAudioProcessorEditor::View;
using Place = PanelLayouts::MixerFooterPlace;

namespace
{

// Counts a parameter's gestures and changes.
class GestureCounter : public juce::AudioProcessorParameter::Listener
{
public:
    // Counting starts here, so a counter has to be made after the setup writes and just before the
    // click. It must also be gone before the parameter is, because its destructor unregisters from
    // it.
    explicit GestureCounter(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~GestureCounter() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float) override { ++changes; }
    // True opens a gesture and false closes it, so one complete gesture adds one to each counter.
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begun : ended); }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0, changes = 0;
};

// Each test runs the product's own editor in a window, already switched to mixer mode, and ends by
// checking that no image was missing.
class MixerFooter : public ::testing::Test
{
protected:
    MixerFooter()
    {
        // The image folder has to be set before the editor opens and asks for its pictures.
        PluginResourceLoader::setInstanceFolder(PyraneTest::committedSkins());
        session.openInWindow();
        set(mixerMode, 1.0f);
        // The editor changes from one footer to the other during its refresh, not when the
        // parameter is written.
        session.refresh();
    }

    ~MixerFooter() override
    {
        session.close();
        const juce::StringArray missing = PluginResourceLoader::getInstance().getMissingImages();
        // Runs after every test, so an image missed at any moment while the editor was open is
        // reported. The non-fatal form is needed because gtest's fatal assertions cannot be used
        // in a destructor.
        EXPECT_TRUE(missing.isEmpty()) << missing.joinIntoString(", ");
    }

    QZVCorvantaOTAudioProcessorEditor& editor() { return *session.editor; }
    FooterMixerComponent& footer() { return editor().getMixerFooter(); }
    juce::AudioProcessorParameter& parameter(int index) { return *session.processor->getHostParameter(index); }
    float value(int index) { return parameter(index).getValue(); }
    void set(int index, float v) { parameter(index).setValueNotifyingHost(v); }
    std::string program(const char* key)
    {
        const Variant& v = session.processor->getProgramMetadata(String(key));
        // Booleans become words, so locks and cabinet names can be compared through the same
        // helper; any other type gives "?", which no test expects.
        return v.isString() ? v.asString().toStdString() : v.isBool() ? (v.getBool() ? "true" : "false") : "?";
    }
    void setProgram(const char* key, const Variant& v)
    {
        // A failure here leaves only this helper. The test itself goes on, with the failure
        // recorded under the key's name.
        ASSERT_TRUE(session.processor->setProgramMetadata(String(key), v).ok) << key;
    }
    // Clicks and refreshes in one step, so a test can read the button's look straight afterwards.
    // The entry is a place in the mixer footer's layout table.
    void click(std::size_t entry)
    {
        PyraneTest::click(footer().getControl(entry), PyraneTest::leftClick);
        session.refresh();
    }
    static int builtInCabinets() { return Pyrane::CabinetHandler::getInstance().getBuiltInIRs().size(); }
    // Built-in cabinets are numbered from 1, so the count of built-in responses is also the number
    // of the last one.
    static std::string cab(int n) { return "Cab " + std::to_string(n); }

    // Declared before the session, so it is in place before the processor is made and goes away
    // only after the processor has gone.
    TempHome home;
    PyraneTest::EditorSession session;
};

// The editor toggles the tuner popup of the footer that shows; the hidden one's stays hidden
// (a modal popup in a hidden footer would block the editor).
TEST_F(MixerFooter, ItShowsInMixerModeOnlyAndTogglesItsOwnTunerPopup)
{
    EXPECT_TRUE(footer().isVisible());
    EXPECT_FALSE(editor().getFooter().isVisible());
    EXPECT_EQ(footer().getName(), "Footer");
    // The request goes to the editor and not to a footer, because both footers exist at once and
    // each has a tuner popup of its own.
    editor().toggleTunerPopup();
    EXPECT_TRUE(footer().getCommons().getTunerPopup().isShowing());
    EXPECT_FALSE(editor().getFooter().getCommons().getTunerPopup().isVisible());
    editor().toggleTunerPopup();
    EXPECT_FALSE(footer().getCommons().getTunerPopup().isVisible());
    set(mixerMode, 0.0f);
    session.refresh();
    EXPECT_FALSE(footer().isVisible());
    EXPECT_TRUE(editor().getFooter().isVisible());
}

// m' x 0.33333334 + 0.16666667 in one gesture, wrapping over the three models; the chain's
// amplifier page shows and, under the lock, both its cabinets follow.
TEST_F(MixerFooter, AmplifierArrowsStepTheModelAndShowItsPage)
{
    struct Case
    {
        std::size_t arrow;
        int model;
        float before;
        // The cabinets are expected to follow the model only when this is true; with the lock off
        // the expected name is null and both keys keep "Cab 1".
        bool locked;
        float after;
        int view;
        const char* cabinet; // both keys of the chain afterwards
    };
    // The range is cut into thirds and the arrow writes the middle of the new third. 0.9 is model
    // 2, so next wraps to model 0 and writes 0.16666667; 0.1 is model 0, so previous wraps to
    // model 2 and writes 0.8333334, whose cabinet is "Cab 3".
    const Case cases[] = {
        {Place::ampANext, ampAModel, 0.9f, false, 0.16666667f, View::ampAView, nullptr},
        {Place::ampAPrevious, ampAModel, 0.1f, false, 0.8333334f, View::ampAView, nullptr},
        {Place::ampANext, ampAModel, 0.1f, false, 0.5f, View::ampAView, nullptr},
        {Place::ampANext, ampAModel, 0.5f, true, 0.8333334f, View::ampAView, "Cab 3"},
        {Place::ampBNext, ampBModel, 0.1f, true, 0.5f, View::ampBView, "Cab 2"},
        {Place::ampBPrevious, ampBModel, 0.1f, true, 0.8333334f, View::ampBView, "Cab 3"},
    };
    int n = 0;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(n++);
        // Starts from a page that no case expects, so the amplifier page can only show because of
        // the arrow.
        editor().showView(View::effectsView);
        const bool chainA = k.model == ampAModel;
        // The lock stays off while the model is set up, so the cabinets do not follow that change.
        setProgram(chainA ? "AmpCabinetALocked" : "AmpCabinetBLocked", Variant(false));
        for (const char* key : {"InternalCabinetA", "InternalCabinetA2", "InternalCabinetB", "InternalCabinetB2"})
            setProgram(key, Variant("Cab 1"));
        set(k.model, k.before);
        // Switching the lock on can itself move the cabinets, so both chains are written again
        // below. After that only the click is left to change them.
        setProgram(chainA ? "AmpCabinetALocked" : "AmpCabinetBLocked", Variant(k.locked));
        for (const char* key : {"InternalCabinetA", "InternalCabinetA2", "InternalCabinetB", "InternalCabinetB2"})
            setProgram(key, Variant("Cab 1"));
        // Made after the setup has written the model, so that the counts below belong to the click
        // alone.
        GestureCounter gestures(parameter(k.model));
        click(k.arrow);
        EXPECT_FLOAT_EQ(value(k.model), k.after);
        EXPECT_EQ(gestures.begun, 1);
        EXPECT_EQ(gestures.ended, 1);
        EXPECT_EQ(editor().getCurrentView(), k.view);
        const char* first = chainA ? "InternalCabinetA" : "InternalCabinetB";
        const char* second = chainA ? "InternalCabinetA2" : "InternalCabinetB2";
        EXPECT_EQ(program(first), k.cabinet != nullptr ? k.cabinet : "Cab 1");
        EXPECT_EQ(program(second), k.cabinet != nullptr ? k.cabinet : "Cab 1");
        // The other chain is left alone.
        EXPECT_EQ(program(chainA ? "InternalCabinetB" : "InternalCabinetA"), "Cab 1");
    }
}

// The first arrow click releases the lock; built-in cabinets step on their own, past the ends
// to the user's response; a user's response returns to a built-in one and the page stays.
TEST_F(MixerFooter, CabinetArrowsStepBothCabinetsAndReleaseTheLock)
{
    const int last = builtInCabinets();
    // The first case steps from "Cab 3" to "Cab 4", which needs at least four built-in cabinets.
    ASSERT_GE(last, 4);
    struct Case
    {
        std::size_t arrow;
        const char* first;
        // 0 means that the cabinet plays the built-in response named by its key, 1 that it plays
        // the user's response.
        float firstModel;
        const char* second;
        float secondModel;
        std::string firstAfter;
        float firstModelAfter;
        std::string secondAfter;
        float secondModelAfter;
        bool pageShows;
    };
    // The cases keep pointers into this text, so it needs a name and has to live as long as they
    // do.
    const std::string lastCab = cab(last);
    // With two built-in cabinets each steps alone: "Cab 3" goes to "Cab 4", while the last one
    // keeps its name and turns to the user's response. If either plays a user's response, only
    // such cabinets move, to the first with next or the last with previous, and a built-in
    // neighbour stays. So "Cab 3" is unchanged in the third case while its partner returns to the
    // last cabinet.
    const Case cases[] = {
        {Place::cabANext, "Cab 3", 0.0f, lastCab.c_str(), 0.0f, "Cab 4", 0.0f, lastCab, 1.0f, true},
        {Place::cabAPrevious, "Cab 1", 0.0f, "Cab 2", 0.0f, "Cab 1", 1.0f, "Cab 1", 0.0f, true},
        {Place::cabAPrevious, "Cab 3", 0.0f, "Cab 1", 1.0f, "Cab 3", 0.0f, lastCab, 0.0f, false},
        {Place::cabANext, "Cab 3", 1.0f, "Cab 2", 1.0f, "Cab 1", 0.0f, "Cab 1", 0.0f, false},
        {Place::cabANext, "Cab 1", 0.0f, "Cab 2", 0.0f, "Cab 2", 0.0f, "Cab 3", 0.0f, true},
        {Place::cabBPrevious, "Cab 2", 1.0f, "Cab 2", 0.0f, lastCab, 0.0f, "Cab 2", 0.0f, false},
        {Place::cabBNext, lastCab.c_str(), 0.0f, "Cab 1", 0.0f, lastCab, 1.0f, "Cab 2", 0.0f, true},
    };
    int n = 0;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(n++);
        const bool chainA = k.arrow == Place::cabANext || k.arrow == Place::cabAPrevious;
        const int firstModel = chainA ? cabAModel : cabBModel, secondModel = chainA ? cabA2Model : cabB2Model;
        const char* firstKey = chainA ? "InternalCabinetA" : "InternalCabinetB";
        const char* secondKey = chainA ? "InternalCabinetA2" : "InternalCabinetB2";
        const char* lockKey = chainA ? "AmpCabinetALocked" : "AmpCabinetBLocked";
        // The lock first: switching it on makes both cabinets built-in.
        setProgram(lockKey, Variant(true));
        set(firstModel, k.firstModel);
        set(secondModel, k.secondModel);
        setProgram(firstKey, Variant(k.first));
        setProgram(secondKey, Variant(k.second));
        // The effects page is in front before each click, so a page that changed can be told from
        // one that stayed.
        editor().showView(View::effectsView);
        GestureCounter gestures(parameter(firstModel));
        click(k.arrow);
        // The lock is released in every case, also where only one of the two cabinets moves.
        EXPECT_EQ(program(lockKey), "false");
        EXPECT_EQ(program(firstKey), k.firstAfter);
        EXPECT_FLOAT_EQ(value(firstModel), k.firstModelAfter);
        EXPECT_EQ(program(secondKey), k.secondAfter);
        EXPECT_FLOAT_EQ(value(secondModel), k.secondModelAfter);
        // The cabinet page opens when both cabinets were built-in before the click. If one returns
        // from a user's response, the page in front stays.
        EXPECT_EQ(editor().getCurrentView(),
                  k.pageShows ? (chainA ? View::cabAView : View::cabBView) : static_cast<int>(View::effectsView));
        // Written without a gesture.
        EXPECT_EQ(gestures.begun, 0);
    }
}

// As in the plain footer, the first click shows a page and the next one switches its module. The
// steps build on each other: each row starts on the page that the row before it left in front.
TEST_F(MixerFooter, PageButtonsShowTheirPagesThenSwitchTheirModulesAndApplyTheLock)
{
    struct Step
    {
        std::size_t button;
        int view;
        int module;
        bool switchesModule;
    };
    // The first row must find its page hidden, or its click would switch amplifier B instead of
    // showing it.
    editor().showView(View::effectsView);
    const Step steps[] = {
        {Place::ampBButton, View::ampBView, ampBStatus, false},
        {Place::ampBButton, View::ampBView, ampBStatus, true},
        {Place::cabBButton, View::cabBView, cabBStatus, false},
        {Place::cabBButton, View::cabBView, cabBStatus, true},
        {Place::cabAButton, View::cabAView, cabAStatus, false},
        {Place::ampAButton, View::ampAView, ampAStatus, false},
        {Place::stompButton, View::stompsView, stompsStatus, false},
        {Place::effectsButton, View::effectsView, effectsStatus, false},
        {Place::effectsButton, View::effectsView, effectsStatus, true},
    };
    int n = 0;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(n++);
        const float before = value(s.module);
        GestureCounter gestures(parameter(s.module));
        click(s.button);
        // The expected value comes from the one read before the click, so the test does not depend
        // on a module's starting state: a status of 1 must become 0 if the page was already in
        // front, and otherwise stay 1.
        const float after = s.switchesModule ? (before >= 0.5f ? 0.0f : 1.0f) : before;
        EXPECT_EQ(editor().getCurrentView(), s.view);
        EXPECT_FLOAT_EQ(value(s.module), after);
        EXPECT_EQ(gestures.begun, 0);
        // A cast to a reference throws when the entry is not a button, so the test fails here and
        // never works with a null pointer.
        auto& button = dynamic_cast<juce::Button&>(footer().getControl(s.button));
        EXPECT_TRUE(button.getToggleState());
        EXPECT_FLOAT_EQ(button.getAlpha(), after >= 0.5f ? 1.0f : 0.4f);
    }
    // Showing amplifier B under its lock sets its cabinets after its model.
    set(ampBModel, 0.9f);
    setProgram("AmpCabinetBLocked", Variant(true));
    // Reset after the lock is on, so that the click has to set the cabinets. The model value 0.9
    // lies in the last third, which calls for "Cab 3".
    setProgram("InternalCabinetB", Variant("Cab 1"));
    setProgram("InternalCabinetB2", Variant("Cab 1"));
    click(Place::ampBButton);
    EXPECT_EQ(editor().getCurrentView(), View::ampBView);
    EXPECT_EQ(program("InternalCabinetB"), "Cab 3");
    EXPECT_EQ(program("InternalCabinetB2"), "Cab 3");
    // The lock buttons store their chain's lock and apply it.
    set(ampAModel, 0.5f);
    setProgram("AmpCabinetALocked", Variant(false));
    // Lets the button show the lock as off before it is clicked. The model was set to 0.5, the
    // middle third, so locking must give "Cab 2".
    session.refresh();
    click(Place::cabALock);
    EXPECT_EQ(program("AmpCabinetALocked"), "true");
    EXPECT_EQ(program("InternalCabinetA"), "Cab 2");
    click(Place::cabALock);
    EXPECT_EQ(program("AmpCabinetALocked"), "false");
}

TEST_F(MixerFooter, ReadOutsOfTheChainLevelsAndTheBlend)
{
    struct Case
    {
        juce::Slider& control;
        KnobListeningValueLabel& label;
        int parameter;
        double value;
        const char* text;
    };
    auto& chainA = dynamic_cast<juce::Slider&>(footer().getControl(Place::chainALevel));
    auto& chainB = dynamic_cast<juce::Slider&>(footer().getControl(Place::chainBLevel));
    // The chain levels run linearly from -48 dB to 6 dB: 0.5 gives -48 + 0.5 x 54 = -21 dB. The
    // blend cuts its range into 101 equal slices for 0 to 100 percent of A, with B as the rest.
    // 0.5 x 101 is 50.5 and falls in slice 50; 1.0 would fall in slice 101 and is held at 100.
    const Case cases[] = {
        {chainA, footer().getChainLevelValue(0), mixerChainALevel, 0.5, "-21.0 dB"},
        {chainA, footer().getChainLevelValue(0), mixerChainALevel, 0.0, "-48.0 dB"},
        {chainB, footer().getChainLevelValue(1), mixerChainBLevel, 1.0, "6.0 dB"},
        {footer().getBlend(), footer().getBlendValue(), mixerLevel, 0.0, "0% A / 100% B"},
        {footer().getBlend(), footer().getBlendValue(), mixerLevel, 0.5, "50% A / 50% B"},
        // The last of 101 slices starts at 100/101.
        {footer().getBlend(), footer().getBlendValue(), mixerLevel, 0.999, "100% A / 0% B"},
        {footer().getBlend(), footer().getBlendValue(), mixerLevel, 1.0, "100% A / 0% B"},
    };
    for (const Case& k : cases)
    {
        // The synchronous notification writes the parameter before it is compared below.
        k.control.setValue(k.value, juce::sendNotificationSync);
        // Hidden until a hover or drag shows it with the knob's value.
        k.label.refreshText();
        EXPECT_EQ(k.label.getText().toStdString(), k.text) << k.value;
        EXPECT_FLOAT_EQ(value(k.parameter), static_cast<float>(k.value));
    }
    // The refresh shows the parameters.
    set(mixerLevel, 0.25f);
    session.refresh();
    // The other direction: a parameter changed from outside moves the control at the next refresh.
    // 0.25 is exact in both float and double, so the strict comparison holds.
    EXPECT_DOUBLE_EQ(footer().getBlend().getValue(), 0.25);
    // The blend's text box does not show.
    EXPECT_EQ(footer().getBlend().getTextBoxWidth(), 0);
    EXPECT_EQ(footer().getBlend().getTextBoxHeight(), 0);
    EXPECT_EQ(footer().getBlend().findColour(juce::Slider::textBoxTextColourId), juce::Colours::transparentBlack);
}

// A solo click is one gesture; the refresh shows the parameter.
TEST_F(MixerFooter, SolosSwitchInOneGestureAndFollowTheirParameters)
{
    for (const auto& [entry, index] :
         {std::pair{Place::chainASolo, mixerChainASolo}, {Place::chainBSolo, mixerChainBSolo}})
    {
        SCOPED_TRACE(index);
        auto& solo = dynamic_cast<juce::Button&>(footer().getControl(entry));
        // The solo is off before the first click, so the two clicks must switch it on and then off
        // again.
        for (const float expected : {1.0f, 0.0f})
        {
            // A new counter for each click, so that every click has to bring its own complete
            // gesture.
            GestureCounter gestures(parameter(index));
            click(entry);
            EXPECT_FLOAT_EQ(value(index), expected);
            EXPECT_EQ(gestures.begun, 1);
            EXPECT_EQ(gestures.ended, 1);
            EXPECT_EQ(solo.getToggleState(), expected >= 0.5f);
        }
        set(index, 1.0f);
        // A solo changed from outside, without a click, reaches the button only through the
        // refresh.
        session.refresh();
        EXPECT_TRUE(solo.getToggleState());
        set(index, 0.0f);
        session.refresh();
        EXPECT_FALSE(solo.getToggleState());
    }
}

// The blend's drag covers three quarters of its height at every scale.
TEST_F(MixerFooter, TheBlendsDragSensitivityFollowsTheScale)
{
    for (const double scale : {0.5, 0.75, 1.0})
    {
        // The scale has to be stored before the editor opens, so each round writes it and then
        // opens a new editor, which closes the one before.
        ASSERT_TRUE(session.processor->setSessionMetadata("GUIScalingFactor", Variant(scale)).ok);
        session.openInWindow();
        set(mixerMode, 1.0f);
        session.refresh();
        // Fetched anew in every round, because reopening has destroyed the editor that the earlier
        // reference belonged to.
        const SliderMidiAware& blend = footer().getBlend();
        EXPECT_EQ(blend.getHeight(), juce::roundToInt(110 * scale)) << scale;
        // At scale 0.5 the design height of 110 becomes 55 pixels, and three quarters of that,
        // 41.25, round to a drag distance of 41. The expected distance is taken from the rounded
        // height and not from the design height.
        EXPECT_EQ(blend.getMouseDragSensitivity(), juce::roundToInt(0.75 * blend.getHeight())) << scale;
    }
}

TEST_F(MixerFooter, ControlsAreNamedAndPlacedAndOnlyTheBlendsCaptionIsAccessible)
{
    struct Titled
    {
        std::size_t entry;
        const char* title;
    };
    for (const Titled t :
         {Titled{Place::ampAButton, "Amp A View"}, Titled{Place::ampBButton, "Amp B View"},
          Titled{Place::cabAButton, "Cabinet A View"}, Titled{Place::cabBButton, "Cabinet B View"},
          Titled{Place::cabALock, "Cabinet A Lock Button"}, Titled{Place::cabBLock, "Cabinet B Lock Button"},
          Titled{Place::stompButton, "Pedals View"}, Titled{Place::effectsButton, "FX View"},
          Titled{Place::tunerButton, "Tuner View"}, Titled{Place::midiButton, "MIDI Settings View"},
          Titled{Place::inputLevelButton, "Input Level Listener View"}})
        EXPECT_EQ(footer().getControl(t.entry).getTitle(), t.title);
    struct Learns
    {
        std::size_t entry;
        int target;
    };
    // Page buttons learn their module's status, while levels, solos and the blend learn their own
    // parameter. Arrows and lock buttons are of the same learnable type, so the cast succeeds, but
    // they have no target and report -1.
    for (const Learns l : {Learns{Place::stompButton, stompsStatus}, Learns{Place::ampAButton, ampAStatus},
                           Learns{Place::ampBButton, ampBStatus}, Learns{Place::cabAButton, cabAStatus},
                           Learns{Place::cabBButton, cabBStatus}, Learns{Place::chainALevel, mixerChainALevel},
                           Learns{Place::chainBLevel, mixerChainBLevel}, Learns{Place::chainASolo, mixerChainASolo},
                           Learns{Place::chainBSolo, mixerChainBSolo}, Learns{Place::blend, mixerLevel},
                           Learns{Place::effectsButton, effectsStatus}, Learns{Place::gateKnob, noiseGateThreshold},
                           Learns{Place::outputKnob, outputLevel}, Learns{Place::ampANext, -1},
                           Learns{Place::cabBPrevious, -1}, Learns{Place::cabALock, -1}})
        EXPECT_EQ(dynamic_cast<MidiConfigurableControl&>(footer().getControl(l.entry)).getMidiLearnTarget().targetIndex,
                  l.target)
            << l.entry;
    juce::StringArray texts, accessible;
    for (const auto& caption : footer().getCaptions())
    {
        texts.add(caption.getText());
        if (caption.isAccessible())
            accessible.add(caption.getText());
    }
    EXPECT_EQ(texts, juce::StringArray({"INPUT", "GATE", "TUNER", "STOMP BOXES", "AMPLIFIER SELECT", "CABINET SELECT",
                                        "BLEND", "FX", "MIDI", "OUTPUT"}));
    // Unlike the other captions, this one stays readable for a screen reader.
    EXPECT_EQ(accessible, juce::StringArray({"BLEND"}));
    // Every control centred on its design point (the editor opens at its stored scale).
    const double scale = editor().getWidth() / 1600.0;
    // The design is 1600 units wide, so in an editor 1200 pixels wide the scale is 0.75 and a
    // control designed at x = 800 must be centred near pixel 600. The two pixels of tolerance take
    // up the rounding of positions and sizes.
    for (std::size_t entry = 0; entry < Place::count; ++entry)
    {
        // The layout table and the footer's controls share one numbering, so the same entry finds
        // both the design point and the control placed on it.
        const auto& row = PanelLayouts::mixerFooterControls[entry];
        juce::Component& control = footer().getControl(entry);
        const auto centre = control.getBoundsInParent().getCentre();
        EXPECT_NEAR(centre.x, row.x * scale, 2.0) << entry;
        EXPECT_NEAR(centre.y, row.y * scale, 2.0) << entry;
    }
}

} // namespace

namespace
{
// The editor in mixer mode as a person sees it, at each scale.
TEST_F(MixerFooter, PicturesAtEachScale)
{
    for (const double scale : {0.5, 0.75, 1.0})
    {
        ASSERT_TRUE(session.processor->setSessionMetadata("GUIScalingFactor", Variant(scale)).ok);
        // The earlier window is closed by this call, so the reference is valid for this round
        // only.
        auto& shown = session.openInWindow();
        set(mixerMode, 1.0f);
        set(mixerChainBSolo, 1.0f);
        // One refresh brings in both the mixer mode and the solo of chain B, so the picture has a
        // lit solo button beside an unlit one.
        session.refresh();
        // Gives the window time to repaint before it is captured; without this the picture could
        // still show the state before the refresh.
        PyraneTest::pumpMessages(60);
        const juce::Image picture = PyraneTest::captureWindow(shown);
        // An invalid capture stops the test here, before an empty picture is saved.
        ASSERT_TRUE(picture.isValid());
        PyraneTest::saveScreenshot(picture, "editor-mixer-footer-" + juce::String(juce::roundToInt(scale * 100)));
    }
}
} // namespace
