#pragma once

#include "circuits/TripleBuffer.h"
#include "dsp/VicanekFilter.h"
#include "models/AudioProcessorLite.h"

namespace PyraneLib
{

// The lo-fi effect: a soft clipper with a drive and a matching make-up gain, then a matched
// second-order band-pass centred on the "Frequency" knob. Double precision, block by block.
//
// Threads: setParameter and prepare come from the thread that changes parameters or prepares the
// block (one producer) while the audio thread processes. Each change is designed there and handed
// over whole through a triple buffer; the audio thread adopts the newest set at the start of a
// block, so it never runs half-written coefficients. The band-pass history is kept across designs.
class LoFi : public AudioProcessorLite<double>
{
public:
    enum Parameter
    {
        status,
        gain,
        frequency,
        parameterTotal
    };

    explicit LoFi(float sampleRate);

    void prepare(float rate) override;
    void setParameter(int index, float value) override;
    void reset() override;
    void processActive(const double* in, double* out, int n) override;

    // The drive and make-up of a "Gain" value, in single precision as the knob computes them.
    static float driveOf(float x) noexcept { return 39.0f * x + 1.0f; }
    static float makeUpOf(float x) noexcept { return (4.0f * x + 1.0f) / (39.0f * x + 1.0f); }
    // The band-pass centre of a "Frequency" value, Hz.
    static float centreOf(float x) noexcept { return 100.0f + 6900.0f * (9.0f * x / (8.0f * x + 1.0f)); }

    // The shaper on one sample.
    static double shape(double x, double drive, double makeUp) noexcept;

    // The running band-pass (the audio thread's copy), for inspection with the audio stopped.
    const Pyrane::VicanekFilter<double>& getBandPass() const noexcept { return bandPass; }

private:
    struct Settings
    {
        double drive = 1.0;
        double makeUp = 1.0;
        double a1 = 0.0, a2 = 0.0, b0 = 0.0, b1 = 0.0, b2 = 0.0;
    };

    void publish();

    // Producer side: the knob state and the design record.
    Settings pending;
    Pyrane::VicanekFilter<double> design;
    TripleBuffer<Settings> exchange;

    // Audio side.
    Settings current;
    Pyrane::VicanekFilter<double> bandPass;
};

} // namespace PyraneLib
