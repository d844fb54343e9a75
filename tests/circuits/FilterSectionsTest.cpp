/*
 * Tests the filter sections of order zero, one and two on their own: gain figures, magnitude
 * responses, sample processing, history handling and printed text. Analog coefficients are stored
 * in ascending powers of s, and the digital ones are either set by hand or derived from them by
 * the bilinear transform. Expected values come from hand-worked cases, a difference equation
 * written out in the test, or the separate evaluation in FilterResponse.
 */
#include "circuits/FilterSections.h"
#include "circuits/BilinearTransform.h"
#include "tests/circuits/FilterResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace PyraneLib;

namespace
{

// Overwrites as many coefficients as the vectors hold and leaves any later ones as they were. The
// vectors must not be longer than the section's arrays.
template <typename Section>
void setAnalog(Section& section, std::vector<double> numerator, std::vector<double> denominator)
{
    for (size_t k = 0; k < numerator.size(); ++k)
        section.analogNumerator[k] = numerator[k];
    for (size_t k = 0; k < denominator.size(); ++k)
        section.analogDenominator[k] = denominator[k];
}

// Must follow setAnalog, since it derives the digital coefficients from the analog ones stored at
// that moment. The denominator goes before the numerator in both the input and the output pair.
template <typename Section> void digitise(Section& section, float rate)
{
    bilinearTransformByOrder(rate, section.analogDenominator.data(), section.analogNumerator.data(),
                             section.digitalDenominator.data(), section.digitalNumerator.data(), section.getOrder());
}

// Coefficients ascend in powers of s, so {500, 1, 0} means s + 500.
struct GainCase
{
    std::vector<double> numerator;
    std::vector<double> denominator;
    double expected;
};

} // namespace

TEST(ZeroOrderSection, ScalesEverySample)
{
    TZeroOrderFilter<double> section;
    section.digitalNumerator[0] = 0.5;
    EXPECT_EQ(section.getNormalisationGain(), 0.5);
    for (const double x : {1.0, -3.0, 0.25})
        EXPECT_EQ(section.processSample(x), 0.5 * x);
}

// Compares n[0]/d[0], the gain at frequency zero, with n[1]/d[1], the gain at infinite frequency.
// The larger magnitude wins and keeps its sign: 2 against -3 gives -3. A zero denominator under a
// nonzero numerator gives infinity, as 1/0 beats 6/3 = 2.
TEST(FirstOrderSection, NormalisationGainIsTheLargestRatio)
{
    const std::vector<GainCase> cases{
        {{2.0, -3.0}, {1.0, 1.0}, -3.0}, {{2.0, 2.0}, {1.0, 1.0}, 2.0},
        {{0.0, 0.0}, {1.0, 1.0}, 0.0},   {{6.0, 1.0}, {3.0, 0.0}, std::numeric_limits<double>::infinity()},
        {{0.0, 1.0}, {0.0, 1.0}, 1.0}, // 0/0 never wins
    };
    for (const auto& c : cases)
    {
        TBilinearFilterExtended<double> section;
        setAnalog(section, c.numerator, c.denominator);
        EXPECT_EQ(section.getNormalisationGain(), c.expected) << c.numerator[0] << " " << c.numerator[1];
    }
}

// Zeros and poles are paired in order of size, each pair counts as at least 1, and the leading
// coefficient multiplies the result. The pairing matters: matching 3000 with 10 and 50 with 100
// would give 300 instead of 5 * 30 = 150.
TEST(SecondOrderSection, NormalisationGainFromZerosOverPoles)
{
    const std::vector<GainCase> cases{
        // Constant numerator: the ratio of constants, no roots needed.
        {{4.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, 4.0},
        // (s + 50)(s + 3000) over (s + 10)(s + 100): max(1, 50/10) * max(1, 3000/100) * 1
        {{150000.0, 3050.0, 1.0}, {1000.0, 110.0, 1.0}, 5.0 * 30.0},
        // Zeros -0.5 and -1 inside the poles give no boost: the leading coefficient alone
        {{2.0, 6.0, 4.0}, {1000.0, 110.0, 1.0}, 4.0},
        // Degree-one numerator (s + 500) over (s + 10)(s + 100): 500/10
        {{500.0, 1.0, 0.0}, {1000.0, 110.0, 1.0}, 50.0},
    };
    for (const auto& c : cases)
    {
        TBiquadraticFilter<double> section;
        setAnalog(section, c.numerator, c.denominator);
        // Root finding rounds, so the match is relative to the expected gain rather than exact.
        EXPECT_NEAR(section.getNormalisationGain(), c.expected, 1e-12 * c.expected) << c.numerator[1];
    }
}

// The closed-form magnitudes agree with the digital transfer function, and through the bilinear
// identity with the analog one.
TEST(Sections, MagnitudeResponsesMatchTheAnalogPrototype)
{
    constexpr float fs = 48000.0f;
    TBilinearFilterExtended<double> first;
    setAnalog(first, {300.0, 0.5}, {2000.0, 1.0});
    digitise(first, fs);
    TBiquadraticFilter<double> second;
    setAnalog(second, {4.0e6, 100.0, 1.0}, {1.0e8, 2000.0, 1.0});
    digitise(second, fs);

    // Eighteen frequencies, evenly spaced on a logarithmic scale from 20 Hz to about 19.7 kHz, all
    // below half the sample rate.
    for (double f = 20.0; f < 20000.0; f *= 1.5)
    {
        const double w = 2.0 * std::numbers::pi * f / fs;
        const FilterResponse::Complex s(0.0, FilterResponse::warpedFrequency(w, fs));
        const double firstExpected =
            std::abs(FilterResponse::analog(first.analogNumerator.data(), first.analogDenominator.data(), 1, s));
        const double secondExpected =
            std::abs(FilterResponse::analog(second.analogNumerator.data(), second.analogDenominator.data(), 2, s));
        // The second argument selects decibels when true and a plain ratio when false. A relative
        // error of 1e-7 is about 8.7e-7 dB, so the decibel limit of 1e-6 for the second-order
        // section fits its linear one.
        EXPECT_NEAR(first.getMagnitudeResponse(w, false), firstExpected, 1e-9 * firstExpected) << f;
        EXPECT_NEAR(second.getMagnitudeResponse(w, false), secondExpected, 1e-7 * secondExpected) << f;
        EXPECT_NEAR(first.getMagnitudeResponse(w, true), 20.0 * std::log10(firstExpected), 1e-7) << f;
        EXPECT_NEAR(second.getMagnitudeResponse(w, true), 20.0 * std::log10(secondExpected), 1e-6) << f;
    }
}

TEST(Sections, ProcessSampleRunsDirectFormOne)
{
    TBiquadraticFilter<double> section;
    section.digitalNumerator = {0.5, 0.25, -0.125};
    section.digitalDenominator = {1.0, -0.5, 0.25};
    const std::vector<double> input{1.0, 0.0, 2.0, -1.0, 0.0, 0.0};
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (const double x : input)
    {
        const double expected = 0.5 * x + 0.25 * x1 - 0.125 * x2 + 0.5 * y1 - 0.25 * y2;
        EXPECT_DOUBLE_EQ(section.processSample(x), expected);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = expected;
    }
    // Index 1 holds the newest past value and index 2 the one before it. The input ends with two
    // zeros, so both input entries must be zero while the output entries are still ringing.
    EXPECT_EQ(section.xHistory[1], 0.0);
    EXPECT_EQ(section.xHistory[2], 0.0);
    EXPECT_DOUBLE_EQ(section.yHistory[1], y1);
    EXPECT_DOUBLE_EQ(section.yHistory[2], y2);

    // Both kinds keep two past values, so history moves between them whole.
    TBilinearFilterExtended<double> first;
    first.copyHistoriesFrom(section);
    EXPECT_EQ(first.yHistory, section.yHistory);
    EXPECT_EQ(first.xHistory, section.xHistory);
    section.resetHistories();
    EXPECT_EQ(section.yHistory, (std::array<double, 3>{}));
}

// The bar is as wide as the polynomials, 40 characters here, and the indent of 20 matches the
// length of the label before the bar, so the three lines align.
TEST(Sections, DigitalTransferFunctionText)
{
    TBiquadraticFilter<double> section;
    section.digitalNumerator = {1.0, 2.0, 1.0};
    section.digitalDenominator = {1.0, 0.0, 0.25};
    const std::string numerator = "1.000000 + 2.000000*z^-1 + 1.000000*z^-2";
    const std::string denominator = "1.000000 + 0.000000*z^-1 + 0.250000*z^-2";
    ASSERT_EQ(numerator.size(), 40u);
    const std::string indent(20, ' ');
    EXPECT_EQ(std::string(section.getDigitalTransferFunctionText().toUTF8()),
              "\n" + indent + numerator + "\nDigital Filter TF = " + std::string(40, '-') + "\n" + indent +
                  denominator + "\n");
}

// The bar takes the width of the longer polynomial: the minus sign makes the numerator 22
// characters against 21 below. The gain is -3 because -3/1 outweighs 2/1.
TEST(Sections, DescriptionCarriesTheNormalisationGain)
{
    TBilinearFilterExtended<double> section;
    setAnalog(section, {2.0, -3.0}, {1.0, 1.0});
    const std::string numerator = "2.000000 + -3.000000*s";
    const std::string denominator = "1.000000 + 1.000000*s";
    const std::string indent(19, ' ');
    EXPECT_EQ(std::string(section.getDescription().toUTF8()), "\n" + indent + numerator +
                                                                  "\nAnalog Filter TF = " + std::string(22, '-') +
                                                                  " Gain = -3.000000\n" + indent + denominator + "\n");

    // The plain coefficient holder prints the same layout but no gain.
    TFilterCoefficients<double> holder(2);
    holder.analogNumerator = {1.0, 0.0, 1.5};
    holder.analogDenominator = {1.0, 2.0, 1.0};
    EXPECT_EQ(std::string(holder.getDescription().toUTF8()),
              "\n" + indent + "1.000000 + 0.000000*s + 1.500000*s^2\nAnalog Filter TF = " + std::string(36, '-') +
                  "\n" + indent + "1.000000 + 2.000000*s + 1.000000*s^2\n");
}
