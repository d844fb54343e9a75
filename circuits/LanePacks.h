#pragma once

#include <cmath>

#include <immintrin.h>

// Doubles in registers for the per-sample lane kernels: two lanes (SSE2) or four (AVX); each lane
// sees the scalar operations in the scalar order, so results are bit for bit those of a
// lane-by-lane loop at either width. A comparison gives a mask of the same type. The AVX type is
// for code that runs inside an AVX kernel (InstructionSet.h).

namespace PyraneLib::LanePacks
{
struct Half
{
    static constexpr int width = 2;
    __m128d v;
};
inline Half operator+(Half a, Half b) noexcept
{
    return {_mm_add_pd(a.v, b.v)};
}
inline Half operator-(Half a, Half b) noexcept
{
    return {_mm_sub_pd(a.v, b.v)};
}
inline Half operator*(Half a, Half b) noexcept
{
    return {_mm_mul_pd(a.v, b.v)};
}
inline Half operator/(Half a, Half b) noexcept
{
    return {_mm_div_pd(a.v, b.v)};
}
inline Half operator&(Half a, Half b) noexcept
{
    return {_mm_and_pd(a.v, b.v)};
}
inline Half operator|(Half a, Half b) noexcept
{
    return {_mm_or_pd(a.v, b.v)};
}
inline Half andNot(Half mask, Half a) noexcept
{
    return {_mm_andnot_pd(mask.v, a.v)};
}
inline Half operator<(Half a, Half b) noexcept
{
    return {_mm_cmplt_pd(a.v, b.v)};
}
inline Half operator<=(Half a, Half b) noexcept
{
    return {_mm_cmple_pd(a.v, b.v)};
}
inline Half operator==(Half a, Half b) noexcept
{
    return {_mm_cmpeq_pd(a.v, b.v)};
}
inline Half operator-(Half a) noexcept
{
    return {_mm_xor_pd(a.v, _mm_set1_pd(-0.0))};
}
inline int lanesSet(Half mask) noexcept
{
    return _mm_movemask_pd(mask.v);
}
inline Half load(Half, const double* p) noexcept
{
    return {_mm_load_pd(p)};
}
inline void store(double* p, Half a) noexcept
{
    _mm_store_pd(p, a.v);
}
inline Half splat(Half, double x) noexcept
{
    return {_mm_set1_pd(x)};
}

struct Whole
{
    static constexpr int width = 4;
    __m256d v;
};
#define PYRANE_AVX __attribute__((target("avx")))
PYRANE_AVX inline Whole operator+(Whole a, Whole b) noexcept
{
    return {_mm256_add_pd(a.v, b.v)};
}
PYRANE_AVX inline Whole operator-(Whole a, Whole b) noexcept
{
    return {_mm256_sub_pd(a.v, b.v)};
}
PYRANE_AVX inline Whole operator*(Whole a, Whole b) noexcept
{
    return {_mm256_mul_pd(a.v, b.v)};
}
PYRANE_AVX inline Whole operator/(Whole a, Whole b) noexcept
{
    return {_mm256_div_pd(a.v, b.v)};
}
PYRANE_AVX inline Whole operator&(Whole a, Whole b) noexcept
{
    return {_mm256_and_pd(a.v, b.v)};
}
PYRANE_AVX inline Whole operator|(Whole a, Whole b) noexcept
{
    return {_mm256_or_pd(a.v, b.v)};
}
PYRANE_AVX inline Whole andNot(Whole mask, Whole a) noexcept
{
    return {_mm256_andnot_pd(mask.v, a.v)};
}
PYRANE_AVX inline Whole operator<(Whole a, Whole b) noexcept
{
    return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OS)};
}
PYRANE_AVX inline Whole operator<=(Whole a, Whole b) noexcept
{
    return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OS)};
}
PYRANE_AVX inline Whole operator==(Whole a, Whole b) noexcept
{
    return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)};
}
PYRANE_AVX inline Whole operator-(Whole a) noexcept
{
    return {_mm256_xor_pd(a.v, _mm256_set1_pd(-0.0))};
}
PYRANE_AVX inline int lanesSet(Whole mask) noexcept
{
    return _mm256_movemask_pd(mask.v);
}
// LaneVector is aligned for SSE only.
PYRANE_AVX inline Whole load(Whole, const double* p) noexcept
{
    return {_mm256_loadu_pd(p)};
}
PYRANE_AVX inline void store(double* p, Whole a) noexcept
{
    _mm256_storeu_pd(p, a.v);
}
PYRANE_AVX inline Whole splat(Whole, double x) noexcept
{
    return {_mm256_set1_pd(x)};
}
// The four lanes rounded to single precision and back.
PYRANE_AVX inline __m128 toFloats(Whole a) noexcept
{
    return _mm256_cvtpd_ps(a.v);
}
PYRANE_AVX inline Whole toDoubles(__m128 a) noexcept
{
    return {_mm256_cvtps_pd(a)};
}
#undef PYRANE_AVX

template <typename Pack> inline Pack select(Pack mask, Pack whenTrue, Pack whenFalse) noexcept
{
    return (mask & whenTrue) | andNot(mask, whenFalse);
}
template <typename Pack> inline Pack magnitude(Pack a) noexcept
{
    return andNot(splat(a, -0.0), a);
}
template <typename Pack> inline Pack finite(Pack a) noexcept
{
    return magnitude(a) < splat(a, HUGE_VAL);
}
} // namespace PyraneLib::LanePacks
