/*
 * Counts heap allocations by replacing the global operator new and delete. A thread's tally grows
 * only while that thread has a live AllocationCounter, and each counter reports the growth since
 * its construction. A counter must therefore be created, read and destroyed on the thread it
 * measures.
 */
#include "tests/support/AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers bring their own operator new, so the replacements are left out; count() then stays 0
// and available() tells the caller not to rely on it.
#define PYRANE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PYRANE_SANITIZED 1
#endif
#endif

namespace
{
// Constant-initialised, so reading them inside operator new needs no dynamic initialisation.
thread_local int activeCounters = 0;
// Never reset, so counters can nest: one that starts at 7 reports 2 when the tally reaches 9.
thread_local long allocations = 0;
} // namespace

AllocationCounter::AllocationCounter() : start(allocations)
{
    ++activeCounters;
}

AllocationCounter::~AllocationCounter()
{
    --activeCounters;
}

bool AllocationCounter::available()
{
#ifdef PYRANE_SANITIZED
    return false;
#else
    return true;
#endif
}

long AllocationCounter::count() const
{
    return allocations - start;
}

#ifndef PYRANE_SANITIZED
namespace
{
void* allocate(std::size_t size, std::size_t alignment)
{
    if (activeCounters > 0)
        ++allocations;
    // operator new must not return null for size zero, which malloc(0) may do.
    if (size == 0)
        size = 1;
    void* memory = nullptr;
    if (alignment <= alignof(std::max_align_t))
        memory = std::malloc(size);
    else if (posix_memalign(&memory, alignment, size) != 0)
        memory = nullptr;
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size, alignof(std::max_align_t));
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocate(size, static_cast<std::size_t>(alignment));
}

// Memory from malloc and posix_memalign is released alike by free, so every form of delete can be
// the same.
void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
#endif
