#include "dsp/NoiseGate.h"

namespace Pyrane
{

NoiseGate::NoiseGate(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(name, NumParameters, 1, 1, sampleRate),
      // At the block's own rate: a later setSampleRate with the same rate is ignored and would
      // leave the detectors' time constants at another rate.
      gate(sampleRate)
{
    addParameter(Status, "Status", 1.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(Threshold, "Threshold", 0.4f, ParameterRange(-90.0f, 0.0f, 0));
    addParameter(Attack, "Attack", 0.1f, ParameterRange(0.01f, 50.0f, 0));
    addParameter(Decay, "Decay", 0.25f, ParameterRange(1.0f, 200.0f, 0));
}

void NoiseGate::parameterChanged(int index, float value)
{
    switch (index)
    {
    case Status:
        setProcessingState(value >= 0.5f ? Process : Bypass);
        break;
    case Threshold:
        gate.setThreshold(getParameterRealValue(Threshold));
        break;
    case Attack:
        gate.setAttackTime(getParameterRealValue(Attack));
        break;
    case Decay:
        gate.setReleaseTime(getParameterRealValue(Decay));
        break;
    default:
        break;
    }
}

void NoiseGate::parameterRangeChanged(int index, const ParameterRange&)
{
    // A new range moves the real value of the stored setting.
    if (index != Status)
        parameterChanged(index, getParameterValue(index));
}

void NoiseGate::sampleRateChanged(float newRate)
{
    gate.setSampleRate(newRate);
}

void NoiseGate::resetState()
{
    gate.reset();
}

void NoiseGate::processKernelMono(const double* in, double* out, int n)
{
    gate.processBlock(in, out, n);
}

} // namespace Pyrane
