#pragma once

#include "editor/BaseAmpViewComponent.h"

// The page of chain A's amplifier.
class AmpAViewComponent : public BaseAmpViewComponent
{
public:
    AmpAViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);
};
