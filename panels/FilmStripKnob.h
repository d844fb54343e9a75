#pragma once

#include "panels/SliderMidiAware.h"

// A knob drawn as one frame of a film strip: the frame follows the value, int(frames x
// position), the last one at the maximum, counted from the bottom when reversed. Clicks hit only
// where the frame is not transparent, unless it uses the plain rectangular hit test. A missing
// strip leaves a knob of size 0 that draws nothing and is never hit.
class FilmStripKnob : public SliderMidiAware
{
public:
    FilmStripKnob(const juce::Image& strip, int frameCount, bool reversed, const juce::String& name,
                  bool useDefaultHitTest);

    int getCurrentFrame() const;

    void paint(juce::Graphics& g) override;
    bool hitTest(int x, int y) override;

private:
    juce::Image strip;
    int frameCount;
    int imageWidth;
    int frameHeight;
    bool reversed;
    bool useDefaultHitTest;
};
