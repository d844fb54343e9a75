#pragma once

// The per-sample solves of the triode stages of TriodeODEStages.h, in a header so that a model's own
// per-sample loop can run them inline, inside the instruction-set build it picks for itself.

#include "circuits/CramerSolve.h"
#include "circuits/LanePacks.h"
#include "circuits/TriodeODEStages.h"
#include "circuits/TriodePlateCurrentModels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace PyraneLib
{
namespace TriodeODESolve
{

using Matrix3 = std::array<std::array<double, 3>, 3>;

inline std::array<double, 3> times(const Matrix3& m, const std::array<double, 3>& f) noexcept
{
    return {m[0][0] * f[0] + m[0][1] * f[1] + m[0][2] * f[2], m[1][0] * f[0] + m[1][1] * f[1] + m[1][2] * f[2],
            m[2][0] * f[0] + m[2][1] * f[1] + m[2][2] * f[2]};
}

struct PlateCurrent
{
    double current, byGrid, byCathode, byPlate;
};

// PyraneTriodePlateCurrentModel::evaluate for two triodes at once (lane 0 the first), each lane
// the scalar operations in their order, so bit for bit its results, with one square root and one
// division for both.
inline std::array<PlateCurrent, 2> evaluatePlatePair(const PyraneTriodePlateCurrentModel& first,
                                                     const PyraneTriodePlateCurrentModel& second, double vg0,
                                                     double vk0, double vp0, double vg1, double vk1,
                                                     double vp1) noexcept
{
    using LanePacks::Half;
    const auto pair = [](double x, double y) { return Half{_mm_set_pd(y, x)}; };
    const double* a = first.getParameters();
    const double* b = second.getParameters();
    const Half p0 = pair(a[0], b[0]), p1 = pair(a[1], b[1]), p2 = pair(a[2], b[2]), p3 = pair(a[3], b[3]),
               p4 = pair(a[4], b[4]), p5 = pair(a[5], b[5]);
    const Half zero{_mm_setzero_pd()}, one = pair(1.0, 1.0), oneAndHalf = pair(1.5, 1.5), two = pair(2.0, 2.0);
    const Half vk = pair(vk0, vk1), vgk = pair(vg0, vg1) - vk, vp = pair(vp0, vp1), vpk = vp - vk;
    const Half d = (p5 * vgk + p0) * vgk + (p4 + vpk);
    const Half conducts = zero < d;
    const Half root{_mm_sqrt_pd(d.v)};
    const Half grid = p1 * vgk + p3;
    const Half plate = one / (vpk + p2);
    const Half shape = vpk * plate;
    const Half current = conducts & (d * grid * shape * root);
    const Half byGrid = conducts & ((oneAndHalf * (two * p5 * vgk + p0) * grid + d * p1) * shape * root);
    const Half byPlate = conducts & ((oneAndHalf * grid * shape + d * grid * p2 * plate * plate) * root);
    const Half byCathode = -(byGrid + byPlate);
    const Half kept = LanePacks::andNot(current < zero, vk < vp);
    const auto lanes = [&](Half x)
    {
        const __m128d y = (kept & x).v;
        return std::array<double, 2>{_mm_cvtsd_f64(y), _mm_cvtsd_f64(_mm_unpackhi_pd(y, y))};
    };
    const auto [i0, i1] = lanes(current);
    const auto [g0, g1] = lanes(byGrid);
    const auto [k0, k1] = lanes(byCathode);
    const auto [q0, q1] = lanes(byPlate);
    return {{{i0, g0, k0, q0}, {i1, g1, k1, q1}}};
}

// Both plate laws at once where they are the in-house law, else one after the other.
template <typename Plate>
inline void evaluatePlates(const Plate& first, const Plate& second, double vg0, double vk0, double vp0, double vg1,
                           double vk1, double vp1, PlateCurrent& out0, PlateCurrent& out1) noexcept
{
    if constexpr (std::is_same_v<Plate, PyraneTriodePlateCurrentModel>)
    {
        const auto both = evaluatePlatePair(first, second, vg0, vk0, vp0, vg1, vk1, vp1);
        out0 = both[0];
        out1 = both[1];
    }
    else
    {
        first.evaluate(vg0, vk0, vp0, out0.current, out0.byGrid, out0.byCathode, out0.byPlate);
        second.evaluate(vg1, vk1, vp1, out1.current, out1.byGrid, out1.byCathode, out1.byPlate);
    }
}

// x * 0 is 0 for every finite x and NaN otherwise, so one comparison covers the whole array.
template <std::size_t N> inline bool allFinite(const std::array<double, N>& v) noexcept
{
    double zero = 0.0;
    for (double x : v)
        zero += x * 0.0;
    return zero == 0.0;
}

// The line through the last two samples' solutions, 2 x[n-1] - x[n-2].
template <typename Nodes> inline Nodes extrapolatedLinearly(const Nodes& one, const Nodes& two) noexcept
{
    Nodes v;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = 2.0 * one[i] - two[i];
    return v;
}

// The line through the last two samples' solutions plus half the parabola's bend through the last
// three, 2.5 x[n-1] - 2 x[n-2] + 0.5 x[n-3]: the full parabola overshoots where a stage clips, the
// line lags on smooth stretches.
template <typename Nodes> inline Nodes extrapolated(const Nodes& one, const Nodes& two, const Nodes& three) noexcept
{
    Nodes v;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = 2.5 * one[i] + (0.5 * three[i] - (two[i] + two[i]));
    return v;
}

// The per-sample damped Newton iteration. It starts from the guess in v; an attempt whose iterations exceed its budget
// restarts from the previous sample's solution with 0.73 times the damping and twice the budget, until the budget
// reaches giveUpBudget, when the last iterate stands. A non-finite iterate ends its attempt at once; if the last one is
// not finite, the previous sample's solution stands instead. Returns the iterations used; v holds the solution.
//
// The step right after the first full Newton step is a chord step, on that step's Jacobian: that
// far into a converging iteration the Jacobian has hardly moved, so the step differs from Newton's
// by a small fraction of itself (far below the tolerance once it meets it), and the law derivatives
// and the factorisation are saved. With tolerance.reuseJacobian and reuse.samples above zero, the
// sample's first step may also be a chord step, on the last full step's Jacobian, for up to
// reuse.samples samples after it while their first steps stay within reuse.stepLimit: on a smooth
// signal the Jacobian moves little from one sample to the next. A first chord step beyond the limit
// is dropped for a full step from the same point (the tube may have crossed into another region of
// its laws). Restarts take full steps throughout.
//
// The sample's first two steps end the solve once they are at most tolerance.first and
// tolerance.second; every later step, restarts included, once it is at most a microvolt (or
// tolerance.second, when that is tighter).
struct JacobianReuse
{
    double stepLimit; // volts
    int samples;
};

// reusesLeft: how many more samples may start on the kept Jacobian (the stage keeps it between samples).
template <typename Nodes, typename Step>
inline int dampedNewton(Nodes& v, const Nodes& previous, int budget, int giveUpBudget,
                        const TriodeStepTolerance& tolerance, const JacobianReuse& reuse, int& reusesLeft,
                        Step&& newtonStep) noexcept
{
    double damping = 1.0;
    int inAttempt = 0, total = 0, applied = 0, fullSteps = 0;
    bool chord = tolerance.reuseJacobian && reusesLeft > 0;
    if (chord)
        --reusesLeft;
    double firstStep = 0.0;
    for (;;)
    {
        if (inAttempt > budget)
        {
            damping *= 0.73;
            budget *= 2;
            v = previous;
            inAttempt = 0;
            chord = false;
        }
        Nodes step{};
        const bool finite = newtonStep(v, step, !chord);
        if (!chord)
        {
            reusesLeft = finite ? reuse.samples : 0;
            ++fullSteps;
        }
        double largestStep = 0.0;
        for (std::size_t i = 0; i < v.size(); ++i)
            largestStep = std::max(largestStep, std::abs(step[i]));
        ++inAttempt;
        ++total;
        if (chord && applied == 0 && !(largestStep <= reuse.stepLimit))
        {
            chord = false;
            continue;
        }
        bool converged = finite;
        const double largest = applied == 0   ? tolerance.first
                               : applied == 1 ? tolerance.second
                                              : std::min(tolerance.second, referenceStepTolerance.second);
        if (damping != 1.0) // the first attempt's steps skip a multiplication on the critical path
            for (double& d : step)
                d *= damping;
        for (std::size_t i = 0; i < v.size(); ++i)
        {
            v[i] -= step[i];
            converged = converged && std::abs(step[i]) <= largest;
        }
        if (applied++ == 0)
            firstStep = largestStep;
        if (converged)
            break;
        if (budget >= giveUpBudget)
            break;
        if (!finite || !allFinite(v))
            inAttempt = budget + 1;
        chord = inAttempt == total && fullSteps == 1 && !chord;
    }
    if (!allFinite(v))
        v = previous;
    if (inAttempt != total || !(firstStep <= reuse.stepLimit))
        reusesLeft = 0;
    return total;
}

// A chord step leaves an error of a fraction of itself, not of its square: the first stage, whose
// output carries its solve's error at its full gain, takes a full first step every sample; the
// second starts on the last Jacobian over short smooth stretches.
inline constexpr JacobianReuse firstStageReuse{0.0, 0}, secondStageReuse{1e-3, 4};

} // namespace TriodeODESolve

template <bool full, typename Grid, typename Plate>
inline bool TriodeODEStage6::newtonStep(const Grid& grid, const Plate& plate, const Nodes& v, double x,
                                        ReducedTriodeJacobian& jacobian, Nodes& step) const noexcept
{
    const auto [vg, vp1, vk, vo1, vp2, vo2] = v;
    const auto [vgP, vp1P, vkP, vo1P, vp2P, vo2P] = previous;
    const auto [jgp1, jk, jc1, jgp2, jc2] = companions;

    double ig, igg, igk, igp;
    grid.evaluate(vg, vk, vp1, ig, igg, igk, igp);
    TriodeODESolve::PlateCurrent first, second;
    TriodeODESolve::evaluatePlates(plate, plate, vg, vk, vp1, 0.0, vk, vp2, first,
                                   second); // the second triode's grid current is not modelled
    const auto [ip, ipg, ipk, ipp] = first;
    const auto [ip2, ip2g, ip2k, ip2p] = second;

    // Each sum adds the terms the laws do not touch first: it then waits on the laws for one or two
    // operations, not four, on the iteration's critical path.
    const double iGp1 = dgp * ((vg - vgP) - (vp1 - vp1P)) - jgp1;
    const double iC1 = dc1 * ((vp1 - vp1P) - (vo1 - vo1P)) - jc1;
    const double iK = dk * (vk - vkP) - jk;
    const double iGp2 = dgp * (vp2P - vp2) - jgp2;
    const double iC2 = dc2 * ((vp2 - vp2P) - (vo2 - vo2P)) - jc2;
    const double fg = ((x - vg) * gs - iGp1) - ig;
    const double fp1 = ((vbb - vp1) * gp1 - iC1 + iGp1) - ip;
    const double fk = iK + vk * gk - ig - ip - ip2;
    const double fo1 = iC1 - vo1 * gl1;
    const double fp2 = ((vbb2 - vp2) * gp2 - iC2 + iGp2) - ip2;
    const double fo2 = iC2 - vo2 * gl2;

    // The output nodes hang on their plates only: eliminate them (o1o1 and o2o2 are their
    // diagonals, dc1 and dc2 the off-diagonals). The second plate's row then couples to the
    // cathode alone: fold it into the cathode's row, solve the 3x3 rest in (Vg, Vp1, Vk), then
    // the second plate.
    const double f1 = fp1 - dc1 * fo1 * inverseO1o1, f3 = fp2 - dc2 * fo2 * inverseO2o2;
    std::array<double, 3> d;
    if constexpr (full)
    {
        const double a00 = (-gs - dgp) - igg, a01 = dgp - igp, a02 = -igk;
        const double a10 = dgp - ipg, a11 = (-gp1 - dc1 - dgp - reduced1) - ipp, a12 = -ipk;
        const double a20 = -igg - ipg, a21 = -igp - ipp, a22 = dk + gk - igk - ipk - ip2k, a23 = -ip2p;
        const double a32 = -ip2k, a33 = (-gp2 - dc2 - dgp - reduced2) - ip2p;
        d = cramerSolveKeepingInverse(
            TriodeODESolve::Matrix3{{{a00, a01, a02}, {a10, a11, a12}, {a20 * a33, a21 * a33, a22 * a33 - a23 * a32}}},
            {fg, f1, fk * a33 - a23 * f3}, jacobian.inverse);
        jacobian.diagonal = a33;
        jacobian.inverseDiagonal = 1.0 / a33;
        jacobian.couplingOverDiagonal = a32 * jacobian.inverseDiagonal;
        jacobian.folded = a23;
    }
    else
        d = TriodeODESolve::times(jacobian.inverse, {fg, f1, fk * jacobian.diagonal - jacobian.folded * f3});
    // The eliminated rows' steps wait on the 3x3 solution for one product and one difference each.
    const double d3 = f3 * jacobian.inverseDiagonal - jacobian.couplingOverDiagonal * d[2];
    step = {
        d[0], d[1], d[2], fo1 * inverseO1o1 - dc1 * inverseO1o1 * d[1], d3, fo2 * inverseO2o2 - dc2 * inverseO2o2 * d3};
    return TriodeODESolve::allFinite(step);
}

inline void TriodeODEStage6::acceptSample(const Nodes& v) noexcept
{
    auto& [jgp1, jk, jc1, jgp2, jc2] = companions;
    jgp1 = dgp * ((v[0] - previous[0]) - (v[1] - previous[1])) - jgp1;
    jk = dk * (v[2] - previous[2]) - jk;
    jc1 = dc1 * ((v[1] - previous[1]) - (v[3] - previous[3])) - jc1;
    jgp2 = dgp * (previous[4] - v[4]) - jgp2;
    jc2 = dc2 * ((v[4] - previous[4]) - (v[5] - previous[5])) - jc2;
    earliest = beforePrevious;
    beforePrevious = previous;
    previous = v;
}

inline TriodeODEStage6::Nodes TriodeODEStage6::firstGuess(double x) noexcept
{
    // The input's move beyond its own extrapolation moves the nodes as the last Jacobian says (its
    // current through Rs enters the grid's row alone): a step on that Jacobian from the
    // extrapolated solutions, with that current the only residual.
    const Nodes v = TriodeODESolve::extrapolated(previous, beforePrevious, earliest);
    const double surprise = (x - (2.5 * inputs[0] + (0.5 * inputs[2] - (inputs[1] + inputs[1])))) * gs;
    inputs = {x, inputs[0], inputs[1]};
    const auto& m = jacobian.inverse;
    const double d0 = m[0][0] * surprise, d1 = m[1][0] * surprise, d2 = m[2][0] * surprise;
    const double d3 = -jacobian.couplingOverDiagonal * d2;
    const Nodes guess{
        v[0] - d0, v[1] - d1, v[2] - d2, v[3] + dc1 * d1 * inverseO1o1, v[4] - d3, v[5] + dc2 * d3 * inverseO2o2};
    return TriodeODESolve::allFinite(guess) ? guess : v;
}

template <typename Grid, typename Plate>
inline double TriodeODEStage6::solveSample(const Grid& grid, const Plate& plate, double x) noexcept
{
    Nodes v = firstGuess(x);
    lastIterations = TriodeODESolve::dampedNewton(
        v, previous, 5, 100, tolerance, TriodeODESolve::firstStageReuse, jacobianReusesLeft,
        [&](const Nodes& at, Nodes& step, bool full)
        {
            return full ? newtonStep<true>(grid, plate, at, x, jacobian, step)
                        : newtonStep<false>(grid, plate, at, x, jacobian, step);
        });
    acceptSample(v);
    return v[3] * outputGain;
}

inline double TriodeODEStage6::solveWithInlineLaws(double x) noexcept
{
    return solveSample(*inlineGrid, *inlinePlate, x);
}

inline double TriodeODEStage6::processSampleInline(double x) noexcept
{
    if (inlineGrid != nullptr)
        return solveWithInlineLaws(x);
    return solveSample(descriptor.gridModel, descriptor.plateModel, x);
}

template <bool full, typename Grid, typename Plate>
inline bool TriodeODEStage5::newtonStep(const Grid& grid1, const Plate& plate1, const Grid& grid2, const Plate& plate2,
                                        const Nodes& v, double x, ReducedTriodeJacobian& jacobian,
                                        Nodes& step) const noexcept
{
    const auto [vg1, vp1, vk1, vk2, vo] = v;
    const auto [vg1P, vp1P, vk1P, vk2P, voP] = previous;
    const auto [jgp, j4, jk1, jc] = companions;

    double ig1, ig1g, ig1k, ig1p, ip1, ip1g, ip1k, ip1p;
    grid1.evaluate(vg1, vk1, vp1, ig1, ig1g, ig1k, ig1p);
    plate1.evaluate(vg1, vk1, vp1, ip1, ip1g, ip1k, ip1p);
    // The follower's grid is the gain triode's plate; its plate sits at the fixed supply. Its plate
    // law waits on the gain triode's plate, so pairing the two laws in one register costs more than
    // it saves.
    double ig2, ig2g, ig2k, ig2p, ip2, ip2g, ip2k, ip2p;
    grid2.evaluate(vp1, vk2, vbb2, ig2, ig2g, ig2k, ig2p);
    plate2.evaluate(vp1, vk2, vbb2, ip2, ip2g, ip2k, ip2p);

    const double iGp = dgp * ((vg1 - vg1P) - (vp1 - vp1P)) - jgp;
    const double i4 = d4 * (vp1P - vp1) - j4;
    const double iK1 = dk1 * (vk1 - vk1P) - jk1;
    const double iC = dc * ((vk2 - vk2P) - (vo - voP)) - jc;
    const double fg1 = ((x - vg1) * gs - iGp) - ig1;
    const double fp1 = ((vbb - vp1) * gp1 + iGp + i4 - ig2) - ip1;
    const double fk1 = iK1 + vk1 * gk1 - ig1 - ip1;
    const double fk2 = (vk2 * gk2 + iC - ig2) - ip2;
    const double fo = iC - vo * gl;

    // The output node hangs on the follower's cathode only: eliminate it (oo is Fo's diagonal; its
    // partial by Vk2 is dc, Fk2's by Vo is -dc). The follower's cathode row then couples to the
    // first plate alone. The chord step folds it into the plate's row, solves the 3x3 rest in
    // (Vg1, Vp1, Vk1) on the kept inverse, then the follower's cathode.
    const double f3 = fk2 + dc * fo * inverseOo;
    std::array<double, 3> d;
    double d3;
    if constexpr (full)
    {
        const double a00 = (-gs - dgp) - ig1g, a01 = dgp - ig1p, a02 = -ig1k;
        const double a10 = dgp - ip1g, a11 = ((-gp1 - dgp - d4) - ig2g) - ip1p, a12 = -ip1k, a13 = -ig2k;
        const double a20 = -ig1g - ip1g, a21 = -ig1p - ip1p, a22 = dk1 + gk1 - ig1k - ip1k;
        const double a31 = -ig2g - ip2g, a33 = ((gk2 + dc + reduced) - ig2k) - ip2k;
        // The follower's laws wait on the follower's cathode, the last node a step moves: the full
        // step is Cramer's rule on the 4x4 rest, each determinant expanded along the follower's row
        // (0, a31, 0, a33 | f3) over determinants of the gain triode's rows, so that every unknown
        // waits on the follower for two operations, the reciprocal and its product. Minors of the
        // grid's and cathode's rows, some with a column replaced by the residuals:
        const double m02 = a00 * a22 - a02 * a20, c10 = a02 * a21 - a01 * a22, c12 = a01 * a20 - a00 * a21;
        const double u0 = fg1 * a22 - a02 * fk1, u2 = a00 * fk1 - a20 * fg1, w = fg1 * a21 - a01 * fk1;
        // The gain triode's 3x3 determinant and those with column 0, 1, 2 replaced by the residuals,
        // each along the plate's row.
        const double g = a10 * c10 + a11 * m02 + a12 * c12;
        const double g0 = fp1 * c10 + a11 * u0 - a12 * w;
        const double g1 = fp1 * m02 - a10 * u0 - a12 * u2;
        const double g2 = a10 * w + a11 * u2 + fp1 * c12;
        const double a13m02 = a13 * m02;
        const double reciprocal = 1.0 / (a33 * g - a13m02 * a31);
        d = {(a33 * g0 - a13 * (c10 * f3 + u0 * a31)) * reciprocal, (a33 * g1 - a13m02 * f3) * reciprocal,
             (a33 * g2 - a13 * (u2 * a31 + c12 * f3)) * reciprocal};
        d3 = (g * f3 - a31 * g1) * reciprocal;
        // The chord step's inverse of the folded 3x3 system, whose determinant is the 4x4's.
        inverseFromAdjugate(adjugate3(TriodeODESolve::Matrix3{
                                {{a00, a01, a02}, {a10 * a33, a11 * a33 - a13 * a31, a12 * a33}, {a20, a21, a22}}}),
                            reciprocal, jacobian.inverse);
        jacobian.diagonal = a33;
        jacobian.inverseDiagonal = 1.0 / a33;
        jacobian.couplingOverDiagonal = a31 * jacobian.inverseDiagonal;
        jacobian.folded = a13;
    }
    else
    {
        d = TriodeODESolve::times(jacobian.inverse, {fg1, fp1 * jacobian.diagonal - jacobian.folded * f3, fk1});
        d3 = f3 * jacobian.inverseDiagonal - jacobian.couplingOverDiagonal * d[1];
    }
    step = {d[0], d[1], d[2], d3, fo * inverseOo - dc * inverseOo * d3};
    return TriodeODESolve::allFinite(step);
}

inline void TriodeODEStage5::acceptSample(const Nodes& v) noexcept
{
    auto& [jgp, j4, jk1, jc] = companions;
    jgp = dgp * ((v[0] - previous[0]) - (v[1] - previous[1])) - jgp;
    j4 = d4 * (previous[1] - v[1]) - j4;
    jk1 = dk1 * (v[2] - previous[2]) - jk1;
    jc = dc * ((v[3] - previous[3]) - (v[4] - previous[4])) - jc;
    beforePrevious = previous;
    previous = v;
}

// As in the six-node stage, from the line through the last two samples.
inline TriodeODEStage5::Nodes TriodeODEStage5::firstGuess(double x) noexcept
{
    const Nodes v = TriodeODESolve::extrapolatedLinearly(previous, beforePrevious);
    const double surprise = (x - (2.0 * inputs[0] - inputs[1])) * gs;
    inputs = {x, inputs[0]};
    const auto& m = jacobian.inverse;
    const double d0 = m[0][0] * surprise, d1 = m[1][0] * surprise, d2 = m[2][0] * surprise;
    const double d3 = -jacobian.couplingOverDiagonal * d1;
    const Nodes guess{v[0] - d0, v[1] - d1, v[2] - d2, v[3] - d3, v[4] + dc * d3 * inverseOo};
    return TriodeODESolve::allFinite(guess) ? guess : v;
}

template <typename Grid, typename Plate>
inline double TriodeODEStage5::solveSample(const Grid& grid1, const Plate& plate1, const Grid& grid2,
                                           const Plate& plate2, double x) noexcept
{
    // The line: the first stage's bent guess makes ten times as many of this stage's samples restart
    // when it is driven flat out. A plate driven hard towards its floor falls ever slower, so the
    // line can land it below its cathode, where the gain triode conducts nothing and the first step
    // throws the plate to the supply and beyond; start at most half-way down to the cathode instead.
    Nodes v = firstGuess(x);
    const double plateFloor = 0.5 * (previous[1] - previous[2]);
    if (v[1] - v[2] < plateFloor)
        v[1] = v[2] + plateFloor;
    lastIterations = TriodeODESolve::dampedNewton(
        v, previous, 15, 1000, tolerance, TriodeODESolve::secondStageReuse, jacobianReusesLeft,
        [&](const Nodes& at, Nodes& step, bool full)
        {
            return full ? newtonStep<true>(grid1, plate1, grid2, plate2, at, x, jacobian, step)
                        : newtonStep<false>(grid1, plate1, grid2, plate2, at, x, jacobian, step);
        });
    acceptSample(v);
    return v[4] * outputGain;
}

inline double TriodeODEStage5::solveWithInlineLaws(double x) noexcept
{
    return solveSample(*inlineGrids[0], *inlinePlates[0], *inlineGrids[1], *inlinePlates[1], x);
}

inline double TriodeODEStage5::processSampleInline(double x) noexcept
{
    if (inlineGrids[0] != nullptr)
        return solveWithInlineLaws(x);
    return solveSample(gainTriode.gridModel, gainTriode.plateModel, follower.gridModel, follower.plateModel, x);
}

} // namespace PyraneLib
