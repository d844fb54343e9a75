#pragma once

#include "circuits/LaneVector.h"

#include <array>

#include <emmintrin.h>

namespace PyraneLib
{

template <typename T, int N> class VectorizedDiodeCurrentModel;
template <typename T, int N> class VectorizedShockleyDiodeCurrentModel;

// Four diodes at once (two vectors of two double lanes), cathode voltages first, for the per-sample
// JFET stage.
template <> class VectorizedDiodeCurrentModel<double, 2>
{
public:
    using Vector = LaneVector<double>;
    virtual ~VectorizedDiodeCurrentModel() = default;
    virtual const double* getLaneParameters(int lane) const noexcept = 0;
    virtual void evaluate(const Vector& va, const Vector& vb, Vector& current, Vector& dByCathode,
                          Vector& dByAnode) const noexcept = 0;
};

// Shockley's law per lane (Is, k, G) with the exponential taken in single precision (Cephes'
// polynomial) for speed; its argument is clamped to +-88.37626, so a hard-driven lane saturates at a
// large finite current instead of overflowing.
template <> class VectorizedShockleyDiodeCurrentModel<double, 2> final : public VectorizedDiodeCurrentModel<double, 2>
{
public:
    using LaneParameters = std::array<double, 3>;
    explicit VectorizedShockleyDiodeCurrentModel(const std::array<LaneParameters, laneCount>& lanes) noexcept;

    const double* getLaneParameters(int lane) const noexcept override;
    void evaluate(const Vector& va, const Vector& vb, Vector& current, Vector& dByCathode,
                  Vector& dByAnode) const noexcept override;

    // The single-precision exponential of four arguments at once that the lanes use (SSE2),
    // exposed for its own tests. Both inline, for the JFET stage's iteration.
    static LaneVector<float> exponential(const LaneVector<float>& t) noexcept;

private:
    std::array<LaneParameters, laneCount> lanes;
    Vector is, k, g;
};

inline LaneVector<float>
VectorizedShockleyDiodeCurrentModel<double, 2>::exponential(const LaneVector<float>& t) noexcept
{
    // Written for a short chain of dependent steps: the JFET stage's Newton iteration waits for
    // it every time round.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 x =
        _mm_min_ps(_mm_max_ps(_mm_load_ps(t.lane.data()), _mm_set1_ps(-88.37626f)), _mm_set1_ps(88.37626f));
    // n = x log2(e) rounded to the nearest integer by adding 1.5 x 2^23, which leaves n in the low
    // bits of the sum (|n| <= 128).
    const __m128 magic = _mm_set1_ps(12582912.0f);
    const __m128 shifted = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.442695f)), magic);
    const __m128 n = _mm_sub_ps(shifted, magic);
    const __m128i ni = _mm_sub_epi32(_mm_castps_si128(shifted), _mm_castps_si128(magic));
    const __m128 r =
        _mm_add_ps(_mm_sub_ps(x, _mm_mul_ps(n, _mm_set1_ps(0.693359375f))), _mm_mul_ps(n, _mm_set1_ps(2.12194440e-4f)));
    // Cephes' polynomial for exp(r) - 1 - r over r^2, by pairs of terms (Estrin's scheme).
    const __m128 r2 = _mm_mul_ps(r, r);
    const auto term = [&](float a, float b) { return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(a), r), _mm_set1_ps(b)); };
    const __m128 high4 = term(1.9875691500e-4f, 1.3981999507e-3f);
    const __m128 middle = term(8.3334519073e-3f, 4.1665795894e-2f);
    const __m128 low2 = term(1.6666665459e-1f, 5.0000001201e-1f);
    const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(high4, _mm_mul_ps(r2, r2)), _mm_mul_ps(middle, r2)), low2);
    const __m128 er = _mm_add_ps(_mm_add_ps(_mm_mul_ps(y, r2), r), one);
    // 2^n as two factors: at the upper clamp n reaches 128, whose power of two alone is not a
    // float although the product is.
    const __m128i half = _mm_srai_epi32(ni, 1);
    const __m128i bias = _mm_set1_epi32(127);
    const __m128 low = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(half, bias), 23));
    const __m128 high = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_sub_epi32(ni, half), bias), 23));
    LaneVector<float> e;
    _mm_store_ps(e.lane.data(), _mm_mul_ps(_mm_mul_ps(er, low), high));
    return e;
}

inline void VectorizedShockleyDiodeCurrentModel<double, 2>::evaluate(const Vector& va, const Vector& vb,
                                                                     Vector& current, Vector& dByCathode,
                                                                     Vector& dByAnode) const noexcept
{
    const auto load = [](const Vector& x, int pair) { return _mm_load_pd(x.lane.data() + pair); };
    const __m128d v01 = _mm_sub_pd(load(vb, 0), load(va, 0));
    const __m128d v23 = _mm_sub_pd(load(vb, 2), load(va, 2));
    LaneVector<float> t;
    _mm_store_ps(t.lane.data(),
                 _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(v01, load(k, 0))), _mm_cvtpd_ps(_mm_mul_pd(v23, load(k, 2)))));
    const __m128 e4 = _mm_load_ps(exponential(t).lane.data());
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d signBit = _mm_set1_pd(-0.0);
    for (int pair = 0; pair < laneCount; pair += 2)
    {
        const __m128d v = pair == 0 ? v01 : v23;
        const __m128d e = _mm_cvtps_pd(pair == 0 ? e4 : _mm_movehl_ps(e4, e4));
        const __m128d isv = load(is, pair), gv = load(g, pair);
        const __m128d byCathode = _mm_sub_pd(_mm_mul_pd(_mm_mul_pd(_mm_xor_pd(signBit, isv), load(k, pair)), e), gv);
        _mm_store_pd(current.lane.data() + pair, _mm_add_pd(_mm_mul_pd(isv, _mm_sub_pd(e, one)), _mm_mul_pd(gv, v)));
        _mm_store_pd(dByCathode.lane.data() + pair, byCathode);
        _mm_store_pd(dByAnode.lane.data() + pair, _mm_xor_pd(signBit, byCathode));
    }
}

} // namespace PyraneLib
