/*
 * Paints a vertical bar split at the shown level and limits repainting to the strip that changed.
 * setLevel snaps the input, compares it with the step on screen and invalidates the difference;
 * paint rebuilds the bar from shownLevel alone. levelForReadOut is a separate curve that callers
 * apply before handing a level in.
 */
#include "panels/VectorVerticalMeter.h"

#include "editor/style/GuiStyle.h"

#include <algorithm>
#include <cmath>

VectorVerticalMeter::VectorVerticalMeter(juce::Colour lit, juce::Colour unlit, int steps, const juce::String& name)
    : juce::Component(name), litColour(lit), unlitColour(unlit),
      range(0.0, 1.0, 1.0 / static_cast<double>(std::max(steps, 1)))
{
    // An opaque component must cover all of its area, since JUCE then skips painting what lies
    // behind; paint fills the whole bounds in each branch.
    setOpaque(lit.isOpaque() && unlit.isOpaque());
}

void VectorVerticalMeter::setLevel(float level)
{
    rawLevel = level;
    const double snapped = range.snapToLegalValue(level);
    if (snapped == shownLevel)
        return;
    // The band between the old and the new level, half a pixel beyond each.
    const double height = getHeight();
    // y grows downwards, so the higher level gives the top. At height 100, going from 0.375 to
    // 0.625 gives top 37 and band 26, which covers both bar edges at 62.5 and 37.5.
    const double top = height * (1.0 - std::max(shownLevel, snapped)) - 0.5;
    const double band = std::max(std::abs(snapped - shownLevel) * height + 1.0, 0.0);
    shownLevel = snapped;
    const int y = juce::roundToInt(top);
    lastRepaintArea = {0, y, getWidth(), juce::roundToInt(top + band) - y};
    ++repaintRequests;
    repaint(lastRepaintArea);
}

VectorVerticalMeter VectorVerticalMeter::makeLevelMeter()
{
    const juce::Colour lit = GuiStyle::accentGreenColour();
    // The same hue and saturation, still opaque.
    return VectorVerticalMeter(lit, lit.withBrightness(0.2f), 48, {});
}

float VectorVerticalMeter::levelForReadOut(float readOut)
{
    // A NaN read-out shows empty.
    const float x = readOut > 0.0f ? std::min(readOut, 1.0f) : 0.0f;
    return 9.0f * x / (8.0f * x + 1.0f);
}

void VectorVerticalMeter::paint(juce::Graphics& g)
{
    if (shownLevel <= 0.0)
    {
        g.fillAll(unlitColour);
        return;
    }
    if (shownLevel >= 1.0)
    {
        g.fillAll(litColour);
        return;
    }
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    const auto unlitHeight = static_cast<float>(1.0 - shownLevel) * h;
    g.setColour(unlitColour);
    g.fillRect(0.0f, 0.0f, w, unlitHeight);
    g.setColour(litColour);
    g.fillRect(0.0f, unlitHeight, w, h - unlitHeight);
}
