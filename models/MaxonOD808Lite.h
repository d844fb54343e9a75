#pragma once

#include "circuits/FilterFactorizerWrapper.h"
#include "circuits/TripleBuffer.h"
#include "models/AudioProcessorLite.h"
#include "models/MaxonOD808Filters.h"

namespace PyraneLib
{

// The overdrive pedal after the Maxon OD808, per sample in double precision: the input buffer, a
// 716 Hz high-pass into the clipping amplifier (gain, corner and output level follow Overdrive), a
// rational soft clipper, a one-pole low-pass for the clipping stage's feedback capacitor, the
// clipped branch added to the clean buffered signal, then the tone and level stage.
//
// Threads: setParameter may run on a control thread while the audio thread processes. The drive
// settings reach the audio thread whole through a triple buffer, tone and level through the
// wrapper's own coefficient slots, the status through an atomic word. prepare and reset run on the
// audio thread (or with it stopped).
class MaxonOD808Lite : public AudioProcessorLite<double>
{
public:
    enum Parameter
    {
        status,
        overdrive,
        tone,
        balance,
        parameterTotal
    };

    // The clipping amplifier's settings for one Overdrive value.
    struct Drive
    {
        double gain = 1.0;    // feedback resistance over 4.7 k
        float corner = 0.0f;  // low-pass corner, Hz
        double level = 0.825; // output level factor
    };
    static Drive driveFor(float x);

    // Linear within +-0.12, rational beyond, meeting the line with slope 1 and tending to +-0.6.
    static double clip(double d) noexcept;

    explicit MaxonOD808Lite(float rate);

    void prepare(float rate) override;
    void setParameter(int index, float value) override;
    void reset() override;
    void processActive(const double* in, double* out, int n) override;

    // Inspection (not while the audio thread processes).
    double getHighPassCoefficient() const { return k; }
    double getLowPassCoefficient() const { return alpha; }
    const Drive& getDrive() const { return drive; }
    const MaxonOD808InputBuffer& getInputBuffer() const { return inputBuffer; }
    const MaxonOD808ToneLevelOutputBuffer& getToneLevelFilter() const { return toneLevel.getFilter(); }

private:
    void adoptDrive() noexcept;

    MaxonOD808InputBuffer inputBuffer;
    FilterFactorizerWrapper<double, MaxonOD808ToneLevelOutputBuffer, 5> toneLevel;
    TripleBuffer<Drive> pendingDrive;
    Drive drive;
    double k;                   // high-pass coefficient
    double highPassInput = 0.0; // previous input and output of the high-pass
    double highPassOutput = 0.0;
    float highPassRate;
    double alpha = 1.0; // low-pass coefficient
    double lowPass = 0.0;
    float lowPassRate;
};

} // namespace PyraneLib
