#include "editor/FooterMixerComponent.h"

#include "editor/DesignCanvas.h"
#include "processor/QZVCorvantaOTAudioProcessor.h"

FooterMixerComponent::FooterMixerComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name)
    : AudioApplicationEditor(processor, name)
{
    createResizeHelper(DesignCanvas::width, DesignCanvas::height);
    // The pages below take the clicks that no control of the strip takes.
    setInterceptsMouseClicks(false, true);
}

void FooterMixerComponent::toggleTunerPopup()
{
    // There is no tuner popup to show yet.
}
