#include "circuits/VectorizedTriodeStage.h"

#include <cstddef>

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

bool Stage::processSample(float x) noexcept
{
    // The owner writes lanes 1 to 3 one float at a time: a vector load straight after those stores
    // could not take their values from the store queue and would wait for them to reach the cache.
    input[0] = x;
    const __m128 in = _mm_movelh_ps(_mm_unpacklo_ps(_mm_set_ss(x), _mm_load_ss(&input[1])),
                                    _mm_unpacklo_ps(_mm_load_ss(&input[2]), _mm_load_ss(&input[3])));
    processBlock(
        1, [in](int) { return in; }, [](int, __m128, int) {});
    return lastConverged;
}

__m128 Stage::processLanes(__m128 inputs) noexcept
{
    __m128 result = inputs;
    processBlock(
        1, [inputs](int) { return inputs; }, [&result](int, __m128 out, int) { result = out; });
    return result;
}

void Stage::findInlineLaws() noexcept
{
    if (descriptor == inlineFor)
        return;
    inlineFor = descriptor;
    using Grid = VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1>;
    using Plate = VectorizedPyraneTriodePlateCurrentModel<float, 1>;
    inlineGrid = dynamic_cast<const Grid*>(descriptor->gridModel);
    inlinePlate = dynamic_cast<const Plate*>(descriptor->plateModel);
    if (inlinePlate == nullptr)
        inlineGrid = nullptr;
}

Stage::Constants Stage::constants() const noexcept
{
    const auto load = [](const Vector& v) { return _mm_load_ps(v.lane.data()); };
    const auto neg = [](__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); };
    Constants k;
    const __m128 twoFs = _mm_set1_ps(2.0f * sampleRate);
    k.dg = _mm_mul_ps(twoFs, load(cgp));
    k.dk = _mm_mul_ps(twoFs, load(ck));
    k.dc = _mm_mul_ps(twoFs, load(cc));
    k.gs = load(gs);
    k.gk = load(gk);
    k.gp = load(gp);
    k.glp = load(glp);
    k.vbb = load(vbb);
    // Row 4 (Dc (Vy + Vz) + a44 Vo) eliminates the output node from row 3.
    const __m128 a44 = _mm_sub_ps(neg(k.dc), k.glp);
    k.inverseA44 = _mm_div_ps(_mm_set1_ps(1.0f), a44);
    // Eliminated, the output node leaves row 3 the coupling capacitor's current through GLp over
    // a44: written that way, nothing large cancels.
    k.glpOverA44 = _mm_mul_ps(k.glp, k.inverseA44);
    // The cathode column; and row 3's plate entry without the plate law.
    const __m128 c1 = neg(k.gs), c2 = _mm_add_ps(k.dk, k.gk),
                 c3 = _mm_add_ps(neg(k.gp), _mm_mul_ps(k.dc, k.glpOverA44));
    k.c33 = _mm_sub_ps(c3, k.dg);
    // Row 2 (the cathode's) eliminates the cathode from rows 1 and 3: its entry Dk + Gk is never
    // much below Gs or row 3's, so the multipliers stay below about 1.
    k.inverseC2 = _mm_div_ps(_mm_set1_ps(1.0f), c2);
    k.k1 = _mm_mul_ps(c1, k.inverseC2);
    k.k3 = _mm_mul_ps(c3, k.inverseC2);
    k.dcOverA44 = _mm_mul_ps(k.dc, k.inverseA44);
    k.cathodeScale = load(cathodeScale);
    k.plateScale = load(plateScale);
    k.outputScale = load(outputScale);
    k.choice = _mm_loadu_si128(reinterpret_cast<const __m128i*>(outputSelect.data()));
    k.tolerance = stepTolerance;
    return k;
}

Stage::State Stage::loadState() const noexcept
{
    const auto load = [](const NodeHistory& h) {
        return Unknowns{_mm_load_ps(h.one.lane.data()), _mm_load_ps(h.two.lane.data()),
                        _mm_load_ps(h.three.lane.data())};
    };
    return {load(gridOverCathode),       load(cathode),
            load(plateOverCathode),      load(output),
            _mm_load_ps(jg.lane.data()), _mm_load_ps(jk.lane.data()),
            _mm_load_ps(jc.lane.data())};
}

void Stage::storeState(const Constants& k, const State& state) noexcept
{
    const auto store = [](Vector& v, __m128 value) { _mm_store_ps(v.lane.data(), value); };
    const auto keep = [&](NodeHistory& h, const Unknowns& u)
    {
        store(h.one, u.one);
        store(h.two, u.two);
        store(h.three, u.three);
    };
    keep(gridOverCathode, state.gridOverCathode);
    keep(cathode, state.cathode);
    keep(plateOverCathode, state.plateOverCathode);
    keep(output, state.output);
    store(jg, state.jg);
    store(jk, state.jk);
    store(jc, state.jc);
    const __m128 vx = state.gridOverCathode.one, vy = state.cathode.one, vz = state.plateOverCathode.one,
                 vo = state.output.one;
    store(gridOutput, _mm_add_ps(vx, vy));
    store(cathodeOutput, _mm_mul_ps(vy, k.cathodeScale));
    store(plateOutput, _mm_mul_ps(_mm_add_ps(vz, vy), k.plateScale));
    store(outputOutput, _mm_mul_ps(vo, k.outputScale));
}

} // namespace PyraneLib
