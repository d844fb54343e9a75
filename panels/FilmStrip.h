#pragma once

#include <juce_graphics/juce_graphics.h>

// A film strip: one image stacking a control's states as equal-height frames, top to bottom.
// A frame's height is the image's height over the frame count (integer division); rows left
// below the last frame are never drawn.
namespace FilmStrip
{
// The frame for a position 0..1 among `frames`: int(frames x position), clamped to the strip,
// counted from the bottom when reversed.
int frameFor(double position, int frames, bool reversed);

// Draws the frame stretched over (0, 0, width, height), cutting nothing out of the strip.
void drawFrame(juce::Graphics& g, const juce::Image& strip, int frameWidth, int frameHeight, int frame, int width,
               int height);

// Whether the strip pixel under (x, y) of a component of the given size showing `frame` has any
// alpha, so that clicks on a control's transparent corners pass through.
bool isOpaqueAt(const juce::Image& strip, int frameWidth, int frameHeight, int frame, int width, int height, int x,
                int y);
} // namespace FilmStrip
