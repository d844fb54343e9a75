/*
 * Passes pointers to its three member panels, already built when the constructor body runs, to the
 * base class's showPanels().
 */
#include "editor/EffectsViewComponent.h"

#include "processor/QZVCorvantaOTAudioProcessor.h"

EffectsViewComponent::EffectsViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name)
    : PanelRowViewComponent(processor, name), delay(processor, "Delay Pedal"), reverb(processor, "Reverb View"),
      lofi(processor, "Lofi View")
{
    showPanels({&delay, &reverb, &lofi});
}
