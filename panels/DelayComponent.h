#pragma once

#include "panels/AutoResizableLabel.h"
#include "panels/SkinnedPanel.h"

#include <array>

class QZVCorvantaOTAudioProcessor;

// The ping-pong delay's panel of the effects view. Beside the common pattern: the delay time
// shows in milliseconds, or with tempo sync as a note value, each with a knob and a field of its
// own at one place; the time, note and wet fields take typed values; and a tap button sets the
// delay time from the rhythm of the clicks, through a counter that every delay panel of the
// process shares. Message thread.
class DelayComponent : public SkinnedPanel
{
public:
    DelayComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);

    void slowRefresh() override;
    void buttonClicked(juce::Button* button) override;

    // A tap at a time in ms since 1970 (a click taps now). The third of three taps, each at most
    // 3000 ms after the one before, sets the delay time to their mean interval.
    void tapAt(juce::int64 timeMs);

    // The note values of the synced delay, shortest first; parameter value (i + 0.5) / 21 is note i.
    static const std::array<const char*, 21>& getNoteTexts();

    juce::Label& getTimeField() { return timeField; }
    juce::Label& getNoteField() { return noteField; }
    juce::Label& getWetField() { return wetField; }

private:
    juce::String timeText() const;
    juce::String noteText() const;
    juce::String wetText() const;
    // A delay time in ms as the parameter's value, clamped to the delay's range.
    float normalisedTime(double milliseconds) const;
    void commitTime();
    void commitNote();
    void commitWet();

    AutoResizableLabel timeField, noteField, wetField;
    // The delay blocks' Delay Time range in ms, fixed when the processor was built.
    const float minimumTime, maximumTime;
};
