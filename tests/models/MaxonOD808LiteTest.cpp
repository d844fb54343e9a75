/*
 * Checks an overdrive pedal model against formulas and numbers worked out apart from it. Some
 * tests look at the parts alone: the drive law, the clipper curve and the two filters around it,
 * each compared as analog coefficients and then as a digital response. Others play whole blocks
 * through the model with run and sine and judge the output: linear at low level, bounded at high
 * level, copied in bypass, renewed by reset. The tests share only constant rows and toneLevelAt,
 * and each builds its own models, so their order does not matter.
 */
#include "models/MaxonOD808Lite.h"
#include "tests/models/AnalogResponse.h"
#include "tests/models/ModelSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

using namespace ModelSignals;

using namespace PyraneLib;
using namespace AnalogResponse;

// The drive numbers follow from overdrive 0, whose taper is 0.005: 0.005 x 1 M + 51 k = 56 k, and
// 56 k / 4.7 k = 11.915. They are read before any sample is processed, so construction alone must
// set them.
TEST(MaxonOD808Lite, NewPedalHasItsRecordsAndTheDriveOfOverdriveZero)
{
    const MaxonOD808Lite model(96000.0f);
    const char* names[] = {"Status", "Overdrive", "Tone", "Balance"};
    const float defaults[] = {1.0f, 0.0f, 0.5f, 0.5f};
    ASSERT_EQ(model.parameterCount, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(model.parameters[static_cast<size_t>(i)].index, i);
        EXPECT_STREQ(model.parameters[static_cast<size_t>(i)].name, names[i]);
        EXPECT_EQ(model.parameters[static_cast<size_t>(i)].defaultValue, defaults[i]);
        EXPECT_EQ(model.parameters[static_cast<size_t>(i)].value, defaults[i]);
    }
    EXPECT_TRUE(model.isActive());
    EXPECT_NEAR(model.getDrive().gain, 11.915, 5e-4);
    EXPECT_NEAR(model.getDrive().corner, 139316.0, 1.0);
    EXPECT_DOUBLE_EQ(model.getDrive().level, 0.825);
    EXPECT_DOUBLE_EQ(model.getHighPassCoefficient(), 1.0 / (2.0 * pi * 716.0 / 96000.0 + 1.0));
}

// The closed forms: R = t(x) 1 M + 51 k with the audio taper, gain R / 4.7 k, corner 2.5 / (2 pi R 51 pF).
TEST(MaxonOD808Lite, DriveFollowsTheFeedbackResistance)
{
    struct Case
    {
        float x;
        double taper, gain, corner, level;
    };
    // The taper stops short of 0 and 1 at the ends. At mid travel it is 1 / 6.5 = 0.1538, which
    // gives 204.8 k and a gain of 43.584. The level falls by 0.2 over the travel.
    const Case cases[] = {
        {0.0f, 0.005, 11.915, 139316.0, 0.825},
        {0.5f, 1.0 / 6.5, 43.584, 38086.0, 0.725},
        {1.0f, 0.995, 222.55, 7458.6, 0.625},
    };
    for (const Case& c : cases)
    {
        const MaxonOD808Lite::Drive d = MaxonOD808Lite::driveFor(c.x);
        const double r = c.taper * 1e6 + 51000.0;
        EXPECT_NEAR(d.gain, r / 4700.0, 1e-6 * d.gain) << c.x;
        EXPECT_NEAR(d.gain, c.gain, 5e-3) << c.x;
        EXPECT_NEAR(d.corner, 2.5 / (2.0 * pi * r * 51e-12), 1e-6 * d.corner) << c.x;
        EXPECT_NEAR(d.corner, c.corner, 0.5) << c.x;
        EXPECT_NEAR(d.level, c.level, 1e-7) << c.x;
    }
}

TEST(MaxonOD808Lite, ClipperIsLinearToTheKneeThenBendsTowardsItsLimits)
{
    struct Case
    {
        double d, expected, tolerance;
    };
    // Above the knee the curve is (d - 0.024) / (d / 0.6 + 0.6), mirrored for negative d. At 0.13
    // that is 0.106 / 0.81667 = 0.129796, and at 0.12 it gives 0.096 / 0.8 = 0.12, so both pieces
    // meet there.
    const Case cases[] = {
        {0.0, 0.0, 0.0},   {0.12, 0.12, 0.0},      {-0.12, -0.12, 0.0},
        {0.05, 0.05, 0.0}, {0.13, 0.129796, 5e-7}, {-0.13, -0.129796, 5e-7},
        {1e9, 0.6, 1e-8},  {-1e9, -0.6, 1e-8},     {2.0, (2.0 - 0.024) / (2.0 / 0.6 + 0.6), 1e-15},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MaxonOD808Lite::clip(c.d), c.expected, c.tolerance) << c.d;
    // The slope just outside the knee has to be 1, like that of the linear part, or the curve
    // would have a corner. The step leads away from zero on either side, so it samples the bent
    // piece.
    for (const double knee : {0.12, -0.12})
    {
        const double e = 1e-7;
        const double outside = knee > 0 ? knee + e : knee - e;
        EXPECT_NEAR((MaxonOD808Lite::clip(outside) - MaxonOD808Lite::clip(knee)) / (outside - knee), 1.0, 1e-5);
    }
    double previous = MaxonOD808Lite::clip(-100.0);
    for (double d = -100.0; d <= 100.0; d += 0.01)
    {
        const double c = MaxonOD808Lite::clip(d);
        ASSERT_GE(c, previous) << d;
        ASSERT_LT(std::abs(c), 0.6) << d;
        previous = c;
    }
}

TEST(MaxonOD808Filters, InputBufferRowsAndItsBilinearMap)
{
    MaxonOD808InputBuffer f(48000.0f);
    const std::array<double, 4> a{1.0, 0.621, 0.05721, 0.000511};
    const std::array<double, 4> b{0.0, 0.0, 0.0051, 0.00051};
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(f.analogDenominator[k], a[k]) << k;
        EXPECT_EQ(f.analogNumerator[k], b[k]) << k;
    }
    const std::pair<double, double> rows[] = {{1.0, -24.47}, {10.0, -5.50}, {100.0, -0.126}};
    for (const auto& [hz, db] : rows)
        EXPECT_NEAR(analogDb(f, hz), db, 0.05) << hz;
    // The argument is s in rad/s, not Hz. At 1e7 the cubic terms outweigh the others, so the gain
    // settles at the ratio of the highest coefficients.
    EXPECT_NEAR(std::abs(analog(f, Complex(0.0, 1e7))), 0.00051 / 0.000511, 1e-9);
    for (const float rate : {44100.0f, 96000.0f, 192000.0f})
    {
        f.setSampleRate(rate);
        // Direct form I near z = 1 at high rates: the coefficients round at this level.
        EXPECT_LT(worstDigitalError(f, rate), 1e-4) << rate;
    }
}

TEST(MaxonOD808Filters, ToneTaperIsAnUnclampedSCurve)
{
    const std::pair<float, double> cases[] = {
        {0.0f, 0.0}, {0.25f, 0.0714286}, {0.5f, 0.5}, {0.75f, 0.928571}, {1.0f, 1.0}};
    for (const auto& [x, g] : cases)
        EXPECT_NEAR(MaxonOD808ToneLevelOutputBuffer::toneTaper(x), g, 5e-7) << x;
    // The tolerance above would let a small residue through, but the coefficients at tone 0 are
    // later compared with the balance terms alone.
    EXPECT_EQ(MaxonOD808ToneLevelOutputBuffer::toneTaper(0.0f), 0.0) << "tone 0 is G = 0 exactly";
}

struct ToneLevelRow
{
    float tone, balance;
    std::array<double, 3> db; // at 100 Hz, 1 kHz, 10 kHz
};

const ToneLevelRow toneLevelRows[] = {
    {0.5f, 0.5f, {-9.17, -12.75, -30.30}}, {0.0f, 0.5f, {-9.38, -17.90, -32.36}},  {1.0f, 0.5f, {-9.04, -7.73, -16.64}},
    {0.5f, 1.0f, {-1.37, -4.95, -22.50}},  {0.5f, 0.0f, {-47.25, -50.84, -68.39}},
};

MaxonOD808ToneLevelOutputBuffer toneLevelAt(float tone, float balance, float rate = 48000.0f)
{
    MaxonOD808ToneLevelOutputBuffer f(rate);
    f.setParameter(0, tone, true);
    f.setParameter(1, balance, true);
    return f;
}

// The model runs the tone stage as the wrapper's cascade of sections.
TEST(MaxonOD808Filters, ToneLevelRowsAndTheirBilinearMap)
{
    const double hz[] = {100.0, 1000.0, 10000.0};
    for (const ToneLevelRow& row : toneLevelRows)
    {
        MaxonOD808ToneLevelOutputBuffer f = toneLevelAt(row.tone, row.balance);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(analogDb(f, hz[i]), row.db[i], 0.05) << row.tone << "/" << row.balance << " at " << hz[i];
        EXPECT_EQ(f.analogNumerator[0], 0.0) << "no signal at 0 Hz";
        for (const float rate : {44100.0f, 88200.0f, 192000.0f})
        {
            f.setSampleRate(rate);
            EXPECT_LT(worstCascadeError(f, {50.0, 300.0, 1000.0, 4000.0, 15000.0}), 1e-6)
                << row.tone << "/" << row.balance << " at " << rate;
        }
    }
}

TEST(MaxonOD808Filters, ToneZeroAndBalanceClampInTheCoefficients)
{
    // Tone 0 leaves only the balance terms; balance 0 and 1 keep 0.5 k of the pot.
    const MaxonOD808ToneLevelOutputBuffer f = toneLevelAt(0.0f, 0.0f);
    EXPECT_DOUBLE_EQ(f.analogDenominator[1], 54886128.0 + 220.0 * 500.0);
    EXPECT_DOUBLE_EQ(f.analogNumerator[3], 0.94 * 500.0);
    EXPECT_DOUBLE_EQ(f.analogNumerator[4], 4.5496e-5 * 500.0);
    const MaxonOD808ToneLevelOutputBuffer top = toneLevelAt(1.0f, 1.0f);
    EXPECT_DOUBLE_EQ(top.analogNumerator[3], 0.94 * 99500.0);
}

// Small signals never reach the clipper's knee, so the pedal is linear: the buffered signal u runs
// clean and through the high-pass, the gain and the low-pass, and their sum, scaled by the level,
// through the tone stage. Each path's response is written here from its own closed form.
TEST(MaxonOD808Lite, SmallSignalsFollowTheLinearPathsSum)
{
    const float rate = 96000.0f;
    for (const float drive : {0.0f, 0.5f, 1.0f})
        for (const double hz : {200.0, 716.0, 2500.0, 9000.0})
        {
            // A new model for each case keeps the tail of the previous frequency out of the
            // measurement. At 1e-4 even the full gain of 222.55 brings only about 0.022 to the
            // clipper, whose knee is at 0.12.
            MaxonOD808Lite model(rate);
            model.setParameter(MaxonOD808Lite::overdrive, drive);
            model.setParameter(MaxonOD808Lite::tone, 0.7f);
            const MaxonOD808Lite::Drive d = MaxonOD808Lite::driveFor(drive);
            // One second of signal, the first half for the filters to settle. The frequencies are
            // even numbers of Hz, so the other half second holds whole cycles, 358 of them at 716
            // Hz, and no cut cycle disturbs the correlation.
            const int n = 96000;
            const std::vector<double> y = run(model, sine(n, hz, rate, 1e-4));

            const double w = 2.0 * pi * hz / rate;
            const Complex zi = std::exp(Complex(0.0, -w));
            const double k = 1.0 / (2.0 * pi * 716.0 / rate + 1.0);
            // Both one-pole filters are backward Euler steps written directly in z, so they take w
            // without warping, unlike the two bilinear stages. The form keeps a below 1 even for a
            // corner above half the rate: at drive 0, wT = 9.12 and a = 0.901.
            const double wT = d.corner * 2.0 * pi / rate, a = wT / (wT + 1.0);
            const Complex highPass = k * (1.0 - zi) / (1.0 - k * zi);
            const Complex lowPass = a / (1.0 - (1.0 - a) * zi);
            const MaxonOD808InputBuffer buffer(rate);
            const MaxonOD808ToneLevelOutputBuffer toneStage = toneLevelAt(0.7f, 0.5f, rate);
            const Complex h = warpedAnalog(toneStage, w, rate) * d.level * warpedAnalog(buffer, w, rate) *
                              (1.0 + d.gain * highPass * lowPass);

            // The response over the last half second, by correlation with the input's frequency.
            Complex sum = 0.0;
            for (int i = n / 2; i < n; ++i)
                sum += y[static_cast<size_t>(i)] * std::exp(Complex(0.0, -w * i));
            // Over N samples A sin(w i + p) correlates to A e^(jp) N / 2j. Multiplying by 2 / N
            // and by j leaves A e^(jp), and dividing by the input amplitude gives the response
            // with its phase relative to the input sine.
            const Complex measured = sum * 2.0 / static_cast<double>(n / 2) / 1e-4 * Complex(0.0, 1.0);
            EXPECT_NEAR(std::abs(measured) / std::abs(h), 1.0, 2e-3) << drive << " at " << hz;
            EXPECT_NEAR(std::arg(measured / h), 0.0, 2e-3) << drive << " at " << hz;
        }
}

TEST(MaxonOD808Lite, LoudSignalsAreClippedAndAConstantDecaysToSilence)
{
    MaxonOD808Lite model(48000.0f);
    model.setParameter(MaxonOD808Lite::overdrive, 1.0f);
    const std::vector<double> y = run(model, sine(48000, 440.0, 48000.0, 1.0));
    double peak = 0.0;
    for (const double v : y)
    {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_GT(peak, 1e-3);
    EXPECT_LT(peak, 1.0);

    // Both filters block 0 Hz, so a constant must fade out. The input buffer's slowest pole lies
    // near 2 rad/s, a time constant of about half a second, so a much shorter block would end too
    // early.
    MaxonOD808Lite dc(48000.0f);
    const std::vector<double> held = run(dc, std::vector<double>(48000 * 4, 1.0));
    EXPECT_LT(std::abs(held.back()), 1e-6);
}

TEST(MaxonOD808Lite, PrepareKeepsBothCornersAtTheNewRate)
{
    MaxonOD808Lite model(44100.0f);
    model.setParameter(MaxonOD808Lite::overdrive, 0.5f);
    const double x = 0.0;
    double y = 0.0;
    model.process(&x, &y, 1);
    model.prepare(192000.0f);
    EXPECT_EQ(model.sampleRate, 192000.0f);
    // A coefficient kept from 44.1 kHz would fail clearly: the 716 Hz corner needs 0.90743 there
    // and 0.97711 at 192 kHz.
    EXPECT_NEAR(model.getHighPassCoefficient(), 1.0 / (2.0 * pi * 716.0 / 192000.0 + 1.0), 1e-7);
    const double wT = 2.0 * pi * MaxonOD808Lite::driveFor(0.5f).corner / 192000.0;
    EXPECT_NEAR(model.getLowPassCoefficient(), wT / (wT + 1.0), 1e-6);
    EXPECT_EQ(model.getInputBuffer().getSampleRate(), 192000.0f);
    EXPECT_EQ(model.getToneLevelFilter().getSampleRate(), 192000.0f);

    // A drive set after the rate change takes its corner at the new rate.
    model.setParameter(MaxonOD808Lite::overdrive, 1.0f);
    model.process(&x, &y, 1);
    const double wT1 = 2.0 * pi * MaxonOD808Lite::driveFor(1.0f).corner / 192000.0;
    EXPECT_NEAR(model.getLowPassCoefficient(), wT1 / (wT1 + 1.0), 1e-12);
}

TEST(MaxonOD808Lite, StatusBypassesWithExactCopiesAndIgnoresOtherIndices)
{
    MaxonOD808Lite model(48000.0f);
    const std::vector<double> x = sine(256, 1000.0, 48000.0, 0.5);
    model.setParameter(MaxonOD808Lite::status, 0.5f);
    EXPECT_NE(run(model, x), x);
    model.setParameter(MaxonOD808Lite::status, 0.4999f);
    EXPECT_EQ(run(model, x), x);
    // Two off values in a row must leave the pedal off; a status that toggled on each call would
    // be on again here.
    model.setParameter(MaxonOD808Lite::status, 0.2f);
    model.setParameter(MaxonOD808Lite::status, 0.3f);
    EXPECT_FALSE(model.isActive());
    model.setParameter(4, 1.0f);
    model.setParameter(-1, 1.0f);
    EXPECT_FALSE(model.isActive());
    EXPECT_EQ(model.getDrive().gain, MaxonOD808Lite::driveFor(0.0f).gain);
}

TEST(MaxonOD808Lite, ResetReturnsToTheNewPedalsOutput)
{
    const std::vector<double> x = sine(4000, 330.0, 48000.0, 0.8);
    MaxonOD808Lite fresh(48000.0f);
    fresh.setParameter(MaxonOD808Lite::overdrive, 0.6f);
    const std::vector<double> expected = run(fresh, x);
    MaxonOD808Lite used(48000.0f);
    used.setParameter(MaxonOD808Lite::overdrive, 0.6f);
    // Another frequency at full level leaves state unlike that of a new pedal. The overdrive is
    // not set again after reset, so the match also shows that reset keeps the knob's effect.
    run(used, sine(7000, 97.0, 48000.0, 1.0));
    used.reset();
    const std::vector<double> again = run(used, x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(again[i], expected[i], 1e-12) << i;
}

// A non-finite block poisons every filter's state; the owner's reset after it must clear all of it.
TEST(MaxonOD808Lite, ResetAfterANonFiniteBlockPlaysAsNew)
{
    const std::vector<double> x = sine(4000, 330.0, 48000.0, 0.8);
    for (const double bad : {std::nan(""), HUGE_VAL})
    {
        MaxonOD808Lite fresh(48000.0f);
        fresh.setParameter(MaxonOD808Lite::overdrive, 0.6f);
        const std::vector<double> expected = run(fresh, x);
        MaxonOD808Lite used(48000.0f);
        used.setParameter(MaxonOD808Lite::overdrive, 0.6f);
        // The bad sample sits in a short block of its own and the next block is finite, so errors
        // there can come only from stored state.
        std::vector<double> poison = sine(64, 97.0, 48000.0, 1.0);
        poison[10] = bad;
        run(used, poison);
        const std::vector<double> broken = run(used, x);
        size_t off = 0;
        // NaN compares false with everything, so the negated test counts a NaN output as off,
        // where a plain > 1e-6 would miss it.
        for (size_t i = 0; i < x.size(); ++i)
            off += !(std::abs(broken[i] - expected[i]) <= 1e-6);
        EXPECT_GT(off, x.size() / 2) << bad << ": the poison holds until reset";
        used.reset();
        const std::vector<double> again = run(used, x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(again[i], expected[i], 1e-12) << bad << " at " << i;
    }
}

} // namespace
