#pragma once

#include "dsp/Gate.h"
#include "dsp/ProgrammableSpecializedAudioProcessor.h"

namespace Pyrane
{

// The noise gate block of the input chain: one input, one output, a Gate core in double
// precision, fed through the mono entry point. Parameters (linear ranges, read as real values):
// 0 "Status" (processing at 0.5 and above, else bypassed with the gain kept), 1 "Threshold" in
// dB, 2 "Attack" and 3 "Decay" in ms. The owner may replace the ranges of 1 to 3; the gate
// then takes the real value of the stored setting through the new range.
//
// Until the owner applies a program the gate runs at threshold 0 dB, attack 10 ms and release
// 100 ms.
class NoiseGate : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameters
    {
        Status = 0,
        Threshold = 1,
        Attack = 2,
        Decay = 3,
        NumParameters = 4
    };

    NoiseGate(const String& name, float sampleRate);

    void parameterChanged(int index, float value) override;
    void parameterRangeChanged(int index, const ParameterRange& range) override;

    const Gate<double>& getGate() const { return gate; }

protected:
    void sampleRateChanged(float newRate) override;
    void resetState() override;
    void processKernelMono(const double* in, double* out, int n) override;

private:
    Gate<double> gate;
};

} // namespace Pyrane
