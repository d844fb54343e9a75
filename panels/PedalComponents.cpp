/*
 * Sets up three pedal panels from named canvases of the placement table and leaves building,
 * placing and the refresh of bound controls to SkinnedPanel. The overdrive and routing panels
 * extend slowRefresh(): the base runs first, then the lamps are set from the parameter without
 * notification. In the routing panel a click on a lamp is passed on to the footswitch.
 */
#include "panels/PedalComponents.h"

#include "processor/HostParameter.h"

namespace
{
// The routing pedal's rows: the footswitch, then the lamps of its two positions, top to bottom.
constexpr std::size_t footswitchRow = 0, upperLampRow = 1, lowerLampRow = 2;
static_assert(PanelLayouts::routingControls[footswitchRow].parameter == HostParameter::pedalsRoutingMode);
static_assert(PanelLayouts::routingControls[upperLampRow].y < PanelLayouts::routingControls[lowerLampRow].y);
} // namespace

// lampRow can be looked up here because the base constructor has already filled the rows.
OverdriveComponent::OverdriveComponent(Pyrane::juce_ext::AudioApplication& application, const juce::String& name)
    : SkinnedPanel(application, name, *PanelLayouts::findCanvas("Overdrive View")),
      lampRow(findRow("indicator808DriveLedBright.png"))
{
    // The lamp only shows the footswitch.
    getControl(lampRow)->setEnabled(false);
}

void OverdriveComponent::slowRefresh()
{
    SkinnedPanel::slowRefresh();
    getButton(lampRow)->setToggleState(getParameterValue(getParameterIndex(lampRow)) >= 0.5f,
                                       juce::dontSendNotification);
}

MalvornComponent::MalvornComponent(Pyrane::juce_ext::AudioApplication& application, const juce::String& name)
    : SkinnedPanel(application, name, *PanelLayouts::findCanvas("Malvorn View"))
{
}

RoutingComponent::RoutingComponent(Pyrane::juce_ext::AudioApplication& application, const juce::String& name)
    : SkinnedPanel(application, name, *PanelLayouts::findCanvas("Routing Pedal View"))
{
}

void RoutingComponent::slowRefresh()
{
    SkinnedPanel::slowRefresh();
    // At 0.3 the upper lamp lights, at 0.5 or more the lower one; exactly one is lit.
    const bool powerAmpOnly = getParameterValue(HostParameter::pedalsRoutingMode) >= 0.5f;
    getButton(upperLampRow)->setToggleState(!powerAmpOnly, juce::dontSendNotification);
    getButton(lowerLampRow)->setToggleState(powerAmpOnly, juce::dontSendNotification);
}

void RoutingComponent::buttonClicked(juce::Button* button)
{
    // A lamp click operates the switch; it does not select that lamp's position.
    if (button == getButton(upperLampRow) || button == getButton(lowerLampRow))
        getButton(footswitchRow)->triggerClick();
}
