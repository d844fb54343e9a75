#pragma once

#include "panels/SkinnedPanel.h"

// The plate reverb's and the lo-fi filter's panels of the effects view: knobs, a footswitch and
// (the reverb) a pre/post switch, nothing beyond the common pattern. The delay's panel is
// DelayComponent.
class ReverbComponent : public SkinnedPanel
{
public:
    ReverbComponent(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name);
};

class LofiComponent : public SkinnedPanel
{
public:
    LofiComponent(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name);
};
