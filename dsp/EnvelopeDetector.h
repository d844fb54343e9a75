#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

namespace Pyrane
{

// A one-pole level follower: each sample covers the share c = 1 - exp(-1000 / (time * rate)) of
// the distance to the input, so a time of t ms is a time constant of t * rate / 1000 samples.
// The noise gate owns two (opening and closing) and advances its own gain through follow(); the
// processor's meters are PeakDetectors.
//
// The audio thread runs it while other threads read the state (meters) or change the time (the
// gate's parameters): time, coefficient and state are single atomic words, relaxed, so a reader
// sees the old or the new value and the audio path stays lock-free.
template <typename T> class EnvelopeDetector
{
public:
    EnvelopeDetector(T timeMs, float sampleRate) : EnvelopeDetector(timeMs, sampleRate, false) {}
    virtual ~EnvelopeDetector() = default;

    static T coefficientFor(T timeMs, float sampleRate)
    {
        // A time of 0 covers the whole distance each sample: the state follows the input exactly.
        // So does a negative time or rate, whose growing exponential would make it diverge.
        const T samples = timeMs * static_cast<T>(sampleRate);
        if (!(samples > T(0)))
            return T(1);
        return T(1) - std::exp(T(-1000) / samples);
    }

    // Keeps the time in milliseconds and the state.
    void setSampleRate(float rate)
    {
        sampleRate.store(rate, relaxed);
        coefficient.store(coefficientFor(time.load(relaxed), rate), relaxed);
    }

    // Keeps the state.
    void setTime(T timeMs)
    {
        time.store(timeMs, relaxed);
        coefficient.store(coefficientFor(timeMs, sampleRate.load(relaxed)), relaxed);
    }

    // Advances a state held by the caller; the detector's own state is untouched.
    void follow(T x, T& s) const { s = step(x, s, coefficient.load(relaxed)); }

    T process(T x)
    {
        const T s = step(x, state.load(relaxed), coefficient.load(relaxed));
        state.store(s, relaxed);
        return s;
    }

    T processMagnitude(T x) { return process(std::fabs(x)); }

    // In and out may be one buffer.
    void processBlock(const T* in, T* out, int32_t n)
    {
        run(
            n, [&](int32_t i, T s) { out[i] = s; }, [&](int32_t i) { return in[i]; });
    }

    void processBlockMagnitude(const T* in, T* out, int32_t n)
    {
        run(
            n, [&](int32_t i, T s) { out[i] = s; }, [&](int32_t i) { return std::fabs(in[i]); });
    }

    // Only the state moves: how the meters are fed each block.
    void feedMagnitudes(const T* in, int32_t n)
    {
        run(
            n, [](int32_t, T) {}, [&](int32_t i) { return std::fabs(in[i]); });
    }

    void reset() { state.store(T(0), relaxed); }
    void setState(T x) { state.store(x, relaxed); }

    T getState() const { return state.load(relaxed); }
    T getTime() const { return time.load(relaxed); }
    T getCoefficient() const { return coefficient.load(relaxed); }
    float getSampleRate() const { return sampleRate.load(relaxed); }

protected:
    // A peak follower jumps to any input above its state and only falls with the time constant.
    EnvelopeDetector(T timeMs, float rate, bool risesInstantly)
        : sampleRate(rate), time(timeMs), coefficient(coefficientFor(timeMs, rate)), instantRise(risesInstantly)
    {
    }

private:
    static constexpr auto relaxed = std::memory_order_relaxed;

    T step(T x, T s, T c) const
    {
        // A NaN input fails the comparison and takes the falling branch.
        if (instantRise && x > s)
            return x;
        return (x - s) * c + s;
    }

    template <typename Store, typename Input> void run(int32_t n, Store&& store, Input&& input)
    {
        const T c = coefficient.load(relaxed);
        T s = state.load(relaxed);
        for (int32_t i = 0; i < n; ++i)
        {
            s = step(input(i), s, c);
            store(i, s);
        }
        if (n > 0)
            state.store(s, relaxed);
    }

    std::atomic<float> sampleRate;
    std::atomic<T> time;
    std::atomic<T> coefficient;
    std::atomic<T> state{T(0)};
    const bool instantRise;
};

// The meters' follower: rises instantly, falls with its time constant (200 ms at 44.1 kHz in the
// processor).
template <typename T> class PeakDetector : public EnvelopeDetector<T>
{
public:
    PeakDetector(T timeMs, float sampleRate) : EnvelopeDetector<T>(timeMs, sampleRate, true) {}
};

// The running maximum of the magnitude of every sample fed to it. The audio thread updates it;
// the input-level popup reads it and starts a new measurement with reset() from the message
// thread. A reset during an update holds: the block's maximum is merged in afterwards.
template <typename T> class PeakHolder
{
public:
    virtual ~PeakHolder() = default;

    void update(const T* in, int32_t n)
    {
        T blockPeak = T(0);
        for (int32_t i = 0; i < n; ++i)
        {
            // Strict comparison: NaN samples never count.
            const T magnitude = std::fabs(in[i]);
            if (magnitude > blockPeak)
                blockPeak = magnitude;
        }
        T held = peak.load(std::memory_order_relaxed);
        while (blockPeak > held && !peak.compare_exchange_weak(held, blockPeak, std::memory_order_relaxed))
        {
        }
    }

    T getPeak() const { return peak.load(std::memory_order_relaxed); }
    void reset() { peak.store(T(0), std::memory_order_relaxed); }

private:
    std::atomic<T> peak{T(0)};
};

} // namespace Pyrane
