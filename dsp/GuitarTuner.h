#pragma once

#include "dsp/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/Tuner.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Pyrane
{

// What the editor's tuner views show.
struct TunerReading
{
    double deviation = 0;   // 0 at -50 cents, 0.5 on the note, 1 at +50 cents
    double frequency = 0;   // Hz
    int32_t noteIndex = 0;  // band of the tuner's table (0 also for no note)
    int32_t pitchClass = 0; // 0 = "A" ... 11 = "G#"
};

// The chromatic tuner block: passes its input through (or silence while muted) and analyses the
// first input channel, also while muted. The editor reads the results from the message thread
// without a lock; the smoothed deviation advances one step per readout call.
//
// Its four parameters are local parameters of the block, declared with their ids, ranges and
// normalised defaults and applied once at construction, so a new tuner is bypassed. The editor
// sets them on the message thread; the audio thread never reads them.
class GuitarTuner : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        status = 0,
        mute = 1,
        sensitivity = 2,
        calibrationFrequency = 3,
        numParameters = 4
    };

    GuitarTuner(const String& name, float sampleRate);

    void parameterChanged(int index, float normalised) override;

    void getReading(TunerReading& reading) const;
    double getSmoothedDeviation();
    double getCalibrationFrequency() const;

    const Tuner<double>& getTuner() const { return tuner; }
    double getSmoothingCoefficient() const { return smoothing.load(std::memory_order_relaxed); }

protected:
    void sampleRateChanged(float rate) override;
    void resetState() override;

    void processKernelMono(const double* in, double* out, int n) override;
    void processKernelStereo(const double* inL, const double* inR, double* outL, double* outR, int n) override;
    // Muted: the analysis goes on.
    void silenceMono(const double* in, double* out, int n) override;
    void silenceStereo(const double* inL, const double* inR, double* outL, double* outR, int n) override;

private:
    void updateState();
    void setSmoothing(double cornerHz);

    static constexpr double octaveFactor = 0.5;

    Tuner<double> tuner;
    std::atomic<double> smoothing{0.0};
    std::atomic<double> smoothingComplement{1.0};
    double smoothedDeviation = 0.0; // readout thread only
    std::atomic<float> smootherRate;
};

} // namespace Pyrane
