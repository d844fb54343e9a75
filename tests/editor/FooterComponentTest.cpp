#include "editor/FooterComponent.h"
#include "core/JuceStringConversions.h"
#include "editor/EditorViews.h"
#include "processor/HostParameter.h"
#include "tests/panels/ControlEvents.h"
#include "tests/panels/ProductGui.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace HostParameter;
using Pyrane::GuitarTuner;
using Pyrane::MidiBinding;
using Pyrane::String;
using Pyrane::Variant;
using PyraneTest::pumpMessages;
using PyraneTest::runMenuItem;

namespace
{

// The stand-in editor with pages to show and the footer over it, as the product's editor has.
class PagesEditor : public PyraneTest::StandInEditor, public EditorViews
{
public:
    PagesEditor(QZVCorvantaOTAudioProcessor& processor, double scale)
        : StandInEditor(processor, scale), footer(processor, "Footer")
    {
        addAndMakeVisible(footer);
        // The footer gets the editor's whole area and not just a strip. The learn window is a
        // child of the footer, and a child is clipped to its parent, so a smaller footer would cut
        // it off.
        footer.setBounds(getLocalBounds());
    }

    int getCurrentView() const override { return view; }
    // Records the number without building a page, so a test can also put any page in front by
    // writing the member directly.
    void showView(int newView) override { view = newView; }

    // Declared before the footer, so it holds a valid page before the footer is built and until
    // after the footer is destroyed.
    int view = ampAView;
    FooterComponent footer;
};

// Parameters are addressed by host index and hold normalised values from 0 to 1; metadata is
// addressed by key, with program and session values kept apart.
class Footer : public PyraneTest::ProductGuiTest
{
protected:
    float value(int parameter) { return processor->getHostParameter(parameter)->getValue(); }
    void set(int parameter, float v) { processor->getHostParameter(parameter)->setValueNotifyingHost(v); }
    const Variant& program(const char* key) { return processor->getProgramMetadata(String(key)); }
    const Variant& session(const char* key) { return processor->getSessionMetadata(String(key)); }
    // A value that is not text becomes a marker that matches no expected name, so the comparison
    // fails with a readable message and asString() is not called on another type.
    std::string text(const Variant& v) { return v.isString() ? v.asString().toStdString() : "(not text)"; }

    // Runs one refresh by hand, so the tests decide exactly when the footer catches up with the
    // processor.
    void refresh() { footer().refreshTick(false); }
    FooterComponent& footer() { return editor.footer; }
    FooterCommons& commons() { return editor.footer.getCommons(); }

    // Built after the base fixture, because it needs that fixture's processor to exist already.
    PagesEditor editor{*processor, 0.75};
};

// A click on a page button whose page is hidden only shows the page; a click while the page shows
// flips the module's status. For the amplifier: from the cabinet page the status stays 1, the next
// click takes it to 0 and the one after that back to 1.
TEST_F(Footer, APageButtonShowsItsPageFirstAndThenSwitchesItsModule)
{
    struct Step
    {
        // A pointer to the getter, so that one table can drive different buttons; it is bound to
        // the fixture's footer in the loop.
        FilmStripToggleButton& (FooterComponent::*button)();
        int viewBefore;
        int parameter;
        int viewAfter;
        float before;
        float after;
    };
    const Step steps[] = {
        {&FooterComponent::getAmpButton, EditorViews::cabAView, ampAStatus, EditorViews::ampAView, 1.0f, 1.0f},
        {&FooterComponent::getAmpButton, EditorViews::ampAView, ampAStatus, EditorViews::ampAView, 1.0f, 0.0f},
        {&FooterComponent::getAmpButton, EditorViews::ampAView, ampAStatus, EditorViews::ampAView, 0.0f, 1.0f},
        {&FooterComponent::getStompButton, EditorViews::ampAView, stompsStatus, EditorViews::stompsView, 1.0f, 1.0f},
        {&FooterComponent::getStompButton, EditorViews::stompsView, stompsStatus, EditorViews::stompsView, 1.0f, 0.0f},
        {&FooterComponent::getCabinetButton, EditorViews::stompsView, cabAStatus, EditorViews::cabAView, 1.0f, 1.0f},
        {&FooterComponent::getCabinetButton, EditorViews::cabAView, cabAStatus, EditorViews::cabAView, 1.0f, 0.0f},
        {&FooterComponent::getEffectsButton, EditorViews::cabAView, effectsStatus, EditorViews::effectsView, 1.0f,
         1.0f},
        {&FooterComponent::getEffectsButton, EditorViews::effectsView, effectsStatus, EditorViews::effectsView, 1.0f,
         0.0f},
    };
    // The first row of each module expects its status to be 1, so all four start switched on.
    for (int p : {ampAStatus, stompsStatus, cabAStatus, effectsStatus})
        set(p, 1.0f);
    int index = 0;
    for (const Step& s : steps)
    {
        editor.view = s.viewBefore;
        // Checked and not set: the statuses carry over from row to row, so the order of the table
        // matters. A row moved out of place stops here before its click can confuse the result.
        ASSERT_EQ(value(s.parameter), s.before) << index;
        FilmStripToggleButton& button = (footer().*s.button)();
        PyraneTest::click(button, PyraneTest::leftClick);
        EXPECT_EQ(editor.view, s.viewAfter) << index;
        EXPECT_EQ(value(s.parameter), s.after) << index;
        refresh();
        EXPECT_TRUE(button.getToggleState()) << index;
        // The toggle state tells which page shows, the opacity whether the module is on. After the
        // second row the amplifier button is therefore lit but faded to 0.4, because its page
        // shows while its status is 0.
        EXPECT_FLOAT_EQ(button.getAlpha(), s.after >= 0.5f ? 1.0f : 0.4f) << index;
        ++index;
    }
    // The other page buttons show their pages as not shown.
    EXPECT_FALSE(footer().getAmpButton().getToggleState());
    EXPECT_FALSE(footer().getStompButton().getToggleState());
}

// The amplifier page locks chain A's cabinets to the amplifier: "Cab 1" to "Cab 3".
TEST_F(Footer, OpeningTheAmplifierPageAppliesTheCabinetLock)
{
    struct Case
    {
        // Normalised model value: 0 selects the first of three models, 0.5 the second and 1 the
        // third, each with the cabinet of the same number.
        float model;
        const char* cabinet;
    };
    ASSERT_TRUE(processor->setProgramMetadata(String("AmpCabinetALocked"), Variant(true)).ok);
    for (const Case c : {Case{0.5f, "Cab 2"}, Case{1.0f, "Cab 3"}, Case{0.0f, "Cab 1"}})
    {
        set(ampAModel, c.model);
        // Written after the model, so that nothing a model change does to the cabinets survives.
        // "Cab 7" belongs to none of the three models, so a right name afterwards can only come
        // from the click.
        for (const char* key : {"InternalCabinetA", "InternalCabinetA2"})
            ASSERT_TRUE(processor->setProgramMetadata(String(key), Variant(String("Cab 7"))).ok);
        // The click has to come from another page. On the amplifier's own page it would switch the
        // module instead of opening the page.
        editor.view = EditorViews::cabAView;
        PyraneTest::click(footer().getAmpButton(), PyraneTest::leftClick);
        EXPECT_EQ(text(program("InternalCabinetA")), c.cabinet) << c.model;
        EXPECT_EQ(text(program("InternalCabinetA2")), c.cabinet) << c.model;
    }
    // Switching the lock off stores it and leaves the cabinets; on again, it locks them.
    refresh();
    // The next click is meant to switch the lock off, so the button must first show it as on.
    ASSERT_TRUE(footer().getLockButton().getToggleState());
    // Another name that the lock gives to none of the models. If it survives, neither releasing
    // the lock nor reopening the page has written a cabinet.
    ASSERT_TRUE(processor->setProgramMetadata(String("InternalCabinetA"), Variant(String("Cab 9"))).ok);
    PyraneTest::click(footer().getLockButton(), PyraneTest::leftClick);
    EXPECT_FALSE(program("AmpCabinetALocked").getBool());
    // The click must store a real boolean, not a number or a text that merely reads as false.
    EXPECT_TRUE(program("AmpCabinetALocked").isBool());
    EXPECT_EQ(text(program("InternalCabinetA")), "Cab 9");
    editor.view = EditorViews::cabAView;
    PyraneTest::click(footer().getAmpButton(), PyraneTest::leftClick);
    EXPECT_EQ(text(program("InternalCabinetA")), "Cab 9");
    PyraneTest::click(footer().getLockButton(), PyraneTest::leftClick);
    EXPECT_TRUE(program("AmpCabinetALocked").getBool());
    // The model is still 0 from the last case of the loop, so locking again gives the first
    // cabinet.
    EXPECT_EQ(text(program("InternalCabinetA")), "Cab 1");
}

// Each knob is set and its label read, then the way back is taken by typing into the output label.
TEST_F(Footer, ReadOutsFollowTheProcessorsLaws)
{
    struct Case
    {
        FilmStripKnob& knob;
        KnobListeningValueLabel& label;
        double value;
        const char* text;
    };
    FooterCommons& c = commons();
    // The gate runs linearly from -90 dB to 0 dB: 0.5 gives -90 + 0.5 x 90 = -45 dB. Exactly 0
    // reads "OFF", yet 1e-6 already reads as a level. The input runs from -12 dB to 12 dB, so its
    // middle is 0 dB. For the output, 0.25 is a gain of 0.5, which is about -6.0 dB.
    const Case cases[] = {
        {c.getGateKnob(), c.getGateValue(), 0.0, "OFF"},
        {c.getGateKnob(), c.getGateValue(), 1e-6, "-90.0 dB"},
        {c.getGateKnob(), c.getGateValue(), 0.5, "-45.0 dB"},
        // The framework writes a real value of exactly 0 as "0".
        {c.getGateKnob(), c.getGateValue(), 1.0, "0 dB"},
        // The output gain is linear, twice the value: silence at 0, +6 dB at the top.
        {c.getOutputKnob(), c.getOutputValue(), 0.0, "-inf dB"},
        {c.getOutputKnob(), c.getOutputValue(), 0.25, "-6.0 dB"},
        {c.getOutputKnob(), c.getOutputValue(), 0.5, "0 dB"},
        {c.getOutputKnob(), c.getOutputValue(), 1.0, "6.0 dB"},
        {c.getInputKnob(), c.getInputValue(), 0.0, "-12.0 dB"},
        {c.getInputKnob(), c.getInputValue(), 0.5, "0 dB"},
        {c.getInputKnob(), c.getInputValue(), 1.0, "12.0 dB"},
    };
    for (const Case& k : cases)
    {
        // The synchronous notification makes the label and the written value current before the
        // next line reads them.
        k.knob.setValue(k.value, juce::sendNotificationSync);
        EXPECT_EQ(k.label.getText(), k.text) << k.value;
    }
    // The knobs write their parameters and the session's input level.
    EXPECT_FLOAT_EQ(value(noiseGateThreshold), 1.0f);
    EXPECT_FLOAT_EQ(value(outputLevel), 1.0f);
    EXPECT_FLOAT_EQ(session("InputLevel").toFloat(), 1.0f);
    // The input knob writes the session's "InputLevel" and leaves the host parameter of that name
    // at its default.
    EXPECT_FLOAT_EQ(value(inputLevel), processor->getHostParameter(inputLevel)->getDefaultValue());

    // A typed level goes back through the same law.
    struct Typed
    {
        const char* typed;
        float level;
    };
    // "-6" is a gain of about 0.5012, halved to 0.2506. The unit may be typed or left out, "-inf"
    // gives 0, and "20" would be a gain of 10, or 5 on the knob, so it is limited to 1.
    for (const Typed t : {Typed{"-6", 0.2506f}, Typed{"0 dB", 0.5f}, Typed{"-inf", 0.0f}, Typed{"20", 1.0f}})
    {
        c.getOutputValue().startTyping();
        juce::TextEditor* field = c.getOutputValue().getCurrentTextEditor();
        ASSERT_NE(field, nullptr);
        field->setText(t.typed, false);
        field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
        // The text field handles the return key through a posted message, so the loop has to run
        // before the parameter is read.
        pumpMessages(30);
        EXPECT_NEAR(value(outputLevel), t.level, 1e-4) << t.typed;
    }
}

TEST_F(Footer, MetersFillByTheirCurve)
{
    struct Case
    {
        float readOut;
        float level;
    };
    // Read-outs below 0 and above 1 are held at the ends of the bar, and a NaN gives an empty bar,
    // so no bad number reaches the drawing.
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.1f, 0.5f}, Case{1.0f, 1.0f}, Case{3.0f, 1.0f}, Case{-1.0f, 0.0f},
                         Case{std::nanf(""), 0.0f}})
        EXPECT_FLOAT_EQ(VectorVerticalMeter::levelForReadOut(c.readOut), c.level) << c.readOut;
    // 0.15 raw, doubled by the input gain: an input read-out of 0.3 fills half. A mono routing
    // reads the left input only.
    struct Routing
    {
        const char* mode;
        double right;
    };
    for (const Routing r : {Routing{"Mono", 0.0}, Routing{"Stereo", 0.5}})
    {
        ASSERT_TRUE(processor->setProgramMetadata(String("Routing"), Variant(String(r.mode))).ok);
        // The routing is stored before the block is processed, because the read-outs come from
        // that block. The constant signal makes the expected level the same at every sample.
        process([](int) { return 0.15f; }, 64);
        refresh();
        EXPECT_DOUBLE_EQ(commons().getMeter(FooterCommons::inputLeft).getShownLevel(), 0.5) << r.mode;
        EXPECT_DOUBLE_EQ(commons().getMeter(FooterCommons::inputRight).getShownLevel(), r.right) << r.mode;
    }
    for (auto which : {FooterCommons::inputLeft, FooterCommons::outputRight})
        EXPECT_FALSE(commons().getMeter(which).isEnabled());
}

// The tuner runs while one of its views shows, and mutes only while the popup shows.
TEST_F(Footer, TheTunerRunsWhileItShowsAndMutesOnlyInItsPopup)
{
    GuitarTuner& tuner = processor->guitarTuner();
    // Puts what shows and what the tuner does into one text, such as "popup on muted", so each
    // step compares the whole state and an unexpected extra part fails too.
    const auto state = [&]
    {
        return std::string(commons().getTunerPopup().isShowing() ? "popup " : "") +
               (commons().getMiniTuner().isShowing() ? "mini " : "") +
               (tuner.getParameterValue(GuitarTuner::status) >= 0.5f ? "on" : "off") +
               (tuner.getParameterValue(GuitarTuner::mute) >= 0.5f ? " muted" : "");
    };
    refresh();
    EXPECT_EQ(state(), "off");
    ASSERT_TRUE(processor->setSessionMetadata(String("TunerMiniVisibility"), Variant(true)).ok);
    refresh();
    EXPECT_EQ(state(), "mini on");
    footer().toggleTunerPopup();
    refresh();
    // The mini tuner's session flag is still set, but the mini tuner gives way while the popup
    // shows.
    EXPECT_EQ(state(), "popup on");
    ASSERT_TRUE(processor->setSessionMetadata(String("TunerMute"), Variant(true)).ok);
    refresh();
    EXPECT_EQ(state(), "popup on muted");
    footer().toggleTunerPopup();
    refresh();
    // Closing the popup brings the mini tuner back and lifts the mute, although "TunerMute" is
    // still true in the session.
    EXPECT_EQ(state(), "mini on");
    // The menu item flips the session flag at once; the view and the tuner follow at the next
    // refresh.
    runMenuItem(commons().getTunerButton(), "Toggle Mini Tuner");
    EXPECT_FALSE(session("TunerMiniVisibility").getBool());
    refresh();
    EXPECT_EQ(state(), "off");
    runMenuItem(commons().getTunerButton(), "Toggle Mini Tuner");
    EXPECT_TRUE(session("TunerMiniVisibility").getBool());
    refresh();
    EXPECT_EQ(state(), "mini on");
    // Without "TunerMute" the footer leaves the mute alone, whatever shows.
    ASSERT_TRUE(processor->setSessionMetadata(String("TunerMute"), Variant(false)).ok);
    // With "TunerMute" set, the footer would lift this mute, since only the mini tuner shows. With
    // it off, the value has to stay as it was set here.
    tuner.setParameterValue(GuitarTuner::mute, 1.0f);
    refresh();
    EXPECT_EQ(state(), "mini on muted");
}

// The input level and tuner popups are modal. The MIDI popup is not, so the editor's controls
// still take clicks while it is open, and its own button closes it again.
TEST_F(Footer, ItsButtonsOpenThePopupsOverTheEditor)
{
    FooterCommons& c = commons();
    PyraneTest::click(c.getInputLevelButton(), PyraneTest::leftClick);
    EXPECT_TRUE(c.getInputLevelPopup().isCurrentlyModal());
    EXPECT_EQ(c.getInputLevelPopup().getDimmer().getBounds(), editor.getLocalBounds());
    refresh();
    EXPECT_TRUE(c.getInputLevelButton().getToggleState());
    PyraneTest::click(c.getInputLevelPopup().getCloseButton(), PyraneTest::leftClick);
    refresh();
    EXPECT_FALSE(c.getInputLevelButton().getToggleState());

    PyraneTest::click(c.getTunerButton(), PyraneTest::leftClick);
    EXPECT_TRUE(c.getTunerPopup().isCurrentlyModal());
    // Centres are whole pixels, so a popup and an editor whose sizes differ by an odd number can
    // be up to one pixel apart.
    EXPECT_LE(c.getTunerPopup().getBounds().getCentre().getDistanceFrom(editor.getLocalBounds().getCentre()), 1);
    // Hiding the popup also ends its modal state, which would otherwise block input to the MIDI
    // button.
    c.getTunerPopup().setVisible(false);

    PyraneTest::click(c.getMidiButton(), PyraneTest::leftClick);
    EXPECT_TRUE(c.getMidiPopup().isVisible());
    EXPECT_FALSE(c.getMidiPopup().isCurrentlyModal());
    // Without a parent the dimmer is not drawn, so the editor stays bright behind this popup.
    EXPECT_EQ(c.getMidiPopup().getDimmer().getParentComponent(), nullptr);
    refresh();
    EXPECT_TRUE(c.getMidiButton().getToggleState());
    PyraneTest::click(c.getMidiButton(), PyraneTest::leftClick);
    EXPECT_FALSE(c.getMidiPopup().isVisible());
}

TEST_F(Footer, ControlsAreNamedAndLearnableAndCaptionsAreNot)
{
    FooterCommons& c = commons();
    struct Case
    {
        juce::Component& control;
        const char* title;
    };
    const Case cases[] = {
        {c.getInputLevelButton(), "Input Level Listener View"},
        {c.getTunerButton(), "Tuner View"},
        {footer().getStompButton(), "Pedals View"},
        {footer().getAmpButton(), "Amplifier View"},
        {footer().getCabinetButton(), "Cabinet View"},
        {footer().getLockButton(), "Cabinet Lock Button"},
        {footer().getEffectsButton(), "FX View"},
        {c.getMidiButton(), "MIDI Settings View"},
        {c.getInputKnob(), "Input Level"},
        {c.getGateKnob(), "Gate"},
        {c.getOutputKnob(), "Output"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.control.getTitle(), k.title);
    juce::StringArray captions;
    for (const auto& caption : footer().getCaptions())
    {
        // The controls carry the names themselves, so a screen reader does not meet the same name
        // a second time in the caption.
        EXPECT_FALSE(caption.isAccessible());
        captions.add(caption.getText());
    }
    EXPECT_EQ(captions, juce::StringArray(
                            {"INPUT", "GATE", "TUNER", "STOMP BOXES", "AMPLIFIER", "CABINET", "FX", "MIDI", "OUTPUT"}));
    struct Learnable
    {
        MidiConfigurableControl& control;
        int target;
    };
    // A page button learns its module's status, not the change of page. The tuner button has a
    // target from MidiBinding instead of a host parameter's index.
    for (const Learnable l :
         {Learnable{footer().getStompButton(), stompsStatus}, Learnable{footer().getAmpButton(), ampAStatus},
          Learnable{footer().getCabinetButton(), cabAStatus}, Learnable{footer().getEffectsButton(), effectsStatus},
          Learnable{c.getGateKnob(), noiseGateThreshold}, Learnable{c.getOutputKnob(), outputLevel},
          Learnable{c.getTunerButton(), MidiBinding::TunerShowHide}})
        EXPECT_EQ(l.control.getMidiLearnTarget().targetIndex, l.target);
    // -1 stands for no target: this knob writes session metadata and not a host parameter.
    EXPECT_EQ(c.getInputKnob().getMidiLearnTarget().targetIndex, -1);
    // The tuner learns globally only, and keeps the mini tuner's switch in its menu.
    c.getTunerButton().updateMenuItemStates();
    std::vector<std::string> items;
    // The iterator starts before the first item, so next() has to succeed before getItem() may be
    // called.
    for (juce::PopupMenu::MenuItemIterator i(c.getTunerButton().getMenu()); i.next();)
        items.push_back(
            i.getItem().isSeparator ? "-" : i.getItem().text.toStdString() + (i.getItem().isEnabled ? "" : " (off)"));
    EXPECT_EQ(items,
              (std::vector<std::string>{"MIDI Learn - Preset (off)", "MIDI Learn - Global", "-", "Toggle Mini Tuner"}));
}

// A learn armed from a control: the window shows until the message's binding is in the tables.
TEST_F(Footer, TheLearnWindowWaitsForTheBindingAndTheTablesShowIt)
{
    FooterCommons& c = commons();
    refresh();
    // Made at the first learn only.
    EXPECT_EQ(c.getLearnWindow(), nullptr);
    runMenuItem(c.getGateKnob(), "MIDI Learn - Global");
    refresh();
    ASSERT_NE(c.getLearnWindow(), nullptr);
    // The second learn below uses this reference again, so the window must be kept between learns
    // and not made anew.
    MidiLearnAlertWindow& window = *c.getLearnWindow();
    EXPECT_TRUE(window.isCurrentlyModal());
    EXPECT_TRUE(window.isShowing());
    EXPECT_EQ(window.getParentComponent(), &footer());
    process([](int) { return 0.0f; }, 64, {juce::MidiMessage::controllerEvent(1, 20, 64)});
    refresh(); // the completion has not run yet: the window stays
    EXPECT_TRUE(window.isCurrentlyModal());
    // The first pump lets the learn's completion run, the refresh then sees that the learn is over
    // and closes the window, and the second pump lets the modal state end.
    pumpMessages(60);
    refresh();
    pumpMessages(30);
    EXPECT_FALSE(window.isCurrentlyModal());
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(c.getMidiPopup().getGlobalTable().getNumRows(), 1);
    EXPECT_EQ(c.getMidiPopup().getGlobalTable().getRows()[0].getMessageText(), "CC # 20");
    // The new binding is used at once: controller value 127 is the top of the range and sets the
    // gate to 1.
    process([](int) { return 0.0f; }, 64, {juce::MidiMessage::controllerEvent(1, 20, 127)});
    EXPECT_FLOAT_EQ(value(noiseGateThreshold), 1.0f);

    // Cancel ends the request without a binding.
    runMenuItem(c.getOutputKnob(), "MIDI Learn - Preset");
    refresh();
    ASSERT_TRUE(window.isCurrentlyModal());
    juce::Button* cancel = nullptr;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    PyraneTest::click(*cancel, PyraneTest::leftClick);
    pumpMessages(30);
    EXPECT_FALSE(processor->getMidiLearnHandler()->isLearning());
    EXPECT_FALSE(window.isVisible());
    // Controller 21 has no binding yet, so one found afterwards could only come from a learn that
    // survived the cancel. Pumping gives a late completion the chance to show itself.
    process([](int) { return 0.0f; }, 64, {juce::MidiMessage::controllerEvent(1, 21, 0)});
    pumpMessages(30);
    EXPECT_FALSE(processor->getMidiLearnHandler()->hasCCBinding(21));
}

TEST_F(Footer, PicturesAtEachScale)
{
    // About two periods of a quiet sine give the meters something to show in the pictures.
    process([](int i) { return 0.2f * std::sin(0.05f * static_cast<float>(i)); }, 256);
    for (const double scale : {0.5, 0.75, 1.0})
    {
        PagesEditor pages(*processor, scale);
        pages.view = EditorViews::cabAView;
        pages.footer.refreshTick(false);
        const juce::String suffix(juce::roundToInt(scale * 100));
        PyraneTest::saveScreenshot(pages, "editor-footer-" + suffix);
        pages.footer.getCommons().getGateKnob().setValue(0.5, juce::sendNotificationSync);
        // No mouse hovers over the knob here, so the label is filled and shown by hand.
        pages.footer.getCommons().getGateValue().refreshText();
        pages.footer.getCommons().getGateValue().setVisible(true);
        ASSERT_TRUE(processor->setSessionMetadata(String("TunerMiniVisibility"), Variant(true)).ok);
        pages.footer.refreshTick(false);
        PyraneTest::saveScreenshot(pages, "editor-footer-mini-tuner-" + suffix);
        // The processor is shared by all three scales, so the flag is cleared again; otherwise the
        // next plain picture would contain the mini tuner.
        ASSERT_TRUE(processor->setSessionMetadata(String("TunerMiniVisibility"), Variant(false)).ok);
        runMenuItem(pages.footer.getCommons().getGateKnob(), "MIDI Learn - Global");
        pages.footer.refreshTick(false);
        PyraneTest::saveScreenshot(pages, "editor-footer-learn-window-" + suffix);
        // The learn belongs to the processor and would still be armed at the next scale. The
        // refresh and the pump then close the modal window before its editor is destroyed at the
        // end of the round.
        processor->cancelMidiLearn();
        pages.footer.refreshTick(false);
        pumpMessages(30);
    }
}

} // namespace
