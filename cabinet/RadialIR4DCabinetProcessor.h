#pragma once

#include "cabinet/RadialGridPosition.h"
#include "cabinet/RadialIRSet.h"
#include "dsp/FFTConvolver.h"
#include "dsp/IRCabinetProcessor.h"
#include "dsp/SpecializedAudioProcessor.h"
#include "dsp/WindowedSincResampler.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Pyrane
{

// Turns a microphone position into an impulse response and plays it: the 16 grid responses
// around the point blended, convolved with the cabinet's correction response, resampled to the
// running rate and handed to the owned cabinet chain, whose delay follows the microphone distance
// (time of flight) and whose input gain follows the position's level losses.
//
// A render (a move, a new correction, a rate) works in storage reserved when the rate is set (the
// mix, the resampled response for rates up to 192 kHz, a resampling kernel made for the rate,
// spare convolvers with room for the response), so it allocates nothing, and hands the response to
// the chain with ConvolverExchange::tryPrepareNext, so it locks nothing: it may run on the audio
// thread. It costs several blocks of 64 frames, though, so on an audio thread playing in real time
// (RealTimeScope) a render is only requested and the owner's service (renderPending, off the audio
// thread) makes it while the chain keeps playing the response it has; offline, and on every other
// thread, it runs at once. A reset clears the chain's signal and renders nothing: the response is
// not signal state. Renders from two threads never overlap: one that finds another running leaves
// it to the running one, which renders again with the latest position before it lets go. The audio
// thread never waits; the control side waits for a running render before it changes the
// correction, the rate or the block size, and renders what came meanwhile afterwards. A render
// that finds the chain's convolvers held by a control call hands nothing over and stays pending:
// the start of the next block (or the next service) renders the latest position again.
class RadialIR4DCabinetProcessor : public SpecializedAudioProcessor<float>
{
public:
    using IRHandler = RadialIRSet;
    using Chain = IRCabinetProcessor<float, 1>;

    static constexpr float speedOfSound = 343.1f; // m/s
    static constexpr float highestPlannedRate = 192000.0f;

    // The set must outlive the renderer; it plays the centre response from the start.
    RadialIR4DCabinetProcessor(const IRHandler& set, float sampleRate);
    ~RadialIR4DCabinetProcessor() override;

    // x, y in -1..1; renders.
    void setPosition(float x, float y);
    // z, w in 0..1; the owner calls updatePosition afterwards.
    void setZ(float z) noexcept { Z.store(z, std::memory_order_relaxed); }
    void setW(float w) noexcept { W.store(w, std::memory_order_relaxed); }
    void updatePosition();
    // Renders the latest position, or only asks for it on a real-time audio thread.
    void render();
    // Any thread but a real-time audio thread: renders what is pending, unless another thread is
    // rendering (which then renders it); the owner's service calls it.
    void renderPending();
    // The engine's wait for this renderer: on a thread where renders run at once, renders what is
    // pending; then whether the latest position's response has been handed to the chain.
    bool settle();

    // The first min(length, ns) samples become the correction response; renders. Control thread.
    bool setCorrectionResponse(const float* response, int length);
    // ns samples into out: the minimum-phase response that turns the uncorrected blend at
    // (x, y, z, w) into target's magnitude. The correction response becomes the unit impulse and
    // the position is restored afterwards.
    void computeCorrection(float* out, const float* target, int targetLength, float x, float y, float z, float w);

    // The step of both delay lines of the chain: the echo of the whole number of samples the
    // delay parameter stores, one sample sooner than the line's own step, so that the time of
    // flight at the far end of the grid is 5 samples at 44.1 kHz.
    static void processDelayBlock(DelayMixer<float>& line, const float* in, float* out, int32_t n);

    Chain& getChain() noexcept { return chain; }
    const IRHandler& getIRSet() const noexcept { return set; }
    // The last render's grid cell; read it while no render runs.
    const RadialGridPosition& getGridPosition() const noexcept { return grid; }
    float getX() const noexcept { return X.load(std::memory_order_relaxed); }
    float getY() const noexcept { return Y.load(std::memory_order_relaxed); }
    float getZ() const noexcept { return Z.load(std::memory_order_relaxed); }
    float getW() const noexcept { return W.load(std::memory_order_relaxed); }
    // The last render: the corrected blend at the set's rate (ns samples) and the response
    // handed to the chain.
    const float* getMix() const noexcept { return mix.data(); }
    const float* getRendered() const noexcept { return rendered; }
    int getRenderedLength() const noexcept { return renderedLength; }
    // The response length a render gives at a rate.
    static int renderedLengthAt(int ns, float setRate, float rate);
    // The delay and input gain the last render set, in milliseconds and as a factor (before the phase).
    float timeOfFlightMs() const noexcept { return lastDelayMs.load(std::memory_order_relaxed); }
    float positionGain() const noexcept { return lastGain.load(std::memory_order_relaxed); }

protected:
    void sampleRateChanged(float newRate) override;
    void blockSizeChanged(int newSize) override;
    void resetState() override;
    void processKernelMono(const float* in, float* out, int n) override;

private:
    void planForRate(float rate);
    // False when the chain's convolvers were busy: nothing of the render reached the chain.
    bool renderExclusive();
    void acquireExclusive() noexcept;
    void releaseExclusive() noexcept { rendering.store(false, std::memory_order_release); }

    const IRHandler& set;
    std::atomic<float> X{0.0f}, Y{0.0f}, Z{0.0f}, W{0.0f};
    std::atomic<bool> rendering{false};
    std::atomic<bool> renderRequested{false};
    std::atomic<bool> renderDeferred{false}; // a render met busy convolvers; the next block retries
    std::atomic<float> lastDelayMs{0.0f}, lastGain{1.0f};
    RadialGridPosition grid;
    std::vector<float> mix;          // the power of two not below ns
    std::vector<float> resampled;    // room for the longest rate planned
    WindowedSincResampler resampler; // for plannedRate when it differs from the set's
    float plannedRate = 0.0f;
    const float* rendered = nullptr;
    int renderedLength = 0;
    Chain chain;
    FFTConvolver<float, 1> correction;
};

} // namespace Pyrane
