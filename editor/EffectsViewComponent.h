#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"

class QZVCorvantaOTAudioProcessor;

// The page of the delay, reverb and lo-fi effects, of the design size. It shows no panel yet.
class EffectsViewComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    EffectsViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EffectsViewComponent)
};
