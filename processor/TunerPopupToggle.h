#pragma once

// What the processor asks of its open editor when the MIDI feature "Tuner - Show/Hide" fires.
// The processor's library knows no GUI class: the product editor implements this, and an editor
// without a tuner (the generic one) does not, so the feature then does nothing. Message thread.
class TunerPopupToggle
{
public:
    virtual ~TunerPopupToggle() = default;

    // Shows the tuner popup when it is hidden, hides it when it shows.
    virtual void toggleTunerPopup() = 0;
};
