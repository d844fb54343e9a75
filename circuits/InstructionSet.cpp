#include "circuits/InstructionSet.h"

#include <atomic>

namespace PyraneLib
{
namespace
{
std::atomic<bool> avxAllowed{true};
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

void allowAvx(bool allowed) noexcept
{
    avxAllowed.store(allowed, std::memory_order_relaxed);
}

} // namespace PyraneLib
