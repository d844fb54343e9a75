#pragma once

#include "cabinet/SpecializedAudioProcessorSplitterMerger.h"
#include "cabinet/Tesmor.h"
#include "cabinet/Veskar4.h"
#include "dsp/ProgrammableSpecializedAudioProcessor.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Pyrane
{

// The block that ends each amplifier chain: two cabinets mixed by one balance. Each cabinet is
// a built-in cabinet (a microphone-position engine shaped by the cabinet's correction) or a user
// impulse response (a convolver); "Cab Model" and "Cab2 Model" choose. Every cabinet exists once
// per channel, and one splitter-merger per channel runs the chosen pair with the balance gains.
// The processor builds one per chain and owns it.
//
// Threads: the balance and the two model switches may change on any thread, the audio thread
// included. They are kept in atomic words; the audio thread hands them to its mergers at the
// start of its next call, so each merger has one writer and every record it publishes is whole
// (a balance move never shows a pair of gains that belongs to neither end). All eight inner
// blocks follow the block's rate and block size, so installing one never prepares it, and
// nothing of the switch allocates on the audio thread. Metadata (cabinet names, paths) is
// applied on the calling thread; the engines and convolvers hand their new responses over.
class CabSimulator : public ProgrammableSpecializedAudioProcessor<float>
{
public:
    using Convolver = Tesmor<float, 1, 1>;

    enum Parameter
    {
        CabStatus = 0,
        CabModel,
        CabMicX,
        CabMicY,
        CabMicZ,
        CabMicW,
        CabHPF,
        CabLPF,
        CabResonance,
        CabPhase,
        CabLevel,
        Cab2Model,
        Cab2MicX,
        Cab2MicY,
        Cab2MicZ,
        Cab2MicW,
        Cab2HPF,
        Cab2LPF,
        Cab2Resonance,
        Cab2Phase,
        Cab2Level,
        Balance,
        NumParameters
    };

    // The metadata keys, made once for the process.
    static const String& irPathKey();
    static const String& internalCabinetKey();
    static const String& ampLockKey();
    static const String& irPath2Key();
    static const String& internalCabinet2Key();
    static const String& linkDistanceKey();
    static const String& linkHPFKey();
    static const String& linkLPFKey();

    // The first block of the process builds the shared built-in cabinets.
    explicit CabSimulator(float sampleRate);
    ~CabSimulator() override;

    Result validateMetadata(const String& key, const Variant& value) override;
    void parameterChanged(int index, float value) override;
    void metadataChanged(const String& key, const Variant& value) override { applyMetadata(key, value); }
    void applyMetadata(const String& key, const Variant& value);
    // Off the audio thread (the owner's timer): the renders that microphone moves asked for while
    // the audio thread played in real time, for all four engines.
    void renderPending();

    // cabinet 0 or 1, channel 0 (left) or 1 (right).
    Veskar4& getEngine(int cabinet, int channel) noexcept { return *engines[inner(cabinet, channel)]; }
    Convolver& getConvolver(int cabinet, int channel) noexcept { return *convolvers[inner(cabinet, channel)]; }
    // What the mergers of the audio side hold: true where a cabinet plays its convolver.
    bool playsConvolver(int cabinet) const noexcept { return heldConvolver[static_cast<std::size_t>(cabinet)]; }
    const SpecializedAudioProcessorSplitterMerger& getMerger(int channel) const noexcept
    {
        return channel == 0 ? leftMerger : rightMerger;
    }

protected:
    void sampleRateChanged(float newRate) override;
    void blockSizeChanged(int newSize) override;
    void resetState() override;
    void processKernelMono(const float* in, float* out, int n) override;
    void processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n) override;

private:
    static std::size_t inner(int cabinet, int channel) noexcept
    {
        return static_cast<std::size_t>(cabinet * 2 + channel);
    }
    SpecializedAudioProcessor<float>* chosen(int cabinet, int channel, bool convolver) noexcept;
    // The requested routing into both mergers, when it differs from what they hold.
    void adoptRouting() noexcept;
    void forward(int cabinet, int engineIndex, int convolverIndex, float value);
    void loadCabinet(int cabinet, const Variant& name);

    Veskar4 engine1L, engine1R, engine2L, engine2R;
    Convolver convolver1L, convolver1R, convolver2L, convolver2R;
    SpecializedAudioProcessorSplitterMerger leftMerger;
    SpecializedAudioProcessorSplitterMerger rightMerger;

    // 1L, 1R, 2L, 2R.
    const std::array<Veskar4*, 4> engines{&engine1L, &engine1R, &engine2L, &engine2R};
    const std::array<Convolver*, 4> convolvers{&convolver1L, &convolver1R, &convolver2L, &convolver2R};

    // Requested on any thread.
    std::atomic<float> requestedBalance{0.0f};
    std::array<std::atomic<bool>, 2> requestedConvolver{};
    // What the mergers hold; the audio thread's once construction is done.
    float heldBalance = -1.0f;
    std::array<bool, 2> heldConvolver{false, false};
};

} // namespace Pyrane
