#pragma once

#include "core/Uncopyable.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Pyrane
{

// Zeroed storage on a 16-byte boundary for vector-state DSP objects (delay lines, filter-change
// smoothers), released with the matching free when the holder goes.
class AlignedBuffer : public Uncopyable
{
public:
    static constexpr size_t alignment = 16;

    AlignedBuffer() = default;
    explicit AlignedBuffer(size_t numBytes) { allocate(numBytes); }
    AlignedBuffer(AlignedBuffer&& other) noexcept : data(std::exchange(other.data, nullptr)) {}
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            std::free(data);
            data = std::exchange(other.data, nullptr);
        }
        return *this;
    }
    ~AlignedBuffer() { std::free(data); }

    // Replaces the storage with numBytes zeroed bytes (none for 0); false when out of memory.
    bool allocate(size_t numBytes)
    {
        std::free(data);
        data = nullptr;
        if (numBytes == 0)
            return true;
        const size_t rounded = (numBytes + alignment - 1) / alignment * alignment;
        data = std::aligned_alloc(alignment, rounded);
        if (data != nullptr)
            std::memset(data, 0, rounded);
        return data != nullptr;
    }

    template <typename T> T* as() const noexcept { return static_cast<T*>(data); }

    void* get() const noexcept { return data; }

private:
    void* data = nullptr;
};

// The two aligned buffers of an FFT convolution state, released together.
struct AlignedBufferPair
{
    AlignedBuffer first;
    AlignedBuffer second;
};

} // namespace Pyrane
