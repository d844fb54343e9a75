/*
 * Checks the AC30 filters against known analog responses and against their own digital versions.
 * rows() sets up filters at chosen knob positions and wraps each in a Probe, which hides the
 * filter's type behind two functions; one test walks that table for analog magnitude, another for
 * the error of the running filter at several rates. The remaining tests skip the table and read
 * the analog polynomials directly, working back from coefficients to resistances to check the knob
 * laws.
 */
#include "models/VoxAC30Filters.h"
#include "tests/models/AnalogResponse.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using namespace PyraneLib;
using namespace AnalogResponse;

constexpr double firstStageOutput = 48672.566; // 220 k || 62.5 k
constexpr double followerOutput = 1738.783;    // 56 k || (100 k + 62.5 k) / (mu + 1)
// The order matters: Row::db holds its levels in this same order.
const std::array<double, 3> rowFrequencies{100.0, 1000.0, 10000.0};

// Makes a filter and sets only the listed knobs; an empty list keeps the constructor's positions,
// which the rows label 0.5. Extra arguments, such as a source resistance, go before the sample
// rate in the constructor call. The result is shared because a Probe's two functions both hold it,
// and std::function needs captures it can copy.
template <typename Filter, typename... Args>
std::shared_ptr<Filter> withKnobs(std::initializer_list<std::pair<int, float>> knobs, Args... args)
{
    auto f = std::make_shared<Filter>(args..., 48000.0f);
    for (const auto& [index, value] : knobs)
        f->setParameter(index, value, true);
    return f;
}

// One filter at one knob setting, erased to what the rows need.
struct Probe
{
    std::function<double(double)> analogDb;
    std::function<double(float)> worstRunningError; // relative; as the model runs it, at a rate
};

// The input filter runs in direct form.
template <typename Filter> Probe direct(std::shared_ptr<Filter> f)
{
    return {[f](double hz) { return AnalogResponse::analogDb(*f, hz); },
            [f](float rate)
            {
                // This changes the filter that the probe's other function also holds, so the new
                // rate stays set after the call.
                f->setSampleRate(rate);
                return worstDigitalError(*f, rate);
            }};
}

// The knob filters run as the wrapper's cascade.
template <typename Filter> Probe cascade(std::shared_ptr<Filter> f)
{
    return {[f](double hz) { return AnalogResponse::analogDb(*f, hz); },
            [f](float rate)
            {
                f->setSampleRate(rate);
                return worstCascadeError(*f, {30.0, 200.0, 1000.0, 4000.0, 15000.0}, 3.0);
            }};
}

// One filter setting with its expected levels in dB.
struct Row
{
    const char* what;
    Probe probe;
    std::array<double, 3> db;
};

// Builds new filters on each call, so rates set by one test do not reach another. Knob 0 is the
// input choice, gain, bass or volume depending on the filter; knob 1 is treble or tone cut.
std::vector<Row> rows()
{
    using In = VoxAC30InputFilterTopBoost;
    using IS = VoxAC30Interstage12TopBoost;
    using TS = VoxAC30TonestackTopBoost;
    using PA = VoxAC30LinearizedPowerAmp;
    return {
        {"high input", direct(withKnobs<In>({{0, 1.0f}})), {-0.331, -0.339, -1.018}},
        {"low input", direct(withKnobs<In>({{0, 0.49f}})), {-6.333, -6.340, -6.944}},
        {"gain 0.5", cascade(withKnobs<IS>({}, firstStageOutput)), {-33.02, -19.09, -11.55}},
        {"gain 1", cascade(withKnobs<IS>({{0, 1.0f}}, firstStageOutput)), {-16.82, -3.83, -3.42}},
        {"gain 0", cascade(withKnobs<IS>({{0, 0.0f}}, firstStageOutput)), {-62.79, -48.94, -37.09}},
        {"bass 0.5 treble 0.5", cascade(withKnobs<TS>({}, followerOutput)), {-11.41, -19.78, -7.91}},
        {"bass 0 treble 0", cascade(withKnobs<TS>({{0, 0.0f}, {1, 0.0f}}, followerOutput)), {-19.76, -19.37, -19.94}},
        {"bass 1 treble 1", cascade(withKnobs<TS>({{0, 1.0f}, {1, 1.0f}}, followerOutput)), {-11.76, -18.31, -1.73}},
        {"volume 0.5 cut 0.5", cascade(withKnobs<PA>({})), {10.69, 8.86, 8.20}},
        {"volume 1 cut 0", cascade(withKnobs<PA>({{0, 1.0f}, {1, 0.0f}})), {27.41, 25.97, 25.92}},
        {"volume 1 cut 1", cascade(withKnobs<PA>({{0, 1.0f}, {1, 1.0f}})), {28.06, 21.37, 2.32}},
        {"volume 0 cut 1", cascade(withKnobs<PA>({{0, 0.0f}, {1, 1.0f}})), {-17.92, -24.61, -43.66}},
    };
}

TEST(VoxAC30Filters, AnalogMagnitudeRows)
{
    for (const Row& row : rows())
        for (size_t i = 0; i < rowFrequencies.size(); ++i)
            EXPECT_NEAR(row.probe.analogDb(rowFrequencies[i]), row.db[i], 0.05)
                << row.what << " at " << rowFrequencies[i] << " Hz";
}

TEST(VoxAC30Filters, RunningFiltersFollowTheBilinearMapAtEveryRate)
{
    // The five rates run on the same filter object in turn, so this also covers changing the rate
    // of a filter already in use.
    for (const Row& row : rows())
        for (const float rate : {44100.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f})
            EXPECT_LT(row.probe.worstRunningError(rate), 1e-5) << row.what << " at " << rate;
}

TEST(VoxAC30Filters, HighInputCoefficientsAndTheInputChoice)
{
    VoxAC30InputFilterTopBoost f(48000.0f);
    // Index k is the power of s, so b[0] / a[0] is the gain at 0 Hz: 366777777777.78 /
    // 381082111111.11 = 0.96246, the same as 1 M / 1.039 M for the high input.
    const std::array<double, 3> a{381082111111.11, 8389306273.9333, 55273.515625};
    const std::array<double, 3> b{366777777777.78, 8072995133.3333, 859.375};
    for (int k = 0; k <= 2; ++k)
    {
        EXPECT_NEAR(f.analogDenominator[k], a[k], 1e-9 * a[k]) << k;
        EXPECT_NEAR(f.analogNumerator[k], b[k], 1e-9 * b[k]) << k;
    }
    // Gain at 0 Hz: the divider Rg / (Rs + Rg).
    const std::pair<float, double> choices[] = {{0.5f, 1e6 / 1.039e6},
                                                {0.49f, 68e3 / 141e3},
                                                {1.0f, 1e6 / 1.039e6},
                                                {0.0f, 68e3 / 141e3},
                                                {0.4999f, 68e3 / 141e3}};
    // One filter switches high, low, high, low, so coefficients left over from the previous choice
    // would fail.
    for (const auto& [x, dc] : choices)
    {
        f.setParameter(0, x, true);
        EXPECT_NEAR(analog(f, 0.0).real(), dc, 1e-12) << x;
    }
}

// The constant term of the numerator sets the gain at 0 Hz. It must be exactly zero in the three
// knob filters, at both ends and the middle of the travel, and not merely small.
TEST(VoxAC30Filters, OnlyTheInputFilterPassesDc)
{
    EXPECT_GT(VoxAC30InputFilterTopBoost(48000.0f).analogNumerator[0], 0.0);
    for (const float x : {0.0f, 0.5f, 1.0f})
    {
        EXPECT_EQ(withKnobs<VoxAC30Interstage12TopBoost>({{0, x}}, firstStageOutput)->analogNumerator[0], 0.0);
        EXPECT_EQ(withKnobs<VoxAC30TonestackTopBoost>({{0, x}, {1, x}}, followerOutput)->analogNumerator[0], 0.0);
        EXPECT_EQ(withKnobs<VoxAC30LinearizedPowerAmp>({{0, x}, {1, x}})->analogNumerator[0], 0.0);
    }
}

TEST(VoxAC30Filters, PotsNeverReachZeroOhms)
{
    // Past the ends the audio taper holds 0.005 and 0.995: gain 0 still passes about -48.9 dB at 1 kHz.
    EXPECT_NEAR(analogDb(*withKnobs<VoxAC30Interstage12TopBoost>({{0, 0.0f}}, firstStageOutput), 1000.0), -48.94, 0.05);
    const auto coefficients = [](auto f) { return std::make_pair(f->analogDenominator, f->analogNumerator); };
    using IS = VoxAC30Interstage12TopBoost;
    // A knob below its range must act exactly as 0, so the polynomials are compared without a
    // tolerance.
    EXPECT_EQ(coefficients(withKnobs<IS>({{0, -1.0f}}, firstStageOutput)),
              coefficients(withKnobs<IS>({{0, 0.0f}}, firstStageOutput)));
    // Tone cut 1 leaves 220 k x 0.005 = 1.1 k, read back from b2 / b1 = (p2 + q2 Rtc) / p1.
    const auto top = withKnobs<VoxAC30LinearizedPowerAmp>({{0, 0.5f}, {1, 1.0f}});
    // Solves the relation above for Rtc. At 1100 ohms its term is 3740.93 x 1100, about 4.1e6
    // beside 1.09e12, so the result depends on the last digits of these constants; do not shorten
    // them.
    const double rtc =
        (top->analogNumerator[2] / top->analogNumerator[1] * -795943260793.242 + 1089542792211.17) / -3740.93332572824;
    EXPECT_NEAR(rtc, 1100.0, 0.01); // formed in single precision
}

// a0 of the tone stack is 1 M + B1 + B2 + T1: the two pot laws read back from it.
TEST(VoxAC30Filters, TrebleIsLinearWhereBassIsTapered)
{
    struct Case
    {
        float bass, treble;
        double b1, t1;
    };
    // Treble 0.3 gives 300000, in proportion to the knob, while bass 0.3 gives only 72289 and bass
    // 0.5 gives 153846. At the ends both stop at 0.005 and 0.995 of 1 M.
    const Case cases[] = {{0.5f, 0.3f, 1e6 / 6.5, 300000.0},
                          {0.3f, 0.5f, 72289.16, 500000.0},
                          {0.0f, 0.0f, 5000.0, 5000.0},
                          {1.0f, 1.0f, 995000.0, 995000.0}};
    for (const Case& c : cases)
    {
        const auto f = withKnobs<VoxAC30TonestackTopBoost>({{0, c.bass}, {1, c.treble}}, followerOutput);
        const double lower = 1e6 - c.b1;
        // B2 is the rest of the bass track in parallel with 10 k. For bass 0.5 the rest is 846154,
        // so B2 = 9883.2, and with treble 0.3 a0 comes to about 1463729.
        const double b2 = lower * 10000.0 / (lower + 10000.0);
        EXPECT_NEAR(f->analogDenominator[0] - 1e6 - c.b1 - b2, c.t1, 0.05) << c.bass << "/" << c.treble;
    }
}

} // namespace
