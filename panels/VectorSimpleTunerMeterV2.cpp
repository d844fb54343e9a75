/*
 * Draws a dot whose horizontal position follows a value from 0 to 1, with a fixed ring at the
 * centre as the target. setValue snaps the value and asks for a repaint when the step changes;
 * painting then works out dot, ring and colour afresh from the shown value and the current size,
 * so a resize needs no extra bookkeeping.
 */
#include "panels/VectorSimpleTunerMeterV2.h"

#include <algorithm>

// At least one step is assumed, so the interval never divides by zero; 100 steps give 0.01.
VectorSimpleTunerMeterV2::VectorSimpleTunerMeterV2(juce::Colour dot, int steps, const juce::String& name)
    : juce::Component(name), dotColour(dot), range(0.0f, 1.0f, 1.0f / static_cast<float>(std::max(steps, 1)))
{
    setOpaque(false);
}

void VectorSimpleTunerMeterV2::setValue(float value)
{
    rawValue = value;
    // Snapping also limits the value to 0..1, while rawValue keeps what was handed in.
    const float snapped = range.snapToLegalValue(value);
    if (snapped == shownValue)
        return;
    shownValue = snapped;
    repaint();
}

void VectorSimpleTunerMeterV2::setBackgroundColour(juce::Colour colour)
{
    backgroundColour = colour;
}

void VectorSimpleTunerMeterV2::setOutlineColour(juce::Colour colour)
{
    outlineColour = colour;
}

juce::Rectangle<float> VectorSimpleTunerMeterV2::dotArea() const
{
    const int w = getWidth();
    const int h = getHeight();
    const float d = 0.95f * static_cast<float>(h);
    const float r = d / 2.0f;
    // The dot stays inside the capsule at either end.
    const float half = static_cast<float>(h / 2);
    // The inner max keeps the upper bound from falling below the lower one on a meter narrower
    // than it is tall, which std::clamp requires.
    const float centre =
        std::clamp(static_cast<float>(w) * shownValue, half, std::max(half, static_cast<float>(w) - half));
    return {centre - r, half - r, d, d};
}

juce::Rectangle<float> VectorSimpleTunerMeterV2::ringArea() const
{
    const float d = 0.95f * static_cast<float>(getHeight());
    const float r = d / 2.0f;
    return {static_cast<float>(getWidth()) / 2.0f - r, static_cast<float>(getHeight()) / 2.0f - r, d, d};
}

juce::Colour VectorSimpleTunerMeterV2::getCurrentDotColour() const
{
    const auto dot = dotArea();
    // Both tests matter: at 400 by 12, a shown 0.46 puts the dot at about 178 to 190, short of the
    // ring at 194, so it keeps its normal colour.
    const bool inTune = dot.getWidth() > 0.0f && dot.intersects(ringArea()) && shownValue > 0.45f && shownValue < 0.55f;
    return inTune ? inTuneColour : dotColour;
}

void VectorSimpleTunerMeterV2::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(backgroundColour);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, h);
    g.setColour(outlineColour);
    g.drawRect(0.0f, 0.0f, w, h, 1.0f);
    g.setColour(getCurrentDotColour());
    g.fillEllipse(dotArea());
    g.setColour(juce::Colours::white);
    g.drawEllipse(ringArea(), 1.0f);
}
