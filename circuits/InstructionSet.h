#pragma once

#include <type_traits>
#include <utility>

// The instruction sets a block kernel may use beyond the SSE2 that every x86-64 processor has.
// A kernel is built twice, once as it stands and once with AVX encoding (VEX: three-operand
// forms, so far fewer register copies and reloads), and the build to run is picked at run time.
// Both do the same IEEE operations in the same order (no fused multiply-add is enabled), so they
// give the same results bit for bit.
//
// runKernel<&Class::body>(object, arguments...) (or <&function>(arguments...)) runs body, and
// with AVX it runs it inside a function built for AVX into which body and everything it calls
// whose definition the compiler sees in that file is inlined (flatten). The body must be defined
// in the file that calls runKernel.

namespace PyraneLib
{

// True when the processor and the operating system support AVX (detected once) and AVX is allowed.
bool processorHasAvx() noexcept;
// Allowed unless turned off: the tests turn it off to run the plain builds on an AVX processor.
void allowAvx(bool allowed) noexcept;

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

template <auto Body, typename... Arguments> auto runKernel(Arguments&&... arguments) noexcept
{
    if (processorHasAvx())
        return runKernelWithAvx<Body>(std::forward<Arguments>(arguments)...);
    return callKernel<Body>(std::forward<Arguments>(arguments)...);
}

} // namespace PyraneLib
