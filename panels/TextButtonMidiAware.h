#pragma once

#include "panels/MidiConfigurableControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A plain text button with the learnable context menu.
class TextButtonMidiAware : public MidiAwareControl<juce::TextButton>
{
public:
    explicit TextButtonMidiAware(const juce::String& name);
};
