#pragma once

#include "core/Result.h"
#include "core/String.h"
#include "core/Variant.h"
#include "dsp/ConvolverExchange.h"
#include "dsp/IRCabinetProcessor.h"
#include "dsp/ProgrammableSpecializedAudioProcessor.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace Pyrane
{

// The block that plays an impulse response the user chose: it reads the WAV or AIFF file named
// by its "IRPath0" metadata, brings it to the block's rate, fixes its polarity and level, and
// runs it in the live cabinet chain heard in normal mode. In consolidated mode the whole chain
// is rendered once into one response per output and the kernels only convolve with it.
//
// Parameters and metadata arrive on the thread that changes them (the message thread, or the
// preparing thread for a rate change); validating, reading, resampling and partitioning a file
// all happen there, synchronously, so an offline render right after a state restore starts
// with the right response. Each chain setting goes to both dual-channel chains, live and
// render; the render chain only ever runs on the control side. New responses reach the audio
// thread through the chains' and slots' hand-overs, taken at the start of a kernel call.
template <typename T, int Slots, int Channels> class Tesmor : public ProgrammableSpecializedAudioProcessor<float>
{
    static_assert(std::is_same_v<T, float> && Slots == 1 && Channels == 1, "the one-response block is the only one");

public:
    using Chain = IRCabinetDualChannelProcessor<float, 1>;
    static constexpr int32_t renderLength = 20000;
    static constexpr int slotCount = 4;
    // Frames of channel 0 read from a response file.
    static constexpr int32_t maximumFileFrames = 20000;
    // File rates a response may have; outside them the converted length has no useful bound.
    static constexpr std::uint32_t minimumFileRate = 1000, maximumFileRate = 768000;
    static constexpr float responseMagnitudeSum = 4.0f;

    // Per slot k, parameter 10k + c; "Consolidate" is the block's own.
    enum ParameterIndex
    {
        status,
        inputLevel,
        resonanceMix,
        highPassFrequency,
        lowPassFrequency,
        delayTime,
        panning,
        outputLevel,
        phase,
        soloSwitch,
        consolidateSwitch,
        parameterCount
    };

    Tesmor(const String& name, float sampleRate);

    // "IRPath" followed by a number: that number; anything else -1.
    static int32_t responseIndexFromKey(const String& key);
    // The metadata key of a response: "IRPath" followed by its index.
    static String metadataKey(int32_t index);

    // Header checks only; the block is not changed.
    Result validateMetadata(const String& key, const Variant& value) override;
    // Reads the file and installs it in both chains. Anything that cannot be used (no file, not
    // audio, no frames, an unsupported rate, all samples zero) installs the unit impulse; a key
    // that names no response of this block is ignored.
    void applyMetadata(const String& key, const Variant& value);
    void parameterChanged(int index, float value) override;
    void metadataChanged(const String& key, const Variant& value) override { applyMetadata(key, value); }

    // The response the last load from metadata installed, at the block's rate and normalised;
    // empty when it installed the unit impulse. Responses given to setImpulseResponse directly
    // are not recorded here.
    std::vector<float> getImpulseResponse() const;

    // Control side: chain settings, to the live and the render chain.
    bool setImpulseResponse(const float* response, int32_t length);
    void clearImpulseResponse();
    void setInputGain(float gain); // linear; the phase flag gives the sign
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
    // Reads the response file again at the new rate; when it no longer validates, converts the
    // samples kept from the last read, so the response never plays at the old rate's spacing.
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
    // Control side, under loadLock.
    void installFileResponse();
    void installUnitImpulse();

    void consolidate();
    void rebuildConsolidated(int32_t n);
    void loadSlot(int slot, const std::vector<float>& response);
    void updateProcessorStates();
    template <typename Run> void inPieces(int n, Run&& run);
    // The four chains: both channels of the live and of the render chain.
    template <typename F> void forEachChannel(F&& f);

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
    bool statusFlag = true;
    bool soloFlag = false;
    std::atomic<bool> consolidated{false};

    // Channel 0 of the last file read, as decoded: a rate change converts it again when the file
    // can no longer be read. Control side only.
    mutable std::mutex loadLock;
    std::vector<float> fileSamples;
    std::uint32_t fileRate = 0;
    std::vector<float> installed;
};

extern template class Tesmor<float, 1, 1>;

} // namespace Pyrane
