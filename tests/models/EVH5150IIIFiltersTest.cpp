/*
 * Checks the amplifier's linear filters on three levels: the analog polynomials, the digital
 * coefficients made from them by the bilinear transform, and the section cascade that runs the
 * samples. The first tests loop over rows(), where Probe hides the different filter types behind
 * two callables; later ones build filters with withKnobs or directly. Expected values come from
 * fixed tables, from Routh-Hurwitz conditions and from a separate nodal solution of the tone
 * stack. In the coefficient arrays, index k belongs to s^k.
 */
#include "models/EVH5150IIIFilters.h"
#include "models/PotTapers.h"
#include "tests/models/AnalogResponse.h"

#include "circuits/FilterFactorizerWrapper.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace PyraneLib;
using namespace AnalogResponse;
// Matched by index with Row::db: the third number of a row is its level at 1000 Hz.
const std::array<double, 5> rowFrequencies{10.0, 100.0, 1000.0, 3000.0, 10000.0};

// Every filter type the rows cover, erased to a callable returning analog dB at a frequency and
// the digital-versus-warped-analog error at a rate.
struct Probe
{
    std::function<double(double)> analogDb;
    std::function<double(float)> worstDigitalError; // relative, over a grid of frequencies
};

// Both callables share one filter through the captured pointer, so it lives as long as any copy of
// the probe. worstDigitalError leaves it at the last rate it was given.
template <typename Filter> Probe probeOf(std::shared_ptr<Filter> f)
{
    Probe p;
    p.analogDb = [f](double hz) { return analogDb(*f, hz); };
    p.worstDigitalError = [f](float rate)
    {
        f->setSampleRate(rate);
        double worst = 0.0;
        // The grid ends at 0.45 of the rate, 19845 Hz at 44100, because the tangent below grows
        // without bound towards half the rate.
        for (double hz = 5.0; hz < 0.45 * rate; hz *= 1.15)
        {
            const double w = 2.0 * pi * hz / rate;
            // On the unit circle the bilinear map becomes s = j * 2 * rate * tan(w / 2). At 44100
            // Hz a digital 10 kHz has w / 2 = 0.712 and a tangent of 0.864, so it must match the
            // analog response at about 12.1 kHz.
            const Complex expected = analog(*f, Complex(0.0, 2.0 * rate * std::tan(w / 2.0)));
            const Complex got = digital(*f, w);
            worst = std::max(worst, std::abs(got - expected) / std::abs(expected));
        }
        return worst;
    };
    return p;
}

template <typename Filter, typename... Args> std::shared_ptr<Filter> make(Args... args)
{
    return std::make_shared<Filter>(args...);
}

// Builds the filter at 48 kHz and sets the listed knobs in order. Knobs left out keep the
// constructor's value, which the rows with an empty list rely on.
template <typename Filter> std::shared_ptr<Filter> withKnobs(std::initializer_list<std::pair<int, float>> knobs)
{
    auto f = std::make_shared<Filter>(48000.0f);
    for (const auto& [index, value] : knobs)
        f->setParameter(index, value, true);
    return f;
}

struct Row
{
    const char* what;
    Probe probe;
    std::array<double, 5> db;
};

// Knob indices are 0 bass, 1 mids, 2 treble, 3 volume for the tone stack and 0 presence, 1
// resonance for the power filter. Every call builds new filters, so a rate set by one test does
// not reach another.
std::vector<Row> rows()
{
    using IS12 = EVH5150IIIInterstage12Lead;
    using TS = EVH5150IIITonestackLead;
    using PA = EVH5150IIILinearizedPowerAmp;
    return {
        {"input, R = 5000",
         probeOf(make<EVH5150IIIInputFilterLead>(5000.0, 48000.0f)),
         {-0.44, -0.42, -0.62, -1.24, -3.29}},
        {"interstage 2-3, R = 38461.5",
         probeOf(make<EVH5150IIIInterstage23Lead>(38461.5, 48000.0f)),
         {-25.79, -8.07, -4.35, -4.45, -4.54}},
        {"interstage 3-4, R = 94663.6",
         probeOf(make<EVH5150IIIInterstage34Lead>(94663.6, 48000.0f)),
         {-26.83, -8.16, -4.26, -10.18, -24.78}},
        {"interstage 4-5, R = 48672.6",
         probeOf(make<EVH5150IIIInterstage45Lead>(48672.6, 48000.0f)),
         {-19.40, -18.07, -18.08, -18.33, -20.41}},
        {"interstage 1-2, gain 0", probeOf(withKnobs<IS12>({{0, 0.0f}})), {-82.67, -62.03, -41.68, -38.56, -39.73}},
        {"interstage 1-2, gain 0.5", probeOf(withKnobs<IS12>({})), {-57.40, -36.90, -17.39, -16.14, -21.60}},
        {"interstage 1-2, gain 1", probeOf(withKnobs<IS12>({{0, 1.0f}})), {-40.18, -20.13, -6.45, -10.09, -19.08}},
        {"tone stack, all 0.5", probeOf(withKnobs<TS>({})), {-41.37, -35.67, -45.40, -42.46, -41.78}},
        {"tone stack, bass 0", probeOf(withKnobs<TS>({{0, 0.0f}})), {-52.67, -42.82, -44.34, -42.35, -41.77}},
        {"tone stack, bass 1", probeOf(withKnobs<TS>({{0, 1.0f}})), {-33.10, -34.18, -45.57, -42.47, -41.78}},
        {"tone stack, mids 0", probeOf(withKnobs<TS>({{1, 0.0f}})), {-41.89, -36.05, -50.90, -45.30, -44.30}},
        {"tone stack, mids 1", probeOf(withKnobs<TS>({{1, 1.0f}})), {-40.89, -35.21, -42.85, -40.89, -40.37}},
        {"tone stack, treble 0", probeOf(withKnobs<TS>({{2, 0.0f}})), {-40.60, -34.71, -47.59, -49.09, -49.29}},
        {"tone stack, treble 1", probeOf(withKnobs<TS>({{2, 1.0f}})), {-42.07, -36.53, -42.53, -38.20, -37.22}},
        {"tone stack, volume 0", probeOf(withKnobs<TS>({{3, 0.0f}})), {-70.09, -64.39, -74.13, -71.20, -70.52}},
        {"tone stack, volume 1", probeOf(withKnobs<TS>({{3, 1.0f}})), {-25.83, -19.67, -28.96, -25.83, -25.09}},
        {"power filter, both 0.5", probeOf(withKnobs<PA>({})), {25.40, 25.75, 25.23, 24.74, 23.52}},
        {"power filter, presence 1", probeOf(withKnobs<PA>({{0, 1.0f}})), {25.39, 25.56, 27.24, 27.58, 25.76}},
        {"power filter, resonance 0", probeOf(withKnobs<PA>({{1, 0.0f}})), {23.97, 24.53, 25.00, 24.84, 23.56}},
        {"power filter, resonance 1", probeOf(withKnobs<PA>({{1, 1.0f}})), {26.11, 26.28, 25.15, 24.71, 23.52}},
    };
}

// The table is rounded to 0.01 dB; the tolerance of 0.05 dB is about 0.6 percent in magnitude.
TEST(EVH5150IIIFilters, AnalogMagnitudeRows)
{
    for (const auto& row : rows())
        for (size_t i = 0; i < rowFrequencies.size(); ++i)
            EXPECT_NEAR(row.probe.analogDb(rowFrequencies[i]), row.db[i], 0.05)
                << row.what << " at " << rowFrequencies[i] << " Hz";
}

// Each filter object goes through all five rates, including a step down from 176400 to 96000, so a
// coefficient left over from an earlier rate would show.
TEST(EVH5150IIIFilters, DigitalFiltersFollowTheBilinearMapAtEveryRate)
{
    for (const auto& row : rows())
        for (const float rate : {44100.0f, 88200.0f, 176400.0f, 96000.0f, 192000.0f})
            EXPECT_LT(row.probe.worstDigitalError(rate), 1e-5) << row.what << " at " << rate;
}

// At s = 0 the response is b0 / a0. 0.9506 is -0.44 dB, in line with the 10 Hz entry of the input
// row.
TEST(EVH5150IIIFilters, InputFilterPassesDcWithTheDividerGain)
{
    const EVH5150IIIInputFilterLead f(5000.0, 48000.0f);
    EXPECT_NEAR(analog(f, 0.0).real(), 0.9506, 5e-5);
}

// The constant term is all that remains of the numerator at s = 0, so a zero there means that no
// DC gets through, whatever the denominator holds.
TEST(EVH5150IIIFilters, InterstageAndToneStackBlockDc)
{
    EXPECT_EQ(EVH5150IIIInterstage23Lead(38461.5, 48000.0f).analogNumerator[0], 0.0);
    EXPECT_EQ(EVH5150IIIInterstage34Lead(94663.6, 48000.0f).analogNumerator[0], 0.0);
    EXPECT_EQ(EVH5150IIIInterstage45Lead(48672.6, 48000.0f).analogNumerator[0], 0.0);
    for (const float gain : {0.0f, 0.3f, 0.5f, 0.8f, 1.0f})
    {
        EVH5150IIIInterstage12Lead f(48000.0f);
        f.setParameter(0, gain, true);
        // The bound is scaled by the next coefficient because the raw numbers are large: at gain
        // 0.5 that one is about 1.44e7, so a remainder of up to about 0.014 passes.
        EXPECT_NEAR(f.analogNumerator[0], 0.0, 1e-9 * f.analogNumerator[1]) << gain;
    }
    for (const float knob : {0.0f, 0.3f, 1.0f})
        for (int index = 0; index < 4; ++index)
            EXPECT_EQ(withKnobs<EVH5150IIITonestackLead>({{index, knob}})->analogNumerator[0], 0.0) << index;
}

// Any corner of the four knobs' travel keeps the stack a stable, positive network.
TEST(EVH5150IIIFilters, ToneStackStaysStableOverTheWholeTravel)
{
    const float ends[] = {0.0f, 0.2f, 0.5f, 0.8f, 1.0f};
    for (const float bass : ends)
        for (const float mids : ends)
            for (const float treble : ends)
                for (const float volume : ends)
                {
                    const auto f = withKnobs<EVH5150IIITonestackLead>({{0, bass}, {1, mids}, {2, treble}, {3, volume}});
                    // Stops the test at a coefficient that is not positive, since the two
                    // conditions below decide stability only when all five are.
                    for (int k = 0; k <= 4; ++k)
                        ASSERT_GT(f->analogDenominator[k], 0.0) << bass << mids << treble << volume;
                    // Routh-Hurwitz for a fourth-order polynomial with positive coefficients.
                    const auto& a = f->analogDenominator;
                    // Routh array entry multiplied by a[3], which is positive and so keeps the
                    // sign. With the centre coefficients tested further down, b1 is about 1.61e11
                    // and the second expression about 1.96e21.
                    const double b1 = a[3] * a[2] - a[4] * a[1];
                    EXPECT_GT(b1, 0.0);
                    EXPECT_GT(b1 * a[1] - a[3] * a[3] * a[0], 0.0) << bass << mids << treble << volume;
                }
}

// Turning a knob up brings more of its band: bass at 10 Hz, mids at 1 kHz, treble at 10 kHz,
// volume everywhere.
TEST(EVH5150IIIFilters, ToneStackKnobsMoveTheirBandsMonotonically)
{
    const std::array<double, 4> bandHz{10.0, 1000.0, 10000.0, 1000.0};
    for (int index = 0; index < 4; ++index)
    {
        double previous = -1e9;
        for (int i = 0; i <= 40; ++i)
        {
            const auto f = withKnobs<EVH5150IIITonestackLead>({{index, static_cast<float>(i) / 40.0f}});
            const double level = analogDb(*f, bandHz[static_cast<size_t>(index)]);
            EXPECT_GE(level, previous - 1e-9) << index << " at " << i;
            previous = level;
        }
    }
}

TEST(EVH5150IIIFilters, ToneStackKnobSetTwiceChangesNothing)
{
    auto f = withKnobs<EVH5150IIITonestackLead>({{0, 0.7f}, {2, 0.2f}});
    const auto a = f->analogDenominator, b = f->analogNumerator, da = f->digitalDenominator;
    f->setParameter(0, 0.7f, true);
    f->setParameter(2, 0.2f, true);
    EXPECT_EQ(f->analogDenominator, a);
    EXPECT_EQ(f->analogNumerator, b);
    EXPECT_EQ(f->digitalDenominator, da);

    FilterFactorizerWrapper<double, EVH5150IIITonestackLead, 4> wrapper(
        std::make_unique<EVH5150IIITonestackLead>(48000.0f), 1, 0, 0, 1, 1000.0);
    wrapper.setParameter(1, 0.9f);
    // The loop has to outlast the rebuild and the fade that the change to 0.9 sets off. The two
    // ASSERTs confirm it, as the checks after the second call would otherwise prove nothing.
    for (int i = 0; i < 2 * wrapper.getCrossfadeLength() + 2; ++i)
        wrapper.processSample(0.0);
    ASSERT_FALSE(wrapper.isCrossfading());
    ASSERT_FALSE(wrapper.isRebuildPending());
    wrapper.setParameter(1, 0.9f);
    EXPECT_FALSE(wrapper.isRebuildPending());
    EXPECT_FALSE(wrapper.isCrossfading());
}

TEST(EVH5150IIIFilters, ToneStackNewSampleRateChangesOnlyTheDigitalCoefficients)
{
    auto f = withKnobs<EVH5150IIITonestackLead>({{1, 0.3f}, {3, 0.9f}});
    const auto a = f->analogDenominator, b = f->analogNumerator, db = f->digitalNumerator;
    // The analog polynomials depend on parts and knobs alone; the rate enters only with the factor
    // 2 * rate of the bilinear map.
    f->setSampleRate(88200.0f);
    EXPECT_EQ(f->analogDenominator, a);
    EXPECT_EQ(f->analogNumerator, b);
    EXPECT_NE(f->digitalNumerator, db);
}

// The stack's network solved node by node at each frequency (complex nodal analysis): the filter's
// polynomials must give the same response at any knob setting, not only at the rows' settings.
Complex toneStackByNodes(std::array<float, 4> knobs, double hz)
{
    // The ten unknown voltages; the values double as row and column numbers, and count is also the
    // column of the right-hand side. Ground and source have known voltages, so they get negative
    // marks and no row.
    enum Node
    {
        in,
        shelf,
        top,
        wiper,
        bassTop,
        bassMid,
        mid,
        slope,
        volume,
        out,
        count
    };
    constexpr int ground = -1, source = -2;
    const Complex s(0.0, 2.0 * pi * hz);
    // Bass is a plain variable resistor, the other three are split at a wiper. No part may come
    // out as 0 ohms, because r inverts each resistance and would give an infinite admittance.
    const double bass = PotTapers::rational(knobs[0]) * 1e6;
    const double mids = PotTapers::clamp(knobs[1]);
    const double treble = PotTapers::clamp(knobs[2]);
    const double vol = PotTapers::rational(knobs[3]);
    struct Branch
    {
        int a, b;
        Complex admittance;
    };
    const auto r = [](double ohms) { return Complex(1.0 / ohms, 0.0); };
    // A split pot appears as two resistors that add up to its full value: mids at 0.7 puts 7500
    // ohms above the node mid and 17500 below. The last two branches divide the volume node by 330
    // / 1010, about 0.327.
    const Branch branches[] = {
        {source, in, r(43100.0)},
        {in, shelf, s * 10e-9},
        {shelf, ground, r(33000.0)},
        {in, top, s * 470e-12},
        {top, wiper, r((1.0 - treble) * 250000.0)},
        {wiper, bassTop, r(treble * 250000.0)},
        {in, slope, r(47000.0)},
        {slope, bassTop, s * 22e-9},
        {slope, mid, s * 22e-9},
        {bassTop, bassMid, r(bass)},
        {bassMid, mid, r((1.0 - mids) * 25000.0)},
        {mid, ground, r(mids * 25000.0)},
        {wiper, volume, r((1.0 - vol) * 1e6)},
        {volume, ground, r(vol * 1e6)},
        {volume, out, r(680000.0)},
        {out, ground, r(330000.0)},
    };
    // Rows of the nodal matrix, the source's injection in the last column (1 V behind the branch).
    std::array<std::array<Complex, count + 1>, count> m{};
    // Kirchhoff's current law: a branch adds its admittance to the diagonal of both its ends and
    // subtracts it where they cross, so it is taken once from either end.
    for (const auto& [a, b, y] : branches)
        for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, a}})
        {
            if (p < 0)
                continue;
            m[static_cast<size_t>(p)][static_cast<size_t>(p)] += y;
            // A known neighbour voltage moves to the right-hand side. The source is 1 V, so the
            // 43100 ohm branch adds 1 / 43100 to m[in][in] and to the last column; ground is 0 V
            // and adds nothing.
            if (q == source)
                m[static_cast<size_t>(p)][count] += y;
            else if (q != ground)
                m[static_cast<size_t>(p)][static_cast<size_t>(q)] -= y;
        }
    // Gauss-Jordan elimination: clearing each column above and below the pivot leaves one unknown
    // per row, so no back substitution is needed. Taking the largest entry as pivot limits
    // rounding errors, and swapping rows only reorders the equations.
    for (size_t c = 0; c < count; ++c)
    {
        size_t pivot = c;
        for (size_t i = c + 1; i < count; ++i)
            if (std::abs(m[i][c]) > std::abs(m[pivot][c]))
                pivot = i;
        std::swap(m[c], m[pivot]);
        for (size_t i = 0; i < count; ++i)
            if (i != c)
            {
                // Copied before the inner loop, whose first pass clears m[i][c]. Columns left of c
                // are already clear, so k can start at c.
                const Complex f = m[i][c] / m[c][c];
                for (size_t k = c; k <= count; ++k)
                    m[i][k] -= f * m[c][k];
            }
    }
    // With 1 V at the source, the voltage of out is the transfer function itself.
    return m[out][count] / m[out][out];
}

TEST(EVH5150IIIFilters, ToneStackIsItsNetworkAtAnySetting)
{
    const std::array<float, 4> settings[] = {
        {0.5f, 0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
        {0.3f, 0.7f, 0.2f, 0.9f}, {0.8f, 0.1f, 0.6f, 0.4f}, {0.05f, 0.95f, 0.35f, 0.65f},
    };
    for (const auto& k : settings)
    {
        const auto f = withKnobs<EVH5150IIITonestackLead>({{0, k[0]}, {1, k[1]}, {2, k[2]}, {3, k[3]}});
        for (double hz = 2.0; hz < 40000.0; hz *= 1.3)
        {
            const Complex expected = toneStackByNodes(k, hz);
            EXPECT_LT(std::abs(analog(*f, Complex(0.0, 2.0 * pi * hz)) - expected) / std::abs(expected), 2e-6)
                << k[0] << " " << k[1] << " " << k[2] << " " << k[3] << " at " << hz << " Hz";
        }
    }
}

TEST(EVH5150IIIFilters, GainPotCoefficientRows)
{
    struct Case
    {
        float gain;
        std::array<double, 6> a, b;
    };
    const Case cases[] = {
        {0.0f,
         {6.742031251e11, 1157827083, 594019.3418, 83.81822694, 0.003807864593, 2.996816757e-8},
         {0, 788257.2215, 1482.607365, 0.7317591609, 3.677769904e-5, 3.29041405e-12}},
        {0.5f,
         {6.711469129e11, 1151034877, 608015.4389, 99.97577133, 0.006003571283, 1.020965312e-7},
         {0, 14403609.74, 25722.93806, 12.15906555, 0.0006078710944, 5.438427793e-11}},
        {1.0f,
         {5.069217224e11, 591711002.5, 183773.1936, 18.80402344, 0.0006068101067, 2.544404086e-9},
         {0, 79021306.71, 70397.51115, 4.05510091, 1.885694383e-5, 1.657575463e-12}},
    };
    for (const auto& c : cases)
    {
        EVH5150IIIInterstage12Lead f(48000.0f);
        f.setParameter(0, c.gain, true);
        for (int k = 0; k <= 5; ++k)
        {
            EXPECT_NEAR(f.analogDenominator[k], c.a[k], 1e-7 * std::abs(c.a[k])) << c.gain << " a" << k;
            // For b0 the expected value is 0 and so is the tolerance, which makes this an exact
            // check at the three gains.
            EXPECT_NEAR(f.analogNumerator[k], c.b[k], 1e-7 * std::abs(c.b[k])) << c.gain << " b" << k;
        }
    }
}

TEST(EVH5150IIIFilters, CentreCoefficientRowsOfToneStackAndPowerFilter)
{
    const EVH5150IIITonestackLead ts(48000.0f);
    const std::array<double, 5> tsA{1.493807731e12, 1.280505479e10, 19971093.28, 8550.914809, 0.7393493941};
    const std::array<double, 5> tsB{0, 220969193.1, 165210.744, 48.87483278, 0.006078215891};
    for (int k = 0; k <= 4; ++k)
    {
        EXPECT_NEAR(ts.analogDenominator[k], tsA[k], 1e-9 * std::abs(tsA[k])) << k;
        EXPECT_NEAR(ts.analogNumerator[k], tsB[k], 1e-9 * std::abs(tsB[k])) << k;
    }
    // The power filter holds its coefficients over a0.
    const EVH5150IIILinearizedPowerAmp pa(48000.0f);
    // Raw coefficients, all negative. Dividing both sets by paA[0] turns them positive and leaves
    // the response unchanged; the DC gain is 12.92 / 0.6948 = 18.6, or 25.4 dB.
    const std::array<double, 6> paA{-6.947527811e29, -1.352132948e27, -2.887329557e23,
                                    -2.672239073e18, -9.746064889e11, -17797.61901};
    const std::array<double, 6> paB{-1.29230982e31,  -2.644533032e28, -4.788066254e24,
                                    -4.086718298e15, -5.698224163e10, -312.5682796};
    for (int k = 0; k <= 5; ++k)
    {
        EXPECT_NEAR(pa.analogDenominator[k], paA[k] / paA[0], 1e-9 * std::abs(paA[k] / paA[0])) << k;
        EXPECT_NEAR(pa.analogNumerator[k], paB[k] / paA[0], 1e-9 * std::abs(paB[k] / paA[0])) << k;
    }
}

// Over both knobs' travel the power filter stays stable (Routh-Hurwitz, fifth order), passes DC
// with a gain near 19, and presence lifts the upper mids.
TEST(EVH5150IIIFilters, PowerFilterStaysStableOverBothKnobs)
{
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j)
        {
            const float presence = static_cast<float>(i) / 20.0f, resonance = static_cast<float>(j) / 20.0f;
            const auto f = withKnobs<EVH5150IIILinearizedPowerAmp>({{0, presence}, {1, resonance}});
            const auto& a = f->analogDenominator;
            for (int k = 0; k <= 5; ++k)
                ASSERT_GT(a[k], 0.0) << presence << " " << resonance;
            // Routh array of a5 s^5 + ... + a0: its first column stays positive.
            const double r1 = (a[4] * a[3] - a[5] * a[2]) / a[4];
            // Second entry of the s^3 row. It feeds r3 and r4 but is not in the first column, so
            // its sign is not tested; r1, r3 and r4 head the s^3, s^2 and s^1 rows.
            const double r2 = (a[4] * a[1] - a[5] * a[0]) / a[4];
            const double r3 = (r1 * a[2] - a[4] * r2) / r1;
            const double r4 = (r3 * r2 - r1 * a[0]) / r3;
            EXPECT_GT(r1, 0.0) << presence << " " << resonance;
            EXPECT_GT(r3, 0.0) << presence << " " << resonance;
            EXPECT_GT(r4, 0.0) << presence << " " << resonance;
            EXPECT_GT(f->analogNumerator[0] / a[0], 5.0);
        }
    double previous = -1e9;
    for (int i = 0; i <= 20; ++i)
    {
        const double level =
            analogDb(*withKnobs<EVH5150IIILinearizedPowerAmp>({{0, static_cast<float>(i) / 20.0f}}), 3000.0);
        EXPECT_GE(level, previous - 1e-9) << i;
        previous = level;
    }
}

TEST(EVH5150IIIFilters, PowerFilterKnobSetTwiceAndNewRateChangeOnlyWhatTheyMust)
{
    auto f = withKnobs<EVH5150IIILinearizedPowerAmp>({{0, 0.8f}, {1, 0.3f}});
    const auto a = f->analogDenominator, b = f->analogNumerator, db = f->digitalNumerator;
    f->setParameter(0, 0.8f, true);
    f->setParameter(1, 0.3f, true);
    EXPECT_EQ(f->analogDenominator, a);
    EXPECT_EQ(f->analogNumerator, b);
    EXPECT_EQ(f->digitalNumerator, db);
    f->setSampleRate(176400.0f);
    EXPECT_EQ(f->analogDenominator, a);
    EXPECT_EQ(f->analogNumerator, b);
    EXPECT_NE(f->digitalNumerator, db);
}

TEST(EVH5150IIIFilters, GainPotClampsAtBothEndsAndIsContinuousAtMidTravel)
{
    const auto coefficients = [](float gain)
    {
        EVH5150IIIInterstage12Lead f(48000.0f);
        f.setParameter(0, gain, true);
        return std::make_pair(f.analogDenominator, f.analogNumerator);
    };
    const auto bottom = coefficients(0.0f);
    // The travel is flat at both ends: 0.0249 still gives the coefficients of 0 while 0.03 does
    // not, and 0.9973 already gives those of 1 while 0.997 does not. Values outside 0 to 1 land on
    // the nearer end.
    for (const float g : {0.001f, 0.01f, 0.0249f, -0.5f})
        EXPECT_EQ(coefficients(g), bottom) << g;
    EXPECT_NE(coefficients(0.03f), bottom);
    const auto top = coefficients(1.0f);
    for (const float g : {0.9973f, 0.999f, 1.5f})
        EXPECT_EQ(coefficients(g), top) << g;
    EXPECT_NE(coefficients(0.997f), top);

    // The floats next to 0.5 lie about 3e-8 below and 6e-8 above it. A relative change above 1e-5
    // over so small a step would mean a jump at mid travel.
    const auto below = coefficients(std::nextafter(0.5f, 0.0f));
    const auto above = coefficients(std::nextafter(0.5f, 1.0f));
    const auto mid = coefficients(0.5f);
    for (int k = 0; k <= 5; ++k)
    {
        EXPECT_NEAR(below.first[k], mid.first[k], 1e-5 * std::abs(mid.first[k]));
        EXPECT_NEAR(above.first[k], mid.first[k], 1e-5 * std::abs(mid.first[k]));
    }
}

} // namespace

namespace
{

// The knob filters run as the wrapper's section cascade: its impulse response, transformed at a
// few frequencies, must match the analog response at the bilinear map's warped frequency.
template <typename Filter> double cascadeErrorAt(float rate, std::initializer_list<std::pair<int, float>> knobs)
{
    Filter filter(rate);
    for (const auto& [index, value] : knobs)
        filter.setParameter(index, value, true);
    // The time of 65536 samples at any rate: about 1.49 s at 44100 Hz and 0.34 s at 192000 Hz. The
    // highest frequency, 10 kHz, stays below half the lowest rate.
    return worstCascadeError(filter, {50.0, 200.0, 1000.0, 3000.0, 10000.0}, 65536.0 / rate);
}

TEST(EVH5150IIIFilters, KnobFiltersRunAsCascadesWithTheWarpedAnalogResponse)
{
    for (const float rate : {44100.0f, 88200.0f, 176400.0f, 192000.0f})
    {
        for (const float gain : {0.0f, 0.5f, 1.0f})
            EXPECT_LT((cascadeErrorAt<EVH5150IIIInterstage12Lead>(rate, {{0, gain}})), 1e-6)
                << "gain " << gain << " at " << rate;
        for (const auto& knobs : {std::initializer_list<std::pair<int, float>>{},
                                  std::initializer_list<std::pair<int, float>>{{0, 0.0f}, {1, 1.0f}},
                                  std::initializer_list<std::pair<int, float>>{{2, 1.0f}, {3, 0.0f}}})
            EXPECT_LT((cascadeErrorAt<EVH5150IIITonestackLead>(rate, knobs)), 1e-6) << rate;
        for (const auto& knobs : {std::initializer_list<std::pair<int, float>>{},
                                  std::initializer_list<std::pair<int, float>>{{0, 1.0f}, {1, 0.0f}},
                                  std::initializer_list<std::pair<int, float>>{{0, 0.0f}, {1, 1.0f}}})
            EXPECT_LT((cascadeErrorAt<EVH5150IIILinearizedPowerAmp>(rate, knobs)), 1e-6) << rate;
    }
}

} // namespace
