#pragma once

#include "framework/AudioComponent.h"

#include <atomic>
#include <cstdint>

namespace Pyrane
{

// Base of every DSP block of the signal chain (not a JUCE processor). It owns no audio buffers:
// the caller passes raw channel pointers, and input and output may be the same buffer.
//
// Each entry point calls through its own route, which the processing state binds to the block's
// kernel, a bypass copy, silence, a warm-up (kernel runs, output muted) or a tail (dry signal
// passes, the kernel rings out on silence). The owner's enabled state overrides the block's own
// processing state. Warm-up and tail last a ramp (250 ms by default) and then enter their target
// state, always between two processing calls.
//
// Threads: entry points run on the audio thread; the state, mode, ramp and tempo setters may run
// on any thread. A setter stores its value at once (the getters show it) and leaves the
// re-routing, the ramp restart and the mode switch to the audio thread, which takes them up at
// the start of its next processing call, so nothing is rewritten under a call in progress. The
// state hooks run on the setter's thread; a block that must clear signal state when it is
// switched hands that to the audio thread with requestReset(). processingModeChanged and the
// hooks of a state change made by the end of a ramp run on the audio thread.
class AudioProcessor : public AudioComponent
{
public:
    enum ProcessingState
    {
        Process = 10,
        Bypass = 11,
        Silence = 12,
        WarmUp = 13,
        Tail = 14
    };

    // Channel shape of the generic entry points.
    enum ProcessingMode
    {
        Mono = 0,
        MonoToStereoB = 1,
        MonoToStereo = 2,
        Stereo = 3,
        StereoB = 4
    };

    AudioProcessor(int numInputs, int numOutputs, float sampleRate);

    // Rescales the ramp so that it keeps its duration, then changes the rate.
    void setSampleRate(float rate) override;

    void setEnabledState(int state, bool force);
    void setProcessingState(int state);
    void setProcessingMode(int mode);
    // A ramp in progress continues towards the new length and target.
    void setRampTime(float milliseconds, int targetState, bool resetPosition);
    void setTempo(float bpm);
    // Runs reset() on the audio thread at the start of its next processing call.
    void requestReset();

    int getEnabledState() const { return enabledState.load(std::memory_order_relaxed); }
    int getProcessingState() const { return processingState.load(std::memory_order_relaxed); }
    int getProcessingMode() const { return processingMode.load(std::memory_order_relaxed); }
    int getNumInputs() const { return numInputs; }
    int getNumOutputs() const { return numOutputs; }
    float getTempo() const { return tempo.load(std::memory_order_relaxed); }
    int getRampLength() const { return rampLength.load(std::memory_order_relaxed); }
    int getRampTargetState() const { return rampTargetState.load(std::memory_order_relaxed); }

    // Generic entry: channel arrays, routed by the processing mode.
    virtual void process(const double* const* inputs, double* const* outputs, int numInputChannels,
                         int numOutputChannels, int numSamples);
    virtual void process(const float* const* inputs, float* const* outputs, int numInputChannels, int numOutputChannels,
                         int numSamples);
    virtual void processMono(const double* in, double* out, int n);
    virtual void processMono(const float* in, float* out, int n);
    virtual void processMonoToStereoB(const double* in, double* outL, double* outR, int n);
    virtual void processMonoToStereoB(const float* in, float* outL, float* outR, int n);
    virtual void processMonoToStereo(const double* in, double* outL, double* outR, int n);
    virtual void processMonoToStereo(const float* in, float* outL, float* outR, int n);
    virtual void processStereo(const double* inL, const double* inR, double* outL, double* outR, int n);
    virtual void processStereo(const float* inL, const float* inR, float* outL, float* outR, int n);
    virtual void processStereoB(const double* inL, const double* inR, double* outL, double* outR, int n);
    virtual void processStereoB(const float* inL, const float* inR, float* outL, float* outR, int n);

    virtual bool supportsChannelLayout(int mode) const;

    // In samples: the bypassed latency when either state is Bypass, else the active one.
    virtual float getLatency() const;
    virtual float getActiveLatency() const;
    virtual float getBypassedLatency() const;

protected:
    virtual void tempoChanged(float bpm);
    virtual void enabledStateChanging(int newState, bool force);
    virtual void enabledStateChanged(int newState);
    virtual void processingStateChanging(int newState);
    virtual void processingStateChanged(int newState);
    virtual void processingModeChanged(int mode);
    // The sample-type bases grow their scratch buffers here.
    virtual void ensureInputBuffers(int numChannels);
    virtual void ensureOutputBuffers(int numChannels);

    // The block's own processing; every kernel must work in place (in == out).
    virtual void processKernelMono(const double* in, double* out, int n);
    virtual void processKernelMono(const float* in, float* out, int n);
    // Both mono-to-stereo kernels default to the mono kernel into outL, copied to outR.
    virtual void processKernelMonoToStereo(const double* in, double* outL, double* outR, int n);
    virtual void processKernelMonoToStereo(const float* in, float* outL, float* outR, int n);
    virtual void processKernelMonoToStereoB(const double* in, double* outL, double* outR, int n);
    virtual void processKernelMonoToStereoB(const float* in, float* outL, float* outR, int n);
    virtual void processKernelStereo(const double* inL, const double* inR, double* outL, double* outR, int n);
    virtual void processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n);
    virtual void processKernelStereoB(const double* inL, const double* inR, double* outL, double* outR, int n);
    virtual void processKernelStereoB(const float* inL, const float* inR, float* outL, float* outR, int n);

    // Silence routines: zero the outputs. A block that keeps analysing while muted overrides them.
    virtual void silenceMono(const double* in, double* out, int n);
    virtual void silenceMono(const float* in, float* out, int n);
    virtual void silenceMonoToStereoB(const double* in, double* outL, double* outR, int n);
    virtual void silenceMonoToStereoB(const float* in, float* outL, float* outR, int n);
    virtual void silenceMonoToStereo(const double* in, double* outL, double* outR, int n);
    virtual void silenceMonoToStereo(const float* in, float* outL, float* outR, int n);
    virtual void silenceStereo(const double* inL, const double* inR, double* outL, double* outR, int n);
    virtual void silenceStereo(const float* inL, const float* inR, float* outL, float* outR, int n);
    virtual void silenceStereoB(const double* inL, const double* inR, double* outL, double* outR, int n);
    virtual void silenceStereoB(const float* inL, const float* inR, float* outL, float* outR, int n);

private:
    template <typename T> struct RouteTable
    {
        void (*generic)(AudioProcessor&, const T* const*, T* const*, int, int, int);
        void (*mono)(AudioProcessor&, const T*, T*, int);
        void (*monoToStereoB)(AudioProcessor&, const T*, T*, T*, int);
        void (*monoToStereo)(AudioProcessor&, const T*, T*, T*, int);
        void (*stereo)(AudioProcessor&, const T*, const T*, T*, T*, int);
        void (*stereoB)(AudioProcessor&, const T*, const T*, T*, T*, int);
    };

    // The routines the routes point at (defined with the routing code).
    struct Routines;

    // Change requests, taken up by the audio thread. The upper half of the word carries the
    // enabled state a requested re-routing is made for.
    enum PendingChange : std::uint32_t
    {
        Reroute = 1,
        DeferredEnabledChange = 2,
        ModeChange = 4,
        RampRestart = 8,
        ResetRequest = 16
    };

    void request(std::uint32_t changes);
    void requestReroute(int forEnabledState);
    void takeUpChanges();
    // Binds the routes for the effective state; true when that also bound the generic routes.
    bool reroute(int forEnabledState);
    void bindShapeRoutes(int effectiveState);
    void bindGenericRoutes(int mode);
    void advanceRamp(int n);

    template <typename T> RouteTable<T>& routes();

    // Audio-thread state: routes, the state they were bound for, and the ramp position.
    RouteTable<double> doubleRoutes{};
    RouteTable<float> floatRoutes{};
    int routedState = Process;
    int rampPosition = 0;

    std::atomic<int> enabledState{Process};
    std::atomic<int> processingState{Process};
    std::atomic<int> processingMode{Mono};
    const int numInputs;
    const int numOutputs;
    std::atomic<float> tempo{120.0f};
    std::atomic<int> rampTargetState{Process};
    std::atomic<int> rampLength;
    std::atomic<float> rampSampleRate;
    std::atomic<std::uint64_t> pendingChanges{0};
};

} // namespace Pyrane
