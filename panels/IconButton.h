#pragma once

#include "panels/MidiConfigurableControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A text button with an icon drawn over its normal look, scaled to a share of the button and
// centred, keeping the icon's proportions.
class IconButton : public MidiAwareControl<juce::TextButton>
{
public:
    IconButton(const juce::Image& icon, float iconScale, const juce::String& name);

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image icon;
    float iconScale;
};

// An icon button that toggles when clicked and shows the lower half of its two-frame strip
// while on.
class FilmStripIconButton : public MidiAwareControl<juce::TextButton>
{
public:
    FilmStripIconButton(const juce::Image& strip, float iconScale, const juce::String& name);

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Image strip;
    float iconScale;
};
