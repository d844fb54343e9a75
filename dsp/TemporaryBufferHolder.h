#pragma once

#include "core/HeapBlock.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace Pyrane
{

// N work buffers of one sample type for a block that needs room per processing call. The owner
// resizes it from its block-size hook; a processing call with an unchanged block size never
// allocates, because the buffers only grow.
template <typename T, int N, typename Allocator = StandardAllocator> class TemporaryBufferHolder
{
    static_assert(N > 0);
    static_assert(std::is_trivially_copyable_v<T>, "buffers are moved by reallocation");

public:
    static constexpr int32_t initialCapacity = 512;

    TemporaryBufferHolder()
    {
        for (int k = 0; k < N; ++k)
        {
            buffers[k] = static_cast<T*>(Allocator::allocateZeroed(sizeof(T) * initialCapacity));
            if (buffers[k] == nullptr)
            {
                releaseAll();
                throw std::bad_alloc();
            }
        }
    }

    TemporaryBufferHolder(const TemporaryBufferHolder&) = delete;
    TemporaryBufferHolder& operator=(const TemporaryBufferHolder&) = delete;

    virtual ~TemporaryBufferHolder() { releaseAll(); }

    // Grows every buffer to at least n elements, keeping what it held (the new part is
    // undefined); never shrinks. Throws std::bad_alloc with the old capacity still valid.
    void resize(int32_t n)
    {
        if (n < 0)
            n = 0;
        if (n > capacity)
        {
            for (int k = 0; k < N; ++k)
            {
                void* grown = Allocator::reallocate(buffers[k], sizeof(T) * static_cast<std::size_t>(n));
                if (grown == nullptr)
                    throw std::bad_alloc();
                buffers[k] = static_cast<T*>(grown);
            }
            capacity = n;
        }
        size = n;
    }

    T* getBuffer(int k) const { return buffers[k]; }
    int32_t getSize() const { return size; }
    int32_t getCapacity() const { return capacity; }

private:
    void releaseAll()
    {
        for (T*& buffer : buffers)
        {
            Allocator::release(buffer);
            buffer = nullptr;
        }
    }

    int32_t size = initialCapacity;
    int32_t capacity = initialCapacity;
    T* buffers[N] = {};
};

} // namespace Pyrane
