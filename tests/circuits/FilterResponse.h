#pragma once

#include <cmath>
#include <complex>
#include <vector>

// Independent evaluation of transfer functions for the filter tests.
namespace FilterResponse
{

using Complex = std::complex<double>;

// sum c[k] * s^k
inline Complex evaluateAscending(const double* c, int order, Complex s)
{
    Complex result = 0.0;
    for (int k = order; k >= 0; --k)
        result = result * s + c[k];
    return result;
}

inline Complex analog(const double* numerator, const double* denominator, int order, Complex s)
{
    return evaluateAscending(numerator, order, s) / evaluateAscending(denominator, order, s);
}

// sum b[k] z^-k / sum a[k] z^-k at z = e^{jw}
inline Complex digital(const double* numerator, const double* denominator, int order, double w)
{
    const Complex zInverse = std::polar(1.0, -w);
    return evaluateAscending(numerator, order, zInverse) / evaluateAscending(denominator, order, zInverse);
}

// The analog frequency the bilinear transform without pre-warping maps w (radians per sample) to.
inline double warpedFrequency(double w, double sampleRate)
{
    return 2.0 * sampleRate * std::tan(w / 2.0);
}

// Ascending coefficients of prod (s - r) for roots given in conjugate pairs; the real parts.
inline std::vector<double> fromRoots(const std::vector<Complex>& roots, double gain = 1.0)
{
    std::vector<Complex> poly{1.0};
    for (const Complex r : roots)
    {
        poly.push_back(0.0);
        for (size_t k = poly.size() - 1; k >= 1; --k)
            poly[k] = poly[k - 1] - r * poly[k];
        poly[0] = -r * poly[0];
    }
    std::vector<double> out;
    for (const Complex c : poly)
        out.push_back(gain * c.real());
    return out;
}

// Discrete-time Fourier transform of a finite response at w.
inline Complex dtft(const std::vector<double>& h, double w)
{
    Complex sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -w * static_cast<double>(n));
    return sum;
}

} // namespace FilterResponse
