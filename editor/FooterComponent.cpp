#include "editor/FooterComponent.h"

#include "core/JuceStringConversions.h"
#include "editor/EditorViews.h"
#include "editor/style/PluginResourceLoader.h"
#include "panels/CanvasPlacement.h"
#include "processor/HostParameter.h"
#include "processor/ParameterDispatcher.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

using PanelLayouts::footerControls;
namespace Place = PanelLayouts::FooterPlace;

namespace
{
// Each caption under the control it names, in the order of the strip.
constexpr std::array<std::pair<const char*, std::size_t>, 9> captionTexts{{{"INPUT", Place::inputKnob},
                                                                           {"GATE", Place::gateKnob},
                                                                           {"TUNER", Place::tunerButton},
                                                                           {"STOMP BOXES", Place::stompButton},
                                                                           {"AMPLIFIER", Place::ampButton},
                                                                           {"CABINET", Place::cabinetButton},
                                                                           {"FX", Place::effectsButton},
                                                                           {"MIDI", Place::midiButton},
                                                                           {"OUTPUT", Place::outputKnob}}};
// A page button whose module is off.
constexpr float dimmedAlpha = 0.4f;

const PanelLayouts::Control* at(std::size_t entry)
{
    return &footerControls[entry];
}

juce::String textOf(std::string_view text)
{
    return juce::String(std::string(text));
}

FilmStripToggleButton makeToggle(std::size_t entry)
{
    return FilmStripToggleButton(PluginResourceLoader::getCommonResource(textOf(at(entry)->image)), false, {}, false);
}

FooterCommons::Places sharedPlaces()
{
    return {at(Place::inputLevelButton),
            at(Place::tunerButton),
            at(Place::midiButton),
            at(Place::inputKnob),
            at(Place::gateKnob),
            at(Place::outputKnob),
            {at(Place::inputLeftMeter), at(Place::inputRightMeter), at(Place::outputLeftMeter),
             at(Place::outputRightMeter)}};
}

const Pyrane::String cabinetLockKey("AmpCabinetALocked");
} // namespace

FooterComponent::FooterComponent(QZVCorvantaOTAudioProcessor& owner, const juce::String& name)
    : AudioApplicationEditor(owner, name), processor(owner), stompButton(makeToggle(Place::stompButton)),
      ampButton(makeToggle(Place::ampButton)), cabinetButton(makeToggle(Place::cabinetButton)),
      effectsButton(makeToggle(Place::effectsButton)), lockButton(makeToggle(Place::cabinetLock)),
      commons(owner, *this, sharedPlaces())
{
    // The pages below take the clicks that no control of the strip takes.
    setInterceptsMouseClicks(false, true);
    for (const OwnButton& own : ownButtons())
    {
        const PanelLayouts::Control& control = footerControls[own.entry];
        CanvasPlacement::Placed placed{own.button, &control};
        CanvasPlacement::prepare({&placed, 1});
        own.button->setTitle(textOf(control.title));
        if (control.parameter >= 0)
        {
            MidiLearnTarget target;
            target.targetIndex = control.parameter;
            own.button->setMidiLearnTarget(&processor, target, nullptr);
        }
    }
    for (std::size_t i = 0; i < 4; ++i)
        addAndMakeVisibleButton(*ownButtons()[i].button);
    for (std::size_t i = 0; i < captions.size(); ++i)
    {
        FooterCommons::setUpCaption(captions[i], captionTexts[i].first);
        addAndMakeVisible(captions[i]);
    }
    addAndMakeVisibleButton(lockButton);
    commons.addControls();
    commons.addPopups();
    createResizeHelper(PanelLayouts::headWidth, PanelLayouts::headHeight);
}

std::array<FooterComponent::OwnButton, 5> FooterComponent::ownButtons()
{
    return {{{&stompButton, Place::stompButton},
             {&ampButton, Place::ampButton},
             {&cabinetButton, Place::cabinetButton},
             {&effectsButton, Place::effectsButton},
             {&lockButton, Place::cabinetLock}}};
}

int FooterComponent::viewOf(std::size_t entry)
{
    switch (entry)
    {
    case Place::stompButton:
        return EditorViews::stompsView;
    case Place::ampButton:
        return EditorViews::ampAView;
    case Place::cabinetButton:
        return EditorViews::cabAView;
    default:
        return EditorViews::effectsView;
    }
}

void FooterComponent::toggleTunerPopup()
{
    commons.toggleTunerPopup();
}

void FooterComponent::applyCabinetLock()
{
    const float model = processor.getHostParameter(HostParameter::ampAModel)->getValue();
    const Pyrane::Variant cabinet(Pyrane::String("Cab ") +
                                  Pyrane::String(ParameterDispatcher::lockedCabinetFor(model), "%i"));
    // A refused name leaves the stored one, which the cabinet page shows.
    processor.setProgramMetadata(Pyrane::String("InternalCabinetA"), cabinet);
    processor.setProgramMetadata(Pyrane::String("InternalCabinetA2"), cabinet);
}

void FooterComponent::buttonClicked(juce::Button* button)
{
    if (commons.buttonClicked(button))
        return;
    if (button == &lockButton)
    {
        // The click has flipped the switch already.
        processor.setProgramMetadata(cabinetLockKey, Pyrane::Variant(lockButton.getToggleState()));
        if (lockButton.getToggleState())
            applyCabinetLock();
        return;
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (ownButtons()[i].button == button)
            pageButtonClicked(ownButtons()[i].entry);
}

void FooterComponent::pageButtonClicked(std::size_t entry)
{
    auto* views = findParentComponentOfClass<EditorViews>();
    if (views == nullptr)
        return;
    const int view = viewOf(entry);
    if (views->getCurrentView() != view)
    {
        views->showView(view);
        if (entry == Place::ampButton && processor.getProgramMetadata(cabinetLockKey).getBool())
            applyCabinetLock();
        repaint();
    }
    else if (auto* parameter = processor.getHostParameter(footerControls[entry].parameter))
        // A switch, not a drag: no gesture.
        parameter->setValueNotifyingHost(parameter->getValue() >= 0.5f ? 0.0f : 1.0f);
    refreshPageButtons();
}

void FooterComponent::sliderValueChanged(juce::Slider* slider)
{
    commons.sliderValueChanged(slider);
}

void FooterComponent::refreshPageButtons()
{
    const auto* views = findParentComponentOfClass<EditorViews>();
    for (std::size_t i = 0; i < 4; ++i)
    {
        const OwnButton own = ownButtons()[i];
        const auto* parameter = processor.getHostParameter(footerControls[own.entry].parameter);
        own.button->setAlpha(parameter != nullptr && parameter->getValue() >= 0.5f ? 1.0f : dimmedAlpha);
        own.button->setToggleState(views != nullptr && views->getCurrentView() == viewOf(own.entry),
                                   juce::dontSendNotification);
    }
}

void FooterComponent::slowRefresh()
{
    refreshPageButtons();
    lockButton.setToggleState(processor.getProgramMetadata(cabinetLockKey).getBool(), juce::dontSendNotification);
    commons.refresh();
}

void FooterComponent::layoutChildren()
{
    auto* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    for (const OwnButton& own : ownButtons())
    {
        const CanvasPlacement::Placed placed{own.button, &footerControls[own.entry]};
        CanvasPlacement::place(*helper, {&placed, 1});
    }
    for (std::size_t i = 0; i < captions.size(); ++i)
        helper->setScaledBounds(captions[i], footerControls[captionTexts[i].second].x, FooterCommons::captionY);
    commons.layout(*helper);
}
