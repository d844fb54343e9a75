#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A bar meter filling upwards from the bottom in its lit colour over its unlit one. The level
// shown is the last one handed in, snapped to the meter's steps; a new level repaints only the
// band between the old and the new one, and nothing when the step stays. No ballistics: the
// processor's detectors and the owner's refresh smooth the level. Message thread.
class VectorVerticalMeter : public juce::Component
{
public:
    // Opaque when both colours are.
    VectorVerticalMeter(juce::Colour litColour, juce::Colour unlitColour, int steps, const juce::String& name);

    // Level 0..1; beyond the ends it shows the end.
    virtual void setLevel(float level);
    // The editor's level meters: the accent green over a dark shade of it, in 48 steps.
    static VectorVerticalMeter makeLevelMeter();
    // The level the editor's meters show for a read-out x: 9x / (8x + 1), x limited to 0..1, so
    // quiet signals move it visibly (0.1 fills half).
    static float levelForReadOut(float readOut);

    double getLevel() const noexcept { return rawLevel; }
    double getShownLevel() const noexcept { return shownLevel; }
    // The area the last change asked to repaint (empty before any change) and how many changes
    // asked, for tests.
    juce::Rectangle<int> getLastRepaintArea() const noexcept { return lastRepaintArea; }
    int getRepaintRequests() const noexcept { return repaintRequests; }

    void paint(juce::Graphics& g) override;

private:
    juce::Colour litColour;
    juce::Colour unlitColour;
    double rawLevel = 0.0;
    double shownLevel = 0.0;
    juce::NormalisableRange<double> range;
    juce::Rectangle<int> lastRepaintArea;
    int repaintRequests = 0;
};
