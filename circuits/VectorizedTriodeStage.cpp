#include "circuits/VectorizedTriodeStage.h"

#include <cstddef>

#include <emmintrin.h>

namespace PyraneLib
{

using Stage = VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>;

Stage::VectorizedHDFullyBypassedCathodeTriodeStage(const VectorizedTriodeDescriptor* d) noexcept : descriptor(d)
{
    reset();
}

void Stage::setLaneCircuit(int lane, const TriodeStageComponents& c) noexcept
{
    const TriodeCapacitanceBlock& block = descriptor->lanes[static_cast<std::size_t>(lane)];
    const double mu = descriptor->plateModel->getParameters(lane)[0];
    const auto parallel = [](double a, double b) { return a * b / (a + b); };
    vbb[lane] = static_cast<float>(c[0]);
    gs[lane] = static_cast<float>(1.0 / c[1]);
    gp[lane] = static_cast<float>(1.0 / c[2]);
    gk[lane] = static_cast<float>(1.0 / c[3]);
    glp[lane] = static_cast<float>(1.0 / c[4]);
    glk[lane] = static_cast<float>(1.0 / c[5]);
    cc[lane] = static_cast<float>(c[7]);
    ck[lane] = static_cast<float>(c[9]);
    cgp[lane] = static_cast<float>(block.cgp);
    // A bypassed cathode leaves the plate seeing rp; an unbypassed one adds (mu + 1) Rk to it.
    const bool bypassed = c[9] > 1e-7;
    routPlate[lane] = static_cast<float>(parallel(c[2], bypassed ? block.rp : block.rp + (mu + 1.0) * c[3]));
    routCathode[lane] = static_cast<float>(parallel(c[3], (block.rp + c[2]) / (mu + 1.0)));
}

void Stage::reset() noexcept
{
    grid = {operatingGrid, operatingGrid, operatingGrid};
    cathode = {operatingCathode, operatingCathode, operatingCathode};
    plate = {operatingPlate, operatingPlate, operatingPlate};
    output = {operatingOutput, operatingOutput, operatingOutput};
    jg = jk = jc = Vector{};
    input = gridOutput = cathodeOutput = plateOutput = outputOutput = Vector{};
}

namespace
{

// A lane law reached through its interface, in the register form the iteration calls.
template <typename Model>
struct ThroughInterface
{
    const Model& model;

    void evaluate(__m128 vg, __m128 vk, __m128 vp, __m128& current, __m128& dByGrid, __m128& dByCathode,
                  __m128& dByPlate) const noexcept
    {
        LaneVector<float> g, k, p, i, dg, dk, dp;
        _mm_store_ps(g.lane.data(), vg);
        _mm_store_ps(k.lane.data(), vk);
        _mm_store_ps(p.lane.data(), vp);
        model.evaluate(g, k, p, i, dg, dk, dp);
        current = _mm_load_ps(i.lane.data());
        dByGrid = _mm_load_ps(dg.lane.data());
        dByCathode = _mm_load_ps(dk.lane.data());
        dByPlate = _mm_load_ps(dp.lane.data());
    }
};

} // namespace

bool Stage::processSample(float x) noexcept
{
    if (descriptor != inlineFor)
    {
        inlineFor = descriptor;
        using Grid = VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>;
        using Plate = VectorizedPyraneTriodePlateCurrentModel<float, 1>;
        inlineGrid = dynamic_cast<const Grid*>(descriptor->gridModel);
        inlinePlate = dynamic_cast<const Plate*>(descriptor->plateModel);
        if (inlinePlate == nullptr)
            inlineGrid = nullptr;
    }
    if (inlineGrid != nullptr)
        return solve(x, *inlineGrid, *inlinePlate);
    return solve(x, ThroughInterface<VectorizedTriodeGridCurrentModel<float, 1>>{*descriptor->gridModel},
                 ThroughInterface<VectorizedTriodePlateCurrentModel<float, 1>>{*descriptor->plateModel});
}

template <typename Grid, typename Plate>
bool Stage::solve(float x, const Grid& gridLaw, const Plate& plateLaw) noexcept
{
    // The lane arithmetic runs four-wide in the same order as one lane would, so every lane's
    // result is bit for bit the scalar one. The nodes stay in registers through the iteration.
    const auto load = [](const Vector& v) { return _mm_load_ps(v.lane.data()); };
    const auto store = [](Vector& v, __m128 value) { _mm_store_ps(v.lane.data(), value); };
    const auto neg = [](__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); };
    const auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
    const auto sub = [](__m128 a, __m128 b) { return _mm_sub_ps(a, b); };
    const auto mul = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
    const auto div = [](__m128 a, __m128 b) { return _mm_div_ps(a, b); };
    // The first guess is the straight line through the last two solutions plus half the parabola's
    // bend through the last three: the full parabola overshoots at the clipped corners, the line
    // lags on smooth stretches, and this halfway guess saves the most Newton steps over both.
    const auto extrapolate = [&](__m128 one, __m128 two, __m128 three)
    {
        const __m128 line = sub(add(one, one), two);
        const __m128 bend = add(sub(one, add(two, two)), three);
        return add(line, mul(_mm_set1_ps(0.5f), bend));
    };

    // The owner writes lanes 1 to 3 one float at a time: a vector load straight after those stores
    // could not take their values from the store queue and would wait for them to reach the cache.
    input[0] = x;
    const __m128 in = _mm_movelh_ps(_mm_unpacklo_ps(_mm_set_ss(x), _mm_load_ss(&input[1])),
                                    _mm_unpacklo_ps(_mm_load_ss(&input[2]), _mm_load_ss(&input[3])));
    const __m128 g1 = load(grid.one), k1 = load(cathode.one), p1 = load(plate.one), o1 = load(output.one);
    const __m128 g2 = load(grid.two), k2 = load(cathode.two), p2 = load(plate.two), o2 = load(output.two);
    __m128 vg = extrapolate(g1, g2, load(grid.three));
    __m128 vk = extrapolate(k1, k2, load(cathode.three));
    __m128 vp = extrapolate(p1, p2, load(plate.three));
    __m128 vo = extrapolate(o1, o2, load(output.three));

    const __m128 twoFs = _mm_set1_ps(2.0f * sampleRate);
    const __m128 dg = mul(twoFs, load(cgp)), dk = mul(twoFs, load(ck)), dc = mul(twoFs, load(cc));
    const __m128 gsV = load(gs), gkV = load(gk), gpV = load(gp), glpV = load(glp), vbbV = load(vbb);
    const __m128 jgV = load(jg), jkV = load(jk), jcV = load(jc);
    // Row 4 and the reduced row 3 depend on the companions only.
    const __m128 a44 = sub(neg(dc), glpV);
    const __m128 dcdcOverA44 = div(mul(dc, dc), a44);
    const __m128 dkPlusGk = add(dk, gkV);
    const __m128 tolerance = _mm_set1_ps(stepTolerance);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const auto small = [&](__m128 step) { return _mm_cmple_ps(_mm_and_ps(step, magnitude), tolerance); };

    // The last iteration's starting point, for the finite check after the loop.
    __m128 startG, startK, startP, startO;
    bool converged = false;
    int iterations = 0;
    do
    {
        startG = vg;
        startK = vk;
        startP = vp;
        startO = vo;
        __m128 igV, iggV, igkV, igpV, ipV, ipgV, ipkV, ippV;
        gridLaw.evaluate(vg, vk, vp, igV, iggV, igkV, igpV);
        plateLaw.evaluate(vg, vk, vp, ipV, ipgV, ipkV, ippV);
        const __m128 gridPlate = mul(dg, sub(sub(vg, vp), sub(g1, p1)));
        const __m128 coupling = mul(dc, sub(sub(vp, p1), sub(vo, o1)));
        const __m128 f1 = add(sub(sub(mul(sub(in, vg), gsV), igV), gridPlate), jgV);
        const __m128 f2 = sub(sub(sub(add(mul(sub(vk, k1), dk), mul(vk, gkV)), jkV), ipV), igV);
        const __m128 f3 = sub(add(add(sub(sub(mul(sub(vbbV, vp), gpV), ipV), coupling), jcV), gridPlate), jgV);
        const __m128 f4 = sub(sub(coupling, jcV), mul(vo, glpV));
        // Rows 1 to 3 over (Vg, Vk, Vp) once the output node (row 4: Dc Vp - (Dc + GLp) Vo) is
        // eliminated from row 3; then Cramer's rule with one reciprocal of the determinant.
        const __m128 a11 = sub(sub(neg(gsV), iggV), dg), a12 = neg(igkV), a13 = sub(dg, igpV);
        const __m128 a21 = sub(neg(ipgV), iggV), a22 = sub(sub(dkPlusGk, ipkV), igkV), a23 = sub(neg(ippV), igpV);
        const __m128 a31 = sub(dg, ipgV), a32 = neg(ipkV);
        const __m128 a33 = sub(sub(sub(sub(neg(gpV), ippV), dc), dg), dcdcOverA44);
        const __m128 b3 = sub(f3, div(mul(dc, f4), a44));
        const __m128 m1 = sub(mul(a22, a33), mul(a23, a32));
        const __m128 m2 = sub(mul(a21, a33), mul(a23, a31));
        const __m128 m3 = sub(mul(a21, a32), mul(a22, a31));
        const __m128 inverse = div(_mm_set1_ps(1.0f), add(sub(mul(a11, m1), mul(a12, m2)), mul(a13, m3)));
        const __m128 r1 = sub(mul(f2, a33), mul(a23, b3));
        const __m128 r2 = sub(mul(f2, a32), mul(a22, b3));
        const __m128 r3 = sub(mul(a21, b3), mul(f2, a31));
        const __m128 r4 = sub(mul(a22, b3), mul(f2, a32));
        const __m128 dG = mul(add(sub(mul(f1, m1), mul(a12, r1)), mul(a13, r2)), inverse);
        const __m128 dK = mul(add(sub(mul(a11, r1), mul(f1, m2)), mul(a13, r3)), inverse);
        const __m128 dP = mul(add(sub(mul(a11, r4), mul(a12, r3)), mul(f1, m3)), inverse);
        const __m128 dO = div(sub(f4, mul(dc, dP)), a44);
        vg = sub(vg, dG);
        vk = sub(vk, dK);
        vp = sub(vp, dP);
        vo = sub(vo, dO);
        // A NaN step compares false, so it counts as not converged.
        const __m128 done = _mm_and_ps(_mm_and_ps(small(dG), small(dK)), _mm_and_ps(small(dP), small(dO)));
        converged = _mm_movemask_ps(done) == 0xf;
        ++iterations;
    } while (iterations < 100 && !converged);
    lastIterations = iterations;

    // A lane with a non-finite node keeps its previous sample's solution. Converged from a finite
    // start, every node moved by at most the tolerance and so is finite: the check is only needed
    // otherwise, and skipping it keeps it off the path to the next sample.
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    const auto finite = [&](__m128 v)
    { return _mm_castsi128_ps(_mm_cmplt_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent)); };
    const auto allFinite = [&](__m128 g, __m128 k, __m128 p, __m128 o)
    { return _mm_and_ps(_mm_and_ps(finite(g), finite(k)), _mm_and_ps(finite(p), finite(o))); };
    const auto select = [](__m128 mask, __m128 whenTrue, __m128 whenFalse)
    { return _mm_or_ps(_mm_and_ps(mask, whenTrue), _mm_andnot_ps(mask, whenFalse)); };
    if (!converged || _mm_movemask_ps(allFinite(startG, startK, startP, startO)) != 0xf) [[unlikely]]
    {
        const __m128 keep = allFinite(vg, vk, vp, vo);
        vg = select(keep, vg, g1);
        vk = select(keep, vk, k1);
        vp = select(keep, vp, p1);
        vo = select(keep, vo, o1);
    }
    store(jg, sub(mul(dg, sub(sub(vg, g1), sub(vp, p1))), jgV));
    store(jk, sub(mul(dk, sub(vk, k1)), jkV));
    store(jc, sub(mul(dc, sub(sub(vp, p1), sub(vo, o1))), jcV));
    const auto shift = [&](NodeHistory& h, __m128 now, __m128 one, __m128 two)
    {
        store(h.three, two);
        store(h.two, one);
        store(h.one, now);
    };
    shift(grid, vg, g1, g2);
    shift(cathode, vk, k1, k2);
    shift(plate, vp, p1, p2);
    shift(output, vo, o1, o2);
    store(gridOutput, vg);
    store(cathodeOutput, mul(vk, load(cathodeScale)));
    store(plateOutput, mul(vp, load(plateScale)));
    store(outputOutput, mul(vo, load(outputScale)));
    return converged;
}

} // namespace PyraneLib
