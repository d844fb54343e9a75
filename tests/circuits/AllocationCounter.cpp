/*
 * Routes the global operator new and delete through malloc and free, tallying allocations in
 * thread-local state that each new counter sets back to zero.
 */
#include "tests/circuits/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;
} // namespace

AllocationCounter::AllocationCounter()
{
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

long AllocationCounter::count() const
{
    return allocations;
}

void* operator new(std::size_t size)
{
    if (counting)
        ++allocations;
    // Zero bytes become one, since malloc(0) may return null, which would throw here.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
