/*
 * Builds the single-chain control strip and keeps it in step with the processor. The placement
 * table footerControls drives most of it: a row gives a switch its look, its position and, for a
 * page button, the parameter it works on. A click goes to the shared FooterCommons first, then to
 * the cabinet lock, then to the page buttons. State flows back through slowRefresh, which reads
 * lock and page states through commons and sets the switches silently. Everything here acts on
 * chain 0.
 */
#include "editor/FooterComponent.h"

#include "core/JuceStringConversions.h"
#include "editor/EditorViews.h"
#include "panels/CanvasPlacement.h"
#include "processor/HostParameter.h"
#include "processor/ParameterDispatcher.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

using PanelLayouts::footerControls;
using Place = PanelLayouts::FooterPlace;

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
FilmStripToggleButton makeToggle(std::size_t entry)
{
    return FooterCommons::makeToggle(footerControls[entry]);
}
} // namespace

// Children are added from back to front: page buttons, captions, lock, shared controls and last
// the popups, which therefore lie over the strip. The resize helper comes at the end because
// layoutChildren does nothing without one, and by then each child it places exists.
FooterComponent::FooterComponent(QZVCorvantaOTAudioProcessor& owner, const juce::String& name)
    : AudioApplicationEditor(owner, name), processor(owner), stompButton(makeToggle(Place::stompButton)),
      ampButton(makeToggle(Place::ampButton)), cabinetButton(makeToggle(Place::cabinetButton)),
      effectsButton(makeToggle(Place::effectsButton)), lockButton(makeToggle(Place::cabinetLock)),
      commons(owner, *this, FooterCommons::placesIn<Place>(footerControls))
{
    // The pages below take the clicks that no control of the strip takes.
    setInterceptsMouseClicks(false, true);
    for (const OwnButton& own : ownButtons())
        commons.prepareOwnControl(*own.button, footerControls[own.entry]);
    // Index 4, the lock, is left out here and added after the captions.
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

// The order is relied on: loops that stop at 4 take the page buttons alone, so the lock has to
// stay last.
std::array<FooterComponent::OwnButton, 5> FooterComponent::ownButtons()
{
    return {{{&stompButton, Place::stompButton},
             {&ampButton, Place::ampButton},
             {&cabinetButton, Place::cabinetButton},
             {&effectsButton, Place::effectsButton},
             {&lockButton, Place::cabinetLock}}};
}

// Effects is the default case, so the lock's row would yield that view too; callers pass page
// button rows only.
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

void FooterComponent::buttonClicked(juce::Button* button)
{
    // True means commons has dealt with the click, and nothing below may act on it again.
    if (commons.buttonClicked(button))
        return;
    if (button == &lockButton)
    {
        // The click has flipped the switch already.
        commons.setCabinetLocked(0, lockButton.getToggleState());
        return;
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (ownButtons()[i].button == button)
            pageButtonClicked(ownButtons()[i].entry);
}

void FooterComponent::pageButtonClicked(std::size_t entry)
{
    // The call to commons must stand first in the condition: it does the work for all four pages,
    // and a test placed before it would skip that work. The lock is applied only for the
    // amplifier, when commons returns true and chain 0 is locked.
    if (commons.pageButtonClicked(viewOf(entry), footerControls[entry].parameter) && entry == Place::ampButton &&
        commons.isCabinetLocked(0))
        commons.applyCabinetLock(0);
    // Shows the result at once instead of at the next slowRefresh.
    refreshPageButtons();
}

void FooterComponent::sliderValueChanged(juce::Slider* slider)
{
    commons.sliderValueChanged(slider);
}

void FooterComponent::refreshPageButtons()
{
    for (std::size_t i = 0; i < 4; ++i)
        commons.refreshPageButton(*ownButtons()[i].button, viewOf(ownButtons()[i].entry),
                                  footerControls[ownButtons()[i].entry].parameter);
}

void FooterComponent::slowRefresh()
{
    refreshPageButtons();
    // Without a notification the refresh does not come back through buttonClicked as if the user
    // had clicked.
    lockButton.setToggleState(commons.isCabinetLocked(0), juce::dontSendNotification);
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
    // A caption shares its control's x, while all captions sit on one common line.
    for (std::size_t i = 0; i < captions.size(); ++i)
        helper->setScaledBounds(captions[i], footerControls[captionTexts[i].second].x, FooterCommons::captionY);
    commons.layout(*helper);
}
