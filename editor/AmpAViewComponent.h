#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"

class QZVCorvantaOTAudioProcessor;

// The page of chain A's amplifier, of the design size. It shows no panel yet.
class AmpAViewComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    AmpAViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);

    // True while the amplifier-model selector covers the page.
    bool isModelSelectorOpen() const { return false; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmpAViewComponent)
};
