#include "editor/EffectsViewComponent.h"

#include "editor/DesignCanvas.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

EffectsViewComponent::EffectsViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name)
    : AudioApplicationEditor(processor, name)
{
    createResizeHelper(DesignCanvas::width, DesignCanvas::height);
}
