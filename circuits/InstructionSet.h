#pragma once

#include <type_traits>
#include <utility>

// The instruction sets a block kernel may use beyond the SSE2 that every x86-64 processor has.
// A kernel is built three times, and the build to run is picked at run time:
// - as it stands;
// - with AVX encoding (VEX: three-operand forms, so far fewer register copies and reloads), doing
//   the same IEEE operations in the same order, so it gives the plain build's results bit for bit;
// - with AVX2 and fused multiply-add, each product and the sum that takes it rounded once: shorter
//   dependency chains, results that differ from the other builds at the rounding's level. Code
//   whose rounding must stay the plain build's takes its products through roundedProduct.
//
// runKernel<&Class::body>(object, arguments...) (or <&function>(arguments...)) runs body, and
// with AVX it runs it inside a function built for the instruction set into which body and
// everything it calls whose definition the compiler sees in that file is inlined (flatten). The
// body must be defined in the file that calls runKernel.

namespace PyraneLib
{

// True when the processor and the operating system support AVX (detected once) and AVX is allowed.
bool processorHasAvx() noexcept;
// True when they support AVX2 and fused multiply-add too, and both AVX and the fused build are
// allowed.
bool processorHasFma() noexcept;
// Allowed unless turned off: the tests turn them off to run the other builds on a processor that
// has them.
void allowAvx(bool allowed) noexcept;
void allowFma(bool allowed) noexcept;

// Calls Body with the body a direct call (flatten only inlines calls it sees as direct).
template <auto Body, typename First, typename... Rest> auto callKernel(First&& first, Rest&&... rest) noexcept
{
    if constexpr (std::is_member_function_pointer_v<decltype(Body)>)
        return (std::forward<First>(first).*Body)(std::forward<Rest>(rest)...);
    else
        return Body(std::forward<First>(first), std::forward<Rest>(rest)...);
}

template <auto Body, typename... Arguments>
__attribute__((target("avx"), flatten)) auto runKernelWithAvx(Arguments&&... arguments) noexcept
{
    return callKernel<Body>(std::forward<Arguments>(arguments)...);
}

template <auto Body, typename... Arguments>
__attribute__((target("avx2,fma"), flatten)) auto runKernelWithFma(Arguments&&... arguments) noexcept
{
    return callKernel<Body>(std::forward<Arguments>(arguments)...);
}

template <auto Body, typename... Arguments> auto runKernel(Arguments&&... arguments) noexcept
{
    if (processorHasFma())
        return runKernelWithFma<Body>(std::forward<Arguments>(arguments)...);
    if (processorHasAvx())
        return runKernelWithAvx<Body>(std::forward<Arguments>(arguments)...);
    return callKernel<Body>(std::forward<Arguments>(arguments)...);
}

// a * b rounded on its own in every build: the compiler cannot see the product, so it cannot fuse
// it into the sum that takes it.
template <typename Vector> inline Vector roundedProduct(Vector a, Vector b) noexcept
{
    Vector product = a * b;
    asm("" : "+x"(product));
    return product;
}

} // namespace PyraneLib
