#pragma once

#include <cstdint>

namespace Pyrane
{

// The modulation source of the ping-pong delay (one per channel) and of the plate reverb tank:
// a phase in [0, 1) stepping by frequency / rate per tick, shaped by one of five waveforms and
// scaled by amplitude and offset. A plain value record owned by its effect on the audio thread.
struct LowFrequencyOscillator
{
    enum Waveform
    {
        sine = 0,
        square = 1,
        risingRamp = 2,
        fallingRamp = 3,
        triangle = 4
    };

    // The waveform value at the current phase, scaled; then the phase advances. Unknown waveforms
    // produce 0 before scaling.
    double tick();

    void setFrequency(double hz);
    void setSampleRate(float rate);
    void reset() { phase = startPhase; }

    // The waveform in -1..1 at phase p.
    static double shape(int32_t waveform, double p);

    int32_t waveform = sine;
    double frequency = 1.0;
    float sampleRate = 44100.0f;
    double amplitude = 0.5;
    double offset = 0.5;
    double startPhase = 0.0;
    double phase = 0.0;
    double increment = 1.0 / 44100.0;

private:
    void updateIncrement();
};

} // namespace Pyrane
