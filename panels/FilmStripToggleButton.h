#pragma once

#include "panels/MidiConfigurableControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A switch or lamp drawn from a two-frame strip: the top frame off, the lower one on (the other
// way round when inverted). One that shows its pressed state follows the mouse being held on it
// instead of its toggle state. Clicks hit only its opaque pixels unless it uses the plain hit
// test. A missing strip gives frames of size 0 that draw nothing.
class FilmStripToggleButton : public MidiAwareControl<juce::ToggleButton>
{
public:
    FilmStripToggleButton(const juce::Image& strip, bool inverted, const juce::String& name, bool useDefaultHitTest);

    // Set by owners right after construction.
    bool showsPressedState = false;

    // 0 the top frame, 1 the lower one.
    int getFrame(bool isButtonDown) const;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    bool hitTest(int x, int y) override;

private:
    juce::Image strip;
    int frameWidth;
    int frameHeight;
    bool inverted;
    bool useDefaultHitTest;
};
