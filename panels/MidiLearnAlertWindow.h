#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window shown while the processor waits for a MIDI control to learn. "Cancel", Escape or a
// click anywhere outside it end it with 1. It is passive: its owner enters its modal state while
// the processor is learning and ends it with 0 when the learn has completed.
class MidiLearnAlertWindow : public juce::AlertWindow
{
public:
    static constexpr int cancelled = 1;
    static constexpr int learned = 0;

    MidiLearnAlertWindow();

    void inputAttemptWhenModal() override;
};
