/*
 * Setting the ratio and resizing both recompute only the font's height, so a ratio of 0.5 on a
 * label 40 high gives 20.
 */
#include "panels/AutoResizableLabel.h"

AutoResizableLabel::AutoResizableLabel(const juce::String& name, const juce::String& text) : juce::Label(name, text)
{
}

void AutoResizableLabel::setFontHeightRatio(const juce::Font& font, float ratio)
{
    fontHeightRatio = ratio;
    setFont(font.withHeight(static_cast<float>(getHeight()) * ratio));
}

void AutoResizableLabel::resized()
{
    juce::Label::resized();
    setFont(getFont().withHeight(static_cast<float>(getHeight()) * fontHeightRatio));
}
