#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"

class QZVCorvantaOTAudioProcessor;

// The control strip of mixer mode, in place of the footer while "Mixer Mode" is on: a
// full-canvas overlay of the design size that lets clicks on its empty area through. It holds no
// controls yet.
class FooterMixerComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    FooterMixerComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);

    // Shows the tuner popup when it is hidden, hides it when it shows.
    void toggleTunerPopup();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FooterMixerComponent)
};
