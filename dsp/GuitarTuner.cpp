/*
 * Passes audio through or silences it while the first channel feeds the pitch analyser, and turns
 * the analyser's results into readings on request. Parameter changes arrive in parameterChanged,
 * which sets the processing state, the smoothing coefficient or the reference pitch. The smoothing
 * runs on the readout side and shares its coefficients through relaxed atomics.
 */
#include "dsp/GuitarTuner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Pyrane
{
namespace
{

constexpr double twoPi = 2.0 * std::numbers::pi;

} // namespace

GuitarTuner::GuitarTuner(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(name, numParameters, 2, 2, sampleRate),
      tuner(sampleRate, 440.0 * octaveFactor * 0.0625), smootherRate(sampleRate)
{
    setSmoothing(800.0);
    addParameter(status, "Status", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(mute, "Mute", 0.0f, ParameterRange(0.0f, 1.0f, 0));
    addParameter(sensitivity, "Sensitivity", 0.5f, ParameterRange(200.0f, 800.0f, 0));
    addParameter(calibrationFrequency, "CalibrationFrequency", 0.6f, ParameterRange(200.0f, 600.0f, 0));
    applyAll();
}

void GuitarTuner::parameterChanged(int index, float normalised)
{
    if (index < 0 || index >= numParameters)
        return;
    const float real = getParameterRange(index).fromNormalised(normalised);
    switch (index)
    {
    case status:
    case mute:
        updateState();
        break;
    case sensitivity:
        setSmoothing(real);
        break;
    case calibrationFrequency:
        // The tuner's reference lies five octaves below the calibration: 440 * 0.5 * 0.0625 =
        // 13.75 Hz. getCalibrationFrequency undoes this: 13.75 * 16 / 0.5 = 440.
        tuner.setReference(static_cast<float>(real * octaveFactor) * 0.0625f);
        break;
    default:
        break;
    }
}

void GuitarTuner::updateState()
{
    // Both stored values are read again whichever one changed, so the new value must be stored
    // before parameterChanged runs. Off wins over mute: the state is then Bypass, not Silence.
    const bool on = getParameterValue(status) >= 0.5f;
    const bool muted = getParameterValue(mute) >= 0.5f;
    setProcessingState(!on ? Bypass : (muted ? Silence : Process));
}

void GuitarTuner::setSmoothing(double cornerHz)
{
    // One-pole coefficient from the corner: 800 Hz at 48000 gives w = 0.105 and a = 0.095. A
    // higher corner follows new deviations faster.
    const double w = twoPi / smootherRate.load(std::memory_order_relaxed) * cornerHz;
    const double a = w / (w + 1.0);
    smoothing.store(a, std::memory_order_relaxed);
    smoothingComplement.store(1.0 - a, std::memory_order_relaxed);
}

void GuitarTuner::sampleRateChanged(float rate)
{
    // The smoother keeps its corner frequency.
    double a = smoothing.load(std::memory_order_relaxed);
    // At a = 1 the division by 1 - a below would be by zero.
    if (a >= 1.0)
        a = 0.999999;
    // Solves setSmoothing for the corner, with w = a / (1 - a). This needs the old rate, so the
    // new one is stored only afterwards.
    const auto corner = static_cast<float>(a / ((1.0 - a) * twoPi / smootherRate.load(std::memory_order_relaxed)));
    smootherRate.store(rate, std::memory_order_relaxed);
    setSmoothing(corner);
    tuner.setSampleRate(rate);
}

void GuitarTuner::resetState()
{
    tuner.getAnalyser().reset();
    smoothedDeviation = 0.0;
}

void GuitarTuner::processKernelMono(const double* in, double* out, int n)
{
    tuner.getAnalyser().feed(in, n);
    if (in != out)
        std::copy_n(in, std::max(n, 0), out);
}

void GuitarTuner::processKernelStereo(const double* inL, const double* inR, double* outL, double* outR, int n)
{
    tuner.getAnalyser().feed(inL, n);
    if (inL != outL)
        std::copy_n(inL, std::max(n, 0), outL);
    if (inR != outR)
        std::copy_n(inR, std::max(n, 0), outR);
}

void GuitarTuner::silenceMono(const double* in, double* out, int n)
{
    // Feed first: where in and out are one buffer, filling it would leave the analyser nothing but
    // zeros.
    tuner.getAnalyser().feed(in, n);
    std::fill_n(out, std::max(n, 0), 0.0);
}

void GuitarTuner::silenceStereo(const double* inL, const double*, double* outL, double* outR, int n)
{
    tuner.getAnalyser().feed(inL, n);
    std::fill_n(outL, std::max(n, 0), 0.0);
    std::fill_n(outR, std::max(n, 0), 0.0);
}

void GuitarTuner::getReading(TunerReading& reading) const
{
    reading.deviation = tuner.getDeviation();
    reading.frequency = tuner.getFrequency();
    // The note is derived from the frequency just read, so the two agree even if the analysis
    // moves on meanwhile.
    reading.noteIndex = tuner.getNoteIndex(static_cast<float>(reading.frequency));
    reading.pitchClass = Tuner<double>::pitchClassOf(reading.noteIndex);
}

double GuitarTuner::getSmoothedDeviation()
{
    const double d = tuner.getDeviation();
    smoothedDeviation = d * smoothing.load(std::memory_order_relaxed) +
                        smoothingComplement.load(std::memory_order_relaxed) * smoothedDeviation;
    return smoothedDeviation;
}

double GuitarTuner::getCalibrationFrequency() const
{
    return static_cast<double>(static_cast<float>(tuner.getReference() * 16.0)) / octaveFactor;
}

} // namespace Pyrane
