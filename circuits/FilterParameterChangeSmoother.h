#pragma once

#include "circuits/IIRFilter.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

namespace PyraneLib
{

// Glides the knobs of a parametric filter F towards their targets by one-pole smoothing,
// recomputing F's coefficients at a fixed interval (about 44.1 kHz in time), so a knob turn
// changes the filter in many small steps instead of one jump. Audio runs through F itself.
//
// Threads: setTarget may run on a control thread while the audio thread processes; each target
// is an atomic word and a pending flag tells the audio thread, which owns F and all smoothing
// state. A target set while the audio thread finishes a glide is never lost.
template <typename T, typename F> class FilterParameterChangeSmoother : public BaseIIRFilter<T>
{
public:
    static constexpr int numParameters = F::numParameters;

    FilterParameterChangeSmoother(std::unique_ptr<F> wrapped, float knobTolerance, float smoothingCoefficient)
        : BaseIIRFilter<T>(44100.0f), filter(std::move(wrapped)), tolerance(knobTolerance),
          coefficient(smoothingCoefficient)
    {
        updateStepInterval();
        for (int i = 0; i < numParameters; ++i)
            targets[static_cast<size_t>(i)].store(filter->getParameter(i), std::memory_order_relaxed);
    }

    float getSampleRate() const override { return filter->getSampleRate(); }

    void setSampleRate(float rate) override
    {
        filter->setSampleRate(rate);
        updateStepInterval();
    }

    // F's state only: a glide in progress goes on.
    void reset() override { filter->reset(); }

    T processSample(T x) override
    {
        if (pending.load(std::memory_order_relaxed) && pending.exchange(false, std::memory_order_acquire))
            active = true;
        if (active)
        {
            if (stepCounter % static_cast<std::uint64_t>(stepInterval) == 0)
                step();
            ++stepCounter;
        }
        return filter->processSample(x);
    }

    void getImpulseResponse(T* out, int length, float rate) override { filter->getImpulseResponse(out, length, rate); }

    // Any thread.
    void setTarget(int index, float value)
    {
        targets[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
        pending.store(true, std::memory_order_release);
    }

    bool isSmoothing() const { return active || pending.load(std::memory_order_acquire); }
    int getStepInterval() const { return stepInterval; }
    const F& getFilter() const { return *filter; }

private:
    void updateStepInterval()
    {
        // Single precision, truncated: 1 at 44.1 and 48 kHz, 2 at 88.2 and 96 kHz, 4 at 192 kHz.
        const float ratio = filter->getSampleRate() / 44100.0f;
        stepInterval = ratio >= 1.0f && ratio < 2147483520.0f ? static_cast<int>(ratio) : 1;
    }

    void step()
    {
        bool arrived = true;
        for (int i = 0; i < numParameters; ++i)
        {
            const float target = targets[static_cast<size_t>(i)].load(std::memory_order_relaxed);
            const float value = (1.0f - coefficient) * filter->getParameter(i) + coefficient * target;
            filter->setParameter(i, value, false);
            arrived = arrived && std::abs(value - target) <= tolerance;
        }
        filter->computeCoefficients();
        if (arrived)
            active = false;
    }

    std::unique_ptr<F> filter;
    bool active = false;
    std::uint64_t stepCounter = 0;
    int stepInterval = 1;
    float tolerance;
    float coefficient;
    alignas(16) std::array<std::atomic<float>, numParameters> targets{};
    std::atomic<bool> pending{false};
};

} // namespace PyraneLib
