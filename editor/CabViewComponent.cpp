#include "editor/CabViewComponent.h"

#include "editor/DesignCanvas.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

CabViewComponent::CabViewComponent(QZVCorvantaOTAudioProcessor& processor, int slot, const juce::String& name)
    : AudioApplicationEditor(processor, name), chainSlot(slot)
{
    createResizeHelper(DesignCanvas::width, DesignCanvas::height);
}
