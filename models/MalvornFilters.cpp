#include "models/MalvornFilters.h"

#include "models/PotTapers.h"

namespace PyraneLib
{

MalvornInputFilter::MalvornInputFilter(float rate) : IIRFilter(rate)
{
    const double r = sourceResistance;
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

} // namespace PyraneLib
