#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"

class QZVCorvantaOTAudioProcessor;

// The page of one chain's cabinet stage (chain slot 0 for A, 1 for B), of the design size. It
// shows no control yet.
class CabViewComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    CabViewComponent(QZVCorvantaOTAudioProcessor& processor, int chainSlot, const juce::String& name);

    int getChainSlot() const noexcept { return chainSlot; }

private:
    const int chainSlot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CabViewComponent)
};
