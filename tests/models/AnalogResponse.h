#pragma once

// Responses of the circuit filters for tests: the analog prototype H(s) from its coefficient arrays,
// the digital filter at z = e^{jw}, and the bilinear map's warped frequency that links them.

#include "circuits/FilterFactorizerWrapper.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace AnalogResponse
{

using Complex = std::complex<double>;
inline constexpr double pi = 3.14159265358979323846;

// Coefficients in ascending powers of x.
template <typename Array> Complex polynomial(const Array& c, Complex x)
{
    Complex sum = 0.0;
    for (std::size_t k = c.size(); k-- > 0;)
        sum = sum * x + c[k];
    return sum;
}

template <typename Filter> Complex analog(const Filter& f, Complex s)
{
    return polynomial(f.analogNumerator, s) / polynomial(f.analogDenominator, s);
}

inline double decibels(Complex h)
{
    return 20.0 * std::log10(std::abs(h));
}

template <typename Filter> double analogDb(const Filter& f, double hz)
{
    return decibels(analog(f, Complex(0.0, 2.0 * pi * hz)));
}

// The analog response where the bilinear transform without pre-warping maps digital frequency w.
template <typename Filter> Complex warpedAnalog(const Filter& f, double w, double rate)
{
    return analog(f, Complex(0.0, 2.0 * rate * std::tan(w / 2.0)));
}

// Digital coefficients in ascending powers of 1/z.
template <typename Filter> Complex digital(const Filter& f, double w)
{
    const Complex zInverse = std::exp(Complex(0.0, -w));
    return polynomial(f.digitalNumerator, zInverse) / polynomial(f.digitalDenominator, zInverse);
}

// Largest relative difference between the digital filter and the warped analog prototype over a
// grid of frequencies from 5 Hz to 0.45 of the rate.
template <typename Filter> double worstDigitalError(const Filter& f, double rate)
{
    double worst = 0.0;
    for (double hz = 5.0; hz < 0.45 * rate; hz *= 1.15)
    {
        const double w = 2.0 * pi * hz / rate;
        const Complex expected = warpedAnalog(f, w, rate);
        worst = std::max(worst, std::abs(digital(f, w) - expected) / std::abs(expected));
    }
    return worst;
}

// The transform of a recorded impulse response at digital frequency w.
inline Complex transform(const std::vector<double>& h, double w)
{
    Complex sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::exp(Complex(0.0, -w * static_cast<double>(n)));
    return sum;
}

// Largest relative difference, at a few frequencies, between the section cascade a wrapper makes of
// the filter (its impulse response over the given seconds, transformed) and the filter's warped
// analog prototype. The response must have decayed within that time.
template <typename Filter>
double worstCascadeError(const Filter& filter, const std::vector<double>& frequencies, double seconds = 6.0)
{
    const double rate = filter.getSampleRate();
    PyraneLib::FilterFactorizerWrapper<double, Filter, Filter::order> wrapper(std::make_unique<Filter>(filter), 1, 0, 0,
                                                                              1, 1000.0);
    std::vector<double> h(static_cast<std::size_t>(seconds * rate));
    for (std::size_t n = 0; n < h.size(); ++n)
        h[n] = wrapper.processSample(n == 0 ? 1.0 : 0.0);
    double worst = 0.0;
    for (const double hz : frequencies)
    {
        const double w = 2.0 * pi * hz / rate;
        const Complex expected = warpedAnalog(filter, w, rate);
        worst = std::max(worst, std::abs(transform(h, w) - expected) / std::abs(expected));
    }
    return worst;
}

} // namespace AnalogResponse
