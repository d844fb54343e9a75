#pragma once

// Sine test signals and the single-frequency DFT that measures what a filter did to them.

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace SineProbe
{

// n samples of sin(2 pi f k), f in cycles per sample.
inline std::vector<double> sine(double f, int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        x[static_cast<std::size_t>(k)] = std::sin(2.0 * std::numbers::pi * f * k);
    return x;
}

// The complex amplitude of frequency f (cycles per sample) in samples [start, start + length) of
// y, with the phase referred to sample 0. Exact for a component that completes whole cycles in
// the window.
inline std::complex<double> component(const std::vector<double>& y, double f, int start, int length)
{
    std::complex<double> sum = 0.0;
    for (int k = start; k < start + length; ++k)
        sum += y[static_cast<std::size_t>(k)] * std::polar(1.0, -2.0 * std::numbers::pi * f * k);
    return sum * (2.0 / length);
}

// Delay in samples that turns phase of `in` into phase of `out` at f (no wrap: small delays).
inline double delayOf(std::complex<double> out, std::complex<double> in, double f)
{
    return -std::arg(out / in) / (2.0 * std::numbers::pi * f);
}

} // namespace SineProbe
