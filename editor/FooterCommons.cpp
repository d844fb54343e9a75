/*
 * Carries values both ways between the processor and the controls the footers share. User input
 * goes out at once: the gate and output knobs through parameter attachments, the input knob and
 * mini tuner flag into session metadata, cabinet locks and names into program metadata. What is
 * shown comes back through refresh(), which polls the processor and sets the knobs without
 * notification, so a refresh does not echo as an edit. Popup visibility is shared state that
 * decides the button lights and whether the tuner runs or mutes. addControls() comes before
 * addPopups(), so that the popups lie on top.
 */
#include "editor/FooterCommons.h"

#include "core/JuceStringConversions.h"
#include "editor/EditorViews.h"
#include "editor/style/GuiStyle.h"
#include "editor/style/PluginResourceLoader.h"
#include "framework/GenericParameter.h"
#include "framework/MidiBinding.h"
#include "panels/CanvasPlacement.h"
#include "panels/ConfigurableControl.h"
#include "processor/HostParameter.h"
#include "processor/ParameterDispatcher.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

#include <cmath>
#include <memory>
#include <vector>

using Pyrane::ParameterTextToValueMapper;
using Pyrane::String;
using Pyrane::Variant;

namespace
{
// The input meters read a third of their detectors, so a guitar's level fills them sensibly.
constexpr float inputMeterReadOutScale = 1.0f / 3.0f;
constexpr float captionFontHeight = 12.0f;

juce::Image common(const PanelLayouts::Control* control)
{
    return PluginResourceLoader::getCommonResource(juce::String(std::string(control->image)));
}

// The output level in the dB the processor's gain law gives it: -inf at 0, 0 dB at the middle,
// +6.0 dB at the top. Typed decibels map back through the same law.
class OutputLevelTextMapper : public ParameterTextToValueMapper
{
public:
    OutputLevelTextMapper() : ParameterTextToValueMapper(0.0f, 1.0f, 0, 1, String("dB")) {}

    // A gain of 0.5 gives 20 * log10(0.5) = -6.02, written with one decimal as "-6.0 dB".
    String toTextWithUnit(float value) const override
    {
        const float gain = ParameterDispatcher::outputGainOf(value);
        // Written as a negated comparison so that NaN is caught along with zero and negative
        // gains, before the logarithm below.
        if (!(gain > 0.0f))
            return String("-inf dB");
        // As the other read-outs write their numbers (exactly 0 dB reads "0 dB").
        return String(20.0 * std::log10(static_cast<double>(gain)), "%.1f") + " dB";
    }

    // Writes value only when it returns true; refused text leaves the caller's value as it was.
    // "-6 dB" loses its unit, becomes a gain of 10^(-6/20) = 0.501 and then the knob position for
    // that gain.
    bool textToValue(const String& text, float& value) const override
    {
        juce::String typed = text.toJuceString().trim();
        // The unit is optional and its case is ignored. The second trim removes the space left
        // between number and unit.
        if (typed.endsWithIgnoreCase("db"))
            typed = typed.dropLastCharacters(2).trim();
        // Handled before the number parsing, because the finite check below would refuse an
        // infinity. This way the text shown at the bottom of the knob can be typed back.
        if (typed.equalsIgnoreCase("-inf"))
        {
            value = 0.0f;
            return true;
        }
        if (!String::isValidDouble(typed.toRawUTF8()))
            return false;
        const double db = String::parseDouble(typed.toRawUTF8());
        if (!std::isfinite(db))
            return false;
        const auto gain = static_cast<float>(std::pow(10.0, db / 20.0));
        // Text outside the knob's range is accepted and held at the nearest end: "20 dB" asks for
        // a gain of 10, more than the top of the range gives, so it lands at 1.
        value = juce::jlimit(0.0f, 1.0f, ParameterDispatcher::outputLevelFor(gain));
        return true;
    }
};

// Built at the first call and shared from then on by every knob that asks; the mapper is const, so
// sharing it needs no copies.
std::shared_ptr<const ParameterTextToValueMapper> inputMapper()
{
    static const auto mapper = std::make_shared<const ParameterTextToValueMapper>(-12.0f, 12.0f, 0, 1, String("dB"));
    return mapper;
}

// "OFF" at 0 (the gates are switched off there), else the threshold the gates run at.
std::shared_ptr<const ParameterTextToValueMapper> gateMapper()
{
    static const auto mapper = []
    {
        // The width of the "OFF" slice: so narrow that in practice only 0 falls in it, and a knob
        // value of 0.001 already reads in dB. Both slices use this same boundary, so they leave no
        // gap between them.
        constexpr float off = 1e-9f;
        std::vector<std::unique_ptr<ParameterTextToValueMapper::Slice>> slices;
        slices.push_back(std::make_unique<Pyrane::LabeledParameterRangeSlice<float>>(0.0f, off, String("OFF")));
        slices.push_back(std::make_unique<Pyrane::NumericParameterRangeSlice<float>>(
            off, 1.0f,
            Pyrane::ParameterRange(ParameterDispatcher::gateThresholdLowDb, ParameterDispatcher::gateThresholdHighDb,
                                   0),
            String("dB"), String("%.1f")));
        return std::make_shared<const ParameterTextToValueMapper>(std::move(slices));
    }();
    return mapper;
}

std::shared_ptr<const ParameterTextToValueMapper> outputMapper()
{
    static const auto mapper = std::make_shared<const OutputLevelTextMapper>();
    return mapper;
}

const Variant& session(QZVCorvantaOTAudioProcessor& processor, const char* key)
{
    return processor.getSessionMetadata(String(key));
}

// The index is either a host parameter's number or one of the special MidiBinding targets, such as
// TunerShowHide. The target's other fields keep their defaults.
MidiLearnTarget learnTarget(int index)
{
    MidiLearnTarget target;
    target.targetIndex = index;
    return target;
}

// A page button whose module is off.
constexpr float dimmedAlpha = 0.4f;

// The strings are static, so the returned reference stays valid after the call. Chain 0 is A and
// any other value is taken as B.
const String& lockKey(int chain)
{
    static const String keys[] = {String("AmpCabinetALocked"), String("AmpCabinetBLocked")};
    return keys[chain == 0 ? 0 : 1];
}
} // namespace

FilmStripToggleButton FooterCommons::makeToggle(const PanelLayouts::Control& row)
{
    return FilmStripToggleButton(common(&row), false, {}, false);
}

FilmStripKnob FooterCommons::makeKnob(const PanelLayouts::Control& row)
{
    return FilmStripKnob(common(&row), row.frames, false, {}, false);
}

// Only builds the controls; none is a child of the footer until addControls() and addPopups() run.
// The struct of places is copied but the rows it points to are not, so the placement table must
// outlive this object, and the button and knob rows must not be null because they are read here.
FooterCommons::FooterCommons(QZVCorvantaOTAudioProcessor& owner, Pyrane::juce_ext::AudioApplicationEditor& parent,
                             const Places& where)
    : processor(owner), footer(parent), places(where),
      inputLevelButton(common(places.inputLevelButton), PanelLayouts::iconScaleGear, {}),
      tunerButton(makeToggle(*places.tunerButton)), midiButton(makeToggle(*places.midiButton)),
      inputKnob(makeKnob(*places.inputKnob)), outputKnob(makeKnob(*places.outputKnob)),
      gateKnob(makeKnob(*places.gateKnob)), inputLeftMeter(VectorVerticalMeter::makeLevelMeter()),
      outputLeftMeter(VectorVerticalMeter::makeLevelMeter()), inputRightMeter(VectorVerticalMeter::makeLevelMeter()),
      outputRightMeter(VectorVerticalMeter::makeLevelMeter()), inputLevelPopup(owner), tunerPopup(owner),
      miniTuner(owner), midiPopup(owner)
{
}

FooterCommons::~FooterCommons()
{
    // A learn window still up must not answer into a footer going away.
    if (learnWindow != nullptr && learnWindow->isCurrentlyModal(false))
        learnWindow->exitModalState(MidiLearnAlertWindow::cancelled);
}

// One list serves both addControls(), which prepares these controls, and layout(), which places
// them, so a control entered here gets both. The array size has to grow with it. Meter rows are
// picked by the Meter enumerators, so they must be stored in that order.
std::array<CanvasPlacement::Placed, 10> FooterCommons::placedControls()
{
    return {{{&inputLevelButton, places.inputLevelButton},
             {&tunerButton, places.tunerButton},
             {&midiButton, places.midiButton},
             {&inputKnob, places.inputKnob},
             {&gateKnob, places.gateKnob},
             {&outputKnob, places.outputKnob},
             {&inputLeftMeter, places.meters[inputLeft]},
             {&inputRightMeter, places.meters[inputRight]},
             {&outputLeftMeter, places.meters[outputLeft]},
             {&outputRightMeter, places.meters[outputRight]}}};
}

void FooterCommons::setUpCaption(AutoResizableLabel& caption, const juce::String& text)
{
    caption.setText(text, juce::dontSendNotification);
    caption.setColour(juce::Label::textColourId, GuiStyle::textWhiteColour());
    caption.setSize(captionWidth, captionHeight);
    caption.setFontHeightRatio(juce::Font(GuiStyle::interRegularTypeface()).withHeight(captionFontHeight), 1.0f);
    caption.setJustificationType(juce::Justification::centred);
    // A scale of 1 forbids squeezing the text horizontally to fit, so the captions keep the same
    // letter width whatever their length.
    caption.setMinimumHorizontalScale(1.0f);
    caption.setAccessible(false);
    // Clicks pass through the caption to whatever lies beneath it.
    caption.setInterceptsMouseClicks(false, false);
}

// The gate and output knobs are attached to host parameters and can be MIDI learned. The input
// knob is added as a plain slider without a learn target, because its level is session metadata;
// sliderValueChanged() writes it and refresh() reads it back.
void FooterCommons::addControls()
{
    using namespace HostParameter;
    CanvasPlacement::prepare(placedControls());

    tunerButton.setMenuRules(&MidiLearnMenuRules::forSpecialFeatures());
    tunerButton.setMidiLearnTarget(&processor, learnTarget(Pyrane::MidiBinding::TunerShowHide), nullptr);
    tunerButton.addMenuSeparator();
    tunerButton.addMenuItem("Toggle Mini Tuner", [this] { toggleMiniTuner(); });
    gateKnob.setMidiLearnTarget(&processor, learnTarget(noiseGateThreshold), nullptr);
    outputKnob.setMidiLearnTarget(&processor, learnTarget(outputLevel), nullptr);

    footer.addAndMakeVisibleButton(tunerButton);
    footer.addAndMakeVisibleButton(midiButton);
    footer.addAndMakeVisibleSlider(inputKnob);
    footer.attachSliderToParameter(outputKnob, outputLevel);
    footer.attachSliderToParameter(gateKnob, noiseGateThreshold);
    inputKnob.attachValueLabel(inputValue, inputMapper());
    outputKnob.attachValueLabel(outputValue, outputMapper());
    gateKnob.attachValueLabel(gateValue, gateMapper());
    // A double-click, or a single click with Alt held, returns the knob to its middle, which is 0
    // dB.
    outputKnob.setDoubleClickReturnValue(true, 0.5, juce::ModifierKeys::altModifier);
    footer.addAndMakeVisibleButton(inputLevelButton);
    // addChildComponent() adds the read-outs without making them visible, unlike the calls used
    // for the knobs.
    for (KnobListeningValueLabel* label : {&inputValue, &outputValue, &gateValue})
        footer.addChildComponent(label);
    for (VectorVerticalMeter* meter : meters)
    {
        footer.addAndMakeVisible(meter);
        meter->setEnabled(false);
    }

    // Titles are what accessibility clients announce. The gate and output knobs, attached to
    // parameters above, get none here.
    inputLevelButton.setTitle(juce::String(std::string(places.inputLevelButton->title)));
    tunerButton.setTitle(juce::String(std::string(places.tunerButton->title)));
    midiButton.setTitle(juce::String(std::string(places.midiButton->title)));
    inputKnob.setTitle(juce::String(std::string(places.inputKnob->title)));
}

void FooterCommons::addPopups()
{
    // Later children lie in front, so where popups overlap, the MIDI popup is on top and the
    // input-level popup at the back.
    for (juce::Component* popup :
         std::initializer_list<juce::Component*>{&inputLevelPopup, &tunerPopup, &miniTuner, &midiPopup})
        footer.addChildComponent(popup);
}

bool FooterCommons::buttonClicked(juce::Button* button)
{
    for (const auto& [opener, popup] : {std::pair<juce::Button*, juce::Component*>{&inputLevelButton, &inputLevelPopup},
                                        {&tunerButton, &tunerPopup},
                                        {&midiButton, &midiPopup}})
        if (button == opener)
        {
            // The popup's own visibility is flipped and the button follows it, rather than the
            // reverse, so a popup closed by other means does not leave the two out of step.
            // Opening one popup does not close the others.
            popup->setVisible(!popup->isVisible());
            opener->setToggleState(popup->isVisible(), juce::dontSendNotification);
            return true;
        }
    return false;
}

bool FooterCommons::sliderValueChanged(juce::Slider* slider)
{
    // False for the gate and output knobs too, whose values travel through their parameter
    // attachments.
    if (slider != &inputKnob)
        return false;
    // The input level is the session's, not a parameter of the preset.
    processor.setSessionMetadata(String("InputLevel"), Variant(inputKnob.getValue()));
    return true;
}

// The tuner button's light and the tuner itself are not touched here; the next refresh() brings
// both in line with the popup.
void FooterCommons::toggleTunerPopup()
{
    tunerPopup.setVisible(!tunerPopup.isVisible());
}

bool FooterCommons::pageButtonClicked(int view, int moduleParameter)
{
    // Looked up at each click, because the parent chain exists only once the footer has been
    // placed in an editor.
    auto* views = footer.findParentComponentOfClass<EditorViews>();
    if (views == nullptr)
        return false;
    if (views->getCurrentView() != view)
    {
        views->showView(view);
        footer.repaint();
        return true;
    }
    // Values from 0.5 up count as on, so 0.5 goes to 0 and 0.49 goes to 1. refreshPageButton()
    // uses the same threshold, which keeps the dimming in agreement with the click.
    if (auto* parameter = processor.getHostParameter(moduleParameter))
        parameter->setValueNotifyingHost(parameter->getValue() >= 0.5f ? 0.0f : 1.0f);
    return false;
}

// Brightness and light are independent: a page can be showing while its module is off, giving a
// lit but dimmed button. A missing parameter counts as off, and without an editor no button is
// lit.
void FooterCommons::refreshPageButton(juce::Button& button, int view, int moduleParameter)
{
    const auto* views = footer.findParentComponentOfClass<EditorViews>();
    const auto* parameter = processor.getHostParameter(moduleParameter);
    button.setAlpha(parameter != nullptr && parameter->getValue() >= 0.5f ? 1.0f : dimmedAlpha);
    button.setToggleState(views != nullptr && views->getCurrentView() == view, juce::dontSendNotification);
}

bool FooterCommons::isCabinetLocked(int chain) const
{
    return processor.getProgramMetadata(lockKey(chain)).getBool();
}

// Unlocking only clears the flag; the cabinets keep the names the lock last gave them.
void FooterCommons::setCabinetLocked(int chain, bool locked)
{
    processor.setProgramMetadata(lockKey(chain), Variant(locked));
    if (locked)
        applyCabinetLock(chain);
}

// Turns the amplifier's model value into a cabinet number and stores its name for both cabinets:
// number 2 on chain A writes "Cab 2" to InternalCabinetA and InternalCabinetA2. It does not check
// the lock flag itself, so callers decide when it applies. The model's host parameter must exist,
// since it is used without a null check.
void FooterCommons::applyCabinetLock(int chain)
{
    const int model = chain == 0 ? HostParameter::ampAModel : HostParameter::ampBModel;
    const Variant cabinet(
        String("Cab ") +
        String(ParameterDispatcher::lockedCabinetFor(processor.getHostParameter(model)->getValue()), "%i"));
    // A refused name leaves the stored one, which the cabinet page shows.
    for (const char* key : chain == 0 ? std::array{"InternalCabinetA", "InternalCabinetA2"}
                                      : std::array{"InternalCabinetB", "InternalCabinetB2"})
        processor.setProgramMetadata(String(key), cabinet);
}

void FooterCommons::prepareOwnControl(juce::Component& control, const PanelLayouts::Control& row)
{
    const CanvasPlacement::Placed placed{&control, &row};
    // The single control is passed as a span of one, so it gets the same preparation as the shared
    // controls.
    CanvasPlacement::prepare({&placed, 1});
    if (!row.title.empty())
        control.setTitle(juce::String(std::string(row.title)));
    // Not each control can learn, hence the cast. A negative parameter in the row means none,
    // while 0 is a valid index.
    if (auto* learnable = dynamic_cast<MidiConfigurableControl*>(&control); learnable != nullptr && row.parameter >= 0)
        learnable->setMidiLearnTarget(&processor, learnTarget(row.parameter), nullptr);
}

// The flag has to be stored as well, because refreshTuner() sets the visibility from it and would
// otherwise undo the toggle at the next refresh. While the tuner popup is open, that refresh hides
// the mini tuner again, but the stored flag brings it back once the popup closes.
void FooterCommons::toggleMiniTuner()
{
    miniTuner.setVisible(!miniTuner.isVisible());
    processor.setSessionMetadata(String("TunerMiniVisibility"), Variant(miniTuner.isVisible()));
}

void FooterCommons::refresh()
{
    using namespace HostParameter;
    // Set without notification: otherwise sliderValueChanged() would write the value just read
    // straight back to the session.
    inputKnob.setValue(session(processor, "InputLevel").toFloat(), juce::dontSendNotification);
    outputKnob.setValue(processor.getHostParameter(outputLevel)->getValue(), juce::dontSendNotification);
    gateKnob.setValue(processor.getHostParameter(noiseGateThreshold)->getValue(), juce::dontSendNotification);
    // Adding the channel to inputLeft or outputLeft relies on each right meter following its left
    // one in the Meter enum: 0 and 1 for input, 2 and 3 for output.
    for (int channel = 0; channel < 2; ++channel)
    {
        meters[static_cast<std::size_t>(inputLeft + channel)]->setLevel(
            VectorVerticalMeter::levelForReadOut(processor.getInputMeter(channel).getState() * inputMeterReadOutScale));
        meters[static_cast<std::size_t>(outputLeft + channel)]->setLevel(
            VectorVerticalMeter::levelForReadOut(processor.getOutputMeter(channel).getState()));
    }
    // Goes before the mini tuner's tick below, since it decides whether the mini tuner is showing.
    refreshTuner();
    // isShowing() also requires the parents to be visible, so a popup left open on a hidden footer
    // does not count.
    inputLevelButton.setToggleState(inputLevelPopup.isShowing(), juce::dontSendNotification);
    tunerButton.setToggleState(tunerPopup.isShowing(), juce::dontSendNotification);
    midiButton.setToggleState(midiPopup.isShowing(), juce::dontSendNotification);
    if (tunerPopup.isShowing())
        tunerPopup.refreshTick(false);
    if (miniTuner.isShowing())
        miniTuner.refreshTick(false);
    if (inputLevelPopup.isShowing())
        inputLevelPopup.refreshTick(false);
    refreshLearnWindow();
}

// Keeps one tuner engine in step with two views. The popup takes precedence: while it shows, the
// mini tuner is hidden whatever its stored flag says, and the flag itself is left unchanged.
void FooterCommons::refreshTuner()
{
    // The mini tuner first, so the tuner keeps running through the switch between the two.
    miniTuner.setVisible(!tunerPopup.isShowing() && session(processor, "TunerMiniVisibility").getBool());
    Pyrane::GuitarTuner& tuner = processor.guitarTuner();
    const bool shown = tunerPopup.isShowing() || miniTuner.isShowing();
    const bool running = tuner.getParameterValue(Pyrane::GuitarTuner::status) >= 0.5f;
    // The status is written only when it differs, so the repeated refreshes do not keep setting a
    // tuner that is already in the right state.
    if (running != shown)
        tuner.setParameterValue(Pyrane::GuitarTuner::status, shown ? 1.0f : 0.0f);
    // A muted tuner silences the output only while its popup is open.
    if (session(processor, "TunerMute").getBool())
    {
        // With only the mini tuner showing this is 0, so the player is still heard while tuning.
        // The exact comparison below works because just 0 and 1 are written here.
        const float mute = tunerPopup.isShowing() ? 1.0f : 0.0f;
        if (tuner.getParameterValue(Pyrane::GuitarTuner::mute) != mute)
            tuner.setParameterValue(Pyrane::GuitarTuner::mute, mute);
    }
}

// Makes the window follow the processor's learn state, polled at each refresh: it opens when a
// learn is armed and closes when none is running. A learn cancelled elsewhere also closes it with
// the learned result, which costs no more than a refresh of the MIDI tables.
void FooterCommons::refreshLearnWindow()
{
    const Pyrane::MidiLearnHandler* handler = processor.getMidiLearnHandler();
    if (handler != nullptr && handler->isLearning())
    {
        if (learnWindow == nullptr)
        {
            // Made at the first learn: an alert window lays itself out on a display, and an
            // editor may be built where there is none (a plug-in's description being written).
            learnWindow = std::make_unique<MidiLearnAlertWindow>();
            // Inside the editor, over everything, rather than a window of its own on the
            // desktop; its rounded corners show the editor beneath.
            footer.addChildComponent(*learnWindow);
            learnWindow->setOpaque(false);
            learnWindow->setDropShadowEnabled(true);
        }
        // Entering the modal state twice would attach a second callback. The visibility test
        // covers the short time after the modal state has ended but before learnWindowClosed() has
        // hidden the window.
        if (learnWindow->isCurrentlyModal(false) || learnWindow->isVisible())
            return;
        learnWindow->setCentrePosition(footer.getLocalBounds().getCentre());
        // Takes the keyboard focus. The last argument, false, stops JUCE from deleting the window
        // on dismissal: learnWindow owns it and the next learn uses it again.
        learnWindow->enterModalState(
            true,
            juce::ModalCallbackFunction::create(
                [commons = this, owner = juce::Component::SafePointer<juce::Component>(&footer)](int result)
                {
                    // The callback arrives later from the message loop, when the footer may be
                    // gone. The footer owns this object, so the pointer to the footer also tells
                    // whether commons may still be used.
                    if (owner != nullptr)
                        commons->learnWindowClosed(result);
                }),
            false);
        return;
    }
    // The learn has completed (its binding is in the tables) or was cancelled elsewhere.
    if (learnWindow != nullptr && learnWindow->isCurrentlyModal(false))
        learnWindow->exitModalState(MidiLearnAlertWindow::learned);
}

void FooterCommons::learnWindowClosed(int result)
{
    if (result == MidiLearnAlertWindow::learned)
        midiPopup.refreshTables();
    // Needed after a cancelled window as well: if the processor were still learning, the next
    // refresh would find the window hidden and open it again.
    processor.cancelMidiLearn();
    if (learnWindow != nullptr)
        learnWindow->setVisible(false);
}

// The read-outs take their knob's x but share one y, so they line up in a row whatever the knobs'
// own heights.
void FooterCommons::layout(Pyrane::juce_ext::ComponentResizeHelper& helper)
{
    CanvasPlacement::place(helper, placedControls());
    helper.setScaledPosition(inputValue, places.inputKnob->x, valueLabelY);
    helper.setScaledPosition(gateValue, places.gateKnob->x, valueLabelY);
    helper.setScaledPosition(outputValue, places.outputKnob->x, valueLabelY);
    // The middle of the design canvas, 800 and 450 for 1600 by 900; the helper scales it to the
    // real size.
    const int centreX = helper.getDesignWidth() / 2, centreY = helper.getDesignHeight() / 2;
    for (juce::Component* popup : std::initializer_list<juce::Component*>{&inputLevelPopup, &tunerPopup, &midiPopup})
        helper.setScaledBounds(*popup, centreX, centreY);
    // Over the tuner button.
    helper.setScaledBounds(miniTuner, places.tunerButton->x, places.tunerButton->y);
    // The learn window is not in the placement list, so it is centred again here when the footer
    // is resized under it. A hidden one is left alone, as it is centred each time it opens.
    if (learnWindow != nullptr && learnWindow->isVisible())
        learnWindow->setCentrePosition(footer.getLocalBounds().getCentre());
}
