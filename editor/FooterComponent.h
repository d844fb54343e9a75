#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"

class QZVCorvantaOTAudioProcessor;

// The control strip of normal (single-chain) mode: a full-canvas overlay of the design size, kept
// on top of the pages, that lets clicks on its empty area through to them. It holds no controls
// yet.
class FooterComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    FooterComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);

    // Shows the tuner popup when it is hidden, hides it when it shows.
    void toggleTunerPopup();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FooterComponent)
};
