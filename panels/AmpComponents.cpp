/*
 * Runs the three amp panels on top of SkinnedPanel. slowRefresh carries parameter values into the
 * tube selector and the dimming, and buttonClicked carries clicks back into parameters; the stored
 * state of the panel itself is only which rows belong to which tube. The panels differ in their
 * canvas, the knobs they reset and their tube parameter. Amp3Component has no tube selector and
 * adds a Hi/Low switch, handling its own two buttons and leaving other clicks to the base.
 */
#include "panels/AmpComponents.h"

#include "editor/style/PluginResourceLoader.h"
#include "processor/HostParameter.h"

#include <algorithm>

using PanelLayouts::Kind;

namespace
{
constexpr float dimmedAlpha = 0.4f;

// The name must be one that findCanvas knows, because its result is dereferenced without a test.
const PanelLayouts::Canvas& canvasNamed(std::string_view name)
{
    return *PanelLayouts::findCanvas(name);
}
} // namespace

// tubeLocal is the tube parameter's number within the panel, negative for none. tubePositions
// starts at -1 for each row, and a row that is not part of the selector keeps that value.
BaseAmpComponent::BaseAmpComponent(Pyrane::juce_ext::AudioApplication& application,
                                   const Pyrane::ParameterBinder& binder, const juce::String& name,
                                   std::string_view canvasName, std::vector<int> knobsToReset, int tubeLocal)
    : SkinnedPanel(application, name, canvasNamed(canvasName), &binder), resetOrder(std::move(knobsToReset)),
      tubeParameter(getGlobalIndex(tubeLocal)), tubePositions(getNumRows(), -1)
{
    setCover(PluginResourceLoader::getCommonResource("BackgroundShadow.png"));
    // The selector's buttons and lamps stand left to right: EL34, 6L6, KT88.
    std::vector<int> columns;
    for (std::size_t row = 0; row < getNumRows(); ++row)
        if (tubeLocal >= 0 && getCanvas().controls[row].parameter == tubeLocal)
            columns.push_back(getCanvas().controls[row].x);
    // Rows at the same x share a column, so duplicates are removed. With x values 300, 100, 200
    // and 100 the columns are 100, 200 and 300, and the row at 200 gets position 1.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (std::size_t row = 0; row < getNumRows(); ++row)
        if (tubeLocal >= 0 && getCanvas().controls[row].parameter == tubeLocal)
            tubePositions[row] = static_cast<int>(
                std::find(columns.begin(), columns.end(), getCanvas().controls[row].x) - columns.begin());
}

// Both switches must be on; 0.5 is the dividing line of their 0 to 1 range.
bool BaseAmpComponent::isPreampDimmed() const
{
    return getParameterValue(HostParameter::pedalsRoutingMode) >= 0.5f &&
           getParameterValue(HostParameter::stompsStatus) >= 0.5f;
}

void BaseAmpComponent::slowRefresh()
{
    SkinnedPanel::slowRefresh();
    if (tubeParameter >= 0)
    {
        // The values written by buttonClicked come back as their positions: 0 gives 0, 0.5 gives 1
        // (1.5 cut down), and 1 gives 3, which the minimum brings back to 2.
        const int chosen = std::min(static_cast<int>(3.0f * getParameterValue(tubeParameter)), 2);
        for (std::size_t row = 0; row < getNumRows(); ++row)
            if (FilmStripToggleButton* button = getButton(row); button != nullptr && tubePositions[row] >= 0)
            {
                // The chosen tube cannot be chosen again.
                button->setToggleState(tubePositions[row] == chosen, juce::dontSendNotification);
                button->setEnabled(tubePositions[row] != chosen);
            }
    }
    // Both states are written out below, so the controls return to full strength once the dimming
    // ends.
    const bool dimmed = isPreampDimmed();
    for (std::size_t row = 0; row < getNumRows(); ++row)
    {
        const PanelLayouts::Control& control = getCanvas().controls[row];
        juce::Component* component = getControl(row);
        if (!control.dimmed || component == nullptr)
            continue;
        // Invisible click areas only stop taking clicks; overlays only fade.
        if (control.kind != Kind::area)
            component->setAlpha(dimmed ? dimmedAlpha : 1.0f);
        if (control.kind != Kind::image)
            component->setEnabled(!dimmed);
    }
}

void BaseAmpComponent::buttonClicked(juce::Button* button)
{
    for (std::size_t row = 0; row < getNumRows(); ++row)
    {
        if (getButton(row) != button)
            continue;
        // Positions 0, 1 and 2 are written as 0, 0.5 and 1. The button's look is not changed here;
        // the next slowRefresh takes it from the parameter.
        if (tubePositions[row] >= 0)
            writeParameter(tubeParameter, 0.5f * static_cast<float>(tubePositions[row]));
        else if (getCanvas().controls[row].showsPressed)
            resetKnobs();
        return;
    }
}

// The numbers in resetOrder are local to the panel and are turned into global ones here; a number
// without a host parameter is skipped.
void BaseAmpComponent::resetKnobs()
{
    // Straight to the defaults, one after the other, as a host would see a preset's values.
    for (int local : resetOrder)
        if (juce::AudioProcessorParameter* parameter = processor.getHostParameter(getGlobalIndex(local)))
            parameter->setValueNotifyingHost(parameter->getDefaultValue());
}

Amp1Component::Amp1Component(Pyrane::juce_ext::AudioApplication& application, const Pyrane::ParameterBinder& binder,
                             const juce::String& name)
    : BaseAmpComponent(application, binder, name, "Amp1", {1, 2, 3, 4, 5, 6, 7}, 8)
{
}

// The list is an order and not just a set: parameter 5 is reset last here.
Amp2Component::Amp2Component(Pyrane::juce_ext::AudioApplication& application, const Pyrane::ParameterBinder& binder,
                             const juce::String& name)
    : BaseAmpComponent(application, binder, name, "Amp2", {1, 2, 3, 4, 6, 7, 8, 5}, 9)
{
}

Amp3Component::Amp3Component(Pyrane::juce_ext::AudioApplication& application, const Pyrane::ParameterBinder& binder,
                             const juce::String& name)
    : BaseAmpComponent(application, binder, name, "Amp3", {2, 3, 4, 5, 6, 7, 8}, -1), hiRow(findRow("Hi Mode")),
      loRow(findRow("Low Mode")), hiIndicatorRow(findRow("indicatorAmp3Hi.png")),
      loIndicatorRow(findRow("indicatorAmp3Lo.png")), modeParameter(getParameterIndex(hiRow))
{
    // The two buttons are fully transparent but still take clicks; what the user sees of the mode
    // is the indicator images. Each button is registered for its row's click area.
    for (auto [button, row] : {std::pair{&hiButton, hiRow}, std::pair{&loButton, loRow}})
    {
        button->setAlpha(0.0f);
        addAndMakeVisibleButton(*button);
        setAreaComponent(row, *button);
    }
    // Only a picture, so screen readers are told to pass over it.
    if (juce::Component* lamp = getControl(findRow("indicatorAmp3PowerLED.png")))
        lamp->setAccessible(false);
}

// Lights exactly one of the two indicators. Both rows must have a component, since neither is
// tested for null.
void Amp3Component::showMode(bool hi)
{
    getControl(hiIndicatorRow)->setVisible(hi);
    getControl(loIndicatorRow)->setVisible(!hi);
}

void Amp3Component::slowRefresh()
{
    BaseAmpComponent::slowRefresh();
    showMode(getParameterValue(modeParameter) >= 0.5f);
}

void Amp3Component::buttonClicked(juce::Button* button)
{
    if (button == &hiButton || button == &loButton)
    {
        const bool hi = button == &hiButton;
        writeParameter(modeParameter, hi ? 1.0f : 0.0f);
        // Shown at once, so the indicator does not wait for the next slowRefresh, which reads the
        // same parameter and splits it at 0.5.
        showMode(hi);
        return;
    }
    BaseAmpComponent::buttonClicked(button);
}
