#pragma once

#include <cmath>

namespace PyraneLib
{

// ln(1 + e^h) and its derivative e^h / (1 + e^h), the smooth turn-on shared by the Koren, Cohen and
// Zoelzer device laws. Written so that neither overflows: for large h the exponential of -h is
// taken instead, and ln(1 + e^h) = h + ln(1 + e^-h) stays exact where e^h alone would be infinite.
struct Softplus
{
    double value;
    double slope;

    static Softplus of(double h) noexcept
    {
        if (h > 0.0)
        {
            const double e = std::exp(-h);
            return {h + std::log1p(e), 1.0 / (1.0 + e)};
        }
        const double e = std::exp(h);
        return {std::log1p(e), e / (1.0 + e)};
    }
};

} // namespace PyraneLib
