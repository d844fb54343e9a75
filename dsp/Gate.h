#pragma once

#include "dsp/EnvelopeDetector.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace Pyrane
{

// Base of the per-sample dynamics cores: a threshold in dB and two one-pole detectors, one for
// the gain while it rises (attack) and one while it falls (release). The base form is a plain
// level follower; Gate turns it into a noise gate. The core owns nothing on the heap.
//
// Times and the threshold may be set from any thread while the audio thread runs the core:
// each is a single atomic word, and a sample computed with a time from before and a threshold
// from after a change is harmless. Gain and last gain belong to the audio thread.
template <typename T> class BaseDynamicProcessor
{
public:
    explicit BaseDynamicProcessor(float sampleRate = 44100.0f)
        : attackDetector(T(10), sampleRate), releaseDetector(T(100), sampleRate)
    {
    }
    virtual ~BaseDynamicProcessor() = default;

    // The detectors' states are not touched.
    virtual void setAttackTime(T ms) { attackDetector.setTime(ms); }
    virtual T getAttackTime() const { return attackDetector.getTime(); }
    virtual void setReleaseTime(T ms) { releaseDetector.setTime(ms); }
    virtual T getReleaseTime() const { return releaseDetector.getTime(); }
    virtual void setTimes(T attackMs, T releaseMs)
    {
        setAttackTime(attackMs);
        setReleaseTime(releaseMs);
    }

    virtual void setThreshold(T dB)
    {
        thresholdDecibels.store(dB, relaxed);
        threshold.store(std::pow(T(10), dB * T(0.05)), relaxed);
    }
    virtual T getThreshold() const { return thresholdDecibels.load(relaxed); }
    T getLinearThreshold() const { return threshold.load(relaxed); }

    // Keeps the times in milliseconds and the gain.
    virtual void setSampleRate(float rate)
    {
        attackDetector.setSampleRate(rate);
        releaseDetector.setSampleRate(rate);
    }

    // The gain closes; the last gain stays.
    virtual void reset()
    {
        gain = T(0);
        attackDetector.reset();
        releaseDetector.reset();
    }

    // In and out may be one buffer.
    virtual void processBlock(const T* in, T* out, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
            out[i] = processSample(in[i]);
    }

    // Follows x: rises with the attack time, falls with the release time.
    virtual T processSample(T x)
    {
        if (x > gain)
            attackDetector.follow(x, gain);
        else
            releaseDetector.follow(x, gain);
        return gain;
    }

    T getGain() const { return gain; }
    T getLastGain() const { return lastGain; }
    const EnvelopeDetector<T>& getAttackDetector() const { return attackDetector; }
    const EnvelopeDetector<T>& getReleaseDetector() const { return releaseDetector; }

protected:
    static constexpr auto relaxed = std::memory_order_relaxed;

    std::atomic<T> threshold{T(1)};
    std::atomic<T> thresholdDecibels{T(0)};
    EnvelopeDetector<T> attackDetector;
    EnvelopeDetector<T> releaseDetector;
    T gain = T(0);
    T lastGain = T(1);
};

// The noise gate: a sample whose magnitude exceeds the threshold drives the gain towards 1 with
// the attack time, any other sample (one exactly at the threshold too) towards 0 with the
// release time, and the sample leaves multiplied by the gain. No hold, hysteresis or look-ahead.
template <typename T> class Gate : public BaseDynamicProcessor<T>
{
public:
    using BaseDynamicProcessor<T>::BaseDynamicProcessor;

    T processSample(T x) override
    {
        const T y = step(x, this->threshold.load(this->relaxed), this->attackDetector.getCoefficient(),
                         this->releaseDetector.getCoefficient(), this->gain);
        this->lastGain = this->gain;
        return y;
    }

    // The parameters are read once per block, and no call per sample goes through the table.
    // The gain stays in a local: out could alias it as far as the compiler knows.
    void processBlock(const T* in, T* out, int32_t n) override
    {
        const T t = this->threshold.load(this->relaxed);
        const T attack = this->attackDetector.getCoefficient();
        const T release = this->releaseDetector.getCoefficient();
        T g = this->gain;
        for (int32_t i = 0; i < n; ++i)
            out[i] = step(in[i], t, attack, release, g);
        this->gain = g;
        if (n > 0)
            this->lastGain = g;
    }

private:
    static T step(T x, T t, T attack, T release, T& g)
    {
        const T target = std::fabs(x) - t > T(0) ? T(1) : T(0);
        g = (target - g) * (target > g ? attack : release) + g;
        return g * x;
    }
};

} // namespace Pyrane
