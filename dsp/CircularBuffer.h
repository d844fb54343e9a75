#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Pyrane
{

// A sliding window of the newest N samples kept oldest first and contiguous, so an analysis
// reads it as a plain frame. New samples shift the contents toward the start; resize allocates,
// append and push do not.
template <typename T> class CircularBuffer
{
public:
    explicit CircularBuffer(int32_t length = 0) { resize(length); }

    // Zeroed, n samples long.
    void resize(int32_t length) { samples.assign(static_cast<std::size_t>(std::max(length, 0)), T(0)); }

    // The oldest k samples drop out and the k new ones go to the end (k at most the length).
    void append(const T* source, int32_t k)
    {
        const auto n = static_cast<int32_t>(samples.size());
        k = std::clamp(k, 0, n);
        std::move(samples.begin() + k, samples.end(), samples.begin());
        std::copy_n(source, k, samples.end() - k);
    }

    void push(T x) { append(&x, 1); }
    void clear() { std::fill(samples.begin(), samples.end(), T(0)); }

    int32_t getLength() const { return static_cast<int32_t>(samples.size()); }
    const T* data() const { return samples.data(); }

private:
    std::vector<T> samples;
};

} // namespace Pyrane
