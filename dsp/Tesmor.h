#pragma once

#include "core/String.h"
#include "dsp/ConvolverExchange.h"
#include "dsp/IRCabinetProcessor.h"
#include "dsp/SpecializedAudioProcessor.h"

#include <array>
#include <atomic>
#include <vector>

namespace Pyrane
{

// The signal side of the single-response convolver block: the live cabinet chain heard in
// normal mode, and the render engine of the consolidated mode, in which the whole chain is
// rendered once into one response per output and the kernels only convolve with it.
//
// The control side (the block's parameter and metadata hooks) calls the setters below on its
// own thread; each chain setting goes to both dual-channel chains, live and render. The render
// chain only ever runs on the control side. Consolidated responses reach the audio thread
// through the slots' hand-over, taken at the start of a kernel call.
template <typename T, int Slots, int Channels>
class Tesmor : public SpecializedAudioProcessor<float>
{
    static_assert(std::is_same_v<T, float> && Slots == 1 && Channels == 1, "the one-response block is the only one");

public:
    using Chain = IRCabinetDualChannelProcessor<float, 1>;
    static constexpr int32_t renderLength = 20000;
    static constexpr int slotCount = 4;

    explicit Tesmor(float sampleRate);

    // "IRPath" followed by a number: that number; anything else -1.
    static int32_t responseIndexFromKey(const String& key);

    // Control side: chain settings, to the live and the render chain.
    bool setImpulseResponse(const float* response, int32_t length);
    void clearImpulseResponse();
    void setInputGain(float gain);            // linear; the phase flag gives the sign
    void setResonanceMix(float mix);
    // Mix 0 at the control's end stop bypasses the filter; given with the frequency, both arrive
    // in one hand-over.
    void setHighPassFrequency(float hz, float mix = 1.0f);
    void setHighPassMix(float mix);
    void setLowPassFrequency(float hz, float mix = 1.0f);
    void setLowPassMix(float mix);
    void setDelay(float ms);
    void setPan(float pan);
    void setOutputGain(float gain);
    void setPhaseInverted(bool inverted);
    void setStatus(bool on);
    void setSolo(bool on);
    // Switching on renders the chain first; switching off only changes the kernels.
    void setConsolidated(bool on);

    bool isConsolidated() const { return consolidated.load(std::memory_order_acquire); }
    int32_t getConsolidatedBlockSize() const { return engineBlockSize; }
    const std::vector<float>& getMonoResponse() const { return monoResponse; }

protected:
    void sampleRateChanged(float newRate) override;
    void blockSizeChanged(int newSize) override;
    // Clears the live chain and the consolidated convolvers (the render chain runs only while
    // rendering and starts each render from a reset).
    void resetState() override;
    void processKernelMono(const float* in, float* out, int n) override;
    void processKernelMonoToStereo(const float* in, float* outL, float* outR, int n) override;
    void processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n) override;
    void processKernelStereoB(const float* inL, const float* inR, float* outL, float* outR, int n) override;

private:
    void consolidate();
    void rebuildConsolidated(int32_t n);
    void loadSlot(int slot, const std::vector<float>& response);
    void updateProcessorStates();
    template <typename Run>
    void inPieces(int n, Run&& run);
    // The four chains: both channels of the live and of the render chain.
    template <typename F>
    void forEachChannel(F&& f);

    Chain live;
    // Grown with the block size, never on the audio thread: a copy of the input where one input
    // feeds two convolvers, and the chain's outputs.
    std::vector<float> inputCopy;
    std::array<std::vector<float>, 2> outputScratch;
    float gain = 1.0f, gainLeft = 1.0f, gainRight = 1.0f; // nothing in the system changes them
    Chain render;
    std::array<ConvolverExchange, slotCount> slots; // mono left, mono right, stereo left, stereo right
    int32_t engineBlockSize = 64;
    std::vector<float> monoResponse, leftResponse, rightResponse;
    bool status = true;
    bool solo = false;
    std::atomic<bool> consolidated{false};
};

extern template class Tesmor<float, 1, 1>;

} // namespace Pyrane
