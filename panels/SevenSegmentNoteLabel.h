#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The tuner's note name in the seven-segment face. That face has no sharp sign, so a "#" is
// drawn in Inter of the same height right after the letter. The two are placed together as the
// label's justification says and squeezed sideways, down to the label's minimum horizontal scale,
// when they are wider than it.
class SevenSegmentNoteLabel : public juce::Label
{
public:
    SevenSegmentNoteLabel();

    // The text as laid out: the letter in the label's font, the sharp in Inter.
    juce::AttributedString getLayoutText() const;

    void paint(juce::Graphics& g) override;
};
