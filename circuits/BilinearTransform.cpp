#include "circuits/BilinearTransform.h"

#include <algorithm>
#include <array>

namespace PyraneLib
{

void bilinearTransform(float sampleRate, const double* analogDenominator, const double* analogNumerator,
                       double* digitalDenominator, double* digitalNumerator, int order)
{
    // 2*fs is formed in single precision (doubling is exact) so every filter of one rate shares K.
    const double k = static_cast<double>(2.0f * sampleRate);

    int n = order;
    while (n > 0 && analogDenominator[n] == 0.0 && analogNumerator[n] == 0.0)
        --n;

    // Work polynomials in ascending powers of z: A and B accumulate sum c[i] K^i (z-1)^i (z+1)^(n-i),
    // P holds K^i (z-1)^i.
    std::array<double, maxBilinearOrder + 1> a{};
    std::array<double, maxBilinearOrder + 1> b{};
    std::array<double, maxBilinearOrder + 1> p{};
    a[0] = analogDenominator[0];
    b[0] = analogNumerator[0];
    p[0] = 1.0;
    for (int i = 1; i <= n; ++i)
    {
        for (int j = i; j >= 1; --j)
            p[j] = k * (p[j - 1] - p[j]);
        p[0] = -k * p[0];
        for (int j = i; j >= 1; --j)
        {
            a[j] = a[j] + a[j - 1] + analogDenominator[i] * p[j];
            b[j] = b[j] + b[j - 1] + analogNumerator[i] * p[j];
        }
        a[0] += analogDenominator[i] * p[0];
        b[0] += analogNumerator[i] * p[0];
    }

    // Powers of z become powers of z^-1 once reversed.
    std::reverse(a.begin(), a.begin() + n + 1);
    std::reverse(b.begin(), b.begin() + n + 1);
    const double c = 1.0 / a[0];
    for (int j = 0; j <= n; ++j)
    {
        a[j] *= c;
        b[j] *= c;
    }
    a[0] = 1.0; // exactly, where a[0] * (1 / a[0]) would round
    std::copy(a.begin(), a.begin() + order + 1, digitalDenominator);
    std::copy(b.begin(), b.begin() + order + 1, digitalNumerator);
}

void bilinearTransformByOrder(float sampleRate, const double* analogDenominator, const double* analogNumerator,
                              double* digitalDenominator, double* digitalNumerator, int order)
{
    if (order < 0 || order > maxBilinearOrder)
        return;
    bilinearTransform(sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order);
}

} // namespace PyraneLib
