#pragma once

#include "panels/SkinnedPanel.h"

#include <vector>

// The front panels of the three amplifier models, on one base. The same classes serve either
// chain: the amp view hands each panel a binder from the panel's local parameter indices to its
// chain's host parameters. Besides its knobs a head has a power switch and lamp that reset the
// knobs to their defaults, the first two models a power-tube selector, the third a channel mode;
// and the preamp's controls dim while the stomp boxes stand in for the preamp.
class BaseAmpComponent : public SkinnedPanel
{
public:
    void slowRefresh() override;
    void buttonClicked(juce::Button* button) override;

    // The stomp boxes are on and routed to the power amp: the model plays its power stage only.
    bool isPreampDimmed() const;

protected:
    // resetOrder: the knobs' local indices in the order the power switch resets them;
    // tubeLocal: the tube selector's local index, or -1 for a head without one.
    BaseAmpComponent(Pyrane::juce_ext::AudioApplication& processor, const Pyrane::ParameterBinder& binder,
                     const juce::String& name, std::string_view canvasName, std::vector<int> resetOrder, int tubeLocal);

private:
    void resetKnobs();

    const std::vector<int> resetOrder;
    const int tubeParameter;
    // Each row's place in the tube selector (0 EL34, 1 6L6, 2 KT88), -1 for other rows.
    std::vector<int> tubePositions;
};

class Amp1Component : public BaseAmpComponent
{
public:
    Amp1Component(Pyrane::juce_ext::AudioApplication& processor, const Pyrane::ParameterBinder& binder,
                  const juce::String& name);
};

class Amp2Component : public BaseAmpComponent
{
public:
    Amp2Component(Pyrane::juce_ext::AudioApplication& processor, const Pyrane::ParameterBinder& binder,
                  const juce::String& name);
};

// Its Hi and Lo areas are invisible buttons over the skin; the lit channel is a whole-panel
// overlay.
class Amp3Component : public BaseAmpComponent
{
public:
    Amp3Component(Pyrane::juce_ext::AudioApplication& processor, const Pyrane::ParameterBinder& binder,
                  const juce::String& name);

    void slowRefresh() override;
    void buttonClicked(juce::Button* button) override;

private:
    void showMode(bool hi);

    juce::TextButton hiButton, loButton;
    const std::size_t hiRow, loRow, hiIndicatorRow, loIndicatorRow;
    const int modeParameter;
};
