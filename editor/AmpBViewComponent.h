#pragma once

#include "editor/BaseAmpViewComponent.h"

// The page of chain B's amplifier.
class AmpBViewComponent : public BaseAmpViewComponent
{
public:
    AmpBViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);
};
