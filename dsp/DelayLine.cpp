#include "dsp/DelayLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pyrane
{
namespace
{

constexpr int32_t maxCapacity = std::numeric_limits<int32_t>::max();

// A sample count from a real value: negative, NaN and counts beyond int32 become 0.
template <typename R> int32_t countFrom(R value)
{
    if (!(value >= 0) || value > static_cast<R>(maxCapacity))
        return 0;
    return static_cast<int32_t>(value);
}

} // namespace

template <typename T> DelayLine<T>::DelayLine() : DelayLine(44100, 44100.0f)
{
}

template <typename T> DelayLine<T>::DelayLine(int32_t lengthInSamples, float rate) : sampleRate(rate)
{
    const int32_t n = std::clamp(lengthInSamples, 0, maxCapacity / 2);
    capacity = 2 * n;
    buffer.assign(static_cast<std::size_t>(capacity), T(0));
    readIndex = 0;
    writeIndex = n;
    delay = n;
    stepsSinceClear = capacity;
}

template <typename T> int32_t DelayLine<T>::millisecondsToSamples(float ms, float rate)
{
    return countFrom(std::ceil(ms * rate / 1000.0f));
}

template <typename T> int32_t DelayLine<T>::toSamples(int32_t amount, int32_t unit, float rate)
{
    switch (unit)
    {
    case samples:
        return std::max(amount, 0);
    case milliseconds:
        return millisecondsToSamples(static_cast<float>(amount), rate);
    case seconds:
        return countFrom(std::ceil(static_cast<float>(amount) * rate));
    default:
        return 0;
    }
}

template <typename T> void DelayLine<T>::setDelay(int32_t amount, int32_t unit)
{
    // The capacity must stay above the delay, and no int32 capacity lies above the largest count.
    const int32_t n = std::min(toSamples(amount, unit, sampleRate), maxCapacity - 1);
    if (n == delay)
        return;
    if (n >= capacity)
        grow(n);
    readIndex = writeIndex - n;
    if (readIndex < 0)
        readIndex += capacity;
    delay = n;
}

template <typename T> void DelayLine<T>::reserve(int32_t n)
{
    if (n >= capacity)
        grow(std::min(n, maxCapacity - 1));
}

template <typename T> void DelayLine<T>::setSampleRate(float newRate)
{
    if (newRate == sampleRate)
        return;
    const float ms = std::max(0.0f, static_cast<float>(delay) / sampleRate * 1000.0f);
    // The double line converts in double precision, the float line in single precision.
    setDelay(countFrom(std::ceil(static_cast<T>(ms) * static_cast<T>(newRate) / T(1000))), samples);
    sampleRate = newRate;
}

template <typename T> void DelayLine<T>::clear()
{
    writeIndex = delay;
    readIndex = 0;
    stepsSinceClear = 0;
}

template <typename T> void DelayLine<T>::copyStateFrom(const DelayLine& other)
{
    // A line of another capacity has positions outside this buffer.
    if (other.capacity != capacity)
        return;
    readIndex = other.readIndex;
    writeIndex = other.writeIndex;
    stepsSinceClear = other.stepsSinceClear;
    std::copy(other.buffer.begin(), other.buffer.end(), buffer.begin());
}

template <typename T> void DelayLine<T>::grow(int32_t n)
{
    // Doubling from zero never ends: an empty line starts from one element.
    int64_t grown = std::max(capacity, 1);
    do
        grown *= 2;
    while (grown <= n);
    // Allocated before anything changes, so a failed allocation leaves the line as it was.
    std::vector<T> zeros(static_cast<std::size_t>(std::min<int64_t>(grown, maxCapacity)), T(0));
    buffer.swap(zeros);
    capacity = static_cast<int32_t>(buffer.size());
    writeIndex = delay;
    readIndex = 0;
    stepsSinceClear = capacity;
}

template class DelayLine<float>;
template class DelayLine<double>;

} // namespace Pyrane
