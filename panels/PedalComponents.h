#pragma once

#include "panels/SkinnedPanel.h"

// The three stomp-box panels of the pedals view: the overdrive, the Malvorn distortion and the
// routing switch that decides how the two meet the amplifier. One of each, whichever chain is
// shown; they address the processor's parameters by host index.
class OverdriveComponent : public SkinnedPanel
{
public:
    OverdriveComponent(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name);

    void slowRefresh() override;

private:
    const std::size_t lampRow;
};

class MalvornComponent : public SkinnedPanel
{
public:
    MalvornComponent(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name);
};

// Either lamp acts as the footswitch does.
class RoutingComponent : public SkinnedPanel
{
public:
    RoutingComponent(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name);

    void slowRefresh() override;
    void buttonClicked(juce::Button* button) override;
};
