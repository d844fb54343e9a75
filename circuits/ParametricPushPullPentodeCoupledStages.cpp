#include "circuits/ParametricPushPullPentodeCoupledStages.h"

#include "circuits/InstructionSet.h"

#include <algorithm>
#include <emmintrin.h>
#include <stdexcept>

namespace PyraneLib
{
namespace
{

// A scaled type control truncated to a type, the top of the range included; out-of-range and NaN
// controls take the nearest end instead of indexing past the types.
int typeFromScaled(float scaled) noexcept
{
    if (!(scaled >= 1.0f))
        return 0;
    if (scaled >= static_cast<float>(pentodeTypeCount))
        return pentodeTypeCount - 1;
    return static_cast<int>(scaled);
}

int clampedType(int t) noexcept
{
    return t < 0 ? 0 : t >= pentodeTypeCount ? pentodeTypeCount - 1 : t;
}

} // namespace

ParametricPushPullPentodeCoupledStages::ParametricPushPullPentodeCoupledStages(
    const PushPullPentodeComponents& components, int initialType, double initialBiasMain, double pullInputGain,
    double rate, bool sweep, bool singleType)
    : fs(rate), biasMain(initialBiasMain), pullGain(pullInputGain), type(clampedType(initialType))
{
    for (int t = 0; t < typeCount; ++t)
    {
        if (singleType && t != type.load())
            continue;
        Slot& s = slots[static_cast<std::size_t>(t)];
        s.pushTube = std::make_unique<PentodeTube>(t, pushTubeSpread);
        s.pullTube = std::make_unique<PentodeTube>(t, pullTubeSpread);
        s.pair = std::make_unique<PushPullPentodeCoupledStages>(s.pushTube->models(), s.pullTube->models(), components,
                                                                fs, sweep);
    }
    prime();
}

void ParametricPushPullPentodeCoupledStages::processBlock(const double* in, double* out, int n) noexcept
{
    runKernel<&ParametricPushPullPentodeCoupledStages::runBlock>(*this, in, out, n);
}

void ParametricPushPullPentodeCoupledStages::runBlock(const double* in, double* out, int n) noexcept
{
    const int t = type.load(std::memory_order_relaxed);
    PushPullPentodeCoupledStages* pair = slots[static_cast<std::size_t>(t)].pair.get();
    if (pair == nullptr || !pair->hasOutputTables())
    {
        std::fill(out, out + n, 0.0);
        return;
    }
    const double o = typeBiasOffsets[static_cast<std::size_t>(t)] + inputOffset;
    const double main = biasMain.load(std::memory_order_relaxed);
    const double push = biasPush.load(std::memory_order_relaxed);
    const double pull = biasPull.load(std::memory_order_relaxed);
    const double gain = pullGain;
    const ExtrapolatedCubicTable::View pushTable = pair->push().getOutputTable()->view();
    const ExtrapolatedCubicTable::View pullTable = pair->pull().getOutputTable()->view();
    // The coupling high-pass of processSample, its state in locals for the block.
    CouplingHighPass& highPass = pair->highPass();
    const double a = highPass.a;
    double x1 = highPass.x1;
    double y1 = highPass.y1;
    // Both tubes at once, pull in the low lane and push in the high one, each lane computing what
    // its table's evaluate does (1 * x is x). A sample with either input beyond its table's grid
    // takes the tables' own evaluate.
    const __m128d scale = _mm_set_pd(1.0, gain);
    const __m128d mainV = _mm_set1_pd(main);
    const __m128d biasV = _mm_set_pd(push, pull);
    const __m128d offsetV = _mm_set1_pd(o);
    const __m128d firstV = _mm_set_pd(pushTable.firstX, pullTable.firstX);
    const __m128d lastV = _mm_set_pd(pushTable.lastX, pullTable.lastX);
    const __m128d originV = _mm_set_pd(pushTable.spline.xs[0], pullTable.spline.xs[0]);
    const __m128d reciprocalStepV = _mm_set_pd(pushTable.spline.reciprocalStep, pullTable.spline.reciprocalStep);
    const __m128d lastSegmentV = _mm_set_pd(pushTable.spline.lastSegment, pullTable.spline.lastSegment);
    const __m128d zero = _mm_setzero_pd();
    const double* pullXs = pullTable.spline.xs;
    const double* pushXs = pushTable.spline.xs;
    const double* pullCoefficients = pullTable.spline.coefficients;
    const double* pushCoefficients = pushTable.spline.coefficients;
    for (int i = 0; i < n; ++i)
    {
        const __m128d v =
            _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(in[i]), scale), mainV), biasV), offsetV);
        const __m128d outside = _mm_or_pd(_mm_cmple_pd(v, firstV), _mm_cmpge_pd(v, lastV));
        double p, q;
        if (_mm_movemask_pd(outside) != 0)
        {
            p = pullTable.evaluate(_mm_cvtsd_f64(v));
            q = pushTable.evaluate(_mm_cvtsd_f64(_mm_unpackhi_pd(v, v)));
        }
        else
        {
            // max and min take their second operand for NaN, so a NaN position reads segment 0.
            const __m128d position = _mm_mul_pd(_mm_sub_pd(v, originV), reciprocalStepV);
            const __m128i k = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(position, zero), lastSegmentV));
            const int kPull = _mm_cvtsi128_si32(k);
            const int kPush = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1));
            const __m128d grid = _mm_loadh_pd(_mm_load_sd(pullXs + kPull), pushXs + kPush);
            const __m128d t = _mm_mul_pd(_mm_sub_pd(v, grid), reciprocalStepV);
            const __m128d pull01 = _mm_loadu_pd(pullCoefficients + 4 * kPull);
            const __m128d pull23 = _mm_loadu_pd(pullCoefficients + 4 * kPull + 2);
            const __m128d push01 = _mm_loadu_pd(pushCoefficients + 4 * kPush);
            const __m128d push23 = _mm_loadu_pd(pushCoefficients + 4 * kPush + 2);
            const __m128d c0 = _mm_unpacklo_pd(pull01, push01);
            const __m128d c1 = _mm_unpackhi_pd(pull01, push01);
            const __m128d c2 = _mm_unpacklo_pd(pull23, push23);
            const __m128d c3 = _mm_unpackhi_pd(pull23, push23);
            const __m128d r =
                _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(c3, t), c2), t), c1), t), c0);
            p = _mm_cvtsd_f64(r);
            q = _mm_cvtsd_f64(_mm_unpackhi_pd(r, r));
        }
        out[i] = CouplingHighPass::step(q - p, a, x1, y1);
    }
    highPass.x1 = x1;
    highPass.y1 = y1;
}

void ParametricPushPullPentodeCoupledStages::setParameter(int index, double value) noexcept
{
    switch (index)
    {
    case 0:
        biasMain.store(30.0 * value - 60.0, std::memory_order_relaxed);
        break;
    case 1:
        biasPush.store(20.0 * value - 10.0, std::memory_order_relaxed);
        break;
    case 2:
        biasPull.store(20.0 * value - 10.0, std::memory_order_relaxed);
        break;
    case 3:
        type.store(typeFromScaled(7.0f * static_cast<float>(value)), std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

void ParametricPushPullPentodeCoupledStages::setPentodeType(int n) noexcept
{
    type.store(typeFromScaled((static_cast<float>(n) * 0.14285715f + 0.071428575f) * 7.0f), std::memory_order_relaxed);
}

void ParametricPushPullPentodeCoupledStages::setSupply(double v) noexcept
{
    inputOffset = v;
    prime();
}

double ParametricPushPullPentodeCoupledStages::pushRestInput(int t) const noexcept
{
    return getBiasMain() + getBiasPush() + (inputOffset + typeBiasOffsets[static_cast<std::size_t>(clampedType(t))]);
}

double ParametricPushPullPentodeCoupledStages::pullRestInput(int t) const noexcept
{
    return getBiasMain() + getBiasPull() + (inputOffset + typeBiasOffsets[static_cast<std::size_t>(clampedType(t))]);
}

void ParametricPushPullPentodeCoupledStages::prime() noexcept
{
    for (int t = 0; t < typeCount; ++t)
    {
        PushPullPentodeCoupledStages* pair = slots[static_cast<std::size_t>(t)].pair.get();
        if (pair == nullptr || !pair->hasOutputTables() || !pair->push().hasScreenCurrentTable() ||
            !pair->pull().hasScreenCurrentTable())
            continue;
        pair->highPass().setState(pair->difference(pushRestInput(t), pullRestInput(t)), 0.0, true);
    }
}

double ParametricPushPullPentodeCoupledStages::setStageValues(int t, double pushInput, double pullInput)
{
    PushPullPentodeCoupledStages& pair = getStages(t);
    if (!pair.hasOutputTables())
        throw std::logic_error("power stage type primed before its curve tables were loaded");
    const double d = pair.difference(pushInput, pullInput);
    pair.highPass().setState(d, 0.0, true);
    return d;
}

bool ParametricPushPullPentodeCoupledStages::isBuilt(int t) const noexcept
{
    return t >= 0 && t < typeCount && slots[static_cast<std::size_t>(t)].pair != nullptr;
}

PushPullPentodeCoupledStages& ParametricPushPullPentodeCoupledStages::getStages(int t)
{
    if (!isBuilt(t))
        throw std::out_of_range("power stage type not built");
    return *slots[static_cast<std::size_t>(t)].pair;
}

const PushPullPentodeCoupledStages& ParametricPushPullPentodeCoupledStages::getStages(int t) const
{
    if (!isBuilt(t))
        throw std::out_of_range("power stage type not built");
    return *slots[static_cast<std::size_t>(t)].pair;
}

void ParametricPushPullPentodeCoupledStages::reset() noexcept
{
    for (Slot& s : slots)
        if (s.pair)
            s.pair->reset();
}

void ParametricPushPullPentodeCoupledStages::setSampleRate(double rate) noexcept
{
    fs = rate;
    for (Slot& s : slots)
        if (s.pair)
            s.pair->setSampleRate(rate);
}

} // namespace PyraneLib
