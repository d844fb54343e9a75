/*
 * Binds the shared amplifier page to the host parameter ampBModel.
 */
#include "editor/AmpBViewComponent.h"

#include "processor/HostParameter.h"

AmpBViewComponent::AmpBViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name)
    : BaseAmpViewComponent(processor, HostParameter::ampBModel, name)
{
}
