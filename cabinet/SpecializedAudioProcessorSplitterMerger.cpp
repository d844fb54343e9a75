/*
 * Runs one input through two inner processors and mixes their outputs by two gains, in mono,
 * mono-to-stereo and stereo forms. Edits land in the control record, which publish copies whole
 * into a triple buffer; each processing kernel calls run, which picks up the newest record once
 * and keeps it for the whole call. It then either sends one processor straight to the output or
 * renders both into scratch and mixes them. Changed gains take effect only after updateKernels,
 * while setProcessor publishes by itself. Rate, block size, reset and tempo bypass the exchange
 * and go directly to the processors in the control record.
 */
#include "cabinet/SpecializedAudioProcessorSplitterMerger.h"

#include "dsp/BufferMath.h"

#include <algorithm>

namespace Pyrane
{

SpecializedAudioProcessorSplitterMerger::SpecializedAudioProcessorSplitterMerger(int inputs, int outputs,
                                                                                 float sampleRate)
    : SpecializedAudioProcessor<float>(inputs, outputs, sampleRate)
{
    // Scratch needs a capacity before any block size arrives, because run cuts its work into
    // pieces of that capacity.
    scratch.resize(TemporaryBufferHolder<float, 4>::initialCapacity);
    // The exchange and the audio copy start from the same empty routing, so adopt has a valid
    // record to return even before its first successful acquire.
    exchange.initialSlot() = control;
    audio = control;
    updateKernels();
}

void SpecializedAudioProcessorSplitterMerger::setProcessor(int slot, SpecializedAudioProcessor<float>* processor)
{
    if (slot < 0 || slot > 1)
        return;
    if (processor != nullptr)
    {
        // A rate, block size or tempo that is not set yet is skipped; the change hooks below pass
        // it on later, since by then the processor is in the control record.
        if (getSampleRate() > 0.0f)
            processor->setSampleRate(getSampleRate());
        if (getBlockSize() >= 1)
            processor->setBlockSize(getBlockSize());
        if (getTempo() > 0.0f)
            processor->setTempo(getTempo());
    }
    // Installed after the setters, so the published record points at a processor that already has
    // its settings. A null pointer empties the slot.
    control.processors[static_cast<std::size_t>(slot)] = processor;
    publish();
}

void SpecializedAudioProcessorSplitterMerger::updateKernels()
{
    control.gains = gains;
    const bool zero0 = gains[0] == 0.0f, zero1 = gains[1] == 0.0f;
    // Gains 0 and 0.7 give single with index 1; gains 0.3 and 0.7 give the two-way mix, where the
    // index becomes 0 but run does not read it. With both at 0 neither branch below runs and the
    // index keeps its last value.
    control.single = zero0 || zero1;
    if (!zero0)
        control.singleIndex = 0;
    else if (!zero1)
        control.singleIndex = 1;
    publish();
}

void SpecializedAudioProcessorSplitterMerger::publish()
{
    exchange.writeSlot() = control;
    exchange.publish();
}

const SpecializedAudioProcessorSplitterMerger::Routing& SpecializedAudioProcessorSplitterMerger::adopt() noexcept
{
    // With nothing new published the previous copy stays in force, so the returned reference is
    // usable either way.
    if (exchange.acquire())
        audio = exchange.readSlot();
    return audio;
}

void SpecializedAudioProcessorSplitterMerger::sampleRateChanged(float newRate)
{
    for (auto* p : control.processors)
        if (p != nullptr)
            p->setSampleRate(newRate);
}

void SpecializedAudioProcessorSplitterMerger::blockSizeChanged(int newSize)
{
    scratch.resize(newSize);
    for (auto* p : control.processors)
        if (p != nullptr)
            p->setBlockSize(newSize);
}

void SpecializedAudioProcessorSplitterMerger::resetState()
{
    for (auto* p : control.processors)
        if (p != nullptr)
            p->reset();
}

void SpecializedAudioProcessorSplitterMerger::tempoChanged(float bpm)
{
    for (auto* p : control.processors)
        if (p != nullptr)
            p->setTempo(bpm);
}

namespace
{
// An empty slot breaks the owner's contract; it gives silence rather than stale samples.
template <std::size_t Outputs> void silenceAll(const std::array<float*, Outputs>& out, int n)
{
    for (float* channel : out)
        std::fill(channel, channel + n, 0.0f);
}
} // namespace

template <int Inputs, int Outputs, typename Inner>
void SpecializedAudioProcessorSplitterMerger::run(const std::array<const float*, Inputs>& in,
                                                  const std::array<float*, Outputs>& out, int n, Inner inner)
{
    const Routing& r = adopt();
    // At least 1, since a step of 0 would keep the loop from ever advancing. With capacity 512,
    // 1200 samples run as pieces of 512, 512 and 176.
    const int capacity = std::max(1, static_cast<int>(scratch.getCapacity()));
    for (int offset = 0; offset < n; offset += capacity)
    {
        const int count = std::min(capacity, n - offset);
        std::array<const float*, Inputs> i{};
        std::array<float*, Outputs> o{};
        for (int c = 0; c < Inputs; ++c)
            i[static_cast<std::size_t>(c)] = in[static_cast<std::size_t>(c)] + offset;
        for (int c = 0; c < Outputs; ++c)
            o[static_cast<std::size_t>(c)] = out[static_cast<std::size_t>(c)] + offset;

        if (r.single)
        {
            auto* p = r.processors[static_cast<std::size_t>(r.singleIndex)];
            if (p == nullptr)
            {
                silenceAll(o, count);
                continue;
            }
            // Written straight into the output and scaled there, so this path needs no scratch.
            inner(*p, i, o, count);
            for (float* channel : o)
                BufferMath::scaleFloat(r.gains[static_cast<std::size_t>(r.singleIndex)], channel, count);
            continue;
        }
        if (r.processors[0] == nullptr || r.processors[1] == nullptr)
        {
            silenceAll(o, count);
            continue;
        }
        std::array<float*, Outputs> first{}, second{};
        for (int c = 0; c < Outputs; ++c)
        {
            first[static_cast<std::size_t>(c)] = scratch.getBuffer(2 + c);
            second[static_cast<std::size_t>(c)] = scratch.getBuffer(c);
        }
        // Both blocks read the input before the output is written, so in-place calls are safe.
        inner(*r.processors[0], i, first, count);
        inner(*r.processors[1], i, second, count);
        for (int c = 0; c < Outputs; ++c)
        {
            float* a = first[static_cast<std::size_t>(c)];
            const float* b = second[static_cast<std::size_t>(c)];
            const float g0 = r.gains[0], g1 = r.gains[1];
            // The mix is built in processor 0's buffer: with gains 0.25 and 0.75, samples 0.8 and
            // 0.4 give 0.2 + 0.3 = 0.5.
            for (int k = 0; k < count; ++k)
                a[k] = g0 * a[k] + g1 * b[k];
            std::copy(a, a + count, o[static_cast<std::size_t>(c)]);
        }
    }
}

void SpecializedAudioProcessorSplitterMerger::processKernelMono(const float* in, float* out, int n)
{
    run<1, 1>({in}, {out}, n, [](auto& p, const auto& i, const auto& o, int c) { p.processMono(i[0], o[0], c); });
}

void SpecializedAudioProcessorSplitterMerger::processKernelMonoToStereo(const float* in, float* outL, float* outR,
                                                                        int n)
{
    run<1, 2>({in}, {outL, outR}, n,
              [](auto& p, const auto& i, const auto& o, int c) { p.processMonoToStereo(i[0], o[0], o[1], c); });
}

void SpecializedAudioProcessorSplitterMerger::processKernelMonoToStereoB(const float* in, float* outL, float* outR,
                                                                         int n)
{
    run<1, 2>({in}, {outL, outR}, n,
              [](auto& p, const auto& i, const auto& o, int c) { p.processMonoToStereoB(i[0], o[0], o[1], c); });
}

void SpecializedAudioProcessorSplitterMerger::processKernelStereo(const float* inL, const float* inR, float* outL,
                                                                  float* outR, int n)
{
    run<2, 2>({inL, inR}, {outL, outR}, n,
              [](auto& p, const auto& i, const auto& o, int c) { p.processStereo(i[0], i[1], o[0], o[1], c); });
}

void SpecializedAudioProcessorSplitterMerger::processKernelStereoB(const float* inL, const float* inR, float* outL,
                                                                   float* outR, int n)
{
    run<2, 2>({inL, inR}, {outL, outR}, n,
              [](auto& p, const auto& i, const auto& o, int c) { p.processStereoB(i[0], i[1], o[0], o[1], c); });
}

} // namespace Pyrane
