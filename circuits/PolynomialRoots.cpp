/*
 * Finds the roots of a real polynomial and multiplies roots back into coefficients, stored lowest
 * power first in both directions. findRoots strips zero coefficients at both ends, then finds one
 * real root or one conjugate pair at a time by Laguerre's method and divides it out in place,
 * until a linear or quadratic rest can be solved directly. The remaining functions sort roots,
 * match conjugates, expand the product and scale values.
 */
#include "circuits/PolynomialRoots.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace PyraneLib
{
namespace
{

constexpr double startTolerance = 5.960464477539062e-14; // 2^-24 * 1e-6
// Applied at every step, so the tolerance doubles about every two steps and is some 1024 times its
// start after 20.
constexpr double toleranceGrowth = 1.4142135;
constexpr int stepsBeforeRestart = 1000;

double norm2(std::complex<double> z)
{
    return z.real() * z.real() + z.imag() * z.imag();
}

// Principal square root with Im H = 0 taken as positive, so a real negative H gives +i*sqrt(-H).
std::complex<double> principalSqrt(std::complex<double> h)
{
    const double mod = std::abs(h);
    // The max keeps rounding from handing sqrt a negative value. For h = 3 - 4i, mod is 5 and the
    // result is 2 - i.
    const double re = std::sqrt(std::max(0.0, (mod + h.real()) * 0.5));
    const double im = std::sqrt(std::max(0.0, (mod - h.real()) * 0.5));
    return {re, h.imag() < 0.0 ? -im : im};
}

} // namespace

// Overwrites c. Returns the number of roots, which is below degree when leading coefficients are
// zero, or -1 when the step budget shared by all roots runs out, with roots then only partly
// filled.
int findRoots(double* c, std::complex<double>* roots, int degree, RootFinderRandom& random)
{
    int budget = stepsBeforeRestart * degree;
    int n = degree;
    while (n > 0 && c[n] == 0.0)
        --n;

    int lo = 0;
    // A zero constant term means a root at 0; raising lo divides by x without moving a
    // coefficient.
    while (lo < n && c[lo] == 0.0)
    {
        roots[lo] = {0.0, 0.0};
        ++lo;
    }
    int m = n - lo;

    while (m > 2)
    {
        const double radius = 1.0 + std::abs(c[lo]) / std::abs(c[n]);
        const double restartRadius2 = 4.0 * radius * radius;
        std::complex<double> z{0.0, 0.0};
        double g = startTolerance;
        int steps = 0;
        const double dm = m;

        for (;;)
        {
            // p, p', p'' and p at a point nudged by the tolerance along the real axis.
            const std::complex<double> zq{(1.0 + g) * z.real(), z.imag()};
            std::complex<double> p = c[n], d = 0.0, e = 0.0, q = c[n];
            for (int k = n - 1; k >= lo; --k)
            {
                // Horner's scheme for the value and derivatives together. e, d and p must be
                // updated in this order, because each needs the old value of the next. e ends as
                // p''/2, hence the doubling after the loop.
                e = e * z + d;
                d = d * z + p;
                p = p * z + c[k];
                q = q * zq + c[k];
            }
            e *= 2.0;

            // Converged once p is no larger than its change across the rounding-sized nudge.
            if (norm2(q - p) >= norm2(p))
                break;
            if (budget <= 0)
                return -1;

            bool restart = steps >= stepsBeforeRestart;
            if (!restart)
            {
                g *= toleranceGrowth;
                ++steps;
                const std::complex<double> h = (dm - 1.0) * ((dm - 1.0) * d * d - dm * p * e);
                const std::complex<double> s = principalSqrt(h);
                // Takes the sign that gives the larger denominator, which avoids cancellation
                // between d and s.
                const std::complex<double> den = d.real() * s.real() + d.imag() * s.imag() >= 0.0 ? d + s : d - s;
                --budget;
                // There is no step to take when p' and h both vanish, as for x^3 + 1 at the
                // starting point 0.
                if (norm2(den) == 0.0)
                    restart = true;
                else
                {
                    z -= dm * p / den;
                    restart = norm2(z) > restartRadius2;
                }
            }
            if (restart)
            {
                // A next() of 0 gives -1 and 32767 gives 1. Steps and tolerance start afresh but
                // the budget does not, so restarts cannot go on forever.
                z = {2.0 * random.next() / 32767.0 - 1.0, 0.0};
                steps = 0;
                g = startTolerance;
            }
        }

        const double u = z.real();
        const double v = z.imag();
        if (v * v <= g * std::sqrt(g) * u * u)
        {
            roots[lo] = {u, 0.0};
            // Synthetic division leaves the quotient in c[lo + 1] to c[n]. Taking the root 1 out
            // of x^3 - 6x^2 + 11x - 6 turns -6, 11, -6, 1 into 0, 6, -5, 1.
            for (int k = n - 1; k >= lo; --k)
                c[k] += u * c[k + 1];
            lo += 1;
            m -= 1;
        }
        else
        {
            roots[lo] = {u, v};
            roots[lo + 1] = {u, -v};
            // With real coefficients the conjugate is a root too, so the factor x^2 - 2ux + u^2 +
            // v^2 is divided out at once.
            const double p1 = -2.0 * u;
            const double p0 = u * u + v * v;
            c[n - 1] -= p1 * c[n];
            for (int k = n - 2; k >= lo; --k)
                c[k] -= p1 * c[k + 1] + p0 * c[k + 2];
            lo += 2;
            m -= 2;
        }
    }

    if (m == 1)
        roots[lo] = {-c[n - 1] / c[n], 0.0};
    else if (m == 2)
    {
        // For x^2 - 5x + 6, d is 1 and f is -0.5, which gives 3 first and then 2.
        const double a = c[n], b = c[n - 1], cc = c[n - 2];
        const double d = b * b - 4.0 * a * cc;
        const double f = -0.5 / a;
        if (d >= 0.0)
        {
            const double r = std::sqrt(d);
            roots[lo] = {(b - r) * f, 0.0};
            roots[lo + 1] = {(b + r) * f, 0.0};
        }
        else
        {
            const double re = b * f;
            const double im = std::sqrt(-d) * f;
            roots[lo] = {re, im};
            roots[lo + 1] = {re, -im};
        }
    }
    return n;
}

void sortRootsByMagnitude(std::complex<double>* roots, int count, bool ascending)
{
    for (bool swapped = true; swapped;)
    {
        swapped = false;
        for (int k = 0; k + 1 < count; ++k)
        {
            const double first = std::abs(roots[k]);
            const double second = std::abs(roots[k + 1]);
            // The strict comparison leaves equal magnitudes where they are; swapping them would
            // keep the loop running forever.
            if (ascending ? first > second : second > first)
            {
                std::swap(roots[k], roots[k + 1]);
                swapped = true;
            }
        }
    }
}

// The exact match works on pairs from findRoots, since both halves are stored from the same two
// numbers. The last match wins, and a real root gives -1.
int findConjugate(std::complex<double> root, const std::complex<double>* roots, int count)
{
    int found = -1;
    for (int k = 0; k < count; ++k)
        if (roots[k].imag() != 0.0 && roots[k].real() == root.real() && roots[k].imag() == -root.imag())
            found = k;
    return found;
}

void polynomialFromRoots(double* realOut, double* imagOut, const std::complex<double>* roots, int count)
{
    // Ascending coefficients of the product so far; count is at most 16, the largest filter order.
    std::array<std::complex<double>, 17> poly{};
    poly[0] = 1.0;
    for (int r = 0; r < count; ++r)
    {
        const std::complex<double> w = roots[r];
        poly[r + 1] = poly[r];
        // Runs downwards so that poly[k - 1] still holds the previous product. Roots 2 and 3 give
        // -2, 1 and then 6, -5, 1.
        for (int k = r; k >= 1; --k)
            poly[k] = poly[k - 1] - w * poly[k];
        poly[0] = -w * poly[0];
    }
    for (int k = 0; k <= count; ++k)
    {
        // Both outputs need count + 1 entries; with no roots the result is the constant 1.
        realOut[k] = poly[k].real();
        imagOut[k] = poly[k].imag();
    }
}

void scaleBuffer(double gain, double* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] *= gain;
}

} // namespace PyraneLib
