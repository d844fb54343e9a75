#pragma once

#include "dsp/PolyphaseIIR2XResampler.h"
#include "dsp/PolyphaseIIRHalfBandDesign.h"
#include "dsp/PolyphaseIIRPrototype.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace Pyrane
{

// Runs a signal at 1, 2, 4, ... times its own rate: a cascade of 2x half-band stages, one per
// prototype row (row 0 next to the host rate), upsampling a block, handing it to a processing
// callback at the raised rate and block size, and decimating the result back. The oversampler
// block owns one and puts its child blocks in the callback.
//
// setBlockSize allocates the work buffers for the maximum factor, so a later factor change
// allocates nothing; processing allocates nothing.
template <typename T> class PolyphaseIIRResamplerCascade
{
public:
    using Upsampler = PolyphaseIIR2XUpsampler<T, 1>;
    using Downsampler = PolyphaseIIR2XDownsampler<T, 1>;

    static constexpr int maximumStages = 8;

    // One stage per row; the factor starts at the maximum. Throws std::invalid_argument for a row
    // that describes no realisable design or for more than maximumStages rows.
    explicit PolyphaseIIRResamplerCascade(std::span<const PolyphaseIIRPrototype<T>> prototypes,
                                          double sampleRate = 44100.0)
        : rate(sampleRate)
    {
        if (prototypes.size() > static_cast<std::size_t>(maximumStages))
            throw std::invalid_argument("too many oversampling stages");
        designStages(prototypes);
        stages = static_cast<std::int32_t>(upsamplers.size());
        maximumFactor = factor = std::int32_t(1) << stages;
        buffers.resize(static_cast<std::size_t>(stages));
    }

    std::int32_t getNumStages() const { return stages; }
    std::int32_t getMaximumFactor() const { return maximumFactor; }
    std::int32_t getOversamplingFactor() const { return factor; }

    // Runs at the largest power of two from 1 to the maximum factor that is not above `f`, so the
    // callback is always told the factor the cascade really runs at. A change resets every stage;
    // returns whether the factor changed.
    bool setOversamplingFactor(int f)
    {
        const auto limited = static_cast<unsigned>(std::clamp(f, 1, static_cast<int>(maximumFactor)));
        const auto effective = static_cast<std::int32_t>(std::bit_floor(limited));
        if (effective == factor)
            return false;
        factor = effective;
        resetStages();
        return true;
    }

    void setSampleRate(double sampleRate) { rate = sampleRate; }
    double getSampleRate() const { return rate; }
    double getOversampledSampleRate() const { return rate * factor; }

    // Grows the work buffers of every stage when n exceeds the size they were made for (never
    // shrinks them). The current block size is kept for getOversampledBlockSize.
    void setBlockSize(int n)
    {
        blockSize = std::max(0, n);
        if (blockSize <= allocatedBlockSize)
            return;
        for (std::size_t i = 0; i < buffers.size(); ++i)
        {
            const auto size = static_cast<std::size_t>(blockSize) << (i + 1);
            for (auto* buffer : buffers[i].all())
                buffer->assign(size, T(0));
        }
        allocatedBlockSize = blockSize;
    }

    int getBlockSize() const { return blockSize; }
    int getOversampledBlockSize() const { return blockSize * factor; }
    int getAllocatedBlockSize() const { return allocatedBlockSize; }

    // Samples in each work buffer of `stage`: the allocated block size times 2^(stage + 1).
    int getStageBufferSize(int stage) const
    {
        return static_cast<int>(buffers[static_cast<std::size_t>(stage)].upsampledLeft.size());
    }

    const Upsampler& getUpsampler(int stage) const { return upsamplers[static_cast<std::size_t>(stage)]; }
    const Downsampler& getDownsampler(int stage) const { return downsamplers[static_cast<std::size_t>(stage)]; }

    // Clears the state of every stage.
    void reset() { resetStages(); }

    // Delay of the stages in use, in samples of the host rate.
    float getLatency() const
    {
        float total = 0.0f;
        for (int i = 0; (2 << i) <= factor; ++i)
            total += (upsamplers[i].getLatency() + downsamplers[i].getLatency()) / static_cast<float>(2 << i);
        return total;
    }

    // Upsamples n samples of `input` to n * factor, calls process(const T* in, T* out, int m)
    // once per chunk at the raised rate, and decimates its output into `output`. `output` may be
    // `input`. A block longer than the work buffers goes through in chunks of the allocated size;
    // without work buffers (no block size set yet) only factor 1 can run and the output is silent.
    template <typename Process> void processMono(const T* input, T* output, int n, Process&& process)
    {
        if (factor == 1)
        {
            process(input, output, n);
            return;
        }
        forEachChunk(
            n,
            [&](int offset, int length)
            {
                StageBuffers* top = upsampleChain(input + offset, length, &StageBuffers::upsampledLeft, 0);
                process(top->upsampledLeft.data(), top->processedLeft.data(), length * factor);
                downsampleChain(output + offset, length, &StageBuffers::processedLeft, 0);
            },
            [&](int offset, int length) { std::fill_n(output + offset, length, T(0)); });
    }

    // Two channels with separate stage states; process(inL, inR, outL, outR, m) runs at the raised
    // rate. Outputs may be the inputs.
    template <typename Process>
    void processStereo(const T* inputLeft, const T* inputRight, T* outputLeft, T* outputRight, int n, Process&& process)
    {
        if (factor == 1)
        {
            process(inputLeft, inputRight, outputLeft, outputRight, n);
            return;
        }
        forEachChunk(
            n,
            [&](int offset, int length)
            {
                upsampleChain(inputLeft + offset, length, &StageBuffers::upsampledLeft, 0);
                StageBuffers* top = upsampleChain(inputRight + offset, length, &StageBuffers::upsampledRight, 1);
                process(top->upsampledLeft.data(), top->upsampledRight.data(), top->processedLeft.data(),
                        top->processedRight.data(), length * factor);
                downsampleChain(outputLeft + offset, length, &StageBuffers::processedLeft, 0);
                downsampleChain(outputRight + offset, length, &StageBuffers::processedRight, 1);
            },
            [&](int offset, int length)
            {
                std::fill_n(outputLeft + offset, length, T(0));
                std::fill_n(outputRight + offset, length, T(0));
            });
    }

private:
    // Work buffers of one stage, each 2^(stage + 1) times the allocated block size.
    struct StageBuffers
    {
        std::vector<T> upsampledLeft, upsampledRight, processedLeft, processedRight;

        std::array<std::vector<T>*, 4> all()
        {
            return {&upsampledLeft, &upsampledRight, &processedLeft, &processedRight};
        }
    };
    using Buffer = std::vector<T> StageBuffers::*;

    void designStages(std::span<const PolyphaseIIRPrototype<T>> prototypes)
    {
        upsamplers.reserve(prototypes.size());
        downsamplers.reserve(prototypes.size());
        for (const auto& row : prototypes)
        {
            const PolyphaseIIRHalfBandChains chains = designPolyphaseHalfBand(row);
            upsamplers.emplace_back(chains.chainA, chains.chainB);
            downsamplers.emplace_back(chains.chainA, chains.chainB);
        }
    }

    void resetStages()
    {
        for (auto& u : upsamplers)
            u.reset();
        for (auto& d : downsamplers)
            d.reset();
    }

    int activeStages() const { return std::countr_zero(static_cast<unsigned>(factor)); }

    template <typename Chunk, typename Silence> void forEachChunk(int n, Chunk&& chunk, Silence&& silence)
    {
        if (allocatedBlockSize == 0)
        {
            silence(0, std::max(0, n));
            return;
        }
        for (int offset = 0; offset < n; offset += allocatedBlockSize)
            chunk(offset, std::min(allocatedBlockSize, n - offset));
    }

    // Stage s doubles `input` into its `upsampled` buffer; returns the top stage's buffers.
    StageBuffers* upsampleChain(const T* input, int n, Buffer upsampled, int channel)
    {
        const int used = activeStages();
        for (int s = 0; s < used; ++s)
        {
            T* out = (buffers[static_cast<std::size_t>(s)].*upsampled).data();
            upsamplers[static_cast<std::size_t>(s)].process(input, out, n, channel);
            input = out;
            n *= 2;
        }
        return &buffers[static_cast<std::size_t>(used - 1)];
    }

    // Stage s decimates its `processed` buffer into the one of stage s - 1, stage 0 into `output`.
    void downsampleChain(T* output, int n, Buffer processed, int channel)
    {
        for (int s = activeStages() - 1; s >= 0; --s)
        {
            T* in = (buffers[static_cast<std::size_t>(s)].*processed).data();
            T* out = (s == 0) ? output : (buffers[static_cast<std::size_t>(s - 1)].*processed).data();
            downsamplers[static_cast<std::size_t>(s)].process(in, out, n << (s + 1), channel);
        }
    }

    std::vector<Upsampler> upsamplers;
    std::vector<Downsampler> downsamplers;
    std::int32_t maximumFactor = 1;
    std::int32_t stages = 0;
    std::int32_t factor = 1;
    std::vector<StageBuffers> buffers;
    int allocatedBlockSize = 0;
    int blockSize = 0;
    double rate;
};

} // namespace Pyrane
