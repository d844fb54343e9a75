/*
 * Hands two effect panels their canvases; the lookup results are dereferenced at once, so both
 * titles must exist in PanelLayouts.
 */
#include "panels/EffectComponents.h"

ReverbComponent::ReverbComponent(Pyrane::juce_ext::AudioApplication& application, const juce::String& name)
    : SkinnedPanel(application, name, *PanelLayouts::findCanvas("Reverb View"))
{
}

LofiComponent::LofiComponent(Pyrane::juce_ext::AudioApplication& application, const juce::String& name)
    : SkinnedPanel(application, name, *PanelLayouts::findCanvas("Lofi View"))
{
}
