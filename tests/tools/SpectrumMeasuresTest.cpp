/*
 * Checks the tone analysis and the band-power share against signals whose right answer can be
 * worked out on paper. Sines are summed at known frequencies, amplitudes and phases, rounded to
 * float as the measures take them, and the result is compared with a closed form in decibels or as
 * a power ratio. The tone tests take their length from toneLength, so the analysis window is long
 * enough to separate harmonics from their neighbours. Parameterised suites hold the sine mixtures,
 * while single tests cover a distortion curve, the window length, noise and silence.
 */
#include <gtest/gtest.h>

#include "tests/support/UniformNoise.h"
#include "tools/SpectrumMeasures.h"

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

using namespace SpectrumMeasures;

namespace
{

struct Partial
{
    double hz;
    double amplitude;
    double phase = 0.0;
};

// Sample i is taken at time i / rate, with phases in radians. The sum is kept in double and
// rounded once at the end, so float rounding enters only once per sample. The offset is a constant
// added to each sample.
std::vector<float> sumOf(const std::vector<Partial>& partials, double rate, std::size_t n, double offset = 0.0)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        double v = offset;
        for (const Partial& p : partials)
            v += p.amplitude * std::sin(2.0 * std::numbers::pi * p.hz * static_cast<double>(i) / rate + p.phase);
        x[i] = static_cast<float>(v);
    }
    return x;
}

// For amplitude ratios, hence the factor 20: 0.01 gives -40 dB. A ratio of powers needs 10
// instead.
double db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Harmonic amplitudes are relative to the fundamental, so {2, 0.1} at 220 Hz means 440 Hz at a
// tenth of its level.
struct HarmonicCase
{
    double rate;
    double fundamental;
    std::vector<Partial> harmonics; // hz holds the harmonic's number
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints.
void PrintTo(const HarmonicCase& c, std::ostream* os)
{
    *os << c.fundamental << " Hz at " << c.rate << " Hz, " << c.harmonics.size() << " harmonics";
}

class HarmonicSeries : public ::testing::TestWithParam<HarmonicCase>
{
};

} // namespace

// A sine with harmonics of known amplitudes: THD is the root of their powers over the fundamental,
// whatever their phases and wherever they fall between bins; nothing else is found.
TEST_P(HarmonicSeries, ThdIsThePowerOfTheHarmonicsOverTheFundamental)
{
    const HarmonicCase& c = GetParam();
    const double amplitude = 0.3;
    std::vector<Partial> partials{{c.fundamental, amplitude}};
    double power = 0.0;
    for (const Partial& h : c.harmonics)
    {
        partials.push_back({h.hz * c.fundamental, amplitude * h.amplitude, h.phase});
        // A sine's power goes with its amplitude squared, and the common factors cancel in the
        // ratio to the fundamental. Amplitudes 0.2, 0.05 and 0.02 add up to 0.04 + 0.0025 + 0.0004
        // = 0.0429, or -13.68 dB.
        power += h.amplitude * h.amplitude;
    }
    const std::size_t n = toneLength(c.rate);
    const std::vector<float> x = sumOf(partials, c.rate, n);
    const Tone tone = analyseTone(x.data(), n, c.rate, c.fundamental);
    EXPECT_NEAR(tone.thdDb, 10.0 * std::log10(power), 0.01);
    EXPECT_LT(tone.inharmonicDbc, -110.0);
}

// Each harmonic must stay below half the rate, or it would fold to another frequency and no longer
// count as one. The tightest cases are 100 x 220 = 22000 Hz under 22050 Hz, and 47 x 997 = 46859
// Hz under 48000 Hz.
INSTANTIATE_TEST_SUITE_P(
    Cases, HarmonicSeries,
    ::testing::Values(HarmonicCase{48000.0, 220.0, {{2, 0.1}}}, HarmonicCase{48000.0, 220.0, {{3, 0.01, 1.0}}},
                      HarmonicCase{48000.0, 997.0, {{2, 0.2, 0.3}, {3, 0.05, 2.0}, {7, 0.02, 4.0}}},
                      HarmonicCase{44100.0, 220.0, {{2, 0.03}, {5, 0.03, 1.5}, {100, 0.01}}},
                      HarmonicCase{96000.0, 997.0, {{2, 0.001}, {47, 0.0003, 0.7}}},
                      HarmonicCase{48000.0, 82.41, {{2, 0.5, 0.1}, {4, 0.25, 0.2}, {8, 0.125, 0.3}}}));

// A cubic curve on a cosine, y = x - c x^3: cos^3 = (3 cos + cos 3t) / 4 gives a fundamental of
// A - 3cA^3/4 and a third harmonic of -cA^3/4, and nothing else.
TEST(SpectrumMeasures, ThdOfACubicCurveIsItsClosedForm)
{
    const double rate = 48000.0;
    const std::size_t n = toneLength(rate);
    for (const double amplitude : {0.1, 0.5, 1.0})
        for (const double c : {0.05, 0.3})
        {
            std::vector<float> y(n);
            for (std::size_t i = 0; i < n; ++i)
            {
                const double x = amplitude * std::cos(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / rate);
                y[i] = static_cast<float>(x - c * x * x * x);
            }
            // With amplitude 1 and c = 0.3 the third harmonic is 0.075 and the fundamental 1 - 3 x
            // 0.075 = 0.775, so the expected THD is 20 log10(0.075 / 0.775) = -20.28 dB. The minus
            // sign of the third harmonic drops out, as only its size counts.
            const double third = c * amplitude * amplitude * amplitude / 4.0;
            const Tone tone = analyseTone(y.data(), n, rate, 220.0);
            EXPECT_NEAR(tone.thdDb, db(third / (amplitude - 3.0 * third)), 0.01) << amplitude << ", " << c;
        }
}

namespace
{

struct InharmonicCase
{
    const char* what;
    std::vector<Partial> others; // beside a 997 Hz sine of amplitude 1
    double offset;
    double expectedDbc; // of the strongest one found
    double expectedHz;
};

void PrintTo(const InharmonicCase& c, std::ostream* os)
{
    *os << c.what;
}

class StrongestInharmonic : public ::testing::TestWithParam<InharmonicCase>
{
};

} // namespace

TEST_P(StrongestInharmonic, IsFoundAtItsLevelAndFrequency)
{
    const InharmonicCase& c = GetParam();
    const double rate = 48000.0;
    // The fundamental is 0.25 rather than 1, so the other amplitudes are scaled by it too and the
    // expected levels stay relative to the fundamental. The offset is not scaled.
    std::vector<Partial> partials{{997.0, 0.25}};
    for (const Partial& p : c.others)
        partials.push_back({p.hz, 0.25 * p.amplitude, p.phase});
    const std::size_t n = toneLength(rate);
    const std::vector<float> x = sumOf(partials, rate, n, c.offset);
    const Tone tone = analyseTone(x.data(), n, rate, 997.0);
    EXPECT_NEAR(tone.inharmonicDbc, c.expectedDbc, 0.05);
    // The frequency may be off by at most one bin, rate / n.
    EXPECT_NEAR(tone.inharmonicHz, c.expectedHz, rate / static_cast<double>(n));
}

// Harmonics of 997 Hz lie at 1994 and 2991 Hz. In the first case they are louder than the 3412 Hz
// tone but must be passed over. A tone at 2992 Hz is within the harmonic half-width and is
// skipped, leaving the one at -80 dB, while 2004 Hz is 10 Hz away and must be reported. Test names
// use the index because the descriptions contain spaces, which GoogleTest names may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrongestInharmonic,
    ::testing::Values(
        InharmonicCase{"a folded harmonic beside real ones",
                       {{1994.0, 0.1}, {3412.0, 0.004}, {2991.0, 0.03}},
                       0.0,
                       db(0.004),
                       3412.0},
        InharmonicCase{"the louder of two, between bins", {{577.3, 0.001}, {20000.7, 0.01}}, 0.0, -40.0, 20000.7},
        InharmonicCase{
            "a tone 1 Hz beside a harmonic is the harmonic's", {{2992.0, 0.01}, {8123.0, 0.0001}}, 0.0, -80.0, 8123.0},
        InharmonicCase{"a tone 10 Hz beside a harmonic counts in full", {{2004.0, 0.001}}, 0.0, -60.0, 2004.0},
        InharmonicCase{"an offset is the harmonic at 0 Hz", {{150.0, 0.00001}}, 0.1, -100.0, 150.0},
        InharmonicCase{"hum below the fundamental", {{50.0, 0.0316}}, 0.0, db(0.0316), 50.0}),
    [](const ::testing::TestParamInfo<InharmonicCase>& info) { return "Case" + std::to_string(info.index); });

// A window long enough for 5 Hz half-widths at each rate, and a pure sine stays clean with it.
TEST(SpectrumMeasures, ToneLengthKeepsTheMainLobeInsideTheHarmonicWidth)
{
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0})
    {
        const std::size_t n = toneLength(rate);
        // A power of two has a single bit set, so clearing its lowest bit leaves zero.
        EXPECT_EQ(n & (n - 1), 0u);
        // The square root is the half-width of a Kaiser window's main lobe in bins, and rate / n
        // turns it into hertz. A higher rate therefore needs a longer window to keep the same
        // width.
        EXPECT_LE(std::sqrt(1.0 + kaiserBeta * kaiserBeta / (std::numbers::pi * std::numbers::pi)) * rate /
                      static_cast<double>(n),
                  harmonicHalfWidthHz);
        const std::vector<float> x = sumOf({{997.0, 0.5}}, rate, n);
        const Tone tone = analyseTone(x.data(), n, rate, 997.0);
        // The sine has no harmonics or other tones, so both readings show only what the analysis
        // and float rounding leave behind.
        EXPECT_LT(tone.thdDb, -120.0) << rate;
        EXPECT_LT(tone.inharmonicDbc, -110.0) << rate;
    }
}

namespace
{

// The low sine must lie below the 5 kHz split and the high one above it, since the expected share
// counts only the high one as upper power.
struct ShareCase
{
    double rate;
    double lowHz, lowAmplitude;
    double highHz, highAmplitude;
};

void PrintTo(const ShareCase& c, std::ostream* os)
{
    *os << c.lowHz << " and " << c.highHz << " Hz at " << c.rate << " Hz";
}

class ShareAbove : public ::testing::TestWithParam<ShareCase>
{
};

} // namespace

// Two sines either side of 5 kHz: the share is the upper one's power over both.
TEST_P(ShareAbove, IsTheUpperSinesShareOfThePower)
{
    const ShareCase& c = GetParam();
    const std::vector<float> x = sumOf({{c.lowHz, c.lowAmplitude}, {c.highHz, c.highAmplitude, 0.4}}, c.rate,
                                       static_cast<std::size_t>(c.rate * 2.3));
    // Amplitudes 0.1 and 0.2 give 0.04 / (0.04 + 0.01) = 0.8. The two equal sines at 4500 and 5600
    // Hz give 0.5 and lie close enough to the split to show power leaking across it.
    const double high = c.highAmplitude * c.highAmplitude;
    EXPECT_NEAR(shareAbove(x.data(), x.size(), c.rate, 5000.0), high / (high + c.lowAmplitude * c.lowAmplitude), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareAbove,
                         ::testing::Values(ShareCase{48000.0, 110.0, 0.5, 7000.0, 0.05},
                                           ShareCase{48000.0, 4500.0, 0.3, 5600.0, 0.3},
                                           ShareCase{44100.0, 1000.0, 0.1, 15000.0, 0.2},
                                           ShareCase{96000.0, 82.41, 0.8, 40000.0, 0.001}));

// White noise spreads its power evenly up to the Nyquist frequency; silence has no share.
TEST(SpectrumMeasures, ShareOfWhiteNoiseIsTheShareOfTheBand)
{
    const double rate = 48000.0;
    const std::vector<float> noise = PyraneTest::uniformNoise<float>(240000, 47);
    // Of the 24 kHz up to Nyquist, 19 lie above 5 kHz, a share of 0.792. The estimate from random
    // samples scatters less the longer the signal is, so 240000 samples get a tolerance ten times
    // tighter than the 3000 below.
    EXPECT_NEAR(shareAbove(noise.data(), noise.size(), rate, 5000.0), 19.0 / 24.0, 0.005);
    EXPECT_NEAR(shareAbove(noise.data(), noise.size(), rate, 12000.0), 0.5, 0.005);
    // Shorter than one analysis frame.
    EXPECT_NEAR(shareAbove(noise.data(), 3000, rate, 5000.0), 19.0 / 24.0, 0.05);
    // Total power is zero here, so a plain division would give NaN, which fails this exact
    // comparison.
    const std::vector<float> silence(10000, 0.0f);
    EXPECT_EQ(shareAbove(silence.data(), silence.size(), rate, 5000.0), 0.0);
}
