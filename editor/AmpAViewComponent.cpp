/*
 * Binds the shared amplifier page to the host parameter ampAModel.
 */
#include "editor/AmpAViewComponent.h"

#include "processor/HostParameter.h"

AmpAViewComponent::AmpAViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name)
    : BaseAmpViewComponent(processor, HostParameter::ampAModel, name)
{
}
