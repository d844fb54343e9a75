/*
 * Turns each input sample into the difference between two pentode tubes' table outputs and passes
 * it through a coupling high-pass, with one tube pair kept per built pentode type. Bias and type
 * controls are atomics that the block kernel reads once, so a change takes hold at the next block.
 * The kernel gathers the selected pair's tables and biases into a local view, then works in groups
 * of four samples with AVX or singly without it. Priming sets a pair's high-pass to the pair's
 * output at rest, so the DC level is not heard as a jump.
 */
#include "circuits/ParametricPushPullPentodeCoupledStages.h"

#include "circuits/InstructionSet.h"

#include <algorithm>
#include <immintrin.h>
#include <stdexcept>

namespace PyraneLib
{
namespace
{

// A scaled type control truncated to a type, the top of the range included; out-of-range and NaN
// controls take the nearest end instead of indexing past the types.
int typeFromScaled(float scaled) noexcept
{
    // The negated test is also true for NaN. What reaches the cast below is therefore at least 1
    // and below pentodeTypeCount, where truncation to int is well defined.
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

// With singleType set, just the slot of the clamped initial type is filled; the other slots keep a
// null pair, which later methods must test for.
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
        // Both tubes must exist before the pair, which is constructed from their models.
        s.pushTube = std::make_unique<PentodeTube>(t, pushTubeSpread);
        s.pullTube = std::make_unique<PentodeTube>(t, pullTubeSpread);
        s.pair = std::make_unique<PushPullPentodeCoupledStages>(s.pushTube->models(), s.pullTube->models(), components,
                                                                fs, sweep);
    }
    prime();
}

namespace
{

// A block's view of the selected pair: both tubes' output tables and the constants of their
// inputs, pull in the low lane and push in the high one, each lane computing what its table's
// evaluate does (1 * x is x).
struct TubeTables
{
    // runBlock fills these fields by position, so their order must match its initialiser; two
    // swapped doubles would still compile.
    ExtrapolatedCubicTable::View pull, push;
    double gain, main, pushBias, pullBias, offset;

    // The push tube's output less the pull tube's for an input x. An input beyond either table's
    // grid takes the tables' own evaluate.
    double difference(double x) const noexcept
    {
        const __m128d v = inputs(_mm_set1_pd(x));
        // The grid edges themselves count as outside. Both comparisons are false for NaN, which
        // therefore goes on to the table path.
        const __m128d outside = _mm_or_pd(_mm_cmple_pd(v, _mm_set_pd(push.firstX, pull.firstX)),
                                          _mm_cmpge_pd(v, _mm_set_pd(push.lastX, pull.lastX)));
        // One lane outside is enough to send both tubes through evaluate.
        if (_mm_movemask_pd(outside) != 0)
            return push.evaluate(_mm_cvtsd_f64(_mm_unpackhi_pd(v, v))) - pull.evaluate(_mm_cvtsd_f64(v));
        const __m128d reciprocalStep = _mm_set_pd(push.spline.reciprocalStep, pull.spline.reciprocalStep);
        // max and min take their second operand for NaN, so a NaN position reads segment 0.
        const __m128d position =
            _mm_mul_pd(_mm_sub_pd(v, _mm_set_pd(push.spline.xs[0], pull.spline.xs[0])), reciprocalStep);
        // After the clamp to 0..lastSegment, truncation equals floor and the index stays within
        // the table: position 5.7 reads segment 5, and -0.3 reads segment 0.
        const __m128i k = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(position, _mm_setzero_pd()),
                                                      _mm_set_pd(push.spline.lastSegment, pull.spline.lastSegment)));
        const int kPull = _mm_cvtsi128_si32(k);
        const int kPush = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, 1));
        const __m128d grid = _mm_loadh_pd(_mm_load_sd(pull.spline.xs + kPull), push.spline.xs + kPush);
        // The fraction is taken from the stored grid point, not as position minus k, since the two
        // can round differently.
        const __m128d t = _mm_mul_pd(_mm_sub_pd(v, grid), reciprocalStep);
        const __m128d pull01 = _mm_loadu_pd(pull.spline.coefficients + 4 * kPull);
        const __m128d pull23 = _mm_loadu_pd(pull.spline.coefficients + 4 * kPull + 2);
        const __m128d push01 = _mm_loadu_pd(push.spline.coefficients + 4 * kPush);
        const __m128d push23 = _mm_loadu_pd(push.spline.coefficients + 4 * kPush + 2);
        // Each segment has a row of four coefficients, constant term first. The unpacks transpose
        // the two rows, so each argument holds one power's coefficient for pull (low) and push
        // (high).
        const __m128d r = cubic(_mm_unpacklo_pd(pull01, push01), _mm_unpackhi_pd(pull01, push01),
                                _mm_unpacklo_pd(pull23, push23), _mm_unpackhi_pd(pull23, push23), t);
        return _mm_cvtsd_f64(_mm_unpackhi_pd(r, r)) - _mm_cvtsd_f64(r);
    }

    // difference for x[0] and x[1] at once, the four lanes in one AVX register (pull and push of
    // the first sample, then of the second), each lane doing the operations of difference.
    __attribute__((target("avx"))) void differences(const double* x, double* d) const noexcept
    {
        const __m256d both = _mm256_castpd128_pd256(_mm_loadu_pd(x));
        // The insert gives x0 x1 x0 x1; the mask 0xC then picks x0 x0 x1 x1, one copy for each
        // tube of each sample.
        const __m256d v = inputs(_mm256_permute_pd(_mm256_insertf128_pd(both, _mm256_castpd256_pd128(both), 1), 0xC));
        const __m256d outside = _mm256_or_pd(_mm256_cmp_pd(v, lanes(pull.firstX, push.firstX), _CMP_LE_OS),
                                             _mm256_cmp_pd(v, lanes(pull.lastX, push.lastX), _CMP_GE_OS));
        // If one of the four lanes is outside, both samples are redone by difference, which
        // decides for each sample by itself whether evaluate is needed.
        if (_mm256_movemask_pd(outside) != 0)
        {
            d[0] = difference(x[0]);
            d[1] = difference(x[1]);
            return;
        }
        const __m256d reciprocalStep = lanes(pull.spline.reciprocalStep, push.spline.reciprocalStep);
        const __m256d position =
            _mm256_mul_pd(_mm256_sub_pd(v, lanes(pull.spline.xs[0], push.spline.xs[0])), reciprocalStep);
        const __m128i k = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(position, _mm256_setzero_pd()),
                                                            lanes(pull.spline.lastSegment, push.spline.lastSegment)));
        const int kPull0 = _mm_cvtsi128_si32(k), kPush0 = _mm_extract_epi32(k, 1);
        const int kPull1 = _mm_extract_epi32(k, 2), kPush1 = _mm_extract_epi32(k, 3);
        const __m256d grid = _mm256_insertf128_pd(
            _mm256_castpd128_pd256(_mm_loadh_pd(_mm_load_sd(pull.spline.xs + kPull0), push.spline.xs + kPush0)),
            _mm_loadh_pd(_mm_load_sd(pull.spline.xs + kPull1), push.spline.xs + kPush1), 1);
        const __m256d t = _mm256_mul_pd(_mm256_sub_pd(v, grid), reciprocalStep);
        const double* pullC = pull.spline.coefficients;
        const double* pushC = push.spline.coefficients;
        // Unpacking works within each 128-bit half, so keeping the first sample's rows low and the
        // second's high preserves the pull, push, pull, push lane order.
        const __m256d pull01 = twoRows(pullC + 4 * kPull0, pullC + 4 * kPull1);
        const __m256d pull23 = twoRows(pullC + 4 * kPull0 + 2, pullC + 4 * kPull1 + 2);
        const __m256d push01 = twoRows(pushC + 4 * kPush0, pushC + 4 * kPush1);
        const __m256d push23 = twoRows(pushC + 4 * kPush0 + 2, pushC + 4 * kPush1 + 2);
        const __m256d r = cubic(_mm256_unpacklo_pd(pull01, push01), _mm256_unpackhi_pd(pull01, push01),
                                _mm256_unpacklo_pd(pull23, push23), _mm256_unpackhi_pd(pull23, push23), t);
        // Each push lane less its pull lane, push minus pull as in difference.
        const __m256d differenceLanes = _mm256_sub_pd(_mm256_permute_pd(r, 0x5), r);
        // Lanes 0 and 2 hold push minus pull for the two samples; lanes 1 and 3 hold the negated
        // values and are not read.
        d[0] = _mm256_cvtsd_f64(differenceLanes);
        d[1] = _mm_cvtsd_f64(_mm256_extractf128_pd(differenceLanes, 1));
    }

private:
    // The gain scales the pull input alone. The additions run in the same order as in the AVX
    // overload below; regrouping one of them could make the two paths differ in the last bits.
    __m128d inputs(__m128d x) const noexcept
    {
        return _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(x, _mm_set_pd(1.0, gain)), _mm_set1_pd(main)),
                                     _mm_set_pd(pushBias, pullBias)),
                          _mm_set1_pd(offset));
    }

    // Two rows of two values each, the first in the low half.
    __attribute__((target("avx"))) static __m256d twoRows(const double* first, const double* second) noexcept
    {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(first)), _mm_loadu_pd(second), 1);
    }

    // Takes pull first, although _mm256_set_pd lists its lanes from the highest down.
    __attribute__((target("avx"))) static __m256d lanes(double pullValue, double pushValue) noexcept
    {
        return _mm256_set_pd(pushValue, pullValue, pushValue, pullValue);
    }

    __attribute__((target("avx"))) __m256d inputs(__m256d x) const noexcept
    {
        return _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, lanes(gain, 1.0)), _mm256_set1_pd(main)),
                                           lanes(pullBias, pushBias)),
                             _mm256_set1_pd(offset));
    }

    // Horner's scheme: coefficients 1, 2, 3, 4 at t = 0.5 give 5, then 4.5, then 3.25. Multiply
    // and add stay separate because a fused step would round differently.
    static __m128d cubic(__m128d c0, __m128d c1, __m128d c2, __m128d c3, __m128d t) noexcept
    {
        return _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(c3, t), c2), t), c1), t), c0);
    }

    __attribute__((target("avx"))) static __m256d cubic(__m256d c0, __m256d c1, __m256d c2, __m256d c3,
                                                        __m256d t) noexcept
    {
        return _mm256_add_pd(
            _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(c3, t), c2), t), c1), t), c0);
    }
};

} // namespace

// The paired kernel contains AVX instructions, so it may run only after the processor check.
void ParametricPushPullPentodeCoupledStages::processBlock(const double* in, double* out, int n) noexcept
{
    if (processorHasAvx())
        runKernelWithAvx<&ParametricPushPullPentodeCoupledStages::runBlock<true>>(*this, in, out, n);
    else
        runBlock<false>(in, out, n);
}

template <bool InPairs>
void ParametricPushPullPentodeCoupledStages::runBlock(const double* in, double* out, int n) noexcept
{
    // Read once, so that the pair and its bias offset belong to the same type even if the control
    // changes during the block.
    const int t = type.load(std::memory_order_relaxed);
    PushPullPentodeCoupledStages* pair = slots[static_cast<std::size_t>(t)].pair.get();
    // A type that was not built, or has no output tables yet, gives silence and leaves its
    // high-pass state untouched.
    if (pair == nullptr || !pair->hasOutputTables())
    {
        std::fill(out, out + n, 0.0);
        return;
    }
    const TubeTables tables{pair->pull().getOutputTable()->view(),
                            pair->push().getOutputTable()->view(),
                            pullGain,
                            biasMain.load(std::memory_order_relaxed),
                            biasPush.load(std::memory_order_relaxed),
                            biasPull.load(std::memory_order_relaxed),
                            typeBiasOffsets[static_cast<std::size_t>(t)] + inputOffset};
    // The coupling high-pass of processSample, its state in locals for the block.
    CouplingHighPass& highPass = pair->highPass();
    const double a = highPass.a;
    double x1 = highPass.x1;
    double y1 = highPass.y1;
    // Both loops share i: with n = 10 the paired loop handles samples 0 to 7 and the single loop 8
    // and 9. Without pairs the single loop does them all.
    int i = 0;
    if constexpr (InPairs)
        for (; i + 3 < n; i += 4)
        {
            // in == out is allowed: the inputs are read before any output is written.
            double d[4];
            tables.differences(in + i, d);
            tables.differences(in + i + 2, d + 2);
            for (int j = 0; j < 4; ++j)
                out[i + j] = CouplingHighPass::step(d[j], a, x1, y1);
        }
    for (; i < n; ++i)
        out[i] = CouplingHighPass::step(tables.difference(in[i]), a, x1, y1);
    // The next block continues from these values; without the write-back it would restart from the
    // old state.
    highPass.x1 = x1;
    highPass.y1 = y1;
}

// Maps a control to its range without clamping the biases: over 0..1 the main bias runs from -60
// to -30, and the push and pull biases from -10 to 10 with 0 at the middle. Unknown indices are
// ignored, and the high-pass states are not primed again.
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
    // The scaling amounts to n + 0.5, so type 2 arrives as 2.5 and float rounding cannot tip the
    // truncation into a neighbouring type.
    type.store(typeFromScaled((static_cast<float>(n) * 0.14285715f + 0.071428575f) * 7.0f), std::memory_order_relaxed);
}

// Shifts both tubes' inputs, which moves the rest level, hence the new priming. Call it between
// blocks: a running block writes its own filter state back at the end.
void ParametricPushPullPentodeCoupledStages::setSupply(double v) noexcept
{
    inputOffset = v;
    prime();
}

// The push input at x = 0, grouped as in TubeTables::inputs so that the primed level matches what
// the kernel computes for silence.
double ParametricPushPullPentodeCoupledStages::pushRestInput(int t) const noexcept
{
    return getBiasMain() + getBiasPush() + (inputOffset + typeBiasOffsets[static_cast<std::size_t>(clampedType(t))]);
}

// The pull gain is absent because it multiplies a signal that is zero at rest.
double ParametricPushPullPentodeCoupledStages::pullRestInput(int t) const noexcept
{
    return getBiasMain() + getBiasPull() + (inputOffset + typeBiasOffsets[static_cast<std::size_t>(clampedType(t))]);
}

void ParametricPushPullPentodeCoupledStages::prime() noexcept
{
    for (int t = 0; t < typeCount; ++t)
    {
        PushPullPentodeCoupledStages* pair = slots[static_cast<std::size_t>(t)].pair.get();
        // Pairs still lacking an output table or either screen-current table are skipped, so prime
        // can be called before the tables are loaded.
        if (pair == nullptr || !pair->hasOutputTables() || !pair->push().hasScreenCurrentTable() ||
            !pair->pull().hasScreenCurrentTable())
            continue;
        pair->highPass().setState(pair->difference(pushRestInput(t), pullRestInput(t)), 0.0, true);
    }
}

// Primes one type from explicit tube inputs and returns the resulting difference. Unlike prime, it
// throws for a type that is not built or has no output tables.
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
    // The range tests come first, so a bad index never reaches the array.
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

// Covers every built pair, not just the selected one, so a later change of type does not bring
// back old filter state.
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
