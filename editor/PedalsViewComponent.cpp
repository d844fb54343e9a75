/*
 * Builds the overdrive, Malvorn and routing panels as members and hands their addresses to the
 * base page, which shows them.
 */
#include "editor/PedalsViewComponent.h"

#include "processor/QZVCorvantaOTAudioProcessor.h"

PedalsViewComponent::PedalsViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name)
    : PanelRowViewComponent(processor, name), overdrive(processor, "Overdrive View"),
      malvorn(processor, "Malvorn View"), routing(processor, "Routing Pedal View")
{
    showPanels({&overdrive, &malvorn, &routing});
}
