/*
 * Turns a transition width, plus an attenuation or a fixed section count, into the allpass
 * coefficients of an elliptic half-band filter. The section count is settled first, because the
 * design order 4N + 1 follows from it and enters each coefficient. The transition alone gives k
 * and q, which feed two rapidly shrinking series per coefficient. The results are then dealt
 * alternately to the two chains. Unusable rows throw before any coefficient is computed.
 */
#include "dsp/PolyphaseIIRHalfBandDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Pyrane
{

namespace
{
// q^n by repeated squaring, so the theta series below stay exact for large n.
double integerPower(double q, long long n)
{
    // For n = 6 the set bits multiply in q^2 and q^4; n = 0 gives 1, which the first sine term
    // needs.
    double result = 1.0;
    while (n > 0)
    {
        if (n & 1)
            result *= q;
        q *= q;
        n >>= 1;
    }
    return result;
}

constexpr double seriesTolerance = 1e-100;
} // namespace

PolyphaseIIRTransition computePolyphaseTransition(double transition)
{
    // A transition of 0.25 gives k of about 0.172 and q of about 0.0019; narrower transitions push
    // both up, so more sections are needed.
    const double k = std::pow(std::tan((1.0 - 2.0 * transition) * std::numbers::pi / 4.0), 2.0);
    const double s = std::pow(1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - s) / (1.0 + s);
    const double e4 = e * e * e * e;
    return {k, e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)))};
}

int computePolyphaseSectionCount(const PolyphaseIIRPrototype<double>& prototype)
{
    // Written as a negated test so that NaN is refused too.
    if (!(prototype.transition > 0.0 && prototype.transition < 0.5))
        throw std::invalid_argument("half-band transition must lie in (0, 0.5)");
    if (prototype.count < 0 || prototype.count > maximumPolyphaseSections)
        throw std::invalid_argument("half-band section count out of range");
    // An explicit count is used as it stands, odd or even, and the attenuation is never looked at.
    if (prototype.count > 0)
        return prototype.count;
    if (!(prototype.attenuation > 0.0) || !std::isfinite(prototype.attenuation))
        throw std::invalid_argument("half-band attenuation must be positive");

    const double q = computePolyphaseTransition(prototype.transition).q;
    const double p = std::pow(10.0, -prototype.attenuation / 10.0);
    const double d = p / (1.0 - p);
    // Rounded up, so the design never falls short of the attenuation asked for.
    const double exactOrder = std::ceil(std::log(d * d / 16.0) / std::log(q));
    // The limit, 257, is the order of 64 sections per chain. An attenuation so large that p
    // underflows gives an infinite order and is refused here.
    if (!(exactOrder <= 4.0 * maximumPolyphaseSections + 1.0))
        throw std::invalid_argument("half-band attenuation needs too many sections");
    int order = std::max(3, static_cast<int>(exactOrder));
    if (order % 2 == 0)
        ++order;
    // An exact order of 10 becomes 11, then 5 coefficients, raised to 6, then 3 per chain, raised
    // to 4.
    int total = (order - 1) / 2;
    total += total % 2;
    int sections = total / 2;
    sections += sections % 2;
    return sections;
}

double computePolyphaseCoefficient(int index, double k, double q, int order)
{
    const double c = index + 1;
    const double pi = std::numbers::pi;

    double num = 0.0;
    for (long long m = 0;; ++m)
    {
        const double sign = (m % 2 == 0) ? 1.0 : -1.0;
        const double term = sign * integerPower(q, m * (m + 1)) * std::sin((2 * m + 1) * c * pi / order);
        num += term;
        if (std::abs(term) <= seriesTolerance)
            break;
    }
    num *= std::pow(q, 0.25);

    // The constant term is halved because both series leave out a common factor of 2, which
    // cancels in num / den.
    double den = 0.5;
    for (long long m = 1;; ++m)
    {
        const double sign = (m % 2 == 0) ? 1.0 : -1.0;
        const double term = sign * integerPower(q, m * m) * std::cos(2 * m * c * pi / order);
        den += term;
        if (std::abs(term) <= seriesTolerance)
            break;
    }

    const double w = (num / den) * (num / den);
    const double x = std::sqrt((1.0 - w / k) * (1.0 - w * k)) / (1.0 + w);
    return (1.0 - x) / (1.0 + x);
}

PolyphaseIIRHalfBandChains designPolyphaseHalfBand(const PolyphaseIIRPrototype<double>& prototype)
{
    const int sections = computePolyphaseSectionCount(prototype);
    const auto [k, q] = computePolyphaseTransition(prototype.transition);
    const int order = 4 * sections + 1;

    PolyphaseIIRHalfBandChains chains;
    chains.chainA.reserve(sections);
    chains.chainB.reserve(sections);
    // Two sections give indices 0 and 2 to chain A, 1 and 3 to chain B, so both chains have equal
    // length, as the resampler constructor demands.
    for (int i = 0; i < 2 * sections; ++i)
        (i % 2 == 0 ? chains.chainA : chains.chainB).push_back(computePolyphaseCoefficient(i, k, q, order));
    return chains;
}

} // namespace Pyrane
