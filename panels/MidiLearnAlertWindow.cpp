/*
 * Shows the learn prompt above other windows and makes input outside it end the modal state just
 * as Cancel does.
 */
#include "panels/MidiLearnAlertWindow.h"

MidiLearnAlertWindow::MidiLearnAlertWindow()
    : juce::AlertWindow("MIDI Learn", "Press or move the MIDI control to bind to this feature",
                        juce::MessageBoxIconType::NoIcon)
{
    addButton("Cancel", cancelled, juce::KeyPress(juce::KeyPress::escapeKey));
    setAlwaysOnTop(true);
}

void MidiLearnAlertWindow::inputAttemptWhenModal()
{
    exitModalState(cancelled);
}
