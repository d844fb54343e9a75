/*
 * Decides which kernel builds may run by joining two things: a processor check, made on the first
 * call and kept in a function-local static, and a flag that can change between calls. Relaxed
 * ordering is enough because no other data is published through the flags.
 */
#include "circuits/InstructionSet.h"

#include <atomic>

namespace PyraneLib
{
namespace
{
std::atomic<bool> avxAllowed{true};
std::atomic<bool> fmaAllowed{true};
} // namespace

bool processorHasAvx() noexcept
{
    static const bool avx = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx && avxAllowed.load(std::memory_order_relaxed);
}

bool processorHasFma() noexcept
{
    static const bool fma = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    }();
    return fma && processorHasAvx() && fmaAllowed.load(std::memory_order_relaxed);
}

void allowAvx(bool allowed) noexcept
{
    avxAllowed.store(allowed, std::memory_order_relaxed);
}

void allowFma(bool allowed) noexcept
{
    fmaAllowed.store(allowed, std::memory_order_relaxed);
}

} // namespace PyraneLib
