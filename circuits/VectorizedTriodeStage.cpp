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
    Vector gk{}, pk{};
    for (int lane = 0; lane < laneCount; ++lane)
    {
        gk[lane] = operatingGrid[lane] - operatingCathode[lane];
        pk[lane] = operatingPlate[lane] - operatingCathode[lane];
    }
    gridOverCathode = {gk, gk, gk};
    cathode = {operatingCathode, operatingCathode, operatingCathode};
    plateOverCathode = {pk, pk, pk};
    output = {operatingOutput, operatingOutput, operatingOutput};
    jg = jk = jc = Vector{};
    input = gridOutput = cathodeOutput = plateOutput = outputOutput = Vector{};
}

namespace
{

// A lane law reached through its interface, in the register form the iteration calls: the laws
// depend on the voltages over the cathode only, so the cathode is handed over at 0 V.
template <typename Model> struct ThroughInterface
{
    const Model& model;

    void evaluateOverCathode(__m128 vgk, __m128 vpk, __m128& current, __m128& dByGrid, __m128& dByPlate) const noexcept
    {
        LaneVector<float> g, k{}, p, i, dg, dk, dp;
        _mm_store_ps(g.lane.data(), vgk);
        _mm_store_ps(p.lane.data(), vpk);
        model.evaluate(g, k, p, i, dg, dk, dp);
        current = _mm_load_ps(i.lane.data());
        dByGrid = _mm_load_ps(dg.lane.data());
        dByPlate = _mm_load_ps(dp.lane.data());
    }
};

} // namespace

bool Stage::processSample(float x) noexcept
{
    // The owner writes lanes 1 to 3 one float at a time: a vector load straight after those stores
    // could not take their values from the store queue and would wait for them to reach the cache.
    input[0] = x;
    dispatch(_mm_movelh_ps(_mm_unpacklo_ps(_mm_set_ss(x), _mm_load_ss(&input[1])),
                           _mm_unpacklo_ps(_mm_load_ss(&input[2]), _mm_load_ss(&input[3]))));
    return lastConverged;
}

__m128 Stage::processLanes(__m128 inputs) noexcept
{
    _mm_store_ps(input.lane.data(), inputs);
    return dispatch(inputs);
}

__m128 Stage::dispatch(__m128 inputs) noexcept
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
        return solve(inputs, *inlineGrid, *inlinePlate);
    return solve(inputs, ThroughInterface<VectorizedTriodeGridCurrentModel<float, 1>>{*descriptor->gridModel},
                 ThroughInterface<VectorizedTriodePlateCurrentModel<float, 1>>{*descriptor->plateModel});
}

template <typename Grid, typename Plate>
__m128 Stage::solve(__m128 in, const Grid& gridLaw, const Plate& plateLaw) noexcept
{
    // Newton's method on the grid and plate over the cathode (x, z), the cathode (y) and the output
    // node (o). The laws see only x and z, so the Jacobian's cathode column is a constant of the
    // sample: the chain from one iterate to the next runs through the laws and a 2x2 solve, and the
    // cathode's step comes after, off that chain. The unknowns stay in registers.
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
    // That is 2.5 one - 2 two + 0.5 three, with the last solution entering last.
    const auto extrapolate = [&](__m128 one, __m128 two, __m128 three)
    { return add(mul(_mm_set1_ps(2.5f), one), sub(mul(_mm_set1_ps(0.5f), three), add(two, two))); };

    const __m128 x1 = load(gridOverCathode.one), y1 = load(cathode.one), z1 = load(plateOverCathode.one),
                 o1 = load(output.one);
    const __m128 x2 = load(gridOverCathode.two), y2 = load(cathode.two), z2 = load(plateOverCathode.two),
                 o2 = load(output.two);
    __m128 vx = extrapolate(x1, x2, load(gridOverCathode.three));
    __m128 vy = extrapolate(y1, y2, load(cathode.three));
    __m128 vz = extrapolate(z1, z2, load(plateOverCathode.three));
    __m128 vo = extrapolate(o1, o2, load(output.three));

    const __m128 twoFs = _mm_set1_ps(2.0f * sampleRate);
    const __m128 dg = mul(twoFs, load(cgp)), dk = mul(twoFs, load(ck)), dc = mul(twoFs, load(cc));
    const __m128 gsV = load(gs), gkV = load(gk), gpV = load(gp), glpV = load(glp), vbbV = load(vbb);
    const __m128 jgV = load(jg), jkV = load(jk), jcV = load(jc);
    // Row 4 (Dc (Vy + Vz) + a44 Vo) eliminates the output node from row 3.
    const __m128 a44 = sub(neg(dc), glpV);
    const __m128 inverseA44 = div(_mm_set1_ps(1.0f), a44);
    // Eliminated, the output node leaves row 3 the coupling capacitor's current through GLp over
    // a44: written that way, nothing large cancels.
    const __m128 glpOverA44 = mul(glpV, inverseA44);
    // The cathode column; and row 3's plate entry without the plate law.
    const __m128 c1 = neg(gsV), c2 = add(dk, gkV), c3 = add(neg(gpV), mul(dc, glpOverA44));
    const __m128 c33 = sub(c3, dg);
    // Row 2 (the cathode's) eliminates the cathode from rows 1 and 3: its entry Dk + Gk is never
    // much below Gs or row 3's, so the multipliers stay below about 1.
    const __m128 inverseC2 = div(_mm_set1_ps(1.0f), c2);
    const __m128 k1 = mul(c1, inverseC2), k3 = mul(c3, inverseC2);
    const __m128 dcOverA44 = mul(dc, inverseA44);
    // The inputs enter the residuals as their currents through Rs, late and once.
    const __m128 inGs = mul(in, gsV);
    const __m128 x1MinusZ1 = sub(x1, z1);
    const __m128 tolerance = _mm_set1_ps(stepTolerance);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const auto small = [&](__m128 step) { return _mm_cmple_ps(_mm_and_ps(step, magnitude), tolerance); };

    // The last iteration's starting point, for the finite check after the loop.
    __m128 startX, startY, startZ, startO;
    bool converged = false;
    int iterations = 0;
    do
    {
        startX = vx;
        startY = vy;
        startZ = vz;
        startO = vo;
        __m128 igV, igxV, igzV, ipV, ipxV, ipzV;
        gridLaw.evaluateOverCathode(vx, vz, igV, igxV, igzV);
        plateLaw.evaluateOverCathode(vx, vz, ipV, ipxV, ipzV);
        // The residuals' parts without the laws come first, off the laws' path.
        const __m128 vg = add(vx, vy), vp = add(vz, vy);
        const __m128 gridPlate = mul(dg, sub(sub(vx, vz), x1MinusZ1));
        const __m128 plateStep = add(sub(vz, z1), sub(vy, y1));
        const __m128 coupling = mul(dc, sub(plateStep, sub(vo, o1)));
        const __m128 f1 = add(inGs, sub(sub(sub(jgV, gridPlate), mul(vg, gsV)), igV));
        const __m128 f4 = sub(sub(coupling, jcV), mul(vo, glpV));
        const __m128 linear2 = sub(sub(add(mul(sub(vy, y1), dk), mul(vy, gkV)), jkV), igV);
        const __m128 linear3 = add(sub(add(mul(sub(vbbV, vp), gpV), gridPlate), jgV),
                                   mul(glpOverA44, sub(mul(dc, add(plateStep, o1)), jcV)));
        const __m128 f2 = sub(linear2, ipV);
        const __m128 b3 = sub(linear3, ipV);
        const __m128 a11 = sub(sub(neg(gsV), dg), igxV), a13 = sub(dg, igzV);
        const __m128 a21 = sub(neg(igxV), ipxV), a23 = sub(neg(igzV), ipzV);
        const __m128 a31 = sub(dg, ipxV), a33 = sub(c33, ipzV);
        // What is left is 2x2 over the grid and the plate: its step first, the cathode's from row 2.
        const __m128 b11 = sub(a11, mul(k1, a21)), b12 = sub(a13, mul(k1, a23));
        const __m128 b31 = sub(a31, mul(k3, a21)), b33 = sub(a33, mul(k3, a23));
        const __m128 g1 = sub(f1, mul(k1, f2)), g3 = sub(b3, mul(k3, f2));
        const __m128 det = sub(mul(b11, b33), mul(b12, b31));
        const __m128 dX = div(sub(mul(g1, b33), mul(b12, g3)), det);
        const __m128 dZ = div(sub(mul(b11, g3), mul(b31, g1)), det);
        // The cathode's step from row 2, and the output node's new value straight from the grid's
        // and plate's steps: the lanes' outputs are the output nodes, and the next sample waits
        // for them through the networks between the lanes.
        const __m128 f2c = mul(f2, inverseC2), a21c = mul(a21, inverseC2), a23c = mul(a23, inverseC2);
        const __m128 dY = sub(f2c, add(mul(a21c, dX), mul(a23c, dZ)));
        const __m128 restO = add(sub(vo, mul(f4, inverseA44)), mul(dcOverA44, f2c));
        const __m128 byZ = mul(dcOverA44, sub(_mm_set1_ps(1.0f), a23c)), byX = mul(dcOverA44, a21c);
        const __m128 newO = add(restO, sub(mul(byZ, dZ), mul(byX, dX)));
        const __m128 dP = add(dZ, dY);
        const __m128 dO = sub(vo, newO);
        vx = sub(vx, dX);
        vy = sub(vy, dY);
        vz = sub(vz, dZ);
        vo = newO;
        // Every node's own step is held to the tolerance. A NaN step compares false, so it counts
        // as not converged.
        const __m128 done = _mm_and_ps(_mm_and_ps(small(add(dX, dY)), small(dY)), _mm_and_ps(small(dP), small(dO)));
        converged = _mm_movemask_ps(done) == 0xf;
        ++iterations;
    } while (iterations < 100 && !converged);
    // The output node from its own row at the plate and cathode the sample ends with. The loop's
    // value also took in steps too small for the plate's float to take, so it wandered from the
    // plate by the rounding of every iteration: a floor of noise that never settled, amplified by
    // every lane after it. Row 4 is linear, so this is its exact solution.
    vo = mul(sub(jcV, mul(dc, add(add(sub(vz, z1), sub(vy, y1)), o1))), inverseA44);
    lastIterations = iterations;
    lastConverged = converged;

    // A lane with a non-finite unknown keeps its previous sample's solution. Converged from a
    // finite start, every unknown moved by a small step and so is finite: the check is only needed
    // otherwise, and skipping it keeps it off the path to the next sample.
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    const auto finite = [&](__m128 v)
    { return _mm_castsi128_ps(_mm_cmplt_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent)); };
    const auto allFinite = [&](__m128 a, __m128 b, __m128 c, __m128 d)
    { return _mm_and_ps(_mm_and_ps(finite(a), finite(b)), _mm_and_ps(finite(c), finite(d))); };
    const auto select = [](__m128 mask, __m128 whenTrue, __m128 whenFalse)
    { return _mm_or_ps(_mm_and_ps(mask, whenTrue), _mm_andnot_ps(mask, whenFalse)); };
    if (!converged || _mm_movemask_ps(allFinite(startX, startY, startZ, startO)) != 0xf) [[unlikely]]
    {
        const __m128 keep = allFinite(vx, vy, vz, vo);
        vx = select(keep, vx, x1);
        vy = select(keep, vy, y1);
        vz = select(keep, vz, z1);
        vo = select(keep, vo, o1);
    }
    const __m128 plateStep = add(sub(vz, z1), sub(vy, y1));
    store(jg, sub(mul(dg, sub(sub(vx, vz), x1MinusZ1)), jgV));
    store(jk, sub(mul(dk, sub(vy, y1)), jkV));
    store(jc, sub(mul(dc, sub(plateStep, sub(vo, o1))), jcV));
    const auto shift = [&](NodeHistory& h, __m128 now, __m128 one, __m128 two)
    {
        store(h.three, two);
        store(h.two, one);
        store(h.one, now);
    };
    shift(gridOverCathode, vx, x1, x2);
    shift(cathode, vy, y1, y2);
    shift(plateOverCathode, vz, z1, z2);
    shift(output, vo, o1, o2);
    const __m128 g = add(vx, vy), k = mul(vy, load(cathodeScale)), p = mul(add(vz, vy), load(plateScale)),
                 o = mul(vo, load(outputScale));
    store(gridOutput, g);
    store(cathodeOutput, k);
    store(plateOutput, p);
    store(outputOutput, o);
    // Each lane's selected output, the output node (the latest) joining last.
    const __m128i choice = _mm_loadu_si128(reinterpret_cast<const __m128i*>(outputSelect.data()));
    const auto chosen = [&](int which) { return _mm_castsi128_ps(_mm_cmpeq_epi32(choice, _mm_set1_epi32(which))); };
    const __m128 isGrid = chosen(0), isCathode = chosen(1), isPlate = chosen(2);
    const __m128 notOutput = _mm_or_ps(_mm_or_ps(isGrid, isCathode), isPlate);
    const __m128 others = _mm_or_ps(_mm_or_ps(_mm_and_ps(isGrid, g), _mm_and_ps(isCathode, k)), _mm_and_ps(isPlate, p));
    return _mm_or_ps(others, _mm_andnot_ps(notOutput, o));
}

} // namespace PyraneLib
