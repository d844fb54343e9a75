/*
 * Works out analog transfer-function coefficients for the lead channel's linear networks and hands
 * them to the filter base through updateCoefficients. Four networks are fixed once built: their
 * constructors evaluate a table at the source resistance they are given. The other three follow
 * knobs: computeCoefficients turns the knob positions into resistances or offsets and evaluates
 * the polynomials from them. Both coefficient arrays are filled before updateCoefficients runs.
 */
#include "models/EVH5150IIIFilters.h"

#include "models/EVH5150IIIInterstage12Data.h"
#include "models/EVH5150IIIPowerAmpData.h"
#include "models/EVH5150IIITonestackData.h"
#include "models/NetworkTerms.h"
#include "models/PotTapers.h"

#include <array>
#include <cstddef>

namespace PyraneLib
{
namespace
{

// Entry k belongs to s^k. The source resistance enters the denominator alone, as alpha + beta * r;
// the numerator does not depend on it.
template <std::size_t K> struct LinearInSource
{
    std::array<double, K> alpha, beta, numerator;
};

template <typename Filter, std::size_t K> void loadLinearInSource(Filter& f, const LinearInSource<K>& c, double r)
{
    for (std::size_t k = 0; k < K; ++k)
    {
        // For the input network at r = 0 the gain at DC is 5.18046e17 / 5.42394162e17, about
        // 0.955; at r = 47000 the denominator grows to about 5.667e17 and the gain drops to about
        // 0.914.
        f.analogDenominator[k] = c.alpha[k] + c.beta[k] * r;
        f.analogNumerator[k] = c.numerator[k];
    }
    f.updateCoefficients();
}

constexpr LinearInSource<5> inputNetwork{
    {5.42394162e17, 6.431036223e14, 6.596655734e10, 757228.0491, 0.6898912669},
    {5.18046e11, 685148736.1, 180772.4808, 8.10330405, 1.467853759e-5},
    {5.18046e17, 6.072266866e14, 5.070581022e10, 3352.536, 0.0},
};

// The zero first numerator entry blocks DC, and the zero last one makes the gain fall away at high
// frequencies.
constexpr LinearInSource<4> interstage23{
    {8.41615e11, 1156039484.0, 84197.96733, 0.05739978024},
    {0.0, 841.615, 0.07035613392, 1.22127192e-7},
    {0.0, 690124300.0, 51008.45719, 0.0},
};

// The s^4 term comes from beta alone, so this network is of fourth order only while r is above
// zero.
constexpr LinearInSource<5> interstage34{
    {427633.3333, 777.833768, 0.372718243, 1.285538364e-5, 0.0},
    {0.0, 0.001368426667, 1.806052098e-6, 4.69944163e-10, 1.285538364e-14},
    {0.0, 310.4618, 0.3213330392, 3.5937e-8, 0.0},
};

// Here the highest numerator term is not zero, so the gain levels off at high frequencies, near
// 0.0027 for small r, instead of falling to nothing.
constexpr LinearInSource<3> interstage45{
    {482898.1982, 12224.76882, 0.1642237758},
    {0.0, 0.01062376036, 1.637768737e-7},
    {0.0, 1593.564054, 0.0004469020541},
};

} // namespace

// The resistance is worked into the coefficients here, once; writing the sourceResistance member
// later does not recompute them.
EVH5150IIIInputFilterLead::EVH5150IIIInputFilterLead(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    loadLinearInSource(*this, inputNetwork, r);
}

EVH5150IIIInterstage23Lead::EVH5150IIIInterstage23Lead(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    loadLinearInSource(*this, interstage23, r);
}

EVH5150IIIInterstage34Lead::EVH5150IIIInterstage34Lead(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    loadLinearInSource(*this, interstage34, r);
}

EVH5150IIIInterstage45Lead::EVH5150IIIInterstage45Lead(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    loadLinearInSource(*this, interstage45, r);
}

EVH5150IIIInterstage12Lead::EVH5150IIIInterstage12Lead(float rate) : ParametricIIRFilter(rate)
{
    // Inside a constructor this call reaches this class's own version, so the filter has
    // coefficients before a knob is moved.
    computeCoefficients();
}

void EVH5150IIIInterstage12Lead::computeCoefficients()
{
    const double t = PotTapers::twoSegment(parameters[0]);
    const double upper = (1.0 - t) * 1e6;
    const double lowerSegment = t * 1e6;
    // At t = 1 the 1 M segment becomes 500 k, and at t = 0.5 the 500 k segment becomes about 333
    // k. The divisor stays at 1 M when t is 0, where the result is simply zero.
    const double lower = lowerSegment * 1e6 / (lowerSegment + 1e6); // in parallel with the grid resistor
    for (std::size_t k = 0; k < 6; ++k)
    {
        const auto& n = EVH5150IIIInterstage12Data::numerator[k];
        const auto& d = EVH5150IIIInterstage12Data::denominator[k];
        analogNumerator[k] = n[0] * lower + n[1] * lower * upper + n[2] * upper;
        analogDenominator[k] = d[0] + d[1] * upper + d[2] * lower;
    }
    updateCoefficients();
}

EVH5150IIITonestackLead::EVH5150IIITonestackLead(float rate) : ParametricIIRFilter(rate)
{
    computeCoefficients();
}

void EVH5150IIITonestackLead::computeCoefficients()
{
    namespace Data = EVH5150IIITonestackData;
    // Bass and volume on the audio taper, mids and treble linear.
    const double bass = PotTapers::rational(parameters[0]);
    const double mids = PotTapers::clamp(parameters[1]);
    const double treble = PotTapers::clamp(parameters[2]);
    const double volume = PotTapers::rational(parameters[3]);
    // Starts at zero, so a leg that is not assigned below adds no resistance.
    std::array<double, Data::partCount> parts{};
    parts[Data::bass] = bass * 1e6;
    // The two legs of a pot share its full resistance: mids at 0.2 gives 5 k here and 20 k in the
    // next leg. Bass has a single leg.
    parts[Data::midGround] = mids * 25000.0;
    parts[Data::midBass] = (1.0 - mids) * 25000.0;
    parts[Data::trebleTop] = (1.0 - treble) * 250000.0;
    parts[Data::trebleBottom] = treble * 250000.0;
    parts[Data::volumeTop] = (1.0 - volume) * 1e6;
    parts[Data::volumeBottom] = volume * 1e6;

    const auto& g = Data::trim;
    analogDenominator = {g[0] * sumOfTerms(Data::denominator0, parts), g[1] * sumOfTerms(Data::denominator1, parts),
                         g[2] * sumOfTerms(Data::denominator2, parts), g[3] * sumOfTerms(Data::denominator3, parts),
                         g[4] * sumOfTerms(Data::denominator4, parts)};
    // The constant term is zero at every knob setting, so the stack passes no DC; that is why g[5]
    // is skipped.
    analogNumerator = {0.0, g[6] * sumOfTerms(Data::numerator1, parts), g[7] * sumOfTerms(Data::numerator2, parts),
                       g[8] * sumOfTerms(Data::numerator3, parts), g[9] * sumOfTerms(Data::numerator4, parts)};
    updateCoefficients();
}

EVH5150IIILinearizedPowerAmp::EVH5150IIILinearizedPowerAmp(float rate) : ParametricIIRFilter(rate)
{
    computeCoefficients();
}

void EVH5150IIILinearizedPowerAmp::computeCoefficients()
{
    // The presence leg (1 - t) * 10 k and the resonance leg t * 1 M, relative to mid travel, in
    // units of their pots.
    const std::array<double, 2> offsets{
        (1.0 - PotTapers::twoSegment(parameters[0])) - (1.0 - PotTapers::twoSegment(0.5f)),
        PotTapers::twoSegment(parameters[1]) - PotTapers::twoSegment(0.5f),
    };
    // A working copy: six denominator coefficients, then six numerator ones. With both knobs at
    // 0.5 the offsets are zero and these values stand unchanged. Otherwise each knob multiplies in
    // turn, so a factor of 0.5 at an offset of 0.2 scales its coefficient by 1.1.
    std::array<double, 12> c = EVH5150IIIPowerAmpData::midTravel;
    for (std::size_t knob = 0; knob < offsets.size(); ++knob)
        for (std::size_t k = 0; k < c.size(); ++k)
            c[k] *= 1.0 + EVH5150IIIPowerAmpData::knobFactors[knob][k][0] * offsets[knob];
    // The raw coefficients reach 1e31 (all negative): the arrays hold them over a0.
    const double scale = 1.0 / c[0];
    // The scale is taken after both knobs have acted, so the first denominator entry comes out as
    // 1 up to rounding. Numerator and denominator share it, which leaves the response unchanged
    // and cancels the common sign.
    for (std::size_t k = 0; k < 6; ++k)
    {
        analogDenominator[k] = c[k] * scale;
        analogNumerator[k] = c[6 + k] * scale;
    }
    updateCoefficients();
}

} // namespace PyraneLib
