#pragma once

// Signals and runs shared by the circuit-model tests.

#include <cmath>
#include <cstddef>
#include <vector>

namespace ModelSignals
{

namespace detail
{
inline constexpr double pi = 3.14159265358979323846;
}

// One block through a model's processing entry, out of place.
template <typename Model> std::vector<double> run(Model& model, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    model.process(x.data(), y.data(), static_cast<int>(x.size()));
    return y;
}

inline std::vector<double> sine(int n, double hz, double rate, double amplitude)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] = amplitude * std::sin(2.0 * detail::pi * hz * i / rate);
    return x;
}

// An E power chord with its octave, strummed at full scale and decaying.
inline std::vector<double> chord(int n, double rate, double amplitude)
{
    const double notes[] = {82.41, 123.47, 164.81, 207.65, 246.94, 329.63};
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        double v = 0.0;
        for (const double f : notes)
            v += std::sin(2.0 * detail::pi * f * t) + 0.4 * std::sin(4.0 * detail::pi * f * t + 0.3);
        x[static_cast<std::size_t>(i)] = amplitude * std::exp(-2.0 * t) * v / 8.4;
    }
    return x;
}

// A low E string plucked with its fifth and octave, decaying.
inline std::vector<double> pluck(int n, double rate, double amplitude)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double v = std::sin(2.0 * detail::pi * 82.41 * t) + 0.6 * std::sin(2.0 * detail::pi * 123.47 * t + 0.4) +
                         0.4 * std::sin(2.0 * detail::pi * 164.81 * t + 1.1);
        x[static_cast<std::size_t>(i)] = amplitude * std::exp(-2.0 * t) * v / 2.0;
    }
    return x;
}

inline double rms(const std::vector<double>& y, std::size_t from)
{
    double sum = 0.0;
    for (std::size_t i = from; i < y.size(); ++i)
        sum += y[i] * y[i];
    return std::sqrt(sum / static_cast<double>(y.size() - from));
}

} // namespace ModelSignals
