#include "dsp/PitchAccumulator.h"

#include <algorithm>
#include <cmath>

namespace Pyrane
{

template <typename T> void PitchDetector<T>::setWindowLength(int32_t n)
{
    windowLength = std::max(n, 4);
    fft.setSize(static_cast<std::size_t>(2 * windowLength));
    work.assign(static_cast<std::size_t>(2 * windowLength + 2), T(0));
    head.assign(static_cast<std::size_t>(windowLength / 2 + 2), T(0));
    tail.assign(head.size(), T(0));
}

template <typename T> bool PitchDetector<T>::isPeak(int32_t lag) const
{
    const T r = autocorrelation(lag);
    if (!(r > 0 && r > autocorrelation(lag - 1) && r >= autocorrelation(lag + 1)))
        return false;
    // Where a note starts or stops inside the frame, a lag can overlap only a few samples of it,
    // whose correlation means nothing; both segments must carry a fair share of the frame.
    const T share = head[0] * T(0.25);
    return head[static_cast<std::size_t>(lag)] >= share && tail[static_cast<std::size_t>(lag)] >= share;
}

// The top of the parabola through the peak and its two neighbours.
template <typename T> T PitchDetector<T>::peakValue(int32_t lag) const
{
    const T before = autocorrelation(lag - 1);
    const T at = autocorrelation(lag);
    const T after = autocorrelation(lag + 1);
    const T slope = (after - before) / 4;
    return at - slope * slope / ((after + before) / 2 - at);
}

template <typename T> T PitchDetector<T>::difference(int32_t lag) const
{
    return head[static_cast<std::size_t>(lag)] + tail[static_cast<std::size_t>(lag)] - 2 * autocorrelation(lag);
}

template <typename T> T PitchDetector<T>::detect(const T* x)
{
    const int32_t n = windowLength;
    const int32_t half = n / 2;

    // Linear autocorrelation through the power spectrum of the zero-padded frame.
    std::copy_n(x, n, work.begin());
    std::fill(work.begin() + n, work.end(), T(0));
    fft.performRealForward(work.data());
    for (int32_t k = 0; k <= n; ++k)
    {
        const T re = work[static_cast<std::size_t>(2 * k)];
        const T im = work[static_cast<std::size_t>(2 * k + 1)];
        work[static_cast<std::size_t>(2 * k)] = re * re + im * im;
        work[static_cast<std::size_t>(2 * k + 1)] = 0;
    }
    fft.performRealInverse(work.data());

    T total = 0;
    for (int32_t i = 0; i < n; ++i)
        total += x[i] * x[i];
    if (!(total / n >= std::pow(10.0, silenceLevelDb / 10.0)))
        return 0;
    head[0] = tail[0] = total;
    for (int32_t lag = 0; lag <= half; ++lag)
    {
        const T last = x[n - 1 - lag];
        const T first = x[lag];
        head[static_cast<std::size_t>(lag + 1)] = head[static_cast<std::size_t>(lag)] - last * last;
        tail[static_cast<std::size_t>(lag + 1)] = tail[static_cast<std::size_t>(lag)] - first * first;
    }

    // Skip the main lobe around lag 0.
    int32_t start = half;
    for (int32_t lag = 1; lag <= half; ++lag)
        if (autocorrelation(lag) < 0)
        {
            start = lag;
            break;
        }

    int32_t bestLag = start;
    T bestSquared = 0;
    T bestEnergy = 1;
    auto beatsBest = [&](T value, T e) { return value * value * bestEnergy > e * bestSquared; };
    auto takeBest = [&](int32_t lag, T value, T e)
    {
        bestLag = lag;
        bestSquared = value * value;
        bestEnergy = e;
    };

    // First pass: the first peak whose normalised correlation exceeds 0.5.
    bool found = false;
    int32_t lag = start;
    while (lag < half)
    {
        if (!isPeak(lag))
        {
            ++lag;
            continue;
        }
        const T value = peakValue(lag);
        const T e = energy(lag);
        if (beatsBest(value, e))
        {
            takeBest(lag, value, e);
            if (value * value > T(0.25) * e)
            {
                found = true;
                lag += 2;
                break;
            }
        }
        lag += 2;
    }
    if (!found)
        return 0;

    // Octave check over about five more periods: a later peak replaces the first only with a
    // clearly higher correlation, its weight falling by 10 % per period of the first peak's lag.
    // (Taking 10 % off per peak passed instead would leave every multiple of a pure tone's
    // period a near tie and read sines an octave low.)
    const int32_t firstLag = bestLag;
    const T step = T(0.1) / firstLag;
    const int32_t end = std::min(half, lag - static_cast<int32_t>(std::trunc(T(-0.5) / step)));
    while (lag < end)
    {
        if (!isPeak(lag))
        {
            ++lag;
            continue;
        }
        const T weight = 1 - step * (lag - firstLag);
        const T value = peakValue(lag) * weight;
        const T e = energy(lag);
        if (beatsBest(value, e))
            takeBest(lag, value, e);
        lag += 2;
    }

    // The correlation peak leans toward shorter lags (the overlap shrinks with the lag), by more
    // than a sample for low notes; the difference function has no such lean, so the refinement
    // starts from its own minimum next to the peak.
    while (bestLag < half && difference(bestLag + 1) < difference(bestLag))
        ++bestLag;
    while (bestLag > 1 && difference(bestLag - 1) < difference(bestLag))
        --bestLag;

    const T slope = (difference(bestLag + 1) - difference(bestLag - 1)) / 4;
    const T curvature = (difference(bestLag - 1) + difference(bestLag + 1)) / 2 - difference(bestLag);
    const T offset = std::abs(slope) < std::abs(curvature) ? -slope / curvature : T(0);
    return T(1) / (bestLag + offset);
}

template <typename T> void PitchAccumulator<T>::configure(int32_t n, int32_t hopSize)
{
    window.resize(n);
    detector.setWindowLength(window.getLength());
    hop = hopSize > 0 ? std::min(hopSize, window.getLength()) : window.getLength();
    reset();
}

template <typename T> void PitchAccumulator<T>::feed(const T* samples, int32_t n)
{
    const int32_t length = window.getLength();
    if (length == 0)
        return;
    while (n > 0)
    {
        const int32_t e = std::min({n, hop, length - fill});
        window.append(samples, e);
        samples += e;
        fill += e;
        n -= e;
        if (fill == length)
        {
            analyse();
            ++frames;
            fill -= hop;
        }
    }
}

template <typename T> void PitchAccumulator<T>::analyse()
{
    // A frame without a pitch keeps the last estimate.
    const T estimate = detector.detect(window.data());
    if (estimate > 0)
        result.store(estimate, std::memory_order_relaxed);
}

template <typename T> void PitchAccumulator<T>::reset()
{
    window.clear();
    fill = 0;
    frames = 0;
    result.store(0, std::memory_order_relaxed);
}

template class PitchDetector<double>;
template class PitchAccumulator<double>;

} // namespace Pyrane
