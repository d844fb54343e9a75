#pragma once

#include <cstdint>

// Vector routines over sample buffers shared by the blocks and the processor. Every routine
// gives the result of the plain loop from the first element to the last, also when the
// destination is one of the sources; counts of zero or less do nothing. None allocates except
// allocateAligned, none locks.
namespace Pyrane::BufferMath
{

void addFloat(float* destination, const float* a, const float* b, int32_t n);
void addDouble(double* destination, const double* a, const double* b, int32_t n);
void floatToDouble(double* destination, const float* source, int32_t n);
void doubleToFloat(float* destination, const double* source, int32_t n);
void scaleFloat(float gain, float* buffer, int32_t n);
void scaleDouble(double gain, double* buffer, int32_t n);
// destination[i] += gain * source[i]
void addScaledDouble(double gain, const double* source, double* destination, int32_t n);

// The processor's output guard. Returns false, touching nothing, when the single-precision sum of
// the samples is finite. Otherwise every infinite or NaN sample becomes 0 (the others stay) and
// the result is true; a block of finite samples whose sum overflows is garbage from a blown-up
// stage and is zeroed whole.
bool sanitizeNonFinite(float* buffer, int32_t n);

// 16-byte-aligned buffers whose first n elements are zero; null for n <= 0. The owner keeps the
// count and returns the buffer with freeAligned (null allowed). Throws std::bad_alloc.
// Defined for float and double.
template <typename T> T* allocateAligned(int32_t n);
void freeAligned(void* buffer);

} // namespace Pyrane::BufferMath
