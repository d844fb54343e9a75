/*
 * Sets the analog transfer functions of the lead channel's linear networks, as numerator and
 * denominator arrays in powers of s, and has the filter base turn them into running coefficients.
 * The fixed couplings do this once in their constructors, where the source resistance is the sole
 * variable. The three knob-driven networks keep the source resistance and redo the work in
 * computeCoefficients: knobs become pot legs in ohms, the legs feed a polynomial, and
 * updateCoefficients comes last because it needs both arrays filled. The taper clamps keep each
 * pot leg above zero, which the polynomials rely on for their leading terms.
 */
#include "models/Peavey5150Filters.h"

#include "models/NetworkTerms.h"
#include "models/Peavey5150TonestackData.h"
#include "models/PotTapers.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace PyraneLib
{

namespace
{

// A fixed network: constant numerator, denominator affine in the source resistance R.
template <typename Filter, size_t M>
void setAffineInSource(Filter& filter, double r, const std::array<double, M>& numerator,
                       const std::array<double, M>& denominatorAtZero, const std::array<double, M>& denominatorPerOhm)
{
    // An order-N filter has N + 1 coefficients, so a table of the wrong length stops the build
    // instead of leaving array entries unset.
    static_assert(M == Filter::order + 1);
    for (size_t k = 0; k < M; ++k)
    {
        filter.analogNumerator[k] = numerator[k];
        // Affine in r: the input network driven from 5000 ohms gets 344188.7446 + 0.3364970573 *
        // 5000 = 345871.23 as its s coefficient.
        filter.analogDenominator[k] = denominatorAtZero[k] + denominatorPerOhm[k] * r;
    }
    filter.updateCoefficients();
}

// Sum of c[i] * term[i] over a row of products.
template <size_t P> double combine(const std::array<double, P>& coefficients, const std::array<double, P>& products)
{
    // Both arrays share the length P, so a row and a product list of different sizes do not
    // compile. The order of the products must match the columns of the table the row comes from.
    double sum = 0.0;
    for (size_t i = 0; i < P; ++i)
        sum += coefficients[i] * products[i];
    return sum;
}

} // namespace

Peavey5150InputFilter::Peavey5150InputFilter(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    // The numerator is zero at s^0 and s^4, so DC is blocked and the response falls off at the
    // top. The per-ohm s^0 entry is zero here and in the five fixed networks below: the source
    // resistance never changes a0.
    setAffineInSource(*this, r, std::array<double, 5>{0.0, 336483.9344, 277.9016627, 2.46147541e-05, 0.0},
                      std::array<double, 5>{336483.9344, 344188.7446, 286.4010621, 0.003929397567, 2.357822483e-09},
                      std::array<double, 5>{0.0, 0.3364970573, 0.0003150096045, 5.369785066e-08, 1.071737492e-13});
}

Peavey5150Interstage23Lead::Peavey5150Interstage23Lead(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    // With r = 0 the s and s^2 pairs give ratios of 0.644 and 0.660, the gain through the middle
    // of the band; a larger r lowers both.
    setAffineInSource(*this, r, std::array<double, 4>{0.0, 4078.244186, 0.3078288809, 0.0},
                      std::array<double, 4>{4078244.186, 6331.054225, 0.4665024791, 3.463996186e-07},
                      std::array<double, 4>{0.0, 0.004078244186, 3.360352716e-07, 7.370204651e-13});
}

Peavey5150Interstage34Lead::Peavey5150Interstage34Lead(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    // The s^4 term of the denominator comes from the source resistance alone, so r must be above
    // zero for this to remain a fourth-order network.
    setAffineInSource(*this, r, std::array<double, 5>{0.0, 311.92832, 0.3249031845, 3.63363e-08, 0.0},
                      std::array<double, 5>{429653.3333, 926.0061099, 0.5277327311, 1.890650362e-05, 0.0},
                      std::array<double, 5>{0.0, 0.0009452373333, 1.350971138e-06, 4.304017706e-10, 1.299822124e-14});
}

Peavey5150Interstage45Lead::Peavey5150Interstage45Lead(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    // Numerator and denominator have the same degree, so the gain levels off at high frequencies
    // instead of reaching zero: 0.0002979 / 0.1105, about 0.0027, for r = 0.
    setAffineInSource(*this, r, std::array<double, 3>{0.0, 1062.376036, 0.0002979347027},
                      std::array<double, 3>{482898.1982, 11691.14447, 0.1104756329},
                      std::array<double, 3>{0.0, 0.01062376036, 1.101776982e-07});
}

Peavey5150Interstage56Lead::Peavey5150Interstage56Lead(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    setAffineInSource(*this, r, std::array<double, 4>{0.0, 1.26951e+10, 113768874.8, 16.535376},
                      std::array<double, 4>{9.6175e+11, 1.539204057e+11, 2755515012.0, 6097.575264},
                      std::array<double, 4>{0.0, 21158.5, 2641.469726, 0.006081039888});
}

Peavey5150FXLoop::Peavey5150FXLoop(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    // Three zero numerator entries give a third-order rise from DC. The negative s^3 entry makes
    // the inversion: -224.05 / 16.19 is about -13.8 for r = 0, and a real source resistance pulls
    // it down a little.
    setAffineInSource(
        *this, r, std::array<double, 6>{0.0, 0.0, 0.0, -224.0454354, -0.003472816451, 5.212417054e-12},
        std::array<double, 6>{459470.412, 63847.45631, 2358.990281, 16.19412062, 7.12216363e-05, 5.212417054e-12},
        std::array<double, 6>{0.0, 0.151625236, 0.0160660278, 0.0004134077576, 2.394647053e-09, 8.638285132e-15});
}

// No coefficients are set here, since they also depend on the knob; computeCoefficients has to run
// before the filter has a response.
Peavey5150Interstage12Lead::Peavey5150Interstage12Lead(double r, float rate)
    : ParametricIIRFilter(rate), sourceResistance(r)
{
}

void Peavey5150Interstage12Lead::computeCoefficients()
{
    // At knob 0.5 the taper gives t = 0.153846, so a = 153846 ohms, lower = 846154 ohms and b =
    // 458333 ohms.
    const double t = PotTapers::rational(parameters[0]);
    const double a = t * 1.0e6;
    const double lower = (1.0 - t) * 1.0e6;
    const double b = lower * 1.0e6 / (lower + 1.0e6); // the lower leg shunted by 1 Mohm
    const double r = sourceResistance;
    // Products 1, R, B, B*R, A, A*R, A*B, A*B*R.
    const std::array<double, 8> p{1.0, r, b, b * r, a, a * r, a * b, a * b * r};
    // Rows are powers of s from s^0 to s^5, columns the products in p. Each non-zero entry of the
    // last row carries B, so the leading coefficient depends on the clamp keeping the lower leg
    // above 0 ohms.
    static constexpr std::array<std::array<double, 8>, 6> den{{
        {3.399505732e+11, 0.0, 339950.5732, 0.0, 339950.5732, 0.0, 0.0, 0.0},
        {4161755808.0, 7478.912611, 11980.61899, 0.007478912611, 11663.95564, 0.007478912611, 0.0003632377922, 0.0},
        {3376695.024, 14.22667137, 21.7651222, 2.170558398e-05, 17.90981503, 1.473899018e-05, 1.24827231e-05,
         7.991231428e-12},
        {222.5672638, 0.007144751511, 0.0107440138, 2.137142288e-08, 0.007840247565, 8.589245048e-09, 1.982723736e-08,
         1.618348372e-14},
        {0.0, 4.451345276e-07, 6.677017915e-07, 7.589886039e-12, 4.451345276e-07, 1.390992108e-12, 8.786105145e-12,
         9.535102629e-18},
        {0.0, 0.0, 0.0, 4.451345276e-16, 0.0, 0.0, 4.451345276e-16, 1.390992108e-21},
    }};
    // Entries stand only in the A and A*B columns: the output is proportional to a, grows with the
    // knob, and cannot vanish because a is at least 5000 ohms. R affects the denominator alone.
    static constexpr std::array<std::array<double, 8>, 6> num{{
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {0.0, 0.0, 0.0, 0.0, 7478.912611, 0.0, 0.0, 0.0},
        {0.0, 0.0, 0.0, 0.0, 13.98588152, 0.0, 7.478912611e-06, 0.0},
        {0.0, 0.0, 0.0, 0.0, 0.006465839549, 0.0, 1.398588152e-08, 0.0},
        {0.0, 0.0, 0.0, 0.0, 5.814649605e-10, 0.0, 6.465839549e-12, 0.0},
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 5.814649605e-19, 0.0},
    }};
    for (size_t k = 0; k < 6; ++k)
    {
        analogDenominator[k] = combine(den[k], p);
        analogNumerator[k] = combine(num[k], p);
    }
    updateCoefficients();
}

// Stores the source resistance for computeCoefficients, which needs the two knobs as well.
Peavey5150LinearizedPowerAmpLead::Peavey5150LinearizedPowerAmpLead(double r, float rate)
    : ParametricIIRFilter(rate), sourceResistance(r)
{
}

void Peavey5150LinearizedPowerAmpLead::computeCoefficients()
{
    // The presence leg shrinks as its knob rises while the resonance leg grows: with both at 0.5,
    // pLeg is 8461.5 ohms and qLeg 153846 ohms.
    const double pLeg = (1.0 - PotTapers::rational(parameters[0])) * 10000.0;
    const double qLeg = PotTapers::rational(parameters[1]) * 1.0e6;
    const double r = sourceResistance;
    // Products 1, P, Q, P*Q, R, R*P, R*Q, R*P*Q.
    const std::array<double, 8> p{1.0, pLeg, qLeg, pLeg * qLeg, r, r * pLeg, r * qLeg, r * pLeg * qLeg};
    // The column order differs from the gain control's table: R comes after the pot products here.
    // The s^5 row has entries only for P*Q and R*P*Q, so both legs must stay above zero to keep
    // the fifth order.
    static constexpr std::array<std::array<double, 8>, 6> den{{
        {-2.50926724142905e29, 0.0, -4.28098634560525e24, 0.0, -8.33908467822955e22, 0.0, -1.89693566652795e18, 0.0},
        {-8.72280186462724e25, -3.33732543110064e22, -3.937308377012e21, -5.69371183965499e17, -5.72068626576344e19,
         -1.10909826220453e16, -1999082207691420.0, -252292443648.217},
        {-9.77276079886645e20, -2.56093787520165e17, -6.1818972478202e17, -232778811438990.0, -6223429597493460.0,
         -1505418334414.48, -548381284769.968, -109399199.926974},
        {-3538430457173330.0, -856100516199.709, -6736200029297.41, -1761070261.83964, -38468874235.716,
         -9264137.81731711, -43305634.1615485, -10449.1774937921},
        {0.0, -8293.05024237215, -24061327.1087787, -5821.69613770652, 0.0, -0.0901598351770747, -261.588344802869,
         -0.0629984487878764},
        {0.0, 0.0, 0.0, -5.63927416481306e-5, 0.0, 0.0, 0.0, -6.13086879204107e-10},
    }};
    // Row 0 is not zero, so unlike the couplings this network passes DC. R appears in no column
    // that is used.
    static constexpr std::array<std::array<double, 8>, 6> num{{
        {-3.92884534408457e30, 0.0, -8.99425272286664e25, 0.0, 0.0, 0.0, 0.0, 0.0},
        {-2.18373021399421e27, -5.22536430763248e23, -8.27036306329405e22, -1.19623561214126e19, 0.0, 0.0, 0.0, 0.0},
        {-3.4639765641503e20, -8.84419323830156e16, -1.48582468296056e19, -3555287606214910.0, 0.0, 0.0, 0.0, 0.0},
        {0.0, -884676711.412158, -2355504063622.21, -601427822.647621, 0.0, 0.0, 0.0, 0.0},
        {0.0, 0.0, 0.0, -6.01580163760266, 0.0, 0.0, 0.0, 0.0},
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
    }};
    // The raw a0 is a sum of terms that are all negative or zero with a constant of -2.5e29, so it
    // cannot cancel to zero. Dividing by it also turns the negative table values positive, which
    // leaves the ratio of the two polynomials unchanged.
    const double scale = 1.0 / combine(den[0], p);
    for (size_t k = 0; k < 6; ++k)
    {
        analogDenominator[k] = combine(den[k], p) * scale;
        analogNumerator[k] = combine(num[k], p) * scale;
    }
    updateCoefficients();
}

Peavey5150TonestackLead::Peavey5150TonestackLead(double r, float rate) : ParametricIIRFilter(rate), sourceResistance(r)
{
}

void Peavey5150TonestackLead::computeCoefficients()
{
    namespace Data = Peavey5150TonestackData;
    // Bass and volume on the audio taper, mids, mid shift and treble linear; the mid-shift
    // capacitor moves by 470 * (t - 0.5) pF, worked in single precision.
    const double bass = PotTapers::rational(parameters[0]);
    // The float knob is widened and clamped to 0.005..0.995, so neither leg of the 51 kohm mids
    // pot reaches 0 ohms.
    const double mids = PotTapers::clamp(parameters[1]);
    const float shift = std::clamp(parameters[2], 0.005f, 0.995f);
    const double treble = PotTapers::clamp(parameters[3]);
    const double volume = PotTapers::rational(parameters[4]);
    const double volumeLower = volume * 1e6;
    std::array<double, Data::partCount> parts{};
    parts[Data::source] = sourceResistance + 470000.0;
    parts[Data::bass] = bass * 1e6;
    parts[Data::midGround] = mids * 51000.0;
    parts[Data::midTop] = (1.0 - mids) * 51000.0;
    parts[Data::trebleTop] = (1.0 - treble) * 240000.0;
    parts[Data::trebleBottom] = treble * 240000.0;
    parts[Data::volumeTop] = (1.0 - volume) * 1e6;
    // The lower volume leg is in parallel with 2.2 Mohm: at knob 0.5, 153846 ohms becomes about
    // 143791 ohms. The upper leg is not shunted and stays at 846154 ohms.
    parts[Data::volumeBottom] = volumeLower * 2.2e6 / (volumeLower + 2.2e6);
    // The capacitor is 470 pF at mid travel and runs from about 237.35 pF to 702.65 pF between the
    // clamp limits, so it stays positive.
    parts[Data::midShift] = 4.7e-10 + 1e-12 * static_cast<double>(470.0f * (shift - 0.5f));

    // The trim factors multiply the expanded sums one by one: entry k belongs to denominator power
    // k and entry 7 + k to numerator power k, which is why the numerator starts at g[9] for s^2.
    const auto& g = Data::trim;
    const std::array<double, 7> a{
        g[0] * sumOfTerms(Data::denominator0, parts), g[1] * sumOfTerms(Data::denominator1, parts),
        g[2] * sumOfTerms(Data::denominator2, parts), g[3] * sumOfTerms(Data::denominator3, parts),
        g[4] * sumOfTerms(Data::denominator4, parts), g[5] * sumOfTerms(Data::denominator5, parts),
        g[6] * sumOfTerms(Data::denominator6, parts)};
    // The raw coefficients span many decades: the arrays hold them over a0.
    const double scale = 1.0 / a[0];
    for (size_t k = 0; k <= 6; ++k)
        analogDenominator[k] = a[k] * scale;
    // The same scale as the denominator's must be applied, or the gain would change. The zero ends
    // block DC and make the response fall at high frequencies.
    analogNumerator = {0.0,
                       0.0,
                       g[9] * sumOfTerms(Data::numerator2, parts) * scale,
                       g[10] * sumOfTerms(Data::numerator3, parts) * scale,
                       g[11] * sumOfTerms(Data::numerator4, parts) * scale,
                       g[12] * sumOfTerms(Data::numerator5, parts) * scale,
                       0.0};
    updateCoefficients();
}

} // namespace PyraneLib
