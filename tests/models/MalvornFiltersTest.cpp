/*
 * Holds the preamp's analog networks and their digital filters to several independent references.
 * A table of rows, built afresh by each test that uses it, pairs a filter with known decibel
 * values, and the same rows check the digital filters against their warped analog prototypes at
 * five rates. The tone stack is also compared with a node-by-node solution of its circuit, and in
 * digital form it is tested as a cascade of sections instead of a direct form. Further tests cover
 * the input filter's impulse response, the gain pot's taper and the glide of a smoothed gain knob.
 */
#include "models/MalvornFilters.h"
#include "tests/models/AnalogResponse.h"

#include "circuits/FilterFactorizerWrapper.h"
#include "circuits/FilterParameterChangeSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{

using namespace PyraneLib;
using namespace AnalogResponse;

// Worst relative error of the digital filter at a rate against its warped analog prototype.
template <typename Filter> double worstDigitalError(Filter& f, float rate)
{
    // The filter keeps this rate afterwards. The call below must stay qualified: an unqualified
    // name would find this very template first and recurse without end.
    f.setSampleRate(rate);
    return AnalogResponse::worstDigitalError(f, rate);
}

struct Point
{
    double hz, db, tolerance; // tolerance: half a unit of the row's last printed digit
};

// The filters are of unrelated classes, so each row hides its own behind two callables, and one
// loop can walk them all.
struct Row
{
    const char* what;
    std::function<double(double)> analogDb;
    std::function<double(float)> digitalError;
    std::vector<Point> points;
    bool directForm = true; // false: runs only as the factoriser's cascade, tested as such
};

template <typename Filter> Row row(const char* what, std::shared_ptr<Filter> f, std::vector<Point> points)
{
    // Both lambdas hold the shared pointer by value: the filter lives as long as the row, and the
    // two work on the same object, so a rate set by the second persists.
    return {what, [f](double hz) { return analogDb(*f, hz); }, [f](float rate) { return worstDigitalError(*f, rate); },
            std::move(points)};
}

std::shared_ptr<MalvornInterstage12> gainNetwork(float knob)
{
    auto f = std::make_shared<MalvornInterstage12>(3240.19, 88200.0f);
    f->setParameter(0, knob, true);
    return f;
}

// Tolerances for values printed to one, two and three decimals: -17.6 stands for anything within
// 0.05, and the extra 0.001 leaves room for a value right on the rounding edge.
constexpr double d1 = 0.051, d2 = 0.0051, d3 = 0.00051;
// The tone-stack rows are printed to two decimals; a hair more than half a unit of the last digit.
constexpr double dt = 0.0055;

// Knobs bass, lo mids, hi mids, treble, volume, shape.
std::shared_ptr<MalvornTonestack> toneStack(std::array<float, 6> knobs, double source = 10000.0)
{
    // The array index is the parameter index, so the order of the knobs must match the filter's
    // parameter numbers.
    auto f = std::make_shared<MalvornTonestack>(source, 88200.0f);
    for (int k = 0; k < 6; ++k)
        f->setParameter(k, knobs[static_cast<size_t>(k)], true);
    return f;
}

Row toneStackRow(const char* what, std::array<float, 6> knobs, std::array<double, 6> db, double source = 10000.0)
{
    // The decibel values of a row belong to these frequencies by position.
    const double hz[] = {50.0, 100.0, 300.0, 1000.0, 3000.0, 10000.0};
    std::vector<Point> points;
    for (size_t i = 0; i < db.size(); ++i)
        points.push_back({hz[i], db[i], dt});
    Row r = row(what, toneStack(knobs, source), points);
    // Keeps the tone stack out of the direct-form test; the cascade test at the end covers its
    // digital side.
    r.directForm = false;
    return r;
}

std::vector<Row> rows()
{
    // The input row's last point is its corner: the DC gain of -0.043 dB less 3.0103 dB, which is
    // half the power. Each tone row after the defaults moves one knob, or the source resistance,
    // so a failing row points at one part of the network.
    return {
        row("input", std::make_shared<MalvornInputFilter>(88200.0f),
            {{0.0, -0.043, d3}, {1000.0, -0.064, d3}, {10000.0, -1.725, d3}, {14540.0, -0.043 - 3.0103, 0.01}}),
        row("interstage 2-3, Rs = 8190.45", std::make_shared<MalvornInterstage23>(8190.45, 88200.0f),
            {{100.0, -17.6, d1}, {318.0, -10.19, d2}, {1000.0, -7.93, d2}, {3000.0, -9.75, d2}, {10000.0, -17.11, d2}}),
        row("interstage 3-4, Rs = 4573.73", std::make_shared<MalvornInterstage34>(4573.73, 88200.0f),
            {{20.0, -4.46, d2}, {100.0, -3.47, d2}, {1000.0, -3.59, d2}, {3000.0, -4.82, d2}, {10000.0, -12.69, d2}}),
        row("gain 0", gainNetwork(0.0f),
            {{100.0, -64.7, d1}, {1000.0, -40.92, d2}, {3000.0, -30.66, d2}, {10000.0, -20.24, d2}}),
        row("gain 0.5", gainNetwork(0.5f),
            {{100.0, -35.03, d2}, {1000.0, -12.83, d2}, {3000.0, -5.62, d2}, {10000.0, -3.28, d2}}),
        row("gain 1", gainNetwork(1.0f),
            {{100.0, -19.03, d2}, {1000.0, -3.2, d1}, {3000.0, -1.43, d2}, {10000.0, -1.22, d2}}),
        toneStackRow("tone defaults", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
                     {-25.32, -22.49, -24.98, -30.42, -26.54, -24.53}),
        toneStackRow("tone Shape 1", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f},
                     {-25.16, -22.38, -24.90, -26.89, -24.76, -24.30}),
        toneStackRow("tone Bass 0", {0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
                     {-33.62, -29.05, -26.92, -29.22, -26.41, -24.53}),
        toneStackRow("tone Bass 1", {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
                     {-20.08, -20.44, -25.49, -30.77, -26.56, -24.54}),
        toneStackRow("tone Lo Mids 0", {0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f},
                     {-26.18, -23.44, -26.64, -39.76, -29.66, -26.84}),
        toneStackRow("tone Lo Mids 1", {0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.0f},
                     {-24.54, -21.60, -23.27, -27.15, -24.83, -23.27}),
        toneStackRow("tone Hi Mids 0", {0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f},
                     {-24.44, -21.51, -23.40, -29.95, -31.60, -31.64}),
        toneStackRow("tone Hi Mids 1", {0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.0f},
                     {-26.12, -23.38, -26.39, -29.39, -22.91, -19.85}),
        toneStackRow("tone Treble 0", {0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.0f},
                     {-25.26, -22.28, -23.97, -31.17, -34.66, -42.62}),
        toneStackRow("tone Treble 1", {0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.0f},
                     {-25.38, -22.66, -25.06, -28.65, -24.08, -22.00}),
        toneStackRow("tone defaults, Rs = 5 k", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
                     {-25.26, -22.32, -24.54, -29.79, -25.83, -23.78}, 5000.0),
        toneStackRow("tone defaults, Rs = 20 k", {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
                     {-25.47, -22.85, -25.82, -31.57, -27.81, -25.87}, 20000.0),
    };
}

} // namespace

TEST(MalvornFilters, AnalogMagnitudeRows)
{
    for (const Row& r : rows())
        for (const Point& p : r.points)
            EXPECT_NEAR(r.analogDb(p.hz), p.db, p.tolerance) << r.what << " at " << p.hz << " Hz";
}

TEST(MalvornFilters, DigitalFiltersFollowTheBilinearMapAtEveryRate)
{
    for (const Row& r : rows())
    {
        if (!r.directForm)
            continue;
        // The row's one filter is redesigned at each rate in turn, so this also shows that
        // changing the rate after construction leaves nothing behind from the previous one.
        for (const float rate : {44100.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
            EXPECT_LT(r.digitalError(rate), 1e-6) << r.what << " at " << rate;
    }
}

TEST(MalvornFilters, InputFilterCoefficientsAndCorner)
{
    const MalvornInputFilter f(88200.0f);
    // At DC the gain is 1e6 / 1005000 = 0.99502, the -0.043 dB of the table's input row.
    EXPECT_DOUBLE_EQ(f.analogDenominator[0], 1005000.0);
    EXPECT_NEAR(f.analogDenominator[1], 11.001, 1e-12 * 11.001);
    EXPECT_DOUBLE_EQ(f.analogNumerator[0], 1e6);
    EXPECT_EQ(f.analogNumerator[1], 0.0);
    // The pole of 1e6 / (1005000 + 11.001 s).
    EXPECT_NEAR(1005000.0 / 11.001 / (2.0 * pi), 14540.0, 0.5);
}

TEST(MalvornFilters, ImpulseResponseAtAnotherRateLeavesTheFilterAlone)
{
    MalvornInputFilter f(88200.0f);
    const auto digital = f.digitalDenominator;
    // Gives the filter a history. The twin below gets the same samples, so it shows what the next
    // output must be if the impulse response calls leave that history alone.
    for (int n = 0; n < 5; ++n)
        f.processSample(1.0);
    MalvornInputFilter twin(88200.0f);
    for (int n = 0; n < 5; ++n)
        twin.processSample(1.0);
    std::array<double, 16> other{}, own{};
    f.getImpulseResponse(other.data(), 16, 44100.0f);
    f.getImpulseResponse(own.data(), 16, 88200.0f);
    EXPECT_EQ(f.digitalDenominator, digital);
    EXPECT_EQ(f.processSample(0.25), twin.processSample(0.25)); // state untouched
    // Differing responses show that the requested rate was really used, although the filter itself
    // stays at 88200 Hz.
    EXPECT_NE(other[1], own[1]);
    // The first sample of an impulse response is the leading numerator coefficient, since no delay
    // holds anything yet.
    EXPECT_NEAR(own[0], f.digitalNumerator[0], 1e-15);
}

TEST(MalvornFilters, GainNetworkBlocksDcAndFollowsTheAudioTaper)
{
    struct Case
    {
        float knob;
        double leg; // lower leg in ohms: x / (5.5 - 4.5 x) clamped, times 1 M
    };
    // Knob 0.5 gives 0.5 / 3.25 = 0.153846, so 153846.15 ohms. The ends meet the clamp: 0 becomes
    // 0.005 and 1 becomes 0.995 of the megohm.
    const Case cases[] = {{0.0f, 5000.0}, {0.5f, 153846.15}, {1.0f, 995000.0}, {0.25f, 1e6 * 0.25 / 4.375}};
    for (const Case& c : cases)
    {
        const auto f = gainNetwork(c.knob);
        // With no constant term the numerator vanishes at s = 0, which is what blocks DC.
        EXPECT_EQ(f->analogNumerator[0], 0.0);
        EXPECT_EQ(f->analogNumerator[3], 0.0);
        // The tolerance is relative because the leg spans 5 k to 995 k, and the expected 153846.15
        // is itself rounded.
        EXPECT_NEAR(f->analogNumerator[1], c.leg * 2.2e-4, 1e-6 * c.leg * 2.2e-4) << c.knob;
        EXPECT_NEAR(f->analogDenominator[0], 1.22e6, 1e-6) << c.knob; // the pot total and 220 k
    }
}

// The smoother moves the knob by 1 % of the remaining distance per step, one step every
// trunc(rate / 44100) samples, and stops within 0.001 of the target.
TEST(MalvornFilters, GainSmootherGlidesAtItsStepInterval)
{
    struct Case
    {
        float rate;
        int interval;
    };
    // Truncation makes the interval 1 at 48000 (1.09) and 2 at 96000 (2.18).
    for (const Case c :
         {Case{44100.0f, 1}, Case{48000.0f, 1}, Case{88200.0f, 2}, Case{96000.0f, 2}, Case{176400.0f, 4}})
    {
        SCOPED_TRACE(c.rate);
        FilterParameterChangeSmoother<double, MalvornInterstage12> s(
            std::make_unique<MalvornInterstage12>(3240.19, c.rate), 0.001f, 0.01f);
        // Settling at 0 first gives the glide nearly the whole range to cover, about 688 steps,
        // enough to measure the interval from.
        s.setTarget(0, 0.0f);
        // Settle at 0 first, then jump to 1.
        while (s.isSmoothing())
            s.processSample(0.0);
        s.setTarget(0, 1.0f);
        // Read back instead of assumed to be 0, because the smoother stops within 0.001 of its
        // target and does not land on it.
        float expected = s.getFilter().getParameter(0);
        int samples = 0, steps = 0;
        // The cap turns a smoother that never settles into a failure of the check after the loop
        // instead of a hang.
        while (s.isSmoothing() && samples < 10000000)
        {
            const float before = s.getFilter().getParameter(0);
            s.processSample(0.0);
            ++samples;
            const float after = s.getFilter().getParameter(0);
            // Samples between two steps leave the parameter as it was, so a changed value marks a
            // step.
            if (after != before)
            {
                // Follows the glide step by step: from 0 it would run 0.01, 0.0199, 0.029701 and
                // so on.
                expected = 0.99f * expected + 0.01f * 1.0f;
                EXPECT_FLOAT_EQ(after, expected);
                ++steps;
            }
        }
        EXPECT_FALSE(s.isSmoothing());
        EXPECT_LE(1.0f - s.getFilter().getParameter(0), 0.001f);
        EXPECT_GT(1.0f - s.getFilter().getParameter(0), 0.0f); // never snaps
        // At an interval of 2 the glide takes about 1376 samples, so 1 % forgives some 13 samples
        // of offset at its start or end but not a wrong interval.
        EXPECT_NEAR(static_cast<double>(samples) / steps, c.interval, 0.01 * c.interval);
    }
}

// The network the derivation starts from, solved here node by node (complex nodal analysis with
// Gaussian elimination): the generated coefficients must give the same response at any setting.
namespace
{

// One resistor in ohms or capacitor in farads between two nodes. A resistor must not be zero,
// since the solver divides by its value.
struct Element
{
    int a, b; // node numbers; -1 is ground, -2 the source
    bool capacitor;
    double value;
};

// Returns the voltage at the output node for a 1 V source, which is the transfer function itself.
// With 1 k from the source to node 0 and 1 k from there to ground, the row reads 0.002 v = 0.001,
// so v = 0.5.
Complex solveNetwork(const std::vector<Element>& elements, int nodes, int output, double hz)
{
    const Complex s(0.0, 2.0 * pi * hz);
    // The extra column holds the right-hand side, the currents that the source drives into the
    // nodes.
    const auto width = static_cast<size_t>(nodes) + 1;
    std::vector<std::vector<Complex>> m(static_cast<size_t>(nodes), std::vector<Complex>(width));
    for (const Element& e : elements)
    {
        const Complex y = e.capacitor ? s * e.value : Complex(1.0 / e.value);
        // Each element is entered once from either end, as it adds to the current balance of both
        // its nodes.
        for (const auto& [p, q] : {std::pair{e.a, e.b}, std::pair{e.b, e.a}})
        {
            // Ground and the source have known voltages, so they get no equation of their own.
            if (p < 0)
                continue;
            // The node's own term is added whatever lies at the other end; for an element to
            // ground this is its whole share, as ground is at 0 V.
            m[static_cast<size_t>(p)][static_cast<size_t>(p)] += y;
            if (q == -2)
                m[static_cast<size_t>(p)][static_cast<size_t>(nodes)] += y; // 1 V behind the element
            else if (q >= 0)
                m[static_cast<size_t>(p)][static_cast<size_t>(q)] -= y;
        }
    }
    const auto n = static_cast<size_t>(nodes);
    for (size_t c = 0; c < n; ++c)
    {
        // Takes the largest remaining entry as pivot: dividing by a tiny or zero one would ruin
        // the solution, and admittances here differ by orders of magnitude.
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c]))
                pivot = r;
        std::swap(m[c], m[pivot]);
        // Clears the column above the pivot as well as below it, so the matrix ends up diagonal
        // and no back substitution is needed.
        for (size_t r = 0; r < n; ++r)
        {
            if (r == c)
                continue;
            const Complex factor = m[r][c] / m[c][c];
            // Starting at c is enough, because the pivot row is already zero to the left of it.
            for (size_t k = c; k <= n; ++k)
                m[r][k] -= factor * m[c][k];
        }
    }
    const auto o = static_cast<size_t>(output);
    return m[o][n] / m[o][o];
}

} // namespace

TEST(MalvornFilters, ToneStackIsItsNetworkAtAnySetting)
{
    // A fixed seed repeats the same settings on each run, so the trial number in a failure message
    // can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> knob(0.0f, 1.0f);
    for (int trial = 0; trial < 40; ++trial)
    {
        std::array<float, 6> k{};
        for (float& v : k)
            v = knob(rng);
        const double rs = 1000.0 + 30000.0 * knob(rng);
        const auto f = toneStack(k, rs);
        // Keeps pot positions off their ends, so that no resistor in the network below becomes
        // zero.
        const auto clamp = [](double x) { return std::clamp(x, 0.005, 0.995); };
        const double kb = k[0];
        // The bass taper has two straight pieces that meet at 0.1 for knob 0.5: that is 100 k,
        // while 0.75 gives 0.55 or 550 k, and 1 is clamped to 995 k.
        const double t = clamp(kb <= 0.5 ? 0.2 * kb : (kb - 0.5) * 1.8 + 0.1) * 1e6;
        // The two mid controls stay fractions, since each splits its pot into two resistors;
        // treble and volume are already in ohms.
        const double lo = clamp(k[1]), hi = clamp(k[2]), treble = clamp(k[3]) * 500e3, r = clamp(k[4]) * 500e3;
        const double shape = k[5] >= 0.5f ? 580e-12 : 250e-12;
        // The enumerators serve as matrix indices, so they must run from 0 without gaps; count,
        // kept last, is then the number of nodes.
        enum Node
        {
            n0,
            in,
            top,
            wiper,
            bassTop,
            slope,
            bassBottom,
            loWiper,
            volumeTop,
            out,
            trebleShunt,
            count
        };
        // A pot used as a divider appears as two resistors with a constant sum, such as 500e3 - r
        // and r for the volume. Bass and treble act as variable resistors and appear once.
        const std::vector<Element> network{
            {-2, n0, false, rs},
            {n0, in, true, 22e-9},
            {in, -1, false, 2.2e6},
            {in, top, true, shape},
            {top, wiper, false, (1.0 - hi) * 250e3},
            {wiper, bassTop, false, hi * 250e3},
            {in, slope, false, 47e3},
            {slope, bassTop, true, 22e-9},
            {slope, loWiper, true, 22e-9},
            {bassTop, bassBottom, false, t},
            {bassBottom, loWiper, false, (1.0 - lo) * 25e3},
            {loWiper, -1, false, lo * 25e3},
            {wiper, volumeTop, false, 470e3},
            {volumeTop, trebleShunt, true, 1e-9},
            {trebleShunt, -1, false, treble},
            {volumeTop, out, false, 500e3 - r},
            {out, -1, false, r},
        };
        for (const double hz : {20.0, 80.0, 250.0, 700.0, 2000.0, 6000.0, 15000.0})
        {
            const Complex expected = solveNetwork(network, count, out, hz);
            const Complex got = analog(*f, Complex(0.0, 2.0 * pi * hz));
            // The difference is taken between complex values, so an error in phase fails as well
            // as one in magnitude.
            EXPECT_LT(std::abs(got - expected) / std::abs(expected), 1e-9) << trial << " at " << hz << " Hz";
        }
    }
}

TEST(MalvornFilters, ToneStackShapeSwitchAndVolume)
{
    const auto at = [](float shape, float volume) { return toneStack({0.5f, 0.5f, 0.5f, 0.5f, volume, shape}); };
    EXPECT_NEAR(at(0.0f, 0.5f)->analogDenominator[0], 1.22e6, 1e-6);
    // Shape is a switch with its threshold at 0.5: 0 and 0.49 must give identical coefficients, as
    // must 0.5 and 1, while the two sides must differ.
    EXPECT_EQ(at(0.0f, 0.5f)->analogDenominator, at(0.49f, 0.5f)->analogDenominator);
    EXPECT_EQ(at(0.0f, 0.5f)->analogNumerator, at(0.49f, 0.5f)->analogNumerator);
    EXPECT_EQ(at(0.5f, 0.5f)->analogDenominator, at(1.0f, 0.5f)->analogDenominator);
    EXPECT_EQ(at(0.5f, 0.5f)->analogNumerator, at(1.0f, 0.5f)->analogNumerator);
    EXPECT_NE(at(0.0f, 0.5f)->analogDenominator, at(0.5f, 0.5f)->analogDenominator);
    // Five parts order: the top coefficients stay empty.
    EXPECT_EQ(at(0.0f, 0.5f)->analogDenominator[6], 0.0);
    EXPECT_EQ(at(0.0f, 0.5f)->analogNumerator[6], 0.0);
    // The two lowest numerator terms are empty, so towards DC the response falls with the square
    // of the frequency.
    EXPECT_EQ(at(0.0f, 0.5f)->analogNumerator[0], 0.0);
    EXPECT_EQ(at(0.0f, 0.5f)->analogNumerator[1], 0.0);

    // The volume pot scales the response and leaves the denominator alone; 0 is clamped to 0.005.
    const auto full = at(0.0f, 1.0f), half = at(0.0f, 0.5f), none = at(0.0f, 0.0f);
    // Nothing loads the output node and the volume pot's two parts add up to 500 k, so moving it
    // changes the numerator alone.
    EXPECT_EQ(full->analogDenominator, half->analogDenominator);
    EXPECT_EQ(full->analogDenominator, none->analogDenominator);
    for (const double hz : {50.0, 1000.0, 10000.0})
    {
        // Full is clamped to 0.995, so the step from half is a ratio of 1.99, or 5.98 dB. Against
        // 0.005 it is 199, or 45.98 dB, at every frequency.
        EXPECT_NEAR(analogDb(*full, hz) - analogDb(*half, hz), 5.98, 0.005) << hz;
        EXPECT_NEAR(analogDb(*full, hz) - analogDb(*none, hz), 45.98, 0.005) << hz;
    }
}

// The tone stack runs as the factoriser's section cascade (a sixth-order direct form loses too much
// precision at these rates): its impulse response, transformed at a few frequencies, must match the
// analog response at the bilinear map's warped frequency.
TEST(MalvornFilters, ToneStackRunsAsACascadeWithTheWarpedAnalogResponse)
{
    // The middle position and two opposite patterns of extremes, so that each of the first five
    // knobs is tried at both ends.
    const std::array<float, 6> settings[] = {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f},
                                             {0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                                             {1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}};
    for (const float rate : {44100.0f, 88200.0f, 176400.0f, 192000.0f})
        for (const auto& knobs : settings)
        {
            MalvornTonestack filter(9996.94, rate);
            for (int k = 0; k < 6; ++k)
                filter.setParameter(k, knobs[static_cast<size_t>(k)], true);
            // The last argument is 2^19 samples expressed in seconds, about 11.9 s at 44100 Hz and
            // 2.7 s at 192000 Hz, so the span in samples is the same at each rate.
            const double worst =
                worstCascadeError(filter, {50.0, 200.0, 1000.0, 3000.0, 10000.0}, static_cast<double>(1 << 19) / rate);
            EXPECT_LT(worst, 1e-6) << "bass " << knobs[0] << " at " << rate;
        }
}
