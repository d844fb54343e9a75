#pragma once

#include "core/ConcurrentObject.h"
#include "dsp/ConvolverExchange.h"
#include "dsp/DelayMixer.h"
#include "dsp/ProcessorCrossfader.h"
#include "dsp/SpeakerResonanceFilter.h"
#include "dsp/SpecializedAudioProcessor.h"
#include "dsp/VicanekFilter.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Pyrane
{

// One mono cabinet chain: speaker resonance (mixed with the dry signal), a short delay, the
// input gain (its sign carries the phase), the convolution with the cabinet's impulse response,
// a 10 Hz high-pass and a 22 kHz low-pass (each with its own mix) and the output gain.
//
// The owner changes it from its control thread while the audio thread runs the kernel: gains,
// mixes and flags are atomics; filter designs travel whole through latest-value slots; delay
// times go through the crossfader's slots (a 10 ms fade between two delay lines); new responses
// are prepared off the audio thread and taken over at the start of a block (ConvolverExchange).
// reset clears every piece of signal state, the convolver's input history included, so a block
// after a non-finite one starts clean.
template <typename T, int Channels> class IRCabinetProcessor : public SpecializedAudioProcessor<float>
{
    static_assert(std::is_same_v<T, float> && Channels == 1, "the mono float chain is the only one");

public:
    static constexpr float trimThreshold = 1e-6f;
    static constexpr float maximumDelayMs = 20.0f;
    // n samples through a delay line, each: write x, advance, the mixed output. in and out may
    // be one buffer. A block at a time, so the line's settings are read once per block.
    using DelayStep = void (*)(DelayMixer<float>& line, const float* in, float* out, int32_t n);

    explicit IRCabinetProcessor(float sampleRate);

    // Control side. A response without samples is refused (false) and the current one stays.
    bool setImpulseResponse(const float* response, int32_t length);
    // The same for a thread that must not wait (ConvolverExchange::tryPrepareNext): busy while a
    // control call on the convolvers runs, noRoom when the response exceeds the reserved room.
    ConvolverExchange::Handover offerImpulseResponse(const float* response, int32_t length);
    // The 64-sample unit impulse: the convolution stage passes its input unchanged.
    void clearImpulseResponse();

    // Replaces the step of both delay lines; set before processing starts.
    void setDelayStep(DelayStep step) { delayStep = step; }
    // Keeps every spare convolver ready for responses up to maxLength samples at the present
    // block size (and at later ones), so that taking such a response allocates nothing.
    void reserveImpulseResponse(int32_t maxLength);

    // 0 mutes the delay path (mix 0) and keeps the last delay time; any other value (NaN too)
    // selects the delayed signal and fades to the new time over 10 ms.
    void setDelay(float ms);
    // Redesigned with the mix (1 engages the filter); one hand-over, so no block ever runs the
    // new frequency with a mix that was meant to be replaced.
    void setHighPassFrequency(float hz, float mix = 1.0f);
    void setLowPassFrequency(float hz, float mix = 1.0f);
    void setHighPassMix(float mix);
    void setLowPassMix(float mix);
    // Negates the input gain when the flag changes.
    void setPhaseInverted(bool inverted);
    void setInputGain(float gain) { inputGain.store(gain, std::memory_order_relaxed); }
    void setOutputGain(float gain) { outputGain.store(gain, std::memory_order_relaxed); }
    void setResonanceMix(float mix) { resonanceMix.store(mix, std::memory_order_relaxed); }

    float getInputGain() const { return inputGain.load(std::memory_order_relaxed); }
    float getOutputGain() const { return outputGain.load(std::memory_order_relaxed); }
    float getResonanceMix() const { return resonanceMix.load(std::memory_order_relaxed); }
    bool isPhaseInverted() const { return phaseInverted.load(std::memory_order_relaxed); }

    Result checkSampleRate(float rate) override;

    // Audio side, for owners and tests that look at the running chain.
    ConvolverExchange& getConvolvers() { return convolvers; }
    ProcessorCrossfader<DelayMixer<float>, float>& getDelay() { return delay; }

protected:
    void sampleRateChanged(float newRate) override;
    void blockSizeChanged(int newSize) override;
    void resetState() override;
    void processKernelMono(const float* in, float* out, int n) override;

private:
    // Control threads (the audio thread among them, under host automation) set a filter without
    // a lock: the settings are atomic words, and a change counter tells a thread that published a
    // design whether a newer setting arrived meanwhile, so that the last design published is one
    // of the last settings.
    struct FilterSlot
    {
        VicanekFilter<double> shape; // type, Q and gains; fixed after construction
        std::atomic<float> sampleRate{44100.0f};
        std::atomic<float> frequency{1000.0f};
        std::atomic<float> mix{1.0f};
        std::atomic<std::uint64_t> changes{0};
        ConcurrentObject<VicanekFilter<double>> published;
        VicanekFilter<double> running; // audio side
    };

    static void initialise(FilterSlot& filter, float rate, float frequency, int32_t type);
    static void redesign(FilterSlot& filter);
    static void adopt(FilterSlot& filter);

    SpeakerResonanceFilter resonance;
    ConvolverExchange convolvers;
    FilterSlot highPass;
    FilterSlot lowPass;
    ProcessorCrossfader<DelayMixer<float>, float> delay;
    std::atomic<float> inputGain{1.0f};
    std::atomic<float> outputGain{1.0f};
    std::atomic<float> resonanceMix{0.0f};
    std::atomic<float> delayMix{0.0f};
    std::atomic<bool> phaseInverted{false};
    float appliedDelayMix = 0.0f; // audio side
    DelayStep delayStep;
    int32_t reservedLength = 0;
    // The resonance filter's output; 512 samples, grown with the block size, never on the audio thread.
    std::vector<float> scratch;
};

// Two cabinet chains (channel 0 and channel 1) and a pan, the fraction sent to the right.
template <typename T, int Channels> class IRCabinetDualChannelProcessor : public SpecializedAudioProcessor<float>
{
    static_assert(std::is_same_v<T, float> && Channels == 1, "the float pair is the only one");

public:
    using Channel = IRCabinetProcessor<float, 1>;

    explicit IRCabinetDualChannelProcessor(float sampleRate = 44100.0f);

    // Each acts on channel 0, then channel 1.
    bool setImpulseResponse(const float* response, int32_t length);
    void clearImpulseResponse();
    void setDelay(float ms);
    void setHighPassFrequency(float hz, float mix = 1.0f);
    void setLowPassFrequency(float hz, float mix = 1.0f);
    void setPhaseInverted(bool inverted);
    void setPan(float p) { pan.store(p, std::memory_order_relaxed); }
    float getPan() const { return pan.load(std::memory_order_relaxed); }

    Channel& getChannel(int index) { return index == 0 ? channel0 : channel1; }

protected:
    void sampleRateChanged(float newRate) override;
    void blockSizeChanged(int newSize) override;
    void resetState() override;
    // Channel 0 alone.
    void processKernelMono(const float* in, float* out, int n) override;
    // Channel 0 into both outputs, left x (1 - pan), right x pan.
    void processKernelMonoToStereo(const float* in, float* outL, float* outR, int n) override;
    // Channel 0 on the left input, channel 1 on the right, left x (1 - pan), right x pan.
    void processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n) override;
    // The same without the pan.
    void processKernelStereoB(const float* inL, const float* inR, float* outL, float* outR, int n) override;

private:
    Channel channel0;
    Channel channel1;
    std::atomic<float> pan{0.0f};
};

extern template class IRCabinetProcessor<float, 1>;
extern template class IRCabinetDualChannelProcessor<float, 1>;

} // namespace Pyrane
