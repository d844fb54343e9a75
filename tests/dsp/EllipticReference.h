#pragma once

// Elliptic-function reference values for the half-band tests, computed a different way from the
// code under test: complete integrals and Jacobi functions by the arithmetic-geometric mean
// (Abramowitz & Stegun 17.6, 16.4), the nome from K'/K, and the stop-band ripple from theta
// functions of q^order.

#include <cmath>
#include <numbers>
#include <vector>

namespace EllipticReference
{

// K(k) = pi / (2 AGM(1, k')).
inline double completeIntegral(double k)
{
    double a = 1.0, b = std::sqrt(1.0 - k * k);
    for (int i = 0; i < 40; ++i)
    {
        const double next = 0.5 * (a + b);
        b = std::sqrt(a * b);
        a = next;
    }
    return std::numbers::pi / (2.0 * a);
}

struct Jacobi
{
    double sn, cn, dn;
};

// sn, cn, dn of (u, k) by the descending AGM sequence.
inline Jacobi jacobi(double u, double k)
{
    std::vector<double> a{1.0}, c{k};
    double b = std::sqrt(1.0 - k * k);
    while (std::abs(c.back()) > 1e-17 && a.size() < 40)
    {
        const double an = 0.5 * (a.back() + b);
        c.push_back(0.5 * (a.back() - b));
        b = std::sqrt(a.back() * b);
        a.push_back(an);
    }
    const std::size_t n = a.size() - 1;
    double phi = std::ldexp(1.0, static_cast<int>(n)) * a[n] * u;
    double phiNext = phi;
    for (std::size_t i = n; i > 0; --i)
    {
        phiNext = phi;
        phi = 0.5 * (phi + std::asin(c[i] / a[i] * std::sin(phi)));
    }
    return {std::sin(phi), std::cos(phi), std::cos(phi) / std::cos(phiNext - phi)};
}

// Selectivity of a half-band design with transition t: tan^2 of the pass-band edge angle / 2.
inline double selectivity(double transition)
{
    const double edge = std::tan((1.0 - 2.0 * transition) * std::numbers::pi / 4.0);
    return edge * edge;
}

// q = exp(-pi K'/K).
inline double nome(double k)
{
    return std::exp(-std::numbers::pi * completeIntegral(std::sqrt(1.0 - k * k)) / completeIntegral(k));
}

// Allpass coefficient i of the order-n design: x = cn dn / (1 + k sn^2) at u = 2 K (i + 1) / n.
inline double allpassCoefficient(int i, double transition, int order)
{
    const double k = selectivity(transition);
    const Jacobi j = jacobi(2.0 * completeIntegral(k) * (i + 1) / order, k);
    const double x = j.cn * j.dn / (1.0 + k * j.sn * j.sn);
    return (1.0 - x) / (1.0 + x);
}

// Stop-band attenuation in dB of the order-n design: the discrimination k1 = (theta2/theta3)^2 of
// q^n, and, the design being power-complementary, a stop-band power of k1 / (1 + k1).
inline double attenuationDb(double transition, int order)
{
    const double q1 = std::pow(nome(selectivity(transition)), order);
    double theta2 = 0.0, theta3 = 1.0;
    for (int m = 0; m < 8; ++m)
    {
        theta2 += 2.0 * std::pow(q1, (m + 0.5) * (m + 0.5));
        if (m > 0)
            theta3 += 2.0 * std::pow(q1, m * m);
    }
    const double k1 = (theta2 / theta3) * (theta2 / theta3);
    return 10.0 * std::log10(1.0 + 1.0 / k1);
}

// Stop-band amplitude of the order-n design (the largest gain above the transition band).
inline double stopBandGain(double transition, int order)
{
    return std::pow(10.0, -attenuationDb(transition, order) / 20.0);
}

} // namespace EllipticReference
