#pragma once

#include "dsp/ProcessorCrossfader.h"
#include "dsp/ProgrammableSpecializedAudioProcessor.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Pyrane
{

// A block that owns two child blocks of one kind (identical parameter sets) and presents them as
// one: a change to a faded parameter goes to the idle child, and the next kernel call fades from
// the active child's output to the idle one's (see ProcessorCrossfader, which keeps the fade);
// every other parameter, default, range, metadata value, program, state, mode, tempo, rate and
// block size reaches both children at once. Parameters travel normalised.
//
// The children stay in fixed places for the crossfader's life; only the fade's roles swap, on
// the audio thread, so changes made on other threads never read a pointer the audio thread
// rewrites. The idle child starts each fade from its own state (reset when the previous fade
// ended): children keep no state hand-over.
template <typename T> class SpecializedAudioProcessorCrossfader : public ProgrammableSpecializedAudioProcessor<T>
{
public:
    using Block = ProgrammableSpecializedAudioProcessor<T>;

    // Takes the active child's name, parameters, metadata, channel counts, rate, states and
    // mode, then applies every parameter to both children.
    SpecializedAudioProcessorCrossfader(std::unique_ptr<Block> activeChild, std::unique_ptr<Block> idleChild,
                                        float fadeMs, int32_t curveType);

    // Once per index, at the end of the owner's construction.
    void addFadedParameter(int32_t index) { fader.addFadedParameter(index); }

    bool validateParameterValue(int index, float value) override;
    Result validateMetadata(const String& key, const Variant& value) override;
    void parameterChanged(int index, float value) override;
    void parameterDefaultChanged(int index, float value) override;
    void parameterRangeChanged(int index, const ParameterRange& range) override;
    void metadataChanged(const String& key, const Variant& value) override;
    void loadProgram(const Program& source, bool withChecks) override;

    bool supportsChannelLayout(int mode) const override;

    // Audio thread (or while it is stopped).
    Block& getActiveChild() { return *fader.getActive().block; }
    Block& getIdleChild() { return *fader.getIdle().block; }
    bool isFading() const { return fader.isFading(); }
    int32_t getFadeLength() const { return fader.getFadeLength(); }
    int32_t getFadePosition() const { return fader.getFadePosition(); }
    int32_t getFadeScratchCapacity() const { return fader.getScratchCapacity(); }

protected:
    void sampleRateChanged(float newRate) override;
    void blockSizeChanged(int newSize) override;
    void resetState() override;
    void tempoChanged(float bpm) override;
    void enabledStateChanged(int newState) override;
    void processingStateChanged(int newState) override;
    void processingModeChanged(int mode) override;

    void processKernelMono(const T* in, T* out, int n) override;
    void processKernelMonoToStereo(const T* in, T* outL, T* outR, int n) override;
    void processKernelMonoToStereoB(const T* in, T* outL, T* outR, int n) override;
    void processKernelStereo(const T* inL, const T* inR, T* outL, T* outR, int n) override;
    void processKernelStereoB(const T* inL, const T* inR, T* outL, T* outR, int n) override;

private:
    // The fade's view of a child: normalised values through the child's parameter interface.
    struct Child
    {
        Block* block;
        void setParameter(int index, T value) { block->setParameterValue(index, static_cast<float>(value)); }
        T getParameter(int index) const { return static_cast<T>(block->getParameterValue(index)); }
        void reset() { block->reset(); }
        bool settle() { return block->settle(); }
        void setSampleRate(float rate) { block->setSampleRate(rate); }
        float getSampleRate() const { return block->getSampleRate(); }
    };

    template <typename F> void forBoth(F&& f)
    {
        for (auto& child : children)
            f(*child);
    }

    template <typename Run> void crossfade(T* const* outputs, int32_t channels, int n, Run&& run)
    {
        fader.takePendingChanges();
        fader.process(outputs, channels, n, run);
    }

    std::array<std::unique_ptr<Block>, 2> children;
    ProcessorCrossfader<Child, T> fader;
};

extern template class SpecializedAudioProcessorCrossfader<float>;
extern template class SpecializedAudioProcessorCrossfader<double>;

} // namespace Pyrane
