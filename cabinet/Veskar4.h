#pragma once

#include "cabinet/RadialIR4DCabinetProcessor.h"
#include "core/ConcurrentObject.h"
#include "dsp/ProgrammableSpecializedAudioProcessor.h"
#include "dsp/SpecializedAudioProcessorCrossfader.h"
#include "dsp/VicanekFilter.h"

#include <array>
#include <atomic>

namespace Pyrane
{

// The engine of a built-in cabinet: mono in, stereo out, the response of a virtual microphone in
// front of the cabinet at (X, Y) across the front (-1..1 each), distance Z and fourth axis W
// (0..1). A move renders a new response in the idle one of two identical cores and crossfades to
// it over 200 ms, from the block the render has landed in (playing in real time, the owner's
// service renders it off the audio thread); filters, resonance, phase, level, peaks and pan act at
// once on both cores.
class Veskar4 : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    enum Parameter
    {
        Status = 0,
        X,
        Y,
        Z,
        W,
        Resonance,
        HPF,
        Peak1Freq,
        Peak1Gain,
        Peak1Q,
        Peak2Freq,
        Peak2Gain,
        Peak2Q,
        Peak3Freq,
        Peak3Gain,
        Peak3Q,
        LPF,
        Delay,
        Phase,
        Level,
        Panning,
        LateReflections,
        NumParameters
    };
    static constexpr float fadeMs = 200.0f;

    class Core;

    // The set must outlive the engine.
    Veskar4(const RadialIRSet& set, float sampleRate);
    ~Veskar4() override;

    // The same table on the engine and on each core.
    static void declareParameters(ProgrammableComponent& component);

    // In the engine's and both cores' programs.
    void setParameterRange(int index, const ParameterRange& range) override;
    void parameterChanged(int index, float value) override;

    // The cabinet's correction response (its first ns samples) for both cores; each renders.
    // Control thread; not crossfaded.
    void setCabinetImpulseResponse(const float* response, int length);
    // ns samples into out: the correction that gives target's magnitude at the normalised
    // position (x, y through the cores' ranges of X and Y).
    void computeCabinetCorrection(float* out, const float* target, int targetLength, float x, float y, float z,
                                  float w);

    // Off the audio thread: both cores' pending renders (see RadialIR4DCabinetProcessor).
    void renderPending();

    SpecializedAudioProcessorCrossfader<float>& getCrossfader() noexcept { return *crossfader; }
    // The cores in their fixed places: first the one active at construction.
    Core& getCore(int index) noexcept { return *cores[static_cast<std::size_t>(index)]; }

protected:
    void sampleRateChanged(float newRate) override;
    void blockSizeChanged(int newSize) override;
    void resetState() override;
    void processKernelMono(const float* in, float* out, int n) override;
    void processKernelMonoToStereo(const float* in, float* outL, float* outR, int n) override;

private:
    std::array<Core*, 2> cores{};
    std::unique_ptr<SpecializedAudioProcessorCrossfader<float>> crossfader;
};

class Veskar4::Core : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    Core(const RadialIRSet& set, float sampleRate);
    ~Core() override;

    void parameterChanged(int index, float value) override;
    // Settled once the renderer has handed over the response of the latest position.
    bool settle() override { return renderer.settle(); }

    RadialIR4DCabinetProcessor& getRenderer() noexcept { return renderer; }
    float getPan() const noexcept { return pan.load(std::memory_order_relaxed); }
    bool isLateReflectionsOn() const noexcept { return lateReflections.load(std::memory_order_relaxed); }
    bool arePeaksActive() const noexcept { return peaksActive.load(std::memory_order_relaxed); }
    // The design a peak (0..2) runs once the audio thread takes it.
    const VicanekFilter<double>& getPeakDesign(int index) const noexcept
    {
        return peaks[static_cast<std::size_t>(index)].design;
    }

protected:
    void sampleRateChanged(float newRate) override;
    void blockSizeChanged(int newSize) override;
    void resetState() override;
    void processKernelMono(const float* in, float* out, int n) override;
    void processKernelMonoToStereo(const float* in, float* outL, float* outR, int n) override;

private:
    struct Peak
    {
        VicanekFilter<double> design; // control side
        ConcurrentObject<VicanekFilter<double>> published;
        VicanekFilter<double> running; // audio side
    };

    void redesign(Peak& peak);
    void updatePeakStage();
    void processPeaks(float* io, int n);
    void processStages(float* io, int n);

    RadialIR4DCabinetProcessor renderer;
    std::array<Peak, 3> peaks;
    std::atomic<bool> lateReflections{false}; // reserved: both settings leave the signal unchanged
    std::atomic<bool> peaksActive{false};
    std::atomic<float> pan{0.5f};
};

} // namespace Pyrane
