#pragma once

#include "core/OouraFFTProcessor.h"
#include "dsp/CircularBuffer.h"

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace Pyrane
{

// Estimates the fundamental of a frame from its autocorrelation: the first clear peak after the
// main lobe, an octave check over the following lags that favours earlier peaks, and a parabolic
// refinement on the difference function. Frames whose level or correlation show no pitch give
// no estimate, so the tuner keeps its last reading through silence and noise.
template <typename T> class PitchDetector
{
    static_assert(std::is_same_v<T, double>, "the pitch analysis runs in double precision");

public:
    // Frames below this RMS level (relative to full scale) carry no pitch.
    static constexpr double silenceLevelDb = -70.0;

    // Buffers and the transform for frames of n samples (allocates).
    void setWindowLength(int32_t n);
    int32_t getWindowLength() const { return windowLength; }

    // Fundamental of x[0 .. N) in cycles per sample, or 0 when the frame shows none. Allocates
    // nothing.
    T detect(const T* x);

private:
    T autocorrelation(int32_t lag) const { return work[static_cast<std::size_t>(lag)]; }
    T energy(int32_t lag) const { return head[static_cast<std::size_t>(lag)] * tail[static_cast<std::size_t>(lag)]; }
    bool isPeak(int32_t lag) const;
    T peakValue(int32_t lag) const;
    T difference(int32_t lag) const;

    OouraFFTProcessor fft;
    int32_t windowLength = 0;
    std::vector<T> work; // 2N + 2: the zero-padded frame, its spectrum, then r(lag)
    std::vector<T> head; // energy of the first N - lag samples
    std::vector<T> tail; // energy of the last N - lag samples
};

// Collects samples into a sliding window and runs the pitch analysis every hop of new samples,
// on the newest N samples. The audio thread feeds it; the latest estimate can be read from any
// thread.
template <typename T> class PitchAccumulator
{
public:
    // Window of n samples, an analysis every hop samples (n when hop is 0). Allocates and resets.
    void configure(int32_t n, int32_t hop);

    void feed(const T* samples, int32_t n);
    // Empties the window and forgets the estimate.
    void reset();

    // Last estimate in cycles per sample; 0 before the first one and after a reset.
    T getResult() const { return result.load(std::memory_order_relaxed); }
    // Samples the analysed windows span: 0 before the first analysis.
    int64_t getLength() const
    {
        return frames == 0 ? 0 : static_cast<int64_t>(hop) * (frames - 1) + window.getLength();
    }
    int32_t getWindowLength() const { return window.getLength(); }
    int32_t getHop() const { return hop; }

private:
    void analyse();

    PitchDetector<T> detector;
    CircularBuffer<T> window;
    int32_t hop = 0;
    int32_t fill = 0;
    int64_t frames = 0;
    std::atomic<T> result{0};
};

extern template class PitchDetector<double>;
extern template class PitchAccumulator<double>;

} // namespace Pyrane
