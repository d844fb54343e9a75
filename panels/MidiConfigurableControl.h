#pragma once

#include "core/Variant.h"
#include "framework/juce_ext/AudioApplication.h"
#include "panels/ConfigurableControl.h"

#include <functional>

// What one control binds when it learns a MIDI controller: a host parameter (0..156) or an
// editor feature (0x10000 "Preset - Next" .. 0x10004 "Tap Tempo"), the range a controller is
// mapped into (min above max inverts it), the binding's data and whether it taps a tempo.
struct MidiLearnTarget
{
    int targetIndex = -1; // -1: nothing to learn
    float min = 0.0f;
    float max = 1.0f;
    Pyrane::Variant data;
    bool tap = false;
};

// The context menu of a control that can learn a MIDI binding: "MIDI Learn - Preset" and "MIDI
// Learn - Global" hand the processor a request for the control's target, stored with the preset
// or in the global bindings file. Message thread.
class MidiConfigurableControl : public ConfigurableControl
{
public:
    using RequestCallback = std::function<void(Pyrane::juce_ext::MidiLearnRequest&)>;

    // The listener is the processor, or null (no learning); the callback, when set, may change
    // each request before the listener gets it and must outlive the control. The two items are
    // added to the menu once, however often this is called.
    void setMidiLearnTarget(Pyrane::juce_ext::MidiLearnListener* listener, const MidiLearnTarget& target,
                            RequestCallback* callback);

    const MidiLearnTarget& getMidiLearnTarget() const noexcept { return target; }

private:
    void requestLearn(int scope);

    MidiLearnTarget target;
    Pyrane::juce_ext::MidiLearnListener* listener = nullptr;
    RequestCallback* requestCallback = nullptr;
    bool learnItemsAdded = false;
};

// A JUCE control with the learnable context menu: presses and drags that would open the menu
// (or that a subclass takes for itself, see swallowsMouseDown) never reach the JUCE base, and
// their release opens the menu.
template <class Control> class MidiAwareControl : public Control, public MidiConfigurableControl
{
public:
    using Control::Control;

    void mouseDown(const juce::MouseEvent& e) override
    {
        swallowing = shouldShowMenu(e.mods) || swallowsMouseDown(e);
        if (!swallowing)
            Control::mouseDown(e);
    }
    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (!swallowing && !shouldShowMenu(e.mods))
            Control::mouseDrag(e);
    }
    void mouseUp(const juce::MouseEvent& e) override
    {
        const bool swallowed = swallowing;
        swallowing = false;
        if (shouldShowMenu(e.mods))
            showMenu();
        else if (!swallowed)
            Control::mouseUp(e);
    }

protected:
    // A press that the control handles itself instead of its base; the drag and release that
    // follow are kept from the base too.
    virtual bool swallowsMouseDown(const juce::MouseEvent&) { return false; }

private:
    bool swallowing = false;
};
