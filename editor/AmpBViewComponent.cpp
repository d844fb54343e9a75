#include "editor/AmpBViewComponent.h"

#include "editor/DesignCanvas.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

AmpBViewComponent::AmpBViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name)
    : AudioApplicationEditor(processor, name)
{
    createResizeHelper(DesignCanvas::width, DesignCanvas::height);
}
