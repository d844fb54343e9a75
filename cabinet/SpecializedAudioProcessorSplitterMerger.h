#pragma once

#include "circuits/TripleBuffer.h"
#include "dsp/SpecializedAudioProcessor.h"
#include "dsp/TemporaryBufferHolder.h"

#include <array>

namespace Pyrane
{

// Feeds one input to two inner float blocks and returns gain 0 x block 0 + gain 1 x block 1.
// The cabinet simulator owns one per channel: slot 0 cabinet 1, slot 1 cabinet 2, the gains the
// balance. A gain of exactly 0 runs only the other block (the balance at either end costs one
// cabinet); with both gains 0 the block of the last single index runs and the output is silent.
// The merger owns neither block; it forwards rate, block size, reset and tempo to both.
//
// Threads: setProcessor, the gains and updateKernels run on the owner's control thread while the
// audio thread may be processing. They edit a control-side routing record (blocks, gains, kernel
// choice and single index) that is published whole through a triple buffer; the audio thread
// adopts the newest one at the start of each call, so it never sees a block before it is
// prepared, nor a kernel without the index it uses. Rate, block size, reset and tempo reach the
// blocks of the control-side record, on the thread that sets them (never during processing).
class SpecializedAudioProcessorSplitterMerger : public SpecializedAudioProcessor<float>
{
public:
    SpecializedAudioProcessorSplitterMerger(int inputs, int outputs, float sampleRate);

    // Prepares the block with the merger's rate, block size and tempo (as far as they are set),
    // then installs it in slot 0 or 1 and publishes. The block is not reset.
    void setProcessor(int slot, SpecializedAudioProcessor<float>* processor);

    // Gains are written by the owner, then updateKernels publishes them with the kernel choice.
    std::array<float, 2> gains{0.5f, 0.5f};
    void updateKernels();

    // Control side: the routing last published.
    bool runsSingle() const noexcept { return control.single; }
    int getSingleIndex() const noexcept { return control.singleIndex; }

protected:
    void sampleRateChanged(float newRate) override;
    void blockSizeChanged(int newSize) override;
    void resetState() override;
    void tempoChanged(float bpm) override;

    void processKernelMono(const float* in, float* out, int n) override;
    void processKernelMonoToStereo(const float* in, float* outL, float* outR, int n) override;
    void processKernelMonoToStereoB(const float* in, float* outL, float* outR, int n) override;
    void processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n) override;
    void processKernelStereoB(const float* inL, const float* inR, float* outL, float* outR, int n) override;

private:
    struct Routing
    {
        std::array<SpecializedAudioProcessor<float>*, 2> processors{nullptr, nullptr};
        std::array<float, 2> gains{0.5f, 0.5f};
        bool single = false;
        int singleIndex = 0;
    };

    void publish();
    const Routing& adopt() noexcept;

    // Runs one entry variant: inner(processor, inputs, outputs, count) over the channels given.
    template <int Inputs, int Outputs, typename Inner>
    void run(const std::array<const float*, Inputs>& in, const std::array<float*, Outputs>& out, int n, Inner inner);

    Routing control;
    PyraneLib::TripleBuffer<Routing> exchange;
    Routing audio; // the audio thread's copy
    // 2 and 3: block 0's left and right; 0 and 1: block 1's.
    TemporaryBufferHolder<float, 4> scratch;
};

} // namespace Pyrane
