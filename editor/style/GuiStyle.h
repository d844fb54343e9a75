#pragma once

#include <juce_graphics/juce_graphics.h>

// The typefaces and colours that the editor, its views, panels and popups share. The faces are
// compiled into the program (Inter and a seven-segment display face), so no text depends on the
// fonts installed on the machine. Each object is made on first use (thread-safe) and kept until
// the process ends; none changes afterwards.
class GuiStyle
{
public:
    GuiStyle() = delete;

    static juce::Typeface::Ptr interRegularTypeface();
    static juce::Typeface::Ptr interBoldTypeface();
    static juce::Typeface::Ptr interItalicTypeface();
    // The tuner readouts' face. It has no "#": sharps are drawn in Inter.
    static juce::Typeface::Ptr digitalDisplayTypeface();

    static const juce::Colour& panelGreyColour();
    static const juce::Colour& backgroundColour();
    static const juce::Colour& tunerMiniBackgroundColour();
    static const juce::Colour& accentGreenColour();
    static const juce::Colour& outlineGreyColour();
    static const juce::Colour& textWhiteColour();
};
