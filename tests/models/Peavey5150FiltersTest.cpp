/*
 * Compares the filters of an amplifier model with reference coefficients and magnitudes, first as
 * analog transfer functions and then as digital filters. Each network is built for a given source
 * resistance and read at set frequencies; expectDigitalFollowsAnalog and
 * expectCascadeFollowsAnalog then tie the digital form to the same polynomials through the
 * bilinear frequency warp. Fixed networks pass through checkFixed, while knob networks come from
 * makeKnobFilter or tonestackAt with their coefficients ready. Further tests cover what the rows
 * cannot show: stability over the knob travel, levels that rise steadily with a knob, and no
 * rebuild for an unchanged value.
 */
#include "models/Peavey5150Filters.h"
#include "circuits/FilterFactorizerWrapper.h"
#include "tests/models/AnalogResponse.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

using namespace PyraneLib;

namespace
{

using namespace AnalogResponse;
constexpr float rate = 96000.0f;
constexpr std::array<double, 6> fixedFrequencies{20.0, 100.0, 1000.0, 5000.0, 10000.0, 20000.0};
constexpr std::array<double, 6> knobFrequencies{20.0, 100.0, 500.0, 1000.0, 3000.0, 10000.0};

template <typename Filter> double analogMagnitude(const Filter& f, double hz)
{
    return std::abs(analog(f, Complex(0.0, 2.0 * pi * hz)));
}

// The digital response at w against the analog one at 2 fs tan(w/2), relative.
template <typename Filter> void expectDigitalFollowsAnalog(const Filter& f)
{
    // The rate comes from the filter, so the check also holds after setSampleRate. For 30 kHz at
    // 96 kHz, w = 1.963 and the analog side is taken at 192000 tan(0.982) = 287350 rad/s, about
    // 45.7 kHz. Comparing both sides at the same hz would fail, because the bilinear map
    // compresses the frequency axis.
    const double fs = f.getSampleRate();
    for (const double hz : {20.0, 300.0, 2000.0, 9000.0, 30000.0})
    {
        const double w = 2.0 * pi * hz / fs;
        const Complex expected = warpedAnalog(f, w, fs);
        // A sixth-order direct form near z = 1 keeps about five digits at 20 Hz.
        EXPECT_NEAR(std::abs(digital(f, w) - expected) / std::abs(expected), 0.0, 2e-5) << hz << " Hz";
    }
}

double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// Taking the ratio in decibels makes the tolerance relative, so tiny and large magnitudes are held
// to the same 0.05 dB, about 0.6 percent.
void expectMagnitudeRow(double measured, double expected, double hz)
{
    // The rows carry four significant digits.
    EXPECT_NEAR(decibels(measured / expected), 0.0, 0.05) << hz << " Hz: " << measured << " vs " << expected;
}

// --- fixed networks -------------------------------------------------------------------------

struct FixedCase
{
    const char* name;
    // Index k holds the coefficient of s^k. Both lists need the same length, with zeros filling up
    // the numerator, because checkFixed walks them with one index.
    std::vector<double> numerator, denominator; // at the model's source resistance
    std::array<double, 6> magnitudes;           // at fixedFrequencies
};

template <typename Filter> void checkFixed(const Filter& f, const FixedCase& c)
{
    SCOPED_TRACE(c.name);
    // This must stop the check before the loop, which uses the expected size to index the filter's
    // arrays.
    ASSERT_EQ(c.numerator.size(), f.analogNumerator.size());
    for (size_t k = 0; k < c.numerator.size(); ++k)
    {
        // The tolerance is relative, so an expected 0 allows no error: a term absent from the
        // network must be exactly 0.
        EXPECT_NEAR(f.analogNumerator[k], c.numerator[k], 1e-8 * std::abs(c.numerator[k])) << "b" << k;
        EXPECT_NEAR(f.analogDenominator[k], c.denominator[k], 1e-8 * std::abs(c.denominator[k])) << "a" << k;
    }
    for (size_t i = 0; i < fixedFrequencies.size(); ++i)
        expectMagnitudeRow(analogMagnitude(f, fixedFrequencies[i]), c.magnitudes[i], fixedFrequencies[i]);
    EXPECT_EQ(f.analogNumerator[0], 0.0) << "no DC passes";
    expectDigitalFollowsAnalog(f);
}

TEST(Peavey5150FixedFilters, CoefficientsAndMagnitudesAtTheModelsSourceResistances)
{
    checkFixed(Peavey5150InputFilter(5000.0, rate),
               {"input",
                {0, 336483.9344, 277.9016627, 2.46147541e-05, 0},
                {336483.9344, 345871.2299, 287.9761101, 0.00419788682, 2.89369123e-09},
                {0.9737, 0.9754, 0.9782, 0.898, 0.7345, 0.4808}});
    checkFixed(Peavey5150Interstage23Lead(38461.538461538, rate),
               {"interstage 23",
                {0, 4078.244186, 0.3078288809, 0},
                {4078244.186, 6487.909771, 0.4794269126, 3.747465596e-07},
                {0.1235, 0.4553, 0.655, 0.6504, 0.6487, 0.646}});
    checkFixed(Peavey5150Interstage34Lead(97416.434577, rate),
               {"interstage 34",
                {0, 311.92832, 0.3249031845, 3.63363e-08, 0},
                {429653.3333, 1018.087761, 0.6593395225, 6.083470954e-05, 1.266240369e-09},
                {0.0902, 0.3619, 0.5154, 0.165, 0.05629, 0.01563}});
    checkFixed(Peavey5150Interstage45Lead(48672.566371681, rate),
               {"interstage 45",
                {0, 1062.376036, 0.0002979347027},
                {482898.1982, 12208.23015, 0.1158382642},
                {0.08303, 0.08688, 0.0869, 0.08343, 0.07478, 0.05596}});
    checkFixed(Peavey5150Interstage56Lead(121561.19, rate), {"interstage 56",
                                                             {0, 1.26951e+10, 113768874.8, 16.535376},
                                                             {9.6175e+11, 1.564924582e+11, 3076615217, 6836.793713},
                                                             {0.04664, 0.03747, 0.03698, 0.03689, 0.03663, 0.03563}});
    // The numerator starts at s^3, so the low end is blocked. In the midband the s^3 terms
    // dominate: -224.05 / 16.46 = -13.6, which accounts for the 13.67 at 1 kHz and for the
    // inversion tested next.
    checkFixed(Peavey5150FXLoop(654.1288352, rate),
               {"effects loop",
                {0, 0, 0, -224.0454354, -0.003472816451, 5.212417054e-12},
                {459470.412, 63946.63875, 2369.499534, 16.46454256, 7.278804399e-05, 1.086296845e-11},
                {10.01, 13.4, 13.67, 15.01, 18.36, 26.27}});
}

TEST(Peavey5150FixedFilters, EffectsLoopInvertsInTheMidband)
{
    const Peavey5150FXLoop f(654.1288352, rate);
    for (const double hz : {100.0, 300.0, 1000.0})
    {
        // A phase near inversion can come out close to pi or to -pi, so only its absolute value is
        // compared.
        const double phase = std::arg(analog(f, Complex(0.0, 2.0 * pi * hz)));
        EXPECT_GT(std::abs(phase), 2.6) << hz << " Hz"; // within about 30 degrees of inversion
    }
}

TEST(Peavey5150FixedFilters, NewSampleRateChangesOnlyTheDigitalCoefficients)
{
    Peavey5150Interstage34Lead f(97416.434577, 88200.0f);
    // These are copies, so they keep the old values while setSampleRate works on the filter's own
    // arrays. The analog side must stay exactly equal, since the circuit does not depend on the
    // rate.
    const auto analogA = f.analogDenominator, analogB = f.analogNumerator;
    const auto digitalA = f.digitalDenominator;
    f.setSampleRate(192000.0f);
    EXPECT_EQ(f.analogDenominator, analogA);
    EXPECT_EQ(f.analogNumerator, analogB);
    EXPECT_NE(f.digitalDenominator, digitalA);
    expectDigitalFollowsAnalog(f);
}

// --- knob networks ------------------------------------------------------------------------------

template <typename Filter> std::unique_ptr<Filter> makeKnobFilter(double r)
{
    auto f = std::make_unique<Filter>(r, rate);
    // The coefficients are computed before the filter is handed out, because some callers read
    // them, or pass the filter to the wrapper, without setting a knob first.
    f->computeCoefficients();
    return f;
}

TEST(Peavey5150Interstage12, GainRowsAcrossTheKnob)
{
    struct Row
    {
        float gain;
        std::array<double, 6> magnitudes;
    };
    const Row rows[] = {
        {0.0f, {0.003531, 0.004433, 0.011, 0.01895, 0.03218, 0.02161}},
        {0.25f, {0.03876, 0.04849, 0.117, 0.1905, 0.249, 0.1189}},
        {0.5f, {0.09736, 0.121, 0.2722, 0.3925, 0.3859, 0.1601}},
        {0.75f, {0.1978, 0.2427, 0.4659, 0.564, 0.4567, 0.1802}},
        {1.0f, {0.4576, 0.5478, 0.8078, 0.7995, 0.5268, 0.1914}},
    };
    // One filter serves every row, so each row also checks that nothing remains of the previous
    // gain.
    auto f = makeKnobFilter<Peavey5150Interstage12Lead>(39855.072463768);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.gain);
        f->setParameter(0, row.gain, true);
        EXPECT_EQ(f->analogNumerator[0], 0.0);
        for (size_t i = 0; i < knobFrequencies.size(); ++i)
            expectMagnitudeRow(analogMagnitude(*f, knobFrequencies[i]), row.magnitudes[i], knobFrequencies[i]);
        expectDigitalFollowsAnalog(*f);
    }
}

TEST(Peavey5150LinearizedPowerAmp, PresenceAndResonanceRows)
{
    struct Row
    {
        float presence, resonance;
        std::array<double, 6> magnitudes;
    };
    const Row rows[] = {
        {0.5f, 0.5f, {19.14, 19.75, 19.29, 18.31, 17.48, 16.2}},
        {0.0f, 0.5f, {19.14, 19.76, 19.1, 18.07, 17.23, 16.01}},
        {1.0f, 0.5f, {19.09, 19.34, 21.39, 22.95, 24.22, 20.74}},
        {0.5f, 0.0f, {15.85, 16.82, 17.86, 17.91, 17.72, 16.27}},
        {0.5f, 1.0f, {20.24, 20.59, 19.31, 18.2, 17.46, 16.2}},
    };
    auto f = makeKnobFilter<Peavey5150LinearizedPowerAmpLead>(57591.77426);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.presence << ", " << row.resonance);
        f->setParameter(0, row.presence, true);
        f->setParameter(1, row.resonance, true);
        for (size_t i = 0; i < knobFrequencies.size(); ++i)
            expectMagnitudeRow(analogMagnitude(*f, knobFrequencies[i]), row.magnitudes[i], knobFrequencies[i]);
        EXPECT_EQ(f->analogNumerator[5], 0.0);
        // At s = 0 only the constant terms remain. The row's first magnitude belongs to 20 Hz, not
        // 0 Hz, hence the 2 percent. The comparison keeps the sign, so an inverted gain would
        // fail.
        const double dc = f->analogNumerator[0] / f->analogDenominator[0];
        EXPECT_NEAR(dc, row.magnitudes[0], 0.02 * row.magnitudes[0]) << "passes DC";
        expectDigitalFollowsAnalog(*f);
    }
}

TEST(Peavey5150LinearizedPowerAmp, CoefficientsAreTheCircuitsOnesScaledByA0)
{
    // Presence leg P = (1 - 0.15384616) * 10 k, resonance leg Q = 0.15384616 * 1 M, R = 57591.77426,
    // evaluated from the circuit's polynomials independently of the filter's tables.
    auto f = makeKnobFilter<Peavey5150LinearizedPowerAmpLead>(57591.77426);
    // The quotient is taken in float; dividing in double would shift it by far more than the 1e-12
    // allowed below. It makes p about 8461.5 and q about 153846 ohms.
    const double t = 0.5f / 3.25f;
    const double p = (1.0 - t) * 10000.0, q = t * 1.0e6, r = 57591.77426;
    const double a0 =
        -2.50926724142905e29 - 4.28098634560525e24 * q - 8.33908467822955e22 * r - 1.89693566652795e18 * r * q;
    const double b0 = -3.92884534408457e30 - 8.99425272286664e25 * q;
    const double a5 = -5.63927416481306e-5 * p * q - 6.13086879204107e-10 * r * p * q;
    const double b4 = -6.01580163760266 * p * q;
    // Dividing both polynomials by a0 leaves the response unchanged and makes this element exactly
    // 1. Here b0 / a0 is about 19.08, close to the 19.14 listed for 20 Hz at the same knob
    // positions.
    EXPECT_EQ(f->analogDenominator[0], 1.0);
    EXPECT_NEAR(f->analogNumerator[0], b0 / a0, 1e-12 * std::abs(b0 / a0));
    EXPECT_NEAR(f->analogDenominator[5], a5 / a0, 1e-12 * std::abs(a5 / a0));
    EXPECT_NEAR(f->analogNumerator[4], b4 / a0, 1e-12 * std::abs(b4 / a0));
}

TEST(Peavey5150Tonestack, MidTravelCoefficientsAndMagnitudes)
{
    const std::array<double, 7> a{1.716476377e+22, 1.492231589e+22, 1.211015508e+20, 1.976754797e+17,
                                  9.335881657e+13, 8198961446,      2429.023766};
    const std::array<double, 7> b{0, 0, 4.555821882e+17, 4.623059763e+14, 1.620176733e+11, 21324828.76, 0};
    const std::array<double, 6> magnitudes{0.00302, 0.00374, 0.001583, 0.001755, 0.002399, 0.002587};
    // No knob is set, so these numbers also pin down the positions a new filter starts from.
    auto f = makeKnobFilter<Peavey5150TonestackLead>(12975.63457);
    // The arrays hold the network's coefficients over its a0.
    for (size_t k = 0; k < a.size(); ++k)
    {
        EXPECT_NEAR(f->analogDenominator[k], a[k] / a[0], 1e-12 * a[k] / a[0]) << "a" << k;
        EXPECT_NEAR(f->analogNumerator[k], b[k] / a[0], 1e-12 * b[k] / a[0]) << "b" << k;
    }
    for (size_t i = 0; i < knobFrequencies.size(); ++i)
        expectMagnitudeRow(analogMagnitude(*f, knobFrequencies[i]), magnitudes[i], knobFrequencies[i]);
    expectDigitalFollowsAnalog(*f);
}

// The wrapper sees the same knob value twice as no change at all.
TEST(Peavey5150KnobFilters, SameValueTwiceSchedulesNoRebuild)
{
    FilterFactorizerWrapper<double, Peavey5150Interstage12Lead, 5> gain(
        makeKnobFilter<Peavey5150Interstage12Lead>(39855.072463768));
    gain.setParameter(0, 0.8f);
    // The first change must be over before the second call, or a rebuild left from it would be
    // taken for a new one. The two asserts confirm that this many samples were enough.
    for (int i = 0; i < 2 * gain.getCrossfadeLength() + 2; ++i)
        gain.processSample(0.0);
    ASSERT_FALSE(gain.isCrossfading());
    ASSERT_FALSE(gain.isRebuildPending());
    const auto numerator = gain.getFilter().analogNumerator;
    gain.setParameter(0, 0.8f);
    EXPECT_FALSE(gain.isRebuildPending());
    EXPECT_FALSE(gain.isCrossfading());
    EXPECT_EQ(gain.getFilter().analogNumerator, numerator);

    FilterFactorizerWrapper<double, Peavey5150LinearizedPowerAmpLead, 5> power(
        makeKnobFilter<Peavey5150LinearizedPowerAmpLead>(57591.77426));
    // A new filter already has its resonance at 0.5, so even the first call with that value must
    // count as no change.
    power.setParameter(1, 0.5f);
    EXPECT_FALSE(power.isRebuildPending());
}

TEST(Peavey5150KnobFilters, NewSampleRateChangesOnlyTheDigitalCoefficients)
{
    auto f = makeKnobFilter<Peavey5150LinearizedPowerAmpLead>(57591.77426);
    f->setParameter(0, 0.3f, true);
    const auto analogA = f->analogDenominator, analogB = f->analogNumerator;
    const auto digitalB = f->digitalNumerator;
    f->setSampleRate(176400.0f);
    EXPECT_EQ(f->analogDenominator, analogA);
    EXPECT_EQ(f->analogNumerator, analogB);
    EXPECT_NE(f->digitalNumerator, digitalB);
    expectDigitalFollowsAnalog(*f);
}

} // namespace

namespace
{

// The section cascade the model runs, against the analog response at the warped frequency.
void expectCascadeFollowsAnalog(const Peavey5150TonestackLead& reference, float sampleRate)
{
    // The copy lets the rate change without touching the caller's filter, and the wrapper takes
    // ownership of it. The reference keeps its own rate, so warpedAnalog below is given sampleRate
    // explicitly.
    auto owned = std::make_unique<Peavey5150TonestackLead>(reference);
    owned->setSampleRate(sampleRate);
    FilterFactorizerWrapper<double, Peavey5150TonestackLead, 6> wrapper(std::move(owned), 1, 0, 0, 1, 1000.0);
    for (const double hz : {20.0, 300.0, 2000.0, 9000.0, 20000.0})
    {
        const double w = 2.0 * pi * hz / sampleRate;
        // Sections in series multiply, so the product of their responses is that of the whole
        // filter. The tolerance of 1e-7 is 200 times tighter than the one for the direct form,
        // which loses digits near z = 1.
        Complex cascade = 1.0;
        for (int i = 0; i < wrapper.getNumSections(); ++i)
            cascade *= digital(wrapper.getSection(i), w);
        const Complex expected = warpedAnalog(reference, w, sampleRate);
        EXPECT_NEAR(std::abs(cascade - expected) / std::abs(expected), 0.0, 1e-7) << hz << " Hz at " << sampleRate;
    }
}

// Knobs left out of the list keep their starting position, so an empty list gives mid travel.
std::unique_ptr<Peavey5150TonestackLead> tonestackAt(std::initializer_list<std::pair<int, float>> knobs)
{
    auto f = makeKnobFilter<Peavey5150TonestackLead>(12975.63457);
    for (const auto& [index, value] : knobs)
        f->setParameter(index, value, true);
    return f;
}

TEST(Peavey5150Tonestack, KnobRowsAtEitherEndOfEveryKnob)
{
    struct Row
    {
        int knob;
        float value;
        std::array<double, 6> magnitudes;
    };
    // Each row moves one knob and leaves the rest at mid travel. Knob 0 acts on the low end: over
    // its travel the level at 20 Hz grows about 6.9 times, while at 500 Hz it hardly moves. Knob 4
    // scales the whole curve, by 181 to 193 times depending on the frequency.
    const Row rows[] = {
        {0, 0.0f, {0.0008747, 0.001658, 0.001557, 0.001798, 0.002366, 0.002535}},
        {0, 1.0f, {0.006052, 0.00443, 0.001528, 0.001735, 0.002402, 0.002594}},
        {1, 0.0f, {0.002879, 0.003675, 0.0007712, 0.0007799, 0.001563, 0.001772}},
        {1, 1.0f, {0.003171, 0.003993, 0.001854, 0.001977, 0.002587, 0.00277}},
        {2, 0.0f, {0.002977, 0.003716, 0.001469, 0.00137, 0.002036, 0.002529}},
        {2, 1.0f, {0.003063, 0.003769, 0.001762, 0.00205, 0.002507, 0.002599}},
        {3, 0.0f, {0.003294, 0.004152, 0.001735, 0.001435, 0.001356, 0.001352}},
        {3, 1.0f, {0.002793, 0.003404, 0.001587, 0.002255, 0.003653, 0.004094}},
        {4, 0.0f, {0.0001043, 0.0001291, 5.461e-05, 6.051e-05, 8.271e-05, 8.921e-05}},
        {4, 1.0f, {0.0189, 0.02394, 0.01032, 0.0115, 0.01589, 0.0172}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << "knob " << row.knob << " at " << row.value);
        auto f = tonestackAt({{row.knob, row.value}});
        // Two zero terms at the bottom and one at the top make the response vanish both at 0 Hz
        // and towards very high frequencies.
        EXPECT_EQ(f->analogNumerator[0], 0.0);
        EXPECT_EQ(f->analogNumerator[1], 0.0);
        EXPECT_EQ(f->analogNumerator[6], 0.0);
        for (size_t i = 0; i < knobFrequencies.size(); ++i)
            expectMagnitudeRow(analogMagnitude(*f, knobFrequencies[i]), row.magnitudes[i], knobFrequencies[i]);
        for (const float r : {44100.0f, 88200.0f, 176400.0f})
            expectCascadeFollowsAnalog(*f, r);
    }
}

TEST(Peavey5150Tonestack, VolumeDownIsAbout29DecibelsBelowMidTravel)
{
    // From the rows above, 6.051e-05 / 0.001755 = 0.0345, which is -29.2 dB.
    const double drop =
        decibels(analogMagnitude(*tonestackAt({{4, 0.0f}}), 1000.0) / analogMagnitude(*tonestackAt({}), 1000.0));
    EXPECT_NEAR(drop, -29.0, 0.5);
}

// Every combination of knob ends and quarters keeps a stable network: positive coefficients and
// the Hurwitz determinants of the sixth-order denominator positive.
TEST(Peavey5150Tonestack, StaysStableOverTheWholeTravel)
{
    // Five positions of five knobs make 3125 networks, each with six minors to test.
    const float steps[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (const float bass : steps)
        for (const float mids : steps)
            for (const float shift : steps)
                for (const float treble : steps)
                    for (const float volume : steps)
                    {
                        const auto f = tonestackAt({{0, bass}, {1, mids}, {2, shift}, {3, treble}, {4, volume}});
                        const auto& a = f->analogDenominator;
                        // Hurwitz matrix of a6 s^6 + ... + a0, leading principal minors.
                        double h[6][6] = {};
                        for (int i = 0; i < 6; ++i)
                            for (int j = 0; j < 6; ++j)
                            {
                                // Row 0 has k = 1, 3, 5 and takes a5, a3, a1; row 1 has k = 0, 2,
                                // 4, 6 and takes a6, a4, a2, a0. Each later pair of rows repeats
                                // these one column further right, and k outside 0 to 6 gives 0.
                                const int k = 2 * (j + 1) - (i + 1); // a_{6-k} is the k-th from the top
                                h[i][j] = (k >= 0 && k <= 6) ? a[static_cast<size_t>(6 - k)] : 0.0;
                            }
                        // Minor 1 is a5 itself. The last column holds a0 in its bottom row and
                        // zeros above it, so minor 6 is a0 times minor 5.
                        for (int n = 1; n <= 6; ++n)
                        {
                            // Elimination overwrites the matrix, so each size works on its own
                            // copy of h.
                            double m[6][6];
                            for (int i = 0; i < n; ++i)
                                for (int j = 0; j < n; ++j)
                                    m[i][j] = h[i][j];
                            double det = 1.0;
                            for (int c = 0; c < n; ++c)
                            {
                                // The largest entry of the column becomes the pivot. The
                                // coefficients reach from 1 down to about 1e-19, and dividing by a
                                // tiny pivot would magnify rounding errors.
                                int p = c;
                                for (int r = c + 1; r < n; ++r)
                                    if (std::abs(m[r][c]) > std::abs(m[p][c]))
                                        p = r;
                                if (p != c)
                                {
                                    for (int j = 0; j < n; ++j)
                                        std::swap(m[c][j], m[p][j]);
                                    // Exchanging two rows flips the sign of a determinant, and the
                                    // sign is what is tested here.
                                    det = -det;
                                }
                                // The determinant is the product of the pivots. A pivot of 0 makes
                                // it 0, and dividing by that pivot below turns later values into
                                // NaN; the assertion fails either way.
                                det *= m[c][c];
                                for (int r = c + 1; r < n; ++r)
                                {
                                    const double g = m[r][c] / m[c][c];
                                    for (int j = c; j < n; ++j)
                                        m[r][j] -= g * m[c][j];
                                }
                            }
                            ASSERT_GT(det, 0.0) << bass << " " << mids << " " << shift << " " << treble << " " << volume
                                                << " minor " << n;
                        }
                    }
}

// Turning bass, mid shift, treble or volume up brings more of its band at every step of the
// travel: no dip or bump between the known positions.
TEST(Peavey5150Tonestack, KnobsMoveTheirBandsMonotonically)
{
    const std::pair<int, double> cases[] = {{0, 20.0}, {2, 1000.0}, {3, 5000.0}, {4, 1000.0}};
    for (const auto& [knob, hz] : cases)
    {
        double previous = 0.0;
        for (int i = 0; i <= 40; ++i)
        {
            // A new filter is built at each of the 41 positions, 0.025 apart, so the level depends
            // on the position and not on the path to it.
            const double level = analogMagnitude(*tonestackAt({{knob, static_cast<float>(i) / 40.0f}}), hz);
            EXPECT_GE(level, previous * (1.0 - 1e-12)) << "knob " << knob << " at " << i;
            previous = level;
        }
    }
}

TEST(Peavey5150Tonestack, SameKnobValueTwiceSchedulesNoRebuild)
{
    FilterFactorizerWrapper<double, Peavey5150TonestackLead, 6> stack(
        makeKnobFilter<Peavey5150TonestackLead>(12975.63457));
    stack.setParameter(2, 0.8f);
    for (int i = 0; i < 2 * stack.getCrossfadeLength() + 2; ++i)
        stack.processSample(0.0);
    ASSERT_FALSE(stack.isCrossfading());
    ASSERT_FALSE(stack.isRebuildPending());
    // The copy is taken after the wrapper has settled, so the final comparison concerns the second
    // call alone.
    const auto denominator = stack.getFilter().analogDenominator;
    stack.setParameter(2, 0.8f);
    EXPECT_FALSE(stack.isRebuildPending());
    EXPECT_FALSE(stack.isCrossfading());
    EXPECT_EQ(stack.getFilter().analogDenominator, denominator);
}

TEST(Peavey5150Tonestack, NewSampleRateChangesOnlyTheDigitalCoefficients)
{
    auto f = tonestackAt({{0, 0.2f}, {4, 0.9f}});
    const auto analogA = f->analogDenominator, analogB = f->analogNumerator;
    const auto digitalB = f->digitalNumerator;
    f->setSampleRate(44100.0f);
    EXPECT_EQ(f->analogDenominator, analogA);
    EXPECT_EQ(f->analogNumerator, analogB);
    EXPECT_NE(f->digitalNumerator, digitalB);
    // At 44.1 kHz the 30 kHz test point lies above half the rate. There tan(w/2) is negative and
    // stands for the alias at -14.1 kHz, where the bilinear map holds as well, so the comparison
    // remains valid.
    expectDigitalFollowsAnalog(*f);
}

} // namespace
