#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The tuner's deviation display: a dot moving in a capsule, 0.5 the middle (in tune), turning
// lime while it is within the middle tenth and over the centre ring. The value shown is the
// last one handed in, snapped to the meter's steps; a change of step repaints it. Message thread.
class VectorSimpleTunerMeterV2 : public juce::Component
{
public:
    VectorSimpleTunerMeterV2(juce::Colour dotColour, int steps, const juce::String& name);

    void setValue(float value);
    float getValue() const noexcept { return rawValue; }
    float getShownValue() const noexcept { return shownValue; }
    // The owner repaints.
    void setBackgroundColour(juce::Colour colour);
    void setOutlineColour(juce::Colour colour);

    // The dot's colour at the shown value and the current size.
    juce::Colour getCurrentDotColour() const;

    void paint(juce::Graphics& g) override;

private:
    juce::Rectangle<float> dotArea() const;
    juce::Rectangle<float> ringArea() const;

    float rawValue = 0.0f;
    float shownValue = 0.0f;
    juce::Colour dotColour;
    juce::Colour inTuneColour{50, 205, 50};
    juce::Colour outlineColour{255, 255, 255};
    juce::Colour backgroundColour{0, 0, 0};
    juce::NormalisableRange<float> range;
};
