/*
 * Builds and drives the two-chain control strip. Small tables made by pageButtons, arrows and
 * placedChainControls tie each control to its row of mixerFooterControls, and the constructor,
 * click handling, refresh and layout walk these same tables. Clicks pass from FooterCommons to the
 * locks, the arrows and then the page buttons; arrows end in stepAmplifier or stepCabinets, which
 * write to the processor. Levels, solos and blend are attached to host parameters in the
 * constructor and need no click or drag code here. slowRefresh copies the processor's values back
 * without notifications.
 */
#include "editor/FooterMixerComponent.h"

#include "cabinet/CabinetHandler.h"
#include "core/JuceStringConversions.h"
#include "editor/EditorViews.h"
#include "editor/style/PluginResourceLoader.h"
#include "framework/GenericParameter.h"
#include "panels/CanvasPlacement.h"
#include "processor/HostParameter.h"
#include "processor/ParameterDispatcher.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

#include <memory>
#include <vector>

using PanelLayouts::mixerFooterControls;
using Pyrane::ParameterTextToValueMapper;
using Pyrane::String;
using Pyrane::Variant;
using Place = PanelLayouts::MixerFooterPlace;

namespace
{
// The entry is the placement row whose x the caption takes. The width is kept here because layout
// passes only a position for captions.
struct Caption
{
    const char* text;
    std::size_t entry;
    int width;
};
// Each caption under the control it names, in the order of the strip; the two selectors' are
// wider.
constexpr std::array<Caption, 10> captionTexts{{{"INPUT", Place::inputKnob, FooterCommons::captionWidth},
                                                {"GATE", Place::gateKnob, FooterCommons::captionWidth},
                                                {"TUNER", Place::tunerButton, FooterCommons::captionWidth},
                                                {"STOMP BOXES", Place::stompButton, FooterCommons::captionWidth},
                                                {"AMPLIFIER SELECT", Place::ampAButton, 150},
                                                {"CABINET SELECT", Place::cabAButton, 150},
                                                {"BLEND", Place::chainALevel, FooterCommons::captionWidth},
                                                {"FX", Place::effectsButton, FooterCommons::captionWidth},
                                                {"MIDI", Place::midiButton, FooterCommons::captionWidth},
                                                {"OUTPUT", Place::outputKnob, FooterCommons::captionWidth}}};
// Positions of the value labels, which have no placement rows of their own. Both chain labels
// share one x and take their y from their level knobs.
constexpr int chainValueX = 956, blendValueX = 1166, blendValueY = 775, blendValueWidth = 100;
// The blend's drag runs over three quarters of its height.
constexpr double blendDragPerHeight = 0.75;
// A model's third of the range, by its centre.
constexpr float modelWidth = 0.33333334f, modelCentre = 0.16666667f;
// Models 0, 1 and 2 have their centres at about 0.167, 0.5 and 0.833 of the parameter's range.
constexpr int numModels = 3;

// Returns the address of the table's own row, not of a copy; getControl relies on this when it
// compares rows by pointer.
const PanelLayouts::Control* at(std::size_t entry)
{
    return &mixerFooterControls[entry];
}

juce::Image common(std::size_t entry)
{
    return PluginResourceLoader::getCommonResource(juce::String(std::string(at(entry)->image)));
}

FilmStripToggleButton makeToggle(std::size_t entry)
{
    return FooterCommons::makeToggle(*at(entry));
}

IconButton makeArrow(std::size_t entry)
{
    return IconButton(common(entry), PanelLayouts::iconScaleToolbar, {});
}

FilmStripKnob makeKnob(std::size_t entry)
{
    return FooterCommons::makeKnob(*at(entry));
}

// Made on the first call and then shared, so both chain labels use the same mapper.
std::shared_ptr<const ParameterTextToValueMapper> chainLevelMapper()
{
    static const auto mapper = std::make_shared<const ParameterTextToValueMapper>(-48.0f, 6.0f, 0, 1, String("dB"));
    return mapper;
}

// 101 equal slices of the range, slice i reading "i% A / (100 - i)% B".
std::shared_ptr<const ParameterTextToValueMapper> blendMapper()
{
    // Runs once, on the first call. Label 0 reads "0% A / 100% B", label 25 "25% A / 75% B" and
    // label 100 "100% A / 0% B".
    static const auto mapper = []
    {
        std::vector<String> labels;
        for (int i = 0; i <= 100; ++i)
            labels.push_back(String(i, "%i") + "% A / " + String(100 - i, "%i") + "% B");
        return std::make_shared<const ParameterTextToValueMapper>(labels);
    }();
    return mapper;
}

// The number a cabinet key names ("Cab 7" gives 7); 0 when it names none.
int cabinetNumber(const Variant& key)
{
    // The first four characters are dropped without a check, so "Cab 12" leaves "12". A key that
    // is not a string gives an empty text and so 0. The test for emptiness is needed because
    // containsOnly is also true of an empty string.
    const juce::String text = key.isString() ? key.asString().toJuceString() : juce::String();
    const juce::String number = text.substring(4).trim();
    return number.containsOnly("0123456789") && number.isNotEmpty() ? number.getIntValue() : 0;
}

// A chain has two cabinet slots: models[i] is the parameter that selects between built-in and user
// response for slot i, and keys[i] the metadata entry that names its built-in cabinet. Both arrays
// must keep the same order.
struct ChainCabinets
{
    std::array<int, 2> models;
    std::array<const char*, 2> keys;
    int view;
};

// Chain 0 is A; any other number is taken as B.
ChainCabinets cabinetsOf(int chain)
{
    using namespace HostParameter;
    if (chain == 0)
        return {{cabAModel, cabA2Model}, {"InternalCabinetA", "InternalCabinetA2"}, EditorViews::cabAView};
    return {{cabBModel, cabB2Model}, {"InternalCabinetB", "InternalCabinetB2"}, EditorViews::cabBView};
}
} // namespace

// Prepares the controls first, then adds them from back to front, with the shared controls and the
// popups last so that the popups lie on top. Labels are attached to their sliders before they
// become children, and the resize helper is created once there is a full set of children to lay
// out.
FooterMixerComponent::FooterMixerComponent(QZVCorvantaOTAudioProcessor& owner, const juce::String& name)
    : AudioApplicationEditor(owner, name), processor(owner), stompButton(makeToggle(Place::stompButton)),
      ampAButton(makeToggle(Place::ampAButton)), ampBButton(makeToggle(Place::ampBButton)),
      cabAButton(makeToggle(Place::cabAButton)), cabALock(makeToggle(Place::cabALock)),
      cabBButton(makeToggle(Place::cabBButton)), cabBLock(makeToggle(Place::cabBLock)),
      effectsButton(makeToggle(Place::effectsButton)), ampANext(makeArrow(Place::ampANext)),
      ampAPrevious(makeArrow(Place::ampAPrevious)), cabANext(makeArrow(Place::cabANext)),
      cabAPrevious(makeArrow(Place::cabAPrevious)), ampBNext(makeArrow(Place::ampBNext)),
      ampBPrevious(makeArrow(Place::ampBPrevious)), cabBNext(makeArrow(Place::cabBNext)),
      cabBPrevious(makeArrow(Place::cabBPrevious)), chainASolo(makeToggle(Place::chainASolo)),
      chainBSolo(makeToggle(Place::chainBSolo)), chainALevel(makeKnob(Place::chainALevel)),
      chainBLevel(makeKnob(Place::chainBLevel)),
      commons(owner, *this, FooterCommons::placesIn<Place>(mixerFooterControls))
{
    using namespace HostParameter;
    // The pages below take the clicks that no control of the strip takes.
    setInterceptsMouseClicks(false, true);

    for (const PageButton& page : pageButtons())
        commons.prepareOwnControl(*page.button, mixerFooterControls[page.entry]);
    for (const auto& [control, entry] :
         std::initializer_list<std::pair<juce::Component*, std::size_t>>{{&cabALock, Place::cabALock},
                                                                         {&cabBLock, Place::cabBLock},
                                                                         {&chainALevel, Place::chainALevel},
                                                                         {&chainBLevel, Place::chainBLevel},
                                                                         {&chainASolo, Place::chainASolo},
                                                                         {&chainBSolo, Place::chainBSolo},
                                                                         {&blend, Place::blend}})
        commons.prepareOwnControl(*control, mixerFooterControls[entry]);
    // The target is the same parameter the blend is attached to further down, so a learned
    // controller and a drag move one value.
    blend.setMidiLearnTarget(
        &processor,
        []
        {
            MidiLearnTarget target;
            target.targetIndex = HostParameter::mixerLevel;
            return target;
        }(),
        nullptr);
    // Arrows have no parameter and go through CanvasPlacement directly, not through commons like
    // the other controls.
    for (const Arrow& arrow : arrows())
    {
        const CanvasPlacement::Placed placed{arrow.button, at(arrow.entry)};
        CanvasPlacement::prepare({&placed, 1});
    }
    // No text box shows: it has no size and no colour.
    blend.setTextBoxStyle(juce::Slider::TextBoxRight, true, 0, 0);
    for (const int id : {juce::Slider::textBoxTextColourId, juce::Slider::textBoxBackgroundColourId,
                         juce::Slider::textBoxOutlineColourId})
        blend.setColour(id, juce::Colours::transparentBlack);

    for (const PageButton& page : pageButtons())
        addAndMakeVisibleButton(*page.button);
    // The size is set after setUpCaption so that the width from captionTexts is the one that
    // holds. Index 6 below is the BLEND row, so a change to the order of captionTexts has to move
    // that index as well.
    for (std::size_t i = 0; i < captions.size(); ++i)
    {
        FooterCommons::setUpCaption(captions[i], captionTexts[i].text);
        captions[i].setSize(captionTexts[i].width, FooterCommons::captionHeight);
        addAndMakeVisible(captions[i]);
    }
    // The blend's caption names the blend slider to a screen reader.
    captions[6].setAccessible(true);
    addAndMakeVisibleButton(cabALock);
    addAndMakeVisibleButton(cabBLock);
    // From here the base class carries values between these controls and their parameters, which
    // is why neither buttonClicked nor sliderValueChanged names them.
    attachSliderToParameter(chainALevel, mixerChainALevel);
    attachSliderToParameter(chainBLevel, mixerChainBLevel);
    attachSliderToParameter(blend, mixerLevel);
    addParameterControl(chainASolo, mixerChainASolo);
    addParameterControl(chainBSolo, mixerChainBSolo);
    chainALevel.attachValueLabel(chainAValue, chainLevelMapper());
    chainBLevel.attachValueLabel(chainBValue, chainLevelMapper());
    blend.attachValueLabel(blendValue, blendMapper());
    for (const Arrow& arrow : arrows())
        addAndMakeVisibleButton(*arrow.button);
    // addChildComponent leaves the labels hidden, unlike addAndMakeVisible; the strip itself does
    // not show them.
    for (KnobListeningValueLabel* label : {&chainAValue, &chainBValue, &blendValue})
        addChildComponent(label);
    blendValue.setSize(blendValueWidth, FooterCommons::captionHeight);
    commons.addControls();
    commons.addPopups();
    createResizeHelper(PanelLayouts::headWidth, PanelLayouts::headHeight);
}

// The one list of pages. Constructor, clicks, refresh, layout and getControl all loop over it, so
// a new page button needs only its entry here and a larger array size.
std::array<FooterMixerComponent::PageButton, 6> FooterMixerComponent::pageButtons()
{
    return {{{&stompButton, Place::stompButton, EditorViews::stompsView},
             {&ampAButton, Place::ampAButton, EditorViews::ampAView},
             {&ampBButton, Place::ampBButton, EditorViews::ampBView},
             {&cabAButton, Place::cabAButton, EditorViews::cabAView},
             {&cabBButton, Place::cabBButton, EditorViews::cabBView},
             {&effectsButton, Place::effectsButton, EditorViews::effectsView}}};
}

// After the row come the chain (0 for A, 1 for B), the direction and whether the arrow steps the
// amplifier (true) or the cabinets (false). buttonClicked passes these on as they stand.
std::array<FooterMixerComponent::Arrow, 8> FooterMixerComponent::arrows()
{
    return {{{&ampANext, Place::ampANext, 0, 1, true},
             {&ampAPrevious, Place::ampAPrevious, 0, -1, true},
             {&cabANext, Place::cabANext, 0, 1, false},
             {&cabAPrevious, Place::cabAPrevious, 0, -1, false},
             {&ampBNext, Place::ampBNext, 1, 1, true},
             {&ampBPrevious, Place::ampBPrevious, 1, -1, true},
             {&cabBNext, Place::cabBNext, 1, 1, false},
             {&cabBPrevious, Place::cabBPrevious, 1, -1, false}}};
}

// The controls that are neither page buttons nor arrows, in the form CanvasPlacement takes, so
// that layout can place them in one call.
std::array<CanvasPlacement::Placed, 7> FooterMixerComponent::placedChainControls()
{
    return {{{&cabALock, at(Place::cabALock)},
             {&cabBLock, at(Place::cabBLock)},
             {&chainALevel, at(Place::chainALevel)},
             {&chainBLevel, at(Place::chainBLevel)},
             {&chainASolo, at(Place::chainASolo)},
             {&chainBSolo, at(Place::chainBSolo)},
             {&blend, at(Place::blend)}}};
}

// Searches the strip's own tables first, then asks commons for the shared controls. The reference
// is to a control this component or commons holds, so it must not outlive the strip.
juce::Component& FooterMixerComponent::getControl(std::size_t entry)
{
    for (const PageButton& page : pageButtons())
        if (page.entry == entry)
            return *page.button;
    for (const Arrow& arrow : arrows())
        if (arrow.entry == entry)
            return *arrow.button;
    // These items carry a row pointer instead of an entry number, so the match is by address
    // within mixerFooterControls.
    for (const CanvasPlacement::Placed& placed : placedChainControls())
        if (placed.control == at(entry))
            return *placed.child;
    switch (entry)
    {
    case Place::inputLevelButton:
        return commons.getInputLevelButton();
    case Place::tunerButton:
        return commons.getTunerButton();
    case Place::midiButton:
        return commons.getMidiButton();
    case Place::inputKnob:
        return commons.getInputKnob();
    case Place::gateKnob:
        return commons.getGateKnob();
    case Place::outputKnob:
        return commons.getOutputKnob();
    // What remains is taken as a meter row: its distance from inputLeftMeter becomes the Meter
    // value. The meter rows must therefore follow one another in the order of that enum, and an
    // entry that belongs to no control must not be passed.
    default:
        return commons.getMeter(static_cast<FooterCommons::Meter>(entry - Place::inputLeftMeter));
    }
}

void FooterMixerComponent::toggleTunerPopup()
{
    commons.toggleTunerPopup();
}

// Reads the current model from the parameter, writes the neighbour back, then shows the amplifier
// page and lets a locked cabinet follow.
void FooterMixerComponent::stepAmplifier(int chain, int step)
{
    juce::AudioProcessorParameter* model =
        processor.getHostParameter(chain == 0 ? HostParameter::ampAModel : HostParameter::ampBModel);
    // lockedCabinetFor counts from 1, so taking one off turns its result into a model index from
    // 0.
    const int current = ParameterDispatcher::lockedCabinetFor(model->getValue()) - 1;
    // Adding numModels keeps the left side of % from going negative, where C++ would give a
    // negative remainder. Back from model 0: (0 - 1 + 3) % 3 = 2. On from model 2: (2 + 1 + 3) % 3
    // = 0.
    const int next = (current + step + numModels) % numModels;
    // The gesture pair tells the host that this is one complete edit by the user, which matters
    // when it records automation.
    model->beginChangeGesture();
    // Aims at the middle of the model's third, well away from the borders where rounding could
    // pick a neighbour. Model 2 gives 2 * 0.3333 + 0.1667 = 0.8333.
    model->setValueNotifyingHost(static_cast<float>(next) * modelWidth + modelCentre);
    model->endChangeGesture();
    // Outside an EditorViews the model still changes; only the page switch is left out.
    if (auto* views = findParentComponentOfClass<EditorViews>())
        views->showView(chain == 0 ? EditorViews::ampAView : EditorViews::ampBView);
    // Comes after the new model has been set, and only while the chain's lock is on.
    if (commons.isCabinetLocked(chain))
        commons.applyCabinetLock(chain);
    repaint();
}

// Steps both slots of the chain round a ring made of the built-in cabinets and the user's
// response. With 20 cabinets, going forward from "Cab 20" leads to the user's response, and from
// there to "Cab 1"; going back from "Cab 1" leads to the user's response and then to "Cab 20".
void FooterMixerComponent::stepCabinets(int chain, int step)
{
    const ChainCabinets cabinets = cabinetsOf(chain);
    // Choosing a cabinet by hand releases the lock.
    commons.setCabinetLocked(chain, false);
    const int count = Pyrane::CabinetHandler::getInstance().getBuiltInIRs().size();
    const auto cabinet = [](int number) { return Variant(String("Cab ") + String(number, "%i")); };
    std::array<juce::AudioProcessorParameter*, 2> models{processor.getHostParameter(cabinets.models[0]),
                                                         processor.getHostParameter(cabinets.models[1])};
    // Decided once, before the loop writes to any parameter; otherwise moving slot 0 to the user's
    // response would change the branch taken for slot 1. A value below 0.5 means built-in.
    const bool builtIn = models[0]->getValue() < 0.5f && models[1]->getValue() < 0.5f;
    for (std::size_t i = 0; i < 2; ++i)
    {
        const String key(cabinets.keys[i]);
        if (builtIn)
        {
            // Each slot counts from its own key, so the two can stand at different cabinets and
            // reach the end at different steps. A key without a number gives 0, which leads to
            // "Cab 1" going forward and to the last cabinet going back.
            const int n = cabinetNumber(processor.getProgramMetadata(key));
            // Past the last built-in cabinet, or before the first, lies the user's response.
            if (n == (step > 0 ? count : 1))
                models[i]->setValueNotifyingHost(1.0f);
            else
                processor.setProgramMetadata(
                    key, cabinet(step > 0 ? (n + 1 > count ? 1 : n + 1) : (n - 1 < 1 ? count : n - 1)));
        }
        else if (models[i]->getValue() >= 0.5f)
        {
            // Reached when at least one slot was on the user's response, and only for such a slot;
            // one that is already built-in stays where it is. The key is written first, so it
            // names the new cabinet by the time the parameter turns to built-in.
            processor.setProgramMetadata(key, cabinet(step > 0 ? 1 : count));
            models[i]->setValueNotifyingHost(0.0f);
        }
    }
    // A step that starts from a user's response changes the cabinet without switching the page.
    if (builtIn)
    {
        if (auto* views = findParentComponentOfClass<EditorViews>())
            views->showView(cabinets.view);
        repaint();
    }
}

// Each stage returns once it has found its button, so a click has one effect. The solo buttons
// match none of the tables, as their parameters are attached in the constructor.
void FooterMixerComponent::buttonClicked(juce::Button* button)
{
    if (commons.buttonClicked(button))
        return;
    // The click has flipped a lock already.
    if (button == &cabALock || button == &cabBLock)
    {
        commons.setCabinetLocked(button == &cabALock ? 0 : 1, button->getToggleState());
        return;
    }
    for (const Arrow& arrow : arrows())
        if (arrow.button == button)
        {
            if (arrow.amplifier)
                stepAmplifier(arrow.chain, arrow.step);
            else
                stepCabinets(arrow.chain, arrow.step);
            return;
        }
    for (const PageButton& page : pageButtons())
        if (page.button == button)
        {
            // Only the two amplifier pages give a chain number. The others give -1, which keeps
            // the lock out of their clicks. As the call to commons comes first in the condition
            // below, it runs for all pages.
            const int chain = page.view == EditorViews::ampAView ? 0 : page.view == EditorViews::ampBView ? 1 : -1;
            if (commons.pageButtonClicked(page.view, mixerFooterControls[page.entry].parameter) && chain >= 0 &&
                commons.isCabinetLocked(chain))
                commons.applyCabinetLock(chain);
            return;
        }
}

void FooterMixerComponent::sliderValueChanged(juce::Slider* slider)
{
    commons.sliderValueChanged(slider);
}

// Pulls the processor's state into the controls, so changes made by the host or by MIDI show up
// too. dontSendNotification matters throughout: a notifying update would send the value just read
// back as if the user had made it.
void FooterMixerComponent::slowRefresh()
{
    using namespace HostParameter;
    for (const PageButton& page : pageButtons())
        commons.refreshPageButton(*page.button, page.view, mixerFooterControls[page.entry].parameter);
    cabALock.setToggleState(commons.isCabinetLocked(0), juce::dontSendNotification);
    cabBLock.setToggleState(commons.isCabinetLocked(1), juce::dontSendNotification);
    chainALevel.setValue(processor.getHostParameter(mixerChainALevel)->getValue(), juce::dontSendNotification);
    chainBLevel.setValue(processor.getHostParameter(mixerChainBLevel)->getValue(), juce::dontSendNotification);
    blend.setValue(processor.getHostParameter(mixerLevel)->getValue(), juce::dontSendNotification);
    // Solo parameters are floats used as switches, on from 0.5 upwards.
    chainASolo.setToggleState(processor.getHostParameter(mixerChainASolo)->getValue() >= 0.5f,
                              juce::dontSendNotification);
    chainBSolo.setToggleState(processor.getHostParameter(mixerChainBSolo)->getValue() >= 0.5f,
                              juce::dontSendNotification);
    commons.refresh();
}

// Places everything at the current scale and does nothing until the resize helper exists. The
// blend's drag length is worked out last from its scaled height: 200 pixels give a drag of 150.
// The lower limit of 1 covers a slider that has no height yet, as the sensitivity must be above
// zero.
void FooterMixerComponent::layoutChildren()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    for (const PageButton& page : pageButtons())
    {
        const CanvasPlacement::Placed placed{page.button, at(page.entry)};
        CanvasPlacement::place(*helper, {&placed, 1});
    }
    for (const Arrow& arrow : arrows())
    {
        const CanvasPlacement::Placed placed{arrow.button, at(arrow.entry)};
        CanvasPlacement::place(*helper, {&placed, 1});
    }
    CanvasPlacement::place(*helper, placedChainControls());
    for (std::size_t i = 0; i < captions.size(); ++i)
        helper->setScaledBounds(captions[i], at(captionTexts[i].entry)->x, FooterCommons::captionY);
    // Only positions are given, so the blend label relies on the size set in the constructor.
    helper->setScaledPosition(chainAValue, chainValueX, at(Place::chainALevel)->y);
    helper->setScaledPosition(chainBValue, chainValueX, at(Place::chainBLevel)->y);
    helper->setScaledPosition(blendValue, blendValueX, blendValueY);
    commons.layout(*helper);
    // After the blend has its size at this scale, so a drag covers the same share of it.
    blend.setMouseDragSensitivity(juce::jmax(1, juce::roundToInt(blendDragPerHeight * blend.getHeight())));
}
