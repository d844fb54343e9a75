#pragma once

#include "framework/juce_ext/AudioApplicationEditor.h"

// The base of the editor's popups (tuner, input level, MIDI bindings): a panel laid over the
// editor that turns modal while it shows, with a half-transparent black layer between itself and
// the rest of the outermost editor; hidden, the layer goes and the modal state ends. A popup
// with no editor above it stays modal without the layer. Subclasses show and hide themselves
// and offer their own close control. Message thread.
class BasePopupComponent : public Pyrane::juce_ext::AudioApplicationEditor
{
public:
    // Fills itself black at alpha 128; lives in the popup's parent while the popup shows.
    class BackgroundDimmer : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
    };

    BasePopupComponent(Pyrane::juce_ext::AudioApplication& processor, const juce::String& name);
    ~BasePopupComponent() override;

    void afterVisibilityChanged() override;

    BackgroundDimmer& getDimmer() noexcept { return dimmer; }

private:
    BackgroundDimmer dimmer;
};
