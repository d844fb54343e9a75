#pragma once

#include "circuits/InstructionSet.h"
#include "dsp/PolyphaseIIRPrototype.h"
#include "dsp/PolyphaseIIRResamplerCascade.h"
#include "dsp/SpecializedAudioProcessor.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace Pyrane
{

// A block that runs the blocks it owns at 1, 2, 4 or 8 times its own rate: the input goes up
// through the half-band cascade, the children process it at the raised rate and block size, and
// the result comes back down. The processor keeps one per amplifier chain, owning the chain's
// left (first) and right (second) amplifier blocks; the mono kernel runs only the first child.
//
// Setup (construction, addProcessor, rate, block size, factor) happens while no processing call
// runs. The work buffers are made for the maximum factor when the block size grows, and the
// children are sized for the maximum factor too, so a later factor change allocates nothing in
// the wrapper and never grows a child's buffers.
template <typename T, int VectorCount> class PolyphaseIIROversamplerWrapper : public SpecializedAudioProcessor<T>
{
    static_assert(std::is_same_v<T, double> && VectorCount == 1, "the oversampler runs double, two-lane stages");

public:
    using Child = SpecializedAudioProcessor<T>;

    // One 2x stage per prototype row, row 0 next to this block's rate; the factor starts at the
    // maximum (2^rows).
    PolyphaseIIROversamplerWrapper(std::span<const PolyphaseIIRPrototype<T>> prototypes, float sampleRate)
        : SpecializedAudioProcessor<T>(2, 2, sampleRate), cascade(prototypes, sampleRate)
    {
        children.reserve(16);
    }

    PolyphaseIIROversamplerWrapper(const PolyphaseIIROversamplerWrapper&) = delete;
    PolyphaseIIROversamplerWrapper& operator=(const PolyphaseIIROversamplerWrapper&) = delete;

    // Takes ownership of a child and tells it the rate (and, once known, the block size and the
    // tempo) it will run at.
    void addProcessor(std::unique_ptr<Child> child)
    {
        Child& added = *child;
        children.push_back(std::move(child));
        added.setSampleRate(oversampledRate());
        added.setTempo(this->getTempo());
        if (this->getBlockSize() > 0)
            sizeChild(added);
    }

    // Runs at the largest power of two from 1 to the maximum factor that is not above f. A
    // change retunes the children (their state is kept) and clears the resamplers.
    void setOversamplingFactor(int f)
    {
        if (!cascade.setOversamplingFactor(f))
            return;
        for (auto& child : children)
        {
            child->setSampleRate(oversampledRate());
            if (this->getBlockSize() > 0)
                child->setBlockSize(this->getBlockSize() * cascade.getOversamplingFactor());
        }
    }

    int getOversamplingFactor() const { return cascade.getOversamplingFactor(); }
    int getMaximumFactor() const { return cascade.getMaximumFactor(); }
    int getNumProcessors() const { return static_cast<int>(children.size()); }
    Child& getProcessor(int index) const { return *children[static_cast<std::size_t>(index)]; }
    const PolyphaseIIRResamplerCascade<T>& getCascade() const { return cascade; }

    // The resamplers in use, plus the first child's latency brought down to this block's rate.
    float getActiveLatency() const override
    {
        float latency = cascade.getLatency();
        if (!children.empty())
            latency += children.front()->getLatency() / static_cast<float>(cascade.getOversamplingFactor());
        return latency;
    }

protected:
    void sampleRateChanged(float rate) override
    {
        cascade.setSampleRate(rate);
        for (auto& child : children)
            child->setSampleRate(oversampledRate());
    }

    void blockSizeChanged(int n) override
    {
        cascade.setBlockSize(n);
        for (auto& child : children)
            sizeChild(*child);
    }

    void resetState() override
    {
        cascade.reset();
        for (auto& child : children)
            child->reset();
    }

    void tempoChanged(float bpm) override
    {
        for (auto& child : children)
            child->setTempo(bpm);
    }

    void processKernelMono(const T* in, T* out, int n) override
    {
        PyraneLib::runKernel<&PolyphaseIIROversamplerWrapper::runMono>(*this, in, out, n);
    }

    void processKernelStereo(const T* inL, const T* inR, T* outL, T* outR, int n) override
    {
        PyraneLib::runKernel<&PolyphaseIIROversamplerWrapper::runStereo>(*this, inL, inR, outL, outR, n);
    }

private:
    // The kernels as they run; the overrides pick the instruction set.
    void runMono(const T* in, T* out, int n)
    {
        if (children.empty())
            return copy(in, out, n);
        Child& first = *children.front();
        cascade.processMono(in, out, n, [&first](const T* i, T* o, int m) { first.processMono(i, o, m); });
    }

    void runStereo(const T* inL, const T* inR, T* outL, T* outR, int n)
    {
        Child* left = children.empty() ? nullptr : children[0].get();
        Child* right = children.size() < 2 ? nullptr : children[1].get();
        cascade.processStereo(inL, inR, outL, outR, n,
                              [left, right](const T* il, const T* ir, T* ol, T* or_, int m)
                              {
                                  run(left, il, ol, m);
                                  run(right, ir, or_, m);
                              });
    }

    static void copy(const T* in, T* out, int n)
    {
        if (in != out)
            std::copy_n(in, std::max(n, 0), out);
    }

    // A missing child passes its channel through unchanged.
    static void run(Child* child, const T* in, T* out, int n)
    {
        if (child != nullptr)
            child->processMono(in, out, n);
        else
            copy(in, out, n);
    }

    float oversampledRate() const
    {
        return this->getSampleRate() * static_cast<float>(cascade.getOversamplingFactor());
    }

    // The child first grows for the maximum factor, then learns the size it runs at now.
    void sizeChild(Child& child)
    {
        const int n = this->getBlockSize();
        child.setBlockSize(n * cascade.getMaximumFactor());
        child.setBlockSize(n * cascade.getOversamplingFactor());
    }

    PolyphaseIIRResamplerCascade<T> cascade;
    std::vector<std::unique_ptr<Child>> children;
};

} // namespace Pyrane
