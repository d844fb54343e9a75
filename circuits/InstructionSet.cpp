#include "circuits/InstructionSet.h"

namespace PyraneLib
{

bool processorHasAvx() noexcept
{
    static const bool avx = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}

} // namespace PyraneLib
