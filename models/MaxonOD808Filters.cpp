#include "models/MaxonOD808Filters.h"

#include "models/PotTapers.h"

namespace PyraneLib
{

MaxonOD808InputBuffer::MaxonOD808InputBuffer(float rate) : IIRFilter(rate)
{
    // Poles at -100, -10 and -1.957 rad/s; zeros at 0 (twice) and -10 rad/s.
    analogDenominator = {1.0, 0.621, 0.05721, 0.000511};
    analogNumerator = {0.0, 0.0, 0.0051, 0.00051};
    updateCoefficients();
}

MaxonOD808ToneLevelOutputBuffer::MaxonOD808ToneLevelOutputBuffer(float rate) : ParametricIIRFilter(rate)
{
    computeCoefficients();
}

double MaxonOD808ToneLevelOutputBuffer::toneTaper(float x)
{
    if (x < 0.5f)
        return static_cast<double>(2.0f * x / (6.0f - 10.0f * x) * 0.5f);
    const float u = 2.0f * x - 1.0f;
    return static_cast<double>((u * 6.0f / (u * 5.0f + 1.0f) + 1.0f) * 0.5f);
}

void MaxonOD808ToneLevelOutputBuffer::computeCoefficients()
{
    // The tone pot's part G of its 20 k and the level pot's part D of its 100 k (the other parts and
    // the series resistor are folded into the numbers). R0 stays 0 in every use.
    const double G = toneTaper(parameters[0]) * 20000.0;
    const double D = PotTapers::clamp(static_cast<double>(parameters[1])) * 100000.0;
    const double G2 = G * G, D2 = D * D;

    analogDenominator[0] = 220000000.0;
    analogDenominator[1] = 54886128.0 + 46.2 * G - 0.00242 * G2 + 220.0 * D;
    analogDenominator[2] = 4370632.31563 + 11.5150508 * G - 0.00060314628 * G2 + 32.886128 * D + 4.62e-5 * D * G -
                           2.42e-9 * D * G2 - 0.00022 * D2;
    analogDenominator[3] = 108680.853207 + 0.91508397992 * G - 4.7927230736e-5 * G2 + 1.08201951563 * D +
                           6.8950508e-6 * D * G - 3.6114628e-10 * D * G2 - 1.0666128e-5 * D2 - 4.62e-11 * D2 * G +
                           2.42e-15 * D2 * G2;
    analogDenominator[4] = 47.9004960177 + 0.0226048518731 * G - 1.18360836766e-6 * G2 + 4.78901644038e-4 * D +
                           2.2557889992e-7 * D * G - 1.1812602736e-11 * D * G2 - 4.740587632e-9 * D2 -
                           2.2288508e-12 * D2 * G + 1.1672628e-16 * D2 * G2;
    analogDenominator[5] = 0.00103316138464 + 4.696188112e-6 * G - 2.348094056e-10 * G2 + 1.03316138464e-8 * D +
                           4.696188112e-11 * D * G - 2.348094056e-15 * D * G2 - 1.022932064e-13 * D2 -
                           4.6496912e-16 * D2 * G + 2.3248456e-20 * D2 * G2;
    analogNumerator = {0.0, 0.0, 0.0, 0.94 * D, 4.5496e-5 * D + 2.1714e-7 * D * G - 1.034e-11 * D * G2, 0.0};
    updateCoefficients();
}

} // namespace PyraneLib
