#pragma once

#include "core/Uncopyable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Pyrane
{

// The storage policy of every container: zeroed allocation, reallocation, free.
struct StandardAllocator
{
    static void* allocateZeroed(size_t numBytes) { return std::calloc(numBytes, 1); }

    // A new size of 0 frees the storage and yields null.
    static void* reallocate(void* data, size_t numBytes)
    {
        if (numBytes == 0)
        {
            std::free(data);
            return nullptr;
        }
        return std::realloc(data, numBytes);
    }

    static void release(void* data) { std::free(data); }
};

// Raw, zero-filled storage for a number of elements. It never constructs or destroys elements:
// the containers built on it do that. Byte blocks of it carry file, zip and cipher data.
template <typename T, typename Allocator = StandardAllocator> class HeapBlock : public Uncopyable
{
public:
    explicit HeapBlock(int64_t numElements = 0)
    {
        if (numElements > 0)
        {
            data = static_cast<T*>(Allocator::allocateZeroed(static_cast<size_t>(numElements) * sizeof(T)));
            size = data != nullptr ? numElements : 0;
        }
    }

    HeapBlock(HeapBlock&& other) noexcept : data(std::exchange(other.data, nullptr)), size(std::exchange(other.size, 0))
    {
    }

    HeapBlock& operator=(HeapBlock&& other) noexcept
    {
        if (this != &other)
        {
            Allocator::release(data);
            data = std::exchange(other.data, nullptr);
            size = std::exchange(other.size, 0);
        }
        return *this;
    }

    virtual ~HeapBlock() { Allocator::release(data); }

    T* getData() const noexcept { return data; }
    int64_t getSize() const noexcept { return size; }
    T& operator[](int64_t index) const noexcept { return data[index]; }

    // Grows or shrinks the storage; a grown part is zeroed and 0 frees it.
    void setSize(int64_t newSize)
    {
        if (newSize == size)
            return;
        if (newSize <= 0)
        {
            Allocator::release(data);
            data = nullptr;
            size = 0;
            return;
        }
        auto* grown = static_cast<T*>(Allocator::reallocate(data, static_cast<size_t>(newSize) * sizeof(T)));
        if (grown == nullptr)
            return;
        if (newSize > size)
            std::memset(static_cast<void*>(grown + size), 0, static_cast<size_t>(newSize - size) * sizeof(T));
        data = grown;
        size = newSize;
    }

    // Hands the storage to the caller, who frees it with the allocator's release.
    T* release() noexcept
    {
        size = 0;
        return std::exchange(data, nullptr);
    }

private:
    T* data = nullptr;
    int64_t size = 0;
};

// A malloc'd copy of n floats for the caller to free; null when n <= 0.
inline float* copyFloatArray(const float* source, int n)
{
    if (n <= 0 || source == nullptr)
        return nullptr;
    auto* copy = static_cast<float*>(std::malloc(static_cast<size_t>(n) * sizeof(float)));
    if (copy != nullptr)
        std::memcpy(copy, source, static_cast<size_t>(n) * sizeof(float));
    return copy;
}

} // namespace Pyrane
