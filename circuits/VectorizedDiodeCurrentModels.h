#pragma once

#include "circuits/LanePacks.h"
#include "circuits/LaneVector.h"

#include <array>

#include <immintrin.h>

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

    // All four lanes in one register (cathode va, anode vb), inside an AVX kernel: the current and
    // its partial by the cathode (the anode's is its negation).
    struct Currents
    {
        LanePacks::Whole current, dByCathode;
    };
    Currents evaluate(LanePacks::Whole va, LanePacks::Whole vb) const noexcept;

    // The single-precision exponential of four arguments at once that the lanes use (SSE2),
    // exposed for its own tests. All inline, for the JFET stage's iteration.
    static LaneVector<float> exponential(const LaneVector<float>& t) noexcept;
    static __m128 exponential(__m128 t) noexcept;

private:
    // The lanes from firstLane given v = Vb - Va and the exponential of k v.
    template <typename Pack> Pack currentAt(Pack v, Pack e, int firstLane) const noexcept
    {
        return load(v, is.lane.data() + firstLane) * (e - splat(v, 1.0)) + load(v, g.lane.data() + firstLane) * v;
    }
    template <typename Pack> Pack dByCathodeAt(Pack e, int firstLane) const noexcept
    {
        return -load(e, is.lane.data() + firstLane) * load(e, k.lane.data() + firstLane) * e -
               load(e, g.lane.data() + firstLane);
    }

    std::array<LaneParameters, laneCount> lanes;
    Vector is, k, g;
};

inline __m128 VectorizedShockleyDiodeCurrentModel<double, 2>::exponential(__m128 t) noexcept
{
    // Written for a short chain of dependent steps: the JFET stage's Newton iteration waits for
    // it every time round.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 x = _mm_min_ps(_mm_max_ps(t, _mm_set1_ps(-88.37626f)), _mm_set1_ps(88.37626f));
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
    return _mm_mul_ps(_mm_mul_ps(er, low), high);
}

inline LaneVector<float>
VectorizedShockleyDiodeCurrentModel<double, 2>::exponential(const LaneVector<float>& t) noexcept
{
    LaneVector<float> e;
    _mm_store_ps(e.lane.data(), exponential(_mm_load_ps(t.lane.data())));
    return e;
}

inline void VectorizedShockleyDiodeCurrentModel<double, 2>::evaluate(const Vector& va, const Vector& vb,
                                                                     Vector& current, Vector& dByCathode,
                                                                     Vector& dByAnode) const noexcept
{
    using LanePacks::Half;
    const auto at = [](const Vector& x, int pair) { return load(Half{}, x.lane.data() + pair); };
    const Half v01 = at(vb, 0) - at(va, 0), v23 = at(vb, 2) - at(va, 2);
    const __m128 e4 = exponential(_mm_movelh_ps(_mm_cvtpd_ps((v01 * at(k, 0)).v), _mm_cvtpd_ps((v23 * at(k, 2)).v)));
    for (int pair = 0; pair < laneCount; pair += 2)
    {
        const Half v = pair == 0 ? v01 : v23;
        const Half e{_mm_cvtps_pd(pair == 0 ? e4 : _mm_movehl_ps(e4, e4))};
        const Half byCathode = dByCathodeAt(e, pair);
        store(current.lane.data() + pair, currentAt(v, e, pair));
        store(dByCathode.lane.data() + pair, byCathode);
        store(dByAnode.lane.data() + pair, -byCathode);
    }
}

__attribute__((target("avx"))) inline VectorizedShockleyDiodeCurrentModel<double, 2>::Currents
VectorizedShockleyDiodeCurrentModel<double, 2>::evaluate(LanePacks::Whole va, LanePacks::Whole vb) const noexcept
{
    const LanePacks::Whole v = vb - va;
    const LanePacks::Whole e = LanePacks::toDoubles(exponential(LanePacks::toFloats(v * load(v, k.lane.data()))));
    return {currentAt(v, e, 0), dByCathodeAt(e, 0)};
}

} // namespace PyraneLib
