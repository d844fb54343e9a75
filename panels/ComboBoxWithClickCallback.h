#pragma once

#include "panels/MidiConfigurableControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A combo box that tells its owner each time its list is about to open (so the owner can fill
// it), can report a choice of the item already selected, and knows whether a choice of the user
// still waits for its change notification: an owner that shows the processor's state sets the
// box with setSelectedIdQuietly on each refresh, and leaves it alone while isUserChangePending
// (JUCE 7 keeps its own pending flag private). A choice from the list is reported with the id of
// the item chosen, also when the box was emptied or set again while the list showed.
class ComboBoxWithClickCallback : public MidiAwareControl<juce::ComboBox>, private juce::ComboBox::Listener
{
public:
    explicit ComboBoxWithClickCallback(const juce::String& name);
    ~ComboBoxWithClickCallback() override;

    std::function<void()> onClick;
    // Choosing the selected item again is reported too (a preset chosen again is reloaded).
    bool reportsChoiceOfSelectedItem = false;

    void setSelectedIdQuietly(int id);
    // Shows text (selecting the first item of that text, if any) without notifying.
    void setTextQuietly(const juce::String& text);
    // The user's choice, taken by a listener that acts on it: the owner may show its state again.
    int takeUserChoice();
    // True from the user's choice (the moment an item of the list is chosen) until the box's
    // listeners have been told of it.
    bool isUserChangePending() const;

    void showPopup() override;

private:
    void comboBoxChanged(juce::ComboBox*) override;
    void itemChosen(int id);
    void listClosed();

    int lastQuietId = 0;
    // The item chosen from the list until the listeners have heard of it.
    int listChoice = 0;
    // JUCE reports no choice of the item already selected: the box does, once the list has closed.
    bool choseSelectedItem = false;
};
