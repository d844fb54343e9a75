/*
 * Element-wise sums, gains and precision conversions over sample buffers, with an output guard and
 * aligned allocation beside them. The float and double versions of add share one template, and so
 * do those of scale, so both precisions behave alike. Nothing is kept between calls; the only
 * ownership that passes out is the block from allocateAligned, which goes back through
 * freeAligned.
 */
#include "dsp/BufferMath.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace Pyrane::BufferMath
{
namespace
{

constexpr std::size_t alignment = 16;

// Plain indexed loops: the compiler vectorises them behind a run-time overlap check and keeps
// the element-by-element order whenever the destination overlaps a source.
template <typename T> void add(T* destination, const T* a, const T* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] = a[i] + b[i];
}

template <typename T> void scale(T gain, T* buffer, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        buffer[i] *= gain;
}

void* allocateZeroedAligned(int32_t n, std::size_t elementSize)
{
    if (n <= 0)
        return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(n) * elementSize;
    // std::aligned_alloc wants a size that is a multiple of the alignment: 5 floats are 20 bytes
    // and round up to 32.
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* buffer = std::aligned_alloc(alignment, rounded);
    if (buffer == nullptr)
        throw std::bad_alloc();
    // Only the bytes asked for are zeroed; the padding from rounding up stays indeterminate.
    std::memset(buffer, 0, bytes);
    return buffer;
}

} // namespace

void addFloat(float* destination, const float* a, const float* b, int32_t n)
{
    add(destination, a, b, n);
}
void addDouble(double* destination, const double* a, const double* b, int32_t n)
{
    add(destination, a, b, n);
}

void floatToDouble(double* destination, const float* source, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] = static_cast<double>(source[i]);
}

void doubleToFloat(float* destination, const double* source, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] = static_cast<float>(source[i]);
}

void scaleFloat(float gain, float* buffer, int32_t n)
{
    scale(gain, buffer, n);
}
void scaleDouble(double gain, double* buffer, int32_t n)
{
    scale(gain, buffer, n);
}

void addScaledDouble(double gain, const double* source, double* destination, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] += gain * source[i];
}

bool sanitizeNonFinite(float* buffer, int32_t n)
{
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i)
        sum += buffer[i];
    // An infinity or NaN in any sample carries through the additions (+inf plus -inf gives NaN),
    // so one test covers the whole block.
    if (std::isfinite(sum))
        return false;

    bool mended = false;
    for (int32_t i = 0; i < n; ++i)
    {
        if (!std::isfinite(buffer[i]))
        {
            buffer[i] = 0.0f;
            mended = true;
        }
    }
    // Nothing was mended, so finite samples overflowed the sum, as two samples of 3e38 do.
    if (!mended)
        std::memset(buffer, 0, static_cast<std::size_t>(n) * sizeof(float));
    return true;
}

template <typename T> T* allocateAligned(int32_t n)
{
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
    return static_cast<T*>(allocateZeroedAligned(n, sizeof(T)));
}

// The template body is in this source file, so these two instantiations are what other files link
// against.
template float* allocateAligned<float>(int32_t);
template double* allocateAligned<double>(int32_t);
void freeAligned(void* buffer)
{
    std::free(buffer);
}

} // namespace Pyrane::BufferMath
