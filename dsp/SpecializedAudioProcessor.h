#pragma once

#include "framework/AudioProcessor.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace Pyrane
{

// Scratch buffers of the block's sample type, one per input and one per output channel, holding
// the block size rounded up to a power of two, so that small changes of the host's block size
// do not reallocate. They grow in setBlockSize (never on the audio thread) and never shrink.
template <typename T> class BaseSpecializedAudioProcessor : public AudioProcessor
{
public:
    BaseSpecializedAudioProcessor(int inputs, int outputs, float sampleRate)
        : AudioProcessor(inputs, outputs, sampleRate), inputScratch(static_cast<std::size_t>(std::max(inputs, 0))),
          outputScratch(static_cast<std::size_t>(std::max(outputs, 0)))
    {
    }

    // A non-positive size (or one beyond 2^30) is ignored.
    void setBlockSize(int size) override
    {
        if (size <= 0 || size > maximumCapacity)
            return;
        const int capacity = static_cast<int>(std::bit_ceil(static_cast<unsigned>(size)));
        if (capacity > scratchCapacity)
        {
            for (auto& buffer : inputScratch)
                buffer = allocate(capacity);
            for (auto& buffer : outputScratch)
                buffer = allocate(capacity);
            scratchCapacity = capacity;
        }
        AudioProcessor::setBlockSize(size);
    }

    int getScratchCapacity() const { return scratchCapacity; }

protected:
    void ensureInputBuffers(int numChannels) override { grow(inputScratch, numChannels); }
    void ensureOutputBuffers(int numChannels) override { grow(outputScratch, numChannels); }

    int getNumInputScratch() const { return static_cast<int>(inputScratch.size()); }
    int getNumOutputScratch() const { return static_cast<int>(outputScratch.size()); }
    T* getInputScratch(int channel) const { return inputScratch[static_cast<std::size_t>(channel)].get(); }
    T* getOutputScratch(int channel) const { return outputScratch[static_cast<std::size_t>(channel)].get(); }

private:
    static constexpr int maximumCapacity = 1 << 30;
    static constexpr std::align_val_t alignment{16};

    struct FreeAligned
    {
        void operator()(T* buffer) const { ::operator delete(buffer, alignment); }
    };
    using Buffer = std::unique_ptr<T[], FreeAligned>;

    // Zero-filled and 16-byte aligned for vector code.
    static Buffer allocate(int samples)
    {
        const std::size_t bytes = (static_cast<std::size_t>(samples) * sizeof(T) + 15) / 16 * 16;
        auto* buffer = static_cast<T*>(::operator new(bytes, alignment));
        std::fill_n(buffer, samples, T(0));
        return Buffer(buffer);
    }

    void grow(std::vector<Buffer>& scratch, int numChannels)
    {
        for (int channel = static_cast<int>(scratch.size()); channel < numChannels; ++channel)
            scratch.push_back(scratchCapacity > 0 ? allocate(scratchCapacity) : Buffer());
    }

    std::vector<Buffer> inputScratch;
    std::vector<Buffer> outputScratch;
    int scratchCapacity = 0;
};

// Base of a block written for one sample type T: entry points of the other type convert the
// caller's samples into the scratch buffers, run the block in T and convert the result back.
// The caller's inputs are read before its outputs are written, so the two may be one buffer.
// A call longer than the block size runs in pieces of the scratch capacity; a call the scratch
// cannot serve (no block size yet, a shape the channel counts lack) writes silence.
template <typename T> class SpecializedAudioProcessor : public BaseSpecializedAudioProcessor<T>
{
public:
    using Other = std::conditional_t<std::is_same_v<T, double>, float, double>;

    SpecializedAudioProcessor(int inputs, int outputs, float sampleRate)
        : BaseSpecializedAudioProcessor<T>(inputs, outputs, sampleRate)
    {
    }

    using AudioProcessor::processMono;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processMonoToStereoB;
    using AudioProcessor::processStereo;
    using AudioProcessor::processStereoB;

    void processMono(const Other* in, Other* out, int n) override
    {
        convertMonoIn(in, out, n, [this](const T* i, T* o, int c) { AudioProcessor::processMono(i, o, c); });
    }
    void processMonoToStereoB(const Other* in, Other* outL, Other* outR, int n) override
    {
        convertMonoToStereo(in, outL, outR, n,
                            [this](const T* i, T* l, T* r, int c)
                            { AudioProcessor::processMonoToStereoB(i, l, r, c); });
    }
    void processMonoToStereo(const Other* in, Other* outL, Other* outR, int n) override
    {
        convertMonoToStereo(in, outL, outR, n,
                            [this](const T* i, T* l, T* r, int c) { AudioProcessor::processMonoToStereo(i, l, r, c); });
    }
    void processStereo(const Other* inL, const Other* inR, Other* outL, Other* outR, int n) override
    {
        convertStereo(inL, inR, outL, outR, n,
                      [this](const T* il, const T* ir, T* l, T* r, int c)
                      { AudioProcessor::processStereo(il, ir, l, r, c); });
    }
    void processStereoB(const Other* inL, const Other* inR, Other* outL, Other* outR, int n) override
    {
        convertStereo(inL, inR, outL, outR, n,
                      [this](const T* il, const T* ir, T* l, T* r, int c)
                      { AudioProcessor::processStereoB(il, ir, l, r, c); });
    }

private:
    template <typename From, typename To> static void convert(const From* source, To* destination, int n)
    {
        std::transform(source, source + n, destination, [](From x) { return static_cast<To>(x); });
    }

    static void silence(Other* out, int n) { std::fill_n(out, std::max(n, 0), Other(0)); }

    bool canServe(int inputs, int outputs) const
    {
        return this->getScratchCapacity() > 0 && this->getNumInputScratch() >= inputs &&
               this->getNumOutputScratch() >= outputs;
    }

    // Runs f(offset, count) over n samples in pieces that fit the scratch buffers.
    template <typename F> void inPieces(int n, F&& f)
    {
        const int capacity = this->getScratchCapacity();
        for (int offset = 0; offset < n; offset += capacity)
            f(offset, std::min(capacity, n - offset));
    }

    template <typename Route> void convertMonoIn(const Other* in, Other* out, int n, Route route)
    {
        if (!canServe(1, 1))
            return silence(out, n);
        T* i = this->getInputScratch(0);
        T* o = this->getOutputScratch(0);
        inPieces(n,
                 [&](int offset, int count)
                 {
                     convert(in + offset, i, count);
                     route(i, o, count);
                     convert(o, out + offset, count);
                 });
    }

    template <typename Route> void convertMonoToStereo(const Other* in, Other* outL, Other* outR, int n, Route route)
    {
        if (!canServe(1, 2))
        {
            silence(outL, n);
            return silence(outR, n);
        }
        T* i = this->getInputScratch(0);
        T* l = this->getOutputScratch(0);
        T* r = this->getOutputScratch(1);
        inPieces(n,
                 [&](int offset, int count)
                 {
                     convert(in + offset, i, count);
                     route(i, l, r, count);
                     convert(l, outL + offset, count);
                     convert(r, outR + offset, count);
                 });
    }

    template <typename Route>
    void convertStereo(const Other* inL, const Other* inR, Other* outL, Other* outR, int n, Route route)
    {
        if (!canServe(2, 2))
        {
            silence(outL, n);
            return silence(outR, n);
        }
        T* il = this->getInputScratch(0);
        T* ir = this->getInputScratch(1);
        T* l = this->getOutputScratch(0);
        T* r = this->getOutputScratch(1);
        inPieces(n,
                 [&](int offset, int count)
                 {
                     convert(inL + offset, il, count);
                     convert(inR + offset, ir, count);
                     route(il, ir, l, r, count);
                     convert(l, outL + offset, count);
                     convert(r, outR + offset, count);
                 });
    }
};

extern template class BaseSpecializedAudioProcessor<float>;
extern template class BaseSpecializedAudioProcessor<double>;
extern template class SpecializedAudioProcessor<float>;
extern template class SpecializedAudioProcessor<double>;

} // namespace Pyrane
