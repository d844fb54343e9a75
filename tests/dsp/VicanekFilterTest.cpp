/*
 * Checks a second-order filter twice over: its coefficients against an analog prototype, then its
 * processing loop against reference outputs. Parameters take effect through design(), which
 * designed() calls after filling them in; digitalMagnitude() evaluates the resulting coefficients,
 * while designOmega(), usedQ() and analogMagnitude() supply the expected values. The processing
 * tests copy one designed filter, so that several start from equal coefficients and equal state
 * (x1, x2, y1, y2), and send each copy down a different route. Processing advances that state, so
 * copies have to be taken before the first run. The mix is changed between runs without a new
 * design().
 */
#include "dsp/VicanekFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using Filter = Pyrane::VicanekFilter<double>;

namespace
{

using Complex = std::complex<double>;
constexpr double pi = std::numbers::pi;

// outputGain, mix and analogMagnitude are not set here and keep the defaults of a new Filter. A
// test that needs another outputGain or analogMagnitude has to set it and call design() itself.
Filter designed(int type, float rate, float frequency, float q, float gain = 1.0f)
{
    Filter f;
    f.type = type;
    f.sampleRate = rate;
    f.frequency = frequency;
    f.Q = q;
    f.gain = gain;
    f.design();
    return f;
}

// |H(e^jw)| of the record's coefficients, w in radians per sample.
double digitalMagnitude(const Filter& f, double w)
{
    // z1 is a delay of one sample on the unit circle. At w = 0 it is 1, so the result is |b0 + b1
    // + b2| / |1 + a1 + a2|; at w = pi it is -1 and the signs of b1 and a1 flip. The leading 1.0
    // of the denominator means the coefficients are taken as already divided by a0.
    const Complex z1 = std::exp(Complex(0.0, -w));
    return std::abs((f.b0 + f.b1 * z1 + f.b2 * z1 * z1) / (1.0 + f.a1 * z1 + f.a2 * z1 * z1));
}

// The design matches at the single-precision ratio frequency / rate.
double designOmega(float rate, float frequency)
{
    // The quotient and the limit are formed in float before widening, because a ratio computed in
    // double would differ in its last digits and shift w0. 1000 Hz at 44100 gives about 0.1425
    // radians; 40000 Hz gives a ratio of 0.907, which is limited to 0.7.
    return 2.0 * pi * static_cast<double>(std::min(frequency / rate, 0.7f));
}

// For the gain-scaled peak, a gain and its reciprocal yield the same Q: with q = 1, both g = 4 and
// g = 0.25 give 0.5. The cut is then the mirror image of the boost. Other types use q as it is.
double usedQ(int type, double q, double g)
{
    if (type == Filter::peakGainScaledQ)
        return g >= 1.0 ? q / std::sqrt(g) : q * std::sqrt(g);
    return q;
}

// The analog prototype at w (radians per sample), with its design frequency at w0. The shelves
// as designed have their corners at pi * w0 * sqrt(G) and pi * w0 / sqrt(G).
double analogMagnitude(int type, double w0, double q, double g, double w)
{
    // The prototype is evaluated on the imaginary axis, s = jw. At w = w0 the terms s * s and w0 *
    // w0 cancel, which leaves the low-pass and high-pass at q, the band-pass at 1 and the peaks at
    // g.
    const Complex s(0.0, w);
    // Callers pass the Q as set on the filter; scaling it beforehand as well would apply the gain
    // twice.
    q = usedQ(type, q, g);
    const Complex den = s * s + s * w0 / q + w0 * w0;
    const double root = std::sqrt(g);
    switch (type)
    {
    case Filter::lowPass:
        return std::abs(w0 * w0 / den);
    case Filter::highPass:
        return std::abs(s * s / den);
    case Filter::bandPass:
        return std::abs(s * w0 / q / den);
    case Filter::peak:
    case Filter::peakGainScaledQ:
        return std::abs((s * s + s * w0 * root / q + w0 * w0) / (s * s + s * w0 / (q * root) + w0 * w0));
    case Filter::highShelf:
        // At s = 0 this is g / (root * root) = 1, and for large s it tends to g. With g = 4 the
        // root is 2, so DC gives 4 * (1/2) / 2 = 1. The low shelf below runs the other way, from g
        // at DC to 1. Neither one reads q.
        return std::abs(g * (s + pi * w0 / root) / (s + pi * w0 * root));
    case Filter::lowShelf:
        return std::abs((s + pi * w0 * root) / (s + pi * w0 / root));
    default:
        return 0.0;
    }
}

bool isFiniteAndStable(const Filter& f)
{
    // The numerator has to be tested here, since the stability condition below looks at a1 and a2
    // alone and would accept a NaN in b0, b1 or b2.
    for (double c : {f.a1, f.a2, f.b0, f.b1, f.b2})
        if (!std::isfinite(c))
            return false;
    // The stability triangle of a second-order denominator.
    return std::fabs(f.a2) < 1.0 && std::fabs(f.a1) < 1.0 + f.a2;
}

// The parameterized tests loop over these rates inside one test body, so a Design is listed once
// and the failing rate has to come from the trace text.
const float rates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};

struct Design
{
    int type;
    float frequency;
    float q;
    float gain;
};

// Builds the text that identifies a failing combination in the looped tests, where the test name
// alone does not tell which rate or setting was running.
std::string describe(const Design& d, float rate)
{
    return "type " + std::to_string(d.type) + ", " + std::to_string(d.frequency) + " Hz, Q " + std::to_string(d.q) +
           ", gain " + std::to_string(d.gain) + ", rate " + std::to_string(rate);
}

// What the design solves for holds to rounding: the gain at DC, the gain at the design frequency
// and, for the band-pass and peaks, a turning point there.
class MatchPoints : public testing::TestWithParam<Design>
{
};

TEST_P(MatchPoints, HoldExactlyAtEveryRate)
{
    const Design d = GetParam();
    for (float rate : rates)
    {
        // Keeps the design frequency, and the points slightly above it used for the slope, below
        // Nyquist. The highest frequency listed is 19000 Hz and 0.45 * 44100 is 19845, so the
        // present designs run at each rate; the limit matters for higher ones added later.
        if (d.frequency > 0.45f * rate)
            continue;
        SCOPED_TRACE(describe(d, rate));
        const Filter f = designed(d.type, rate, d.frequency, d.q, d.gain);
        ASSERT_TRUE(isFiniteAndStable(f));
        const double w0 = designOmega(rate, d.frequency);
        // The level at w0 follows the Q the design really uses, not the one passed in. The two
        // differ only for the gain-scaled peak.
        const double q = usedQ(d.type, d.q, d.gain);
        const double g = d.gain;

        double atDC = 0.0;
        double atW0 = 0.0;
        bool turns = false;
        switch (d.type)
        {
        // At w0 a low-pass or high-pass has the level q, so the 12000 Hz design with Q 3 must read
        // 3 there. This is a turning point only by coincidence, so turns stays false.
        case Filter::lowPass:
            atDC = 1.0;
            atW0 = q;
            break;
        case Filter::highPass:
            atDC = 0.0;
            atW0 = q;
            break;
        case Filter::bandPass:
            atDC = 0.0;
            atW0 = 1.0;
            turns = true;
            break;
        // Stands for the two peaks, types 3 and 4. A shelf added to the list would land here too,
        // although its level at the design frequency is not g, so shelves are tested separately.
        default:
            atDC = 1.0;
            atW0 = g;
            turns = true;
            break;
        }
        // The bound is absolute because the expected level at DC can be 0, where a relative one
        // would demand equality. At w0 the level is never 0, so the next check scales with it.
        EXPECT_NEAR(digitalMagnitude(f, 0.0), atDC, 1e-9);
        EXPECT_NEAR(digitalMagnitude(f, w0), atW0, 1e-6 * atW0);
        if (turns)
        {
            // A maximum (band-pass, boost) or a minimum (cut) sits at w0.
            const double h = 1e-3 * w0;
            // Central differences estimate the first and second derivative at w0. Their quotient
            // approximates the distance from w0 to the turning point, so the check below asks that
            // it lies within a thousandth of w0. Dividing by the curvature makes the test
            // independent of how sharp the peak is, and its absolute value lets maxima and minima
            // share the code.
            const double slope = (digitalMagnitude(f, w0 + h) - digitalMagnitude(f, w0 - h)) / (2.0 * h);
            const double curvature =
                std::fabs(digitalMagnitude(f, w0 + h) + digitalMagnitude(f, w0 - h) - 2.0 * digitalMagnitude(f, w0)) /
                (h * h);
            EXPECT_LT(std::fabs(slope), 1e-3 * curvature * w0 + 1e-9);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VicanekFilter, MatchPoints,
                         testing::Values(Design{0, 1000.0f, 0.70710677f, 1.0f}, Design{0, 50.0f, 0.5f, 1.0f},
                                         Design{0, 12000.0f, 3.0f, 1.0f}, Design{0, 19000.0f, 0.70710677f, 1.0f},
                                         Design{1, 1000.0f, 0.70710677f, 1.0f}, Design{1, 10.0f, 0.70710677f, 1.0f},
                                         Design{1, 15000.0f, 2.0f, 1.0f}, Design{2, 1000.0f, 0.70710677f, 1.0f},
                                         Design{2, 200.0f, 2.0f, 1.0f}, Design{2, 7000.0f, 0.5f, 1.0f},
                                         Design{3, 1000.0f, 1.0f, 4.0f}, Design{3, 1000.0f, 1.0f, 0.25f},
                                         Design{3, 80.0f, 0.70710677f, 8.0f}, Design{3, 16000.0f, 2.0f, 0.125f},
                                         Design{4, 1000.0f, 0.70710677f, 4.0f}, Design{4, 1000.0f, 0.70710677f, 0.25f},
                                         Design{4, 5000.0f, 1.5f, 7.94f}));

// Everywhere else the design follows the prototype within a band that widens towards Nyquist,
// where a digital filter can no longer follow an analog one (0.1 dB + 4 dB * (w/pi)^3). Design
// frequencies up to an eighth of the rate; where both responses are below -60 dB the level no
// longer matters.
class PrototypeBand : public testing::TestWithParam<Design>
{
};

TEST_P(PrototypeBand, FollowsTheAnalogMagnitude)
{
    const Design d = GetParam();
    for (float rate : rates)
    {
        SCOPED_TRACE(describe(d, rate));
        const Filter f = designed(d.type, rate, d.frequency, d.q, d.gain);
        const double w0 = designOmega(rate, d.frequency);
        // The 400 points run from 0.0025 to 0.999 of Nyquist. DC is left out because high-pass and
        // band-pass are zero there and the logarithm would be minus infinity.
        for (int i = 1; i <= 400; ++i)
        {
            const double x = 0.999 * i / 400.0;
            const double w = x * pi;
            const double digital = 20.0 * std::log10(digitalMagnitude(f, w));
            const double analog = 20.0 * std::log10(analogMagnitude(d.type, w0, d.q, d.gain, w));
            // Both levels have to be low. If just one of them falls below -60 dB the comparison
            // still runs, so a response that drops out wrongly is caught.
            if (digital < -60.0 && analog < -60.0)
                continue;
            // The allowance is 0.1 dB at low frequencies, 0.6 dB at half of Nyquist and about 4.1
            // dB at the last point.
            ASSERT_NEAR(digital, analog, 0.1 + 4.0 * x * x * x) << "at " << x << " of Nyquist";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VicanekFilter, PrototypeBand,
                         testing::Values(Design{0, 1000.0f, 0.70710677f, 1.0f}, Design{0, 100.0f, 0.3f, 1.0f},
                                         Design{0, 5000.0f, 2.0f, 1.0f}, Design{0, 3000.0f, 8.0f, 1.0f},
                                         Design{1, 1000.0f, 0.70710677f, 1.0f}, Design{1, 20.0f, 0.5f, 1.0f},
                                         Design{1, 5000.0f, 3.0f, 1.0f}, Design{2, 1000.0f, 0.70710677f, 1.0f},
                                         Design{2, 300.0f, 4.0f, 1.0f}, Design{2, 5000.0f, 0.5f, 1.0f},
                                         Design{3, 1000.0f, 1.0f, 4.0f}, Design{3, 1000.0f, 1.0f, 0.25f},
                                         Design{3, 4000.0f, 3.0f, 8.0f}, Design{4, 1000.0f, 0.70710677f, 4.0f},
                                         Design{4, 2500.0f, 0.70710677f, 0.125f}, Design{5, 1000.0f, 0.70710677f, 4.0f},
                                         Design{5, 300.0f, 0.70710677f, 0.25f}, Design{6, 1000.0f, 0.70710677f, 4.0f},
                                         Design{6, 5000.0f, 0.70710677f, 0.5f}));

// One expected magnitude at one frequency. The tolerance is part of the record because some values
// are fixed by the design and hold to rounding, while others are rounded figures at Nyquist.
struct EdgeValue
{
    int type;
    float frequency;
    float q;
    float gain;
    double where; // radians per sample; negative: at the design frequency
    double expected;
    double tolerance;
};

class EdgeValues : public testing::TestWithParam<EdgeValue>
{
};

TEST_P(EdgeValues, At44100)
{
    const EdgeValue e = GetParam();
    const Filter f = designed(e.type, 44100.0f, e.frequency, e.q, e.gain);
    // DC is 0.0 and therefore not negative, so it is used as given. For -1.0 at 1000 Hz the
    // frequency becomes about 0.1425.
    const double w = e.where < 0.0 ? designOmega(44100.0f, e.frequency) : e.where;
    EXPECT_NEAR(digitalMagnitude(f, w), e.expected, e.tolerance);
}

// The shelf figures at Nyquist follow from the prototype. With w0 = 0.1425 and gain 4 the corners
// are at about 0.895 and 0.224, so the high shelf gives 4 * |pi j + 0.224| / |pi j + 0.895| =
// 3.857, listed as 3.86. The low shelf gives the inverse quotient, 1.037, listed as 1.04.
INSTANTIATE_TEST_SUITE_P(
    VicanekFilter, EdgeValues,
    testing::Values(
        EdgeValue{0, 1000.0f, 0.7071f, 1.0f, 0.0, 1.0, 1e-12}, EdgeValue{0, 1000.0f, 0.7071f, 1.0f, -1.0, 0.7071, 1e-6},
        EdgeValue{0, 1000.0f, 0.7071f, 1.0f, pi, 0.003, 0.0005}, EdgeValue{1, 1000.0f, 0.7071f, 1.0f, 0.0, 0.0, 1e-12},
        EdgeValue{1, 1000.0f, 0.7071f, 1.0f, -1.0, 0.7071, 1e-6}, EdgeValue{1, 1000.0f, 0.7071f, 1.0f, pi, 1.0, 0.005},
        EdgeValue{3, 1000.0f, 1.0f, 4.0f, -1.0, 4.0, 1e-6}, EdgeValue{3, 1000.0f, 1.0f, 4.0f, 0.0, 1.0, 1e-12},
        EdgeValue{3, 1000.0f, 1.0f, 0.25f, -1.0, 0.25, 1e-7}, EdgeValue{6, 1000.0f, 0.7071f, 4.0f, 0.0, 4.0, 1e-12},
        EdgeValue{6, 1000.0f, 0.7071f, 4.0f, pi, 1.04, 0.005}, EdgeValue{5, 1000.0f, 0.7071f, 4.0f, 0.0, 1.0, 1e-12},
        EdgeValue{5, 1000.0f, 0.7071f, 4.0f, pi, 3.86, 0.005}));

// The shelves meet their prototype exactly at both ends of the band.
TEST(VicanekFilter, ShelvesMatchTheirPrototypeAtNyquist)
{
    // Runs 144 designs, cuts as well as boosts. The DC end is covered by EdgeValues at gain 4.
    for (float rate : rates)
        for (int type : {5, 6})
            for (float gain : {0.1f, 0.5f, 2.0f, 10.0f})
                for (float frequency : {100.0f, 1000.0f, 8000.0f})
                {
                    const Filter f = designed(type, rate, frequency, 0.70710677f, gain);
                    // The 0.7 has no influence on the expected value, as the shelf formulas use w0
                    // and the gain alone.
                    const double expected = analogMagnitude(type, designOmega(rate, frequency), 0.7, gain, pi);
                    EXPECT_NEAR(digitalMagnitude(f, pi), expected, 1e-9 * expected)
                        << describe({type, frequency, 0.7f, gain}, rate);
                }
}

// Values of the band-pass that another implementation of the same design reports.
TEST(VicanekFilter, BandPassCoefficientsAt1000Hz)
{
    const Filter f = designed(Filter::bandPass, 44100.0f, 1000.0f, 0.70710677f);
    // The three numerator values below add up to zero within their tolerance, which is the zero of
    // a band-pass at DC.
    EXPECT_NEAR(f.a1, -1.79915674456, 1e-10);
    EXPECT_NEAR(f.a2, 0.817510689818, 1e-10);
    EXPECT_NEAR(f.b0, 0.165427978696, 1e-10);
    EXPECT_NEAR(f.b1, -0.148674774799, 1e-10);
    EXPECT_NEAR(f.b2, -0.0167532038968, 1e-10);
    // Both frequencies lie one octave from the centre. There the prototype gives 1 / sqrt(1 + 0.5
    // * 1.5 * 1.5) = 0.686, or -3.27 dB, and this far below Nyquist the digital filter still
    // agrees to 0.01 dB.
    for (double hz : {500.0, 2000.0})
        EXPECT_NEAR(20.0 * std::log10(digitalMagnitude(f, 2.0 * pi * hz / 44100.0)), -3.27, 0.01);
}

// 0.7 * 44100 is 30870, and that quotient rounds to 0.7f itself in single precision. Both filters
// are thus designed from the same number, and the coefficients can be compared for equality
// instead of closeness.
TEST(VicanekFilter, FrequenciesAboveSevenTenthsOfTheRateAreDesignedThere)
{
    const Filter high = designed(Filter::lowPass, 44100.0f, 40000.0f, 0.70710677f);
    const Filter limit = designed(Filter::lowPass, 44100.0f, 30870.0f, 0.70710677f);
    EXPECT_EQ(high.a1, limit.a1);
    EXPECT_EQ(high.a2, limit.a2);
    EXPECT_EQ(high.b0, limit.b0);
    EXPECT_EQ(high.b1, limit.b1);
}

// Here frequency / rate is 0.5 and w0 equals pi, the point where sine terms vanish and the design
// frequency coincides with the band edge.
TEST(VicanekFilter, DesignAtExactlyNyquistIsFinite)
{
    for (int type = 0; type <= 6; ++type)
        EXPECT_TRUE(isFiniteAndStable(designed(type, 44100.0f, 22050.0f, 0.70710677f, 2.0f))) << "type " << type;
}

// Rounding and extreme settings drive the radicands of the numerator below zero (these designs
// produced NaN coefficients before the radicands were clamped); so do parameters outside the
// usable range. None may leave a filter that poisons the signal.
TEST(VicanekFilter, DesignsNeverProduceNaN)
{
    EXPECT_TRUE(isFiniteAndStable(designed(Filter::lowPass, 44100.0f, 30000.0f, 0.05f)));
    EXPECT_TRUE(isFiniteAndStable(designed(Filter::bandPass, 96000.0f, 10.0f, 10.0f)));
    // Finite coefficients alone would not show that the result is still a low-pass, so the gain at
    // DC is checked as well.
    EXPECT_NEAR(digitalMagnitude(designed(Filter::lowPass, 44100.0f, 30000.0f, 0.05f), 0.0), 1.0, 1e-12);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The loops combine 6174 settings. A rate of 0 adds further cases of its own: 1000 / 0 is
    // infinite, and 0 / 0 is NaN. The assertion ends the test at the first failure, and the
    // description names the setting.
    for (int type = 0; type <= 6; ++type)
        for (float frequency : {0.0f, -100.0f, 1e-3f, 1000.0f, 1e6f, nan, inf})
            for (float q : {0.0f, -1.0f, 1e-6f, 0.70710677f, 1e6f, nan})
                for (float gain : {0.0f, -2.0f, 1e-9f, 1.0f, 1e9f, nan, inf})
                    for (float rate : {44100.0f, 0.0f, nan})
                    {
                        const Filter f = designed(type, rate, frequency, q, gain);
                        ASSERT_TRUE(isFiniteAndStable(f)) << describe({type, frequency, q, gain}, rate);
                    }
}

// The output gain belongs to the numerator only. If it reached a1 or a2 it would move the poles
// and change the shape of the response, not just its level.
TEST(VicanekFilter, OutputGainScalesTheNumerator)
{
    Filter f = designed(Filter::peak, 48000.0f, 2000.0f, 1.0f, 2.0f);
    Filter scaled = f;
    scaled.outputGain = 0.5f;
    // Assigning outputGain does not touch the coefficients; they take it up in this call.
    scaled.design();
    EXPECT_DOUBLE_EQ(scaled.b0, 0.5 * f.b0);
    EXPECT_DOUBLE_EQ(scaled.b1, 0.5 * f.b1);
    EXPECT_DOUBLE_EQ(scaled.b2, 0.5 * f.b2);
    EXPECT_EQ(scaled.a1, f.a1);
}

// The alternative numerators keep the structural zeros and unity of their types.
TEST(VicanekFilter, AnalogMagnitudeVariantsKeepTheirDCGain)
{
    for (int type : {0, 1, 2})
    {
        Filter f;
        f.type = type;
        f.sampleRate = 48000.0f;
        f.frequency = 2000.0f;
        // This is a setting of the filter that selects the numerator, not the function
        // analogMagnitude above. It has to be set before design(); Q and gain stay at their
        // defaults.
        f.analogMagnitude = 1;
        f.design();
        ASSERT_TRUE(isFiniteAndStable(f));
        EXPECT_NEAR(digitalMagnitude(f, 0.0), type == 0 ? 1.0 : 0.0, 1e-12) << "type " << type;
    }
}

// No type has the number 9, so there is no numerator to compute and b0 must stay as it was,
// without outputGain. Were the gain applied to the retained value, b0 would triple here and again
// with each further design().
TEST(VicanekFilter, UnknownTypeKeepsItsNumerator)
{
    Filter f = designed(Filter::peak, 44100.0f, 1000.0f, 1.0f, 2.0f);
    const double b0 = f.b0;
    f.type = 9;
    f.outputGain = 3.0f;
    f.design();
    EXPECT_EQ(f.b0, b0);
}

// A steady sine at the design frequency comes out scaled by the matched gain: the processing
// loop runs the difference equation the coefficients describe.
TEST(VicanekFilter, SineAtTheDesignFrequencyIsScaledByTheMatchedGain)
{
    for (float rate : {44100.0f, 96000.0f, 192000.0f})
    {
        Filter f = designed(Filter::peak, rate, 1000.0f, 1.0f, 4.0f);
        const double w0 = designOmega(rate, 1000.0f);
        // One second of signal. The level is read from the second half only, after the filter's
        // start-up transient has died away.
        const int n = static_cast<int>(rate);
        std::vector<double> signal(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            signal[static_cast<std::size_t>(i)] = std::sin(w0 * i);
        f.process(signal.data(), signal.data(), n);
        double peakLevel = 0.0;
        for (int i = n / 2; i < n; ++i)
            peakLevel = std::max(peakLevel, std::fabs(signal[static_cast<std::size_t>(i)]));
        // A sampled maximum can miss the crest, but at 44100 Hz the 1000 Hz tone has 44.1 samples
        // per period and passes through 441 different phases, so some sample comes close enough
        // for this tolerance.
        EXPECT_NEAR(peakLevel, 4.0, 1e-3) << "rate " << rate;
    }
}

// Repeatable test noise in the range -0.5 up to, but not including, 0.5. The seed is fixed, so a
// shorter run is the beginning of a longer one and failures can be reproduced.
std::vector<double> noise(int n)
{
    std::vector<double> v(static_cast<std::size_t>(n));
    uint32_t state = 12345;
    for (auto& x : v)
    {
        // The product wraps modulo 2^32, which is well defined for unsigned types. The first state
        // is 87628868, and divided by 2^32 less 0.5 it gives about -0.48.
        state = state * 1664525u + 1013904223u;
        x = static_cast<double>(state) / 4294967296.0 - 0.5;
    }
    return v;
}

TEST(VicanekFilter, FloatAndInPlaceProcessingMatchTheDoublePath)
{
    const std::vector<double> input = noise(1000);
    Filter reference = designed(Filter::lowPass, 48000.0f, 3000.0f, 2.0f);
    // Copied before anything is processed, so the three filters start from the same state.
    Filter inPlace = reference;
    Filter single = reference;

    std::vector<double> expected(input.size());
    reference.process(input.data(), expected.data(), 1000);
    std::vector<double> buffer = input;
    inPlace.process(buffer.data(), buffer.data(), 1000);
    std::vector<float> floats(input.begin(), input.end());
    single.processFloat(floats.data(), floats.data(), 1000);

    // Rounding the input to float changes it, so the float path cannot be compared with the output
    // for the double input. This filter processes the rounded samples widened back to double. It
    // is designed afresh because the state of reference has already moved.
    Filter widened = designed(Filter::lowPass, 48000.0f, 3000.0f, 2.0f);
    std::vector<double> fromFloats(floats.size());
    std::vector<float> floatInput(input.begin(), input.end());
    std::vector<double> wideInput(floatInput.begin(), floatInput.end());
    widened.process(wideInput.data(), fromFloats.data(), 1000);
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ(buffer[i], expected[i]);
        ASSERT_EQ(floats[i], static_cast<float>(fromFloats[i])); // double arithmetic, rounded once
    }
}

// A series run gives what running each filter over the whole block in turn gives, in double and
// in float (rounded between the filters), for every group size, in place or not, and leaves the
// same states behind.
TEST(VicanekFilter, SeriesMatchesEachFilterInTurn)
{
    const std::vector<double> input = noise(700);
    const std::vector<float> floatInput(input.begin(), input.end());
    const Filter kinds[] = {designed(Filter::peak, 48000.0f, 1200.0f, 0.8f, 2.5f),
                            designed(Filter::lowPass, 48000.0f, 5000.0f, 0.9f),
                            designed(Filter::highPass, 48000.0f, 80.0f, 0.70710677f),
                            designed(Filter::peakGainScaledQ, 48000.0f, 400.0f, 1.5f, 0.3f),
                            designed(Filter::lowShelf, 48000.0f, 300.0f, 0.70710677f, 1.8f),
                            designed(Filter::bandPass, 48000.0f, 2000.0f, 3.0f),
                            designed(Filter::highShelf, 48000.0f, 3000.0f, 0.70710677f, 0.6f)};
    // A count of 0 is included: a series without filters has to copy its input to its output.
    for (int count = 0; count <= 7; ++count)
    {
        std::vector<Filter> sequential(kinds, kinds + count), series(kinds, kinds + count),
            floats(kinds, kinds + count), floatSeries(kinds, kinds + count);
        for (int k = 0; k < count; ++k)
        {
            // Some mixes below 1 and state from an earlier signal.
            const float mix = k % 3 == 1 ? 0.4f : 1.0f;
            // The same mix and state go into each of the four sets. A state other than zero shows
            // whether the series run loads it at the start.
            for (auto* set : {&sequential, &series, &floats, &floatSeries})
            {
                (*set)[static_cast<std::size_t>(k)].mix = mix;
                (*set)[static_cast<std::size_t>(k)].x1 = 0.1 * k;
                (*set)[static_cast<std::size_t>(k)].y2 = -0.05 * k;
            }
        }
        std::vector<double> expected = input;
        std::vector<float> expectedFloat = floatInput;
        for (int k = 0; k < count; ++k)
        {
            // Each filter finishes the whole block before the next one begins, and in the float
            // path the result is rounded to float in between. This defines what the series calls
            // must reproduce.
            sequential[static_cast<std::size_t>(k)].process(expected.data(), expected.data(), 700);
            floats[static_cast<std::size_t>(k)].processFloat(expectedFloat.data(), expectedFloat.data(), 700);
        }
        std::vector<Filter*> pointers, floatPointers;
        for (int k = 0; k < count; ++k)
        {
            // The pointers refer to elements of the vectors, so series and floatSeries must not be
            // resized while they are in use.
            pointers.push_back(&series[static_cast<std::size_t>(k)]);
            floatPointers.push_back(&floatSeries[static_cast<std::size_t>(k)]);
        }
        // Filled with a value the signal does not reach, so that samples left unwritten stand out.
        std::vector<double> out(700, 9.0);
        // Only the first 300 samples, while the reference ran 700 at once. Equal results therefore
        // also show that a block may be split anywhere the state is carried over. The double path
        // writes to a separate buffer here, the float path works in place.
        Filter::processSeries(pointers.data(), count, input.data(), out.data(), 300);
        std::vector<float> floatOut = floatInput;
        Filter::processSeriesFloat(floatPointers.data(), count, floatOut.data(), floatOut.data(), 300);
        // The rest in place, continuing from the states left behind.
        std::copy(input.begin() + 300, input.end(), out.begin() + 300);
        Filter::processSeries(pointers.data(), count, out.data() + 300, out.data() + 300, 400);
        Filter::processSeriesFloat(floatPointers.data(), count, floatOut.data() + 300, floatOut.data() + 300, 400);
        EXPECT_EQ(out, expected) << count << " filters";
        EXPECT_EQ(floatOut, expectedFloat) << count << " filters";
        for (int k = 0; k < count; ++k)
        {
            const auto i = static_cast<std::size_t>(k);
            for (const Filter* f : {&series[i], &floatSeries[i]})
            {
                // The double series is compared with the double reference and the float series
                // with the float one, since rounding between filters gives later filters different
                // states.
                const Filter& reference = f == &series[i] ? sequential[i] : floats[i];
                EXPECT_EQ(f->x1, reference.x1);
                EXPECT_EQ(f->x2, reference.x2);
                EXPECT_EQ(f->y1, reference.y1);
                EXPECT_EQ(f->y2, reference.y2);
            }
        }
    }
}

// The recursion of a record's coefficients, run whatever its design, its state moved along: the
// reference for the flat designs, whose processing passes the input through instead.
std::vector<double> recursion(Filter& f, const std::vector<double>& input)
{
    std::vector<double> out(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        const double x = input[i];
        const double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
        // The older samples move first. If x1 or y1 were overwritten before being copied, both
        // delays would hold the newest value. The output uses the state from before the shift, and
        // mix is not considered.
        f.x2 = f.x1;
        f.x1 = x;
        f.y2 = f.y1;
        f.y1 = y;
        out[i] = y;
    }
    return out;
}

// Scales the largest error by the level of b, the reference, so one limit serves loud and quiet
// signals. For a = {3.1, 4} and b = {3, 4} it is 0.1 / 3.54, about 0.028. Both need the same
// length, and b must hold at least one value that is not zero.
double largestDifferenceOverRms(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0.0, sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        worst = std::max(worst, std::fabs(a[i] - b[i]));
        sum += b[i] * b[i];
    }
    return worst / std::sqrt(sum / static_cast<double>(b.size()));
}

// A peak at unity gain is 1 at every frequency: processing passes the input on unchanged, within
// rounding of what its recursion gives, and leaves the state that recursion would, so a gain
// moved away from unity later continues as if the recursion had run all along (no click).
// Blocks of 1 and 2 samples included.
TEST(VicanekFilter, UnityPeaksPassTheInputAndKeepTheRecursionsState)
{
    const std::vector<double> input = noise(1200);
    const std::vector<double> head(input.begin(), input.begin() + 600), tail(input.begin() + 600, input.end());
    for (const int type : {int(Filter::peak), int(Filter::peakGainScaledQ)})
        for (const float rate : {44100.0f, 96000.0f, 192000.0f})
            for (const float frequency : {40.0f, 1000.0f, 18000.0f})
                for (const float q : {0.045f, 0.70710677f, 10.0f})
                {
                    const std::string where = describe({type, frequency, q, 1.0f}, rate);
                    Filter f = designed(type, rate, frequency, q);
                    ASSERT_TRUE(f.isFlat()) << where;
                    Filter unity = f;
                    const std::vector<double> expectedHead = recursion(unity, head);
                    // Continues from the state the unity recursion left after the head, which
                    // makes it the reference for raising the gain in mid-signal.
                    Filter boost = designed(type, rate, frequency, q, 2.0f);
                    boost.x1 = unity.x1;
                    boost.x2 = unity.x2;
                    boost.y1 = unity.y1;
                    boost.y2 = unity.y2;
                    const std::vector<double> expectedTail = recursion(boost, tail);

                    std::vector<double> out(input.size());
                    int done = 0;
                    // The blocks add up to the 600 samples of the head. A block of 1 is shorter
                    // than the two samples of history, so the older value has to come from the
                    // previous state instead of from the block.
                    for (const int block : {1, 2, 597})
                    {
                        f.process(input.data() + done, out.data() + done, block);
                        done += block;
                    }
                    // Passing through must be bit-exact, whereas the recursion only comes close to
                    // the input because its rounding errors accumulate. That is why the next check
                    // has a tolerance.
                    EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + 600), head) << where;
                    EXPECT_LT(largestDifferenceOverRms(head, expectedHead), 1e-8) << where;

                    f.gain = 2.0f;
                    // Changes the coefficients and leaves the state alone. The state kept while
                    // flat may differ from that of the recursion by rounding, and the boosted
                    // filter carries this on, hence a limit below instead of equality.
                    f.design();
                    ASSERT_FALSE(f.isFlat()) << where;
                    f.process(tail.data(), out.data() + 600, 600);
                    EXPECT_LT(largestDifferenceOverRms(std::vector<double>(out.begin() + 600, out.end()), expectedTail),
                              1e-6)
                        << where;
                }
}

// Flat filters among others in a series give what each filter in turn gives, in double and in
// float, and only the peaks away from unity gain are no longer flat.
TEST(VicanekFilter, SeriesWithUnityPeaksMatchesEachFilterInTurn)
{
    const std::vector<double> input = noise(500);
    const std::vector<float> floatInput(input.begin(), input.end());
    const Filter unity = designed(Filter::peak, 48000.0f, 1000.0f, 0.70710677f);
    const Filter lowPass = designed(Filter::lowPass, 48000.0f, 5000.0f, 0.9f);
    const Filter boost = designed(Filter::peakGainScaledQ, 48000.0f, 400.0f, 1.5f, 1.5f);
    // A peak at gain 1 whose outputGain is 0.5 multiplies the signal by one half. Treating it as
    // flat would lose that factor, so isFlat() has to take outputGain into account.
    Filter quieter = unity;
    quieter.outputGain = 0.5f;
    quieter.design();
    EXPECT_TRUE(unity.isFlat());
    EXPECT_FALSE(lowPass.isFlat());
    EXPECT_FALSE(boost.isFlat());
    EXPECT_FALSE(quieter.isFlat());
    // The chains cover flat filters alone, flat ones at both ends and between others, and a single
    // flat one among filters that change the signal. In the first chain the output still has to be
    // filled although no filter alters anything.
    const std::vector<std::vector<Filter>> chains = {
        {unity, unity, unity},
        {unity, lowPass, unity, boost, quieter, unity},
        {lowPass, boost, lowPass, unity, boost},
    };
    for (std::size_t c = 0; c < chains.size(); ++c)
    {
        std::vector<Filter> sequential = chains[c], series = chains[c], floats = chains[c], floatSeries = chains[c];
        std::vector<double> expected = input;
        std::vector<float> expectedFloat = floatInput;
        std::vector<Filter*> pointers, floatPointers;
        for (std::size_t k = 0; k < chains[c].size(); ++k)
        {
            sequential[k].process(expected.data(), expected.data(), 500);
            floats[k].processFloat(expectedFloat.data(), expectedFloat.data(), 500);
            pointers.push_back(&series[k]);
            floatPointers.push_back(&floatSeries[k]);
        }
        const auto count = static_cast<int32_t>(pointers.size());
        std::vector<double> out(500);
        Filter::processSeries(pointers.data(), count, input.data(), out.data(), 500);
        std::vector<float> floatOut = floatInput;
        Filter::processSeriesFloat(floatPointers.data(), count, floatOut.data(), floatOut.data(), 500);
        EXPECT_EQ(out, expected) << "chain " << c;
        EXPECT_EQ(floatOut, expectedFloat) << "chain " << c;
        for (std::size_t k = 0; k < chains[c].size(); ++k)
        {
            // Input and output history are both sampled, so a flat filter that passed the signal
            // on without updating its state would fail here.
            EXPECT_EQ(series[k].y1, sequential[k].y1) << "chain " << c << ", filter " << k;
            EXPECT_EQ(series[k].x2, sequential[k].x2) << "chain " << c << ", filter " << k;
            EXPECT_EQ(floatSeries[k].y2, floats[k].y2) << "chain " << c << ", filter " << k;
        }
    }
}

// The state keeps the filtered signal whatever the mix, so moving the mix is click-free: after
// the switch the output is what a filter at full mix produces.
TEST(VicanekFilter, MixZeroPassesTheInputWhileTheStateFollows)
{
    const std::vector<double> input = noise(600);
    Filter mixed = designed(Filter::highPass, 44100.0f, 500.0f, 0.70710677f);
    Filter full = mixed;
    // Set after the design and without a new one, since the mix acts during processing and not on
    // the coefficients.
    mixed.mix = 0.0f;

    std::vector<double> dry(300);
    std::vector<double> wet(300);
    mixed.process(input.data(), dry.data(), 300);
    full.process(input.data(), wet.data(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(dry[static_cast<std::size_t>(i)], input[static_cast<std::size_t>(i)]);

    // The first 300 samples were heard dry, yet from here on the output must equal that of full,
    // bit for bit. This works only if the recursion ran on its own filtered values during the dry
    // part.
    mixed.mix = 1.0f;
    mixed.process(input.data() + 300, dry.data(), 300);
    full.process(input.data() + 300, wet.data(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(dry[static_cast<std::size_t>(i)], wet[static_cast<std::size_t>(i)]);

    mixed.mix = 0.25f;
    const double x = 0.3;
    double y = 0.0;
    // Taken before the call, because process() moves the state that the hand-computed value needs.
    Filter probe = mixed;
    mixed.process(&x, &y, 1);
    const double filtered =
        probe.b0 * x + probe.b1 * probe.x1 + probe.b2 * probe.x2 - probe.a1 * probe.y1 - probe.a2 * probe.y2;
    EXPECT_DOUBLE_EQ(y, 0.75 * x + 0.25 * filtered);
    // The state receives the filtered sample, not the mixed output. Feeding the mixed one back
    // would change the response with the mix.
    EXPECT_DOUBLE_EQ(mixed.y1, filtered);
}

// Parameters may change while a signal runs, so design() must leave the history alone; clearing it
// would cause a jump. Only reset() sets it to zero.
TEST(VicanekFilter, RedesignKeepsTheStateAndResetClearsIt)
{
    Filter f = designed(Filter::lowPass, 44100.0f, 1000.0f, 0.70710677f);
    const std::vector<double> input = noise(64);
    std::vector<double> out(64);
    f.process(input.data(), out.data(), 64);
    const double y1 = f.y1;
    f.frequency = 2000.0f;
    f.design();
    EXPECT_EQ(f.y1, y1);
    f.reset();
    EXPECT_EQ(f.x1, 0.0);
    EXPECT_EQ(f.x2, 0.0);
    EXPECT_EQ(f.y1, 0.0);
    EXPECT_EQ(f.y2, 0.0);
}

// initPeak() leaves the filter designed, as the magnitude is read without a call to design(). The
// level at the design frequency is the gain whatever Q results from the scaling.
TEST(VicanekFilter, InitPeakScalesQByTheGain)
{
    Filter f;
    f.initPeak(48000.0f, 1000.0f, 0.70710677f, 4.0f, 1.0f);
    EXPECT_EQ(f.type, Filter::peakGainScaledQ);
    EXPECT_EQ(f.mix, 1.0f);
    EXPECT_NEAR(digitalMagnitude(f, designOmega(48000.0f, 1000.0f)), 4.0, 1e-6);
    f.setGainDecibels(-6.0f);
    // -6 dB is 10^(-6/20) = 0.501187 as a factor.
    EXPECT_NEAR(f.gain, 0.501187f, 1e-6f);
}

} // namespace
