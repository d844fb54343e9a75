#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"

class QZVCorvantaOTAudioProcessor;

// The page of the stomp boxes, of the design size. It shows no panel yet.
class PedalsViewComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    PedalsViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PedalsViewComponent)
};
