#pragma once

#include "editor/PanelRowViewComponent.h"
#include "panels/DelayComponent.h"
#include "panels/EffectComponents.h"

class QZVCorvantaOTAudioProcessor;

// The page of the studio effects: the delay, the plate reverb and the lo-fi filter.
class EffectsViewComponent : public PanelRowViewComponent
{
public:
    EffectsViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);

    DelayComponent& getDelay() { return delay; }
    ReverbComponent& getReverb() { return reverb; }
    LofiComponent& getLofi() { return lofi; }

private:
    DelayComponent delay;
    ReverbComponent reverb;
    LofiComponent lofi;
};
