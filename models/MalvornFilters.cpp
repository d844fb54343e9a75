/*
 * Turns the resistor, capacitor and pot values of the pedal's passive networks into analog
 * transfer functions, which updateCoefficients in the filter base then makes usable. The fixed
 * networks do this once, in their constructors. The gain network and the tone stack do it in
 * computeCoefficients, which their constructors also call so that they start with valid
 * coefficients. Both analog arrays must be filled before updateCoefficients runs.
 */
#include "models/MalvornFilters.h"

#include "models/MalvornTonestackData.h"
#include "models/NetworkTerms.h"
#include "models/PotTapers.h"

#include <array>

namespace PyraneLib
{

MalvornInputFilter::MalvornInputFilter(float rate) : IIRFilter(rate)
{
    const double r = sourceResistance;
    // The constant term is the 1 M plus the 5 k source, so the gain at DC is 1e6 / 1005000, about
    // 0.995. With r at 5000 the s term is 0.051 + 10.2 + 0.75, about 11, which puts the pole near
    // 14.5 kHz.
    analogDenominator = {1005000.0, r * 1.5e-10 * 68000.0 + 10.2 + r * 1.5e-10 * 1e6};
    analogNumerator = {1e6, 0.0};
    updateCoefficients();
}

MalvornInterstage12::MalvornInterstage12(double r, float rate) : ParametricIIRFilter(rate), sourceResistance(r)
{
    computeCoefficients();
}

void MalvornInterstage12::computeCoefficients()
{
    const double c = PotTapers::rational(parameters[0]);
    const double d = c * 1e6;         // lower leg, to ground
    const double u = (1.0 - c) * 1e6; // upper leg
    const double rs = sourceResistance;
    // Zero at both ends of the pot. With u at zero only the s term of the numerator is left; with
    // d at zero the whole numerator vanishes and the network is silent.
    const double b2 = u * d * 1.034e-13;
    analogNumerator = {0.0, d * 2.2e-4, b2, 0.0};
    analogDenominator = {
        d + u + 220000.0,
        (u + d) * 2.2e-4 + rs * 1e-9 * (d + u + 220000.0) + u * d * (4.7e-10 + 1.2e-10) + u * 1.034e-4 + d * 2.64e-5,
        rs * 4.7e-19 * u * d + b2 + rs * 4.7e-19 * 220000.0 * u + u * d * (2.64e-14 + 1.2408e-14) +
            rs * 1.2e-19 * u * d + rs * 1.2e-19 * 220000.0 * d,
        rs * 5.64e-29 * 220000.0 * u * d,
    };
    updateCoefficients();
}

MalvornInterstage23::MalvornInterstage23(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    // For a source of 8190 ohms the s term is about 5.48e-4, so the peak gain is 2.2e-4 / 5.48e-4,
    // about 0.40, near 1.03 kHz.
    analogDenominator = {1.0, r * 1e-9 + 3.2e-4 + 2.2e-4, r * 1e-18 * 220000.0 + 2.2e-8};
    analogNumerator = {0.0, 0.00022, 0.0};
    updateCoefficients();
}

MalvornInterstage34::MalvornInterstage34(double r, float rate) : IIRFilter(rate), sourceResistance(r)
{
    const double d = r * 1.034e-16;
    analogDenominator = {
        1.0,
        r * 2.2e-8 + 0.01518 + 7.05e-5 + r * 4.7e-9,
        r * 3.3e-18 * 470000.0 + 3.4122e-7 + d * 470000.0 + d * 220000.0 + r * 7.05e-19 * 470000.0,
        r * 1.551e-26 * 220000.0 * 470000.0,
    };
    analogNumerator = {0.0, 0.01034, 0.0, 0.0};
    updateCoefficients();
}

MalvornTonestack::MalvornTonestack(double r, float rate) : ParametricIIRFilter(rate), sourceResistance(r)
{
    computeCoefficients();
}

void MalvornTonestack::computeCoefficients()
{
    namespace Data = MalvornTonestackData;
    const double t = PotTapers::twoSegment(parameters[bass]);
    const double lo = PotTapers::clamp(parameters[loMids]);
    const double hi = PotTapers::clamp(parameters[hiMids]);
    const double r = PotTapers::clamp(parameters[volume]) * 500000.0;
    // Two positions: below half travel the small capacitor, from half travel up the larger one.
    int position = static_cast<int>(2.0f * parameters[shape]);
    // At full travel 2 * 1.0 gives 2, which has to fall back to 1: only 0 and 1 are valid
    // positions.
    if (position >= 2)
        --position;
    std::array<double, Data::partCount> parts{};
    parts[Data::rs] = sourceResistance;
    parts[Data::bass] = t * 1e6;
    parts[Data::loGround] = lo * 25000.0;
    parts[Data::loBass] = (1.0 - lo) * 25000.0;
    parts[Data::hiTop] = (1.0 - hi) * 250000.0;
    parts[Data::hiBottom] = hi * 250000.0;
    parts[Data::treble] = PotTapers::clamp(parameters[treble]) * 500000.0;
    parts[Data::shape] = position * 330e-12 + 250e-12;

    analogDenominator = {sumOfTerms(Data::denominator0, parts),
                         sumOfTerms(Data::denominator1, parts),
                         sumOfTerms(Data::denominator2, parts),
                         sumOfTerms(Data::denominator3, parts),
                         sumOfTerms(Data::denominator4, parts),
                         sumOfTerms(Data::denominator5, parts),
                         0.0};
    // The volume resistance is a factor of the whole numerator and absent from the denominator, so
    // this knob changes the level without moving the tone, and zero mutes. The last entry is zero
    // because the network is of order 5 in a filter of order 6.
    analogNumerator = {0.0,
                       0.0,
                       r * sumOfTerms(Data::numerator2, parts),
                       r * sumOfTerms(Data::numerator3, parts),
                       r * sumOfTerms(Data::numerator4, parts),
                       r * sumOfTerms(Data::numerator5, parts),
                       0.0};
    updateCoefficients();
}

} // namespace PyraneLib
