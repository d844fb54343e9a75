#include "editor/PedalsViewComponent.h"

#include "editor/DesignCanvas.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

PedalsViewComponent::PedalsViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name)
    : AudioApplicationEditor(processor, name)
{
    createResizeHelper(DesignCanvas::width, DesignCanvas::height);
}
