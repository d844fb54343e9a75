#pragma once

#include <atomic>
#include <cmath>

namespace PyraneLib
{

// A phase-accumulating oscillator with values amplitude * wave + offset. Only the sine is used.
//
// Threads: the frequency (through setFrequency) may change on a control thread while the audio
// thread calls nextSample; the increment is one atomic word, so a change keeps the phase.
template <typename T> class Oscillator
{
public:
    enum Waveform
    {
        sine = 0
    };

    explicit Oscillator(float rate) : sampleRate(rate) { updateIncrement(); }

    void setSampleRate(float rate)
    {
        sampleRate = rate;
        updateIncrement();
    }

    void setFrequency(T hz)
    {
        frequency = hz;
        updateIncrement();
    }

    void reset() { phase = startPhase + phaseOffset; }

    // The value at the current phase, then one step on.
    T nextSample()
    {
        const T v = std::sin(T(2) * T(3.14159265358979323846) * phase);
        skipSample();
        return amplitude * v + offset;
    }

    // One step on without the value.
    void skipSample()
    {
        phase += increment.load(std::memory_order_relaxed);
        if (phase >= T(1))
            phase -= std::floor(phase);
        if (phase < T(0))
            phase = phase - std::trunc(phase) + T(1);
    }

    T getFrequency() const { return frequency; }
    T getPhase() const { return phase; }
    T getIncrement() const { return increment.load(std::memory_order_relaxed); }

    int waveform = sine;
    T amplitude = T(0.5);
    T offset = T(0.5);
    T phaseOffset = T(0);

protected:
    T startPhase = T(0);
    T phase = T(0);

private:
    void updateIncrement()
    {
        increment.store(T(1) / (static_cast<T>(sampleRate) / frequency), std::memory_order_relaxed);
    }

    T frequency = T(1);
    float sampleRate;
    std::atomic<T> increment{T(0)};
};

// The oscillator that sweeps an effect: the sine starts at its trough (phase 0.75), so its first value
// after a reset is 0.
template <typename T> class LFO : public Oscillator<T>
{
public:
    explicit LFO(float rate) : Oscillator<T>(rate)
    {
        this->startPhase = T(0.75);
        this->phase = T(0.75);
    }
};

// Amplitude modulation by 1 - depth * l, l the LFO's value in 0..1: depth 0 passes the signal, depth 1
// swings the gain between 1 and 0. The owner runs the loop; depth is one atomic word.
template <typename T> class TremoloEffect
{
public:
    explicit TremoloEffect(float rate) : lfo(rate) {}
    virtual ~TremoloEffect() = default;

    T processSample(T x)
    {
        const T d = depth.load(std::memory_order_relaxed);
        // At depth 0 the gain is exactly 1 whatever the LFO says: keep its phase moving, skip the sine.
        if (d == T(0))
        {
            lfo.skipSample();
            return x;
        }
        return (T(1) - lfo.nextSample() * d) * x;
    }

    LFO<T> lfo;
    std::atomic<T> depth{T(0)};
};

} // namespace PyraneLib
