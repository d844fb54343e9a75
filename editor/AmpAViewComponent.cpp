#include "editor/AmpAViewComponent.h"

#include "editor/DesignCanvas.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

AmpAViewComponent::AmpAViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name)
    : AudioApplicationEditor(processor, name)
{
    createResizeHelper(DesignCanvas::width, DesignCanvas::height);
}
