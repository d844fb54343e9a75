/*
 * Derives the frame afresh from the slider's value for both painting and hit testing, so the
 * clickable shape is the one drawn.
 */
#include "panels/FilmStripKnob.h"

#include "panels/FilmStrip.h"

#include <algorithm>

// frameCount is raised to at least 1 before frameHeight divides by it, which depends on the header
// declaring frameCount first.
FilmStripKnob::FilmStripKnob(const juce::Image& stripImage, int frames, bool isReversed, const juce::String& name,
                             bool defaultHitTest)
    : SliderMidiAware(juce::Slider::RotaryVerticalDrag, name), strip(stripImage), frameCount(std::max(frames, 1)),
      imageWidth(stripImage.getWidth()), frameHeight(stripImage.getHeight() / frameCount), reversed(isReversed),
      useDefaultHitTest(defaultHitTest)
{
    setSize(imageWidth, frameHeight);
}

int FilmStripKnob::getCurrentFrame() const
{
    const double span = getMaximum() - getMinimum();
    // A range without width counts as position 0 instead of dividing by zero.
    return FilmStrip::frameFor(span > 0.0 ? (getValue() - getMinimum()) / span : 0.0, frameCount, reversed);
}

void FilmStripKnob::paint(juce::Graphics& g)
{
    FilmStrip::drawFrame(g, strip, imageWidth, frameHeight, getCurrentFrame(), getWidth(), getHeight());
}

bool FilmStripKnob::hitTest(int x, int y)
{
    if (useDefaultHitTest)
        return SliderMidiAware::hitTest(x, y);
    return FilmStrip::isOpaqueAt(strip, imageWidth, frameHeight, getCurrentFrame(), getWidth(), getHeight(), x, y);
}
