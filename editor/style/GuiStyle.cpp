/*
 * Turns font data compiled into the program and fixed RGB values into shared objects. Each
 * accessor keeps its object in a function-local static, so the first call builds it and later
 * calls hand out the same one. No accessor relies on another, so they can be called in any order.
 */
#include "editor/style/GuiStyle.h"

#include "EmbeddedFonts.h"

namespace
{
juce::Typeface::Ptr embedded(const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
}
} // namespace

juce::Typeface::Ptr GuiStyle::interRegularTypeface()
{
    // The initialiser runs once whatever it yields, so a null face would be kept as well and not
    // tried again.
    static const juce::Typeface::Ptr face =
        embedded(EmbeddedFonts::InterRegular_otf, EmbeddedFonts::InterRegular_otfSize);
    return face;
}

juce::Typeface::Ptr GuiStyle::interBoldTypeface()
{
    static const juce::Typeface::Ptr face = embedded(EmbeddedFonts::InterBold_otf, EmbeddedFonts::InterBold_otfSize);
    return face;
}

juce::Typeface::Ptr GuiStyle::interItalicTypeface()
{
    static const juce::Typeface::Ptr face =
        embedded(EmbeddedFonts::InterItalic_otf, EmbeddedFonts::InterItalic_otfSize);
    return face;
}

juce::Typeface::Ptr GuiStyle::digitalDisplayTypeface()
{
    static const juce::Typeface::Ptr face =
        embedded(EmbeddedFonts::DSEG7ClassicRegular_ttf, EmbeddedFonts::DSEG7ClassicRegular_ttfSize);
    return face;
}

const juce::Colour& GuiStyle::panelGreyColour()
{
    static const juce::Colour colour(30, 30, 30);
    return colour;
}

const juce::Colour& GuiStyle::backgroundColour()
{
    static const juce::Colour colour(23, 24, 25);
    return colour;
}

const juce::Colour& GuiStyle::tunerMiniBackgroundColour()
{
    // Equal to the background colour but a separate object, so either value can change without
    // moving the other.
    static const juce::Colour colour(23, 24, 25);
    return colour;
}

const juce::Colour& GuiStyle::accentGreenColour()
{
    static const juce::Colour colour(19, 235, 65);
    return colour;
}

const juce::Colour& GuiStyle::outlineGreyColour()
{
    static const juce::Colour colour(39, 39, 39);
    return colour;
}

const juce::Colour& GuiStyle::textWhiteColour()
{
    static const juce::Colour colour(255, 255, 255);
    return colour;
}
