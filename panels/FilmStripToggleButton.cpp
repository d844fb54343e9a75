/*
 * Chooses between two stacked frames by toggle state or mouse press, and uses that choice for both
 * drawing and hit testing.
 */
#include "panels/FilmStripToggleButton.h"

#include "panels/FilmStrip.h"

FilmStripToggleButton::FilmStripToggleButton(const juce::Image& stripImage, bool isInverted, const juce::String& name,
                                             bool defaultHitTest)
    : strip(stripImage), frameWidth(stripImage.isValid() ? stripImage.getWidth() : 0),
      frameHeight(stripImage.isValid() ? stripImage.getHeight() / 2 : 0), inverted(isInverted),
      useDefaultHitTest(defaultHitTest)
{
    setName(name);
    setSize(frameWidth, frameHeight);
}

int FilmStripToggleButton::getFrame(bool isButtonDown) const
{
    const bool on = showsPressedState ? isButtonDown : getToggleState();
    // Works as an exclusive or: off but inverted gives frame 1, on and inverted gives 0.
    return on != inverted ? 1 : 0;
}

void FilmStripToggleButton::paintButton(juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    FilmStrip::drawFrame(g, strip, frameWidth, frameHeight, getFrame(shouldDrawButtonAsDown), getWidth(), getHeight());
}

bool FilmStripToggleButton::hitTest(int x, int y)
{
    if (useDefaultHitTest)
        return juce::ToggleButton::hitTest(x, y);
    // JUCE passes no pressed flag here as it does to paintButton, so isDown() supplies it.
    return FilmStrip::isOpaqueAt(strip, frameWidth, frameHeight, getFrame(isDown()), getWidth(), getHeight(), x, y);
}
