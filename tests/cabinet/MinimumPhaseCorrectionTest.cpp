#include "cabinet/MinimumPhaseCorrection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

using namespace Pyrane;

namespace
{
constexpr int n = 2048;

std::vector<std::complex<double>> dft(const std::vector<float>& x)
{
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        std::complex<double> sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += static_cast<double>(x[static_cast<std::size_t>(i)]) * std::polar(1.0, -2.0 * M_PI * k * i / n);
        out[static_cast<std::size_t>(k)] = sum;
    }
    return out;
}

// The impulse response of a biquad with its poles and zeros inside the unit circle: minimum phase.
std::vector<float> minimumPhaseResponse(double zeroRadius, double zeroAngle, double poleRadius, double poleAngle)
{
    const double b1 = -2.0 * zeroRadius * std::cos(zeroAngle), b2 = zeroRadius * zeroRadius;
    const double a1 = -2.0 * poleRadius * std::cos(poleAngle), a2 = poleRadius * poleRadius;
    std::vector<float> y(n, 0.0f);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < n; ++i)
    {
        const double x = i == 0 ? 1.0 : 0.0;
        const double v = x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = v;
        y[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * v);
    }
    return y;
}

std::vector<float> correction(const std::vector<float>& rendered, const std::vector<float>& target)
{
    std::vector<float> out(n);
    computeMinimumPhaseCorrection(out.data(), rendered.data(), target.data(), n);
    return out;
}
} // namespace

TEST(MinimumPhaseCorrection, TargetEqualToTheRenderedResponseIsFlat)
{
    const std::vector<float> r = minimumPhaseResponse(0.5, 1.0, 0.9, 0.3);
    const auto spectrum = dft(correction(r, r));
    EXPECT_NEAR(std::abs(spectrum[0]), 0.0, 1e-4);
    for (int k = 1; k <= n / 2; ++k)
        ASSERT_NEAR(std::abs(spectrum[static_cast<std::size_t>(k)]), 1.0, 1e-3) << k;
}

TEST(MinimumPhaseCorrection, MagnitudeIsTheRatioInEveryBinButDC)
{
    const std::vector<float> r = minimumPhaseResponse(0.3, 2.0, 0.8, 0.6);
    const std::vector<float> t = minimumPhaseResponse(0.6, 0.4, 0.95, 0.1);
    const auto rs = dft(r), ts = dft(t), cs = dft(correction(r, t));
    EXPECT_NEAR(std::abs(cs[0]), 0.0, 1e-3);
    for (int k = 1; k <= n / 2; ++k)
    {
        const double expected = std::abs(ts[static_cast<std::size_t>(k)]) / std::abs(rs[static_cast<std::size_t>(k)]);
        ASSERT_NEAR(std::abs(cs[static_cast<std::size_t>(k)]) / expected, 1.0, 2e-3) << k;
    }
}

TEST(MinimumPhaseCorrection, PhaseIsMinimal)
{
    // Against a flat reference the correction has |T| in every bin but DC, with the minimum phase
    // of that magnitude: it follows the minimum-phase target itself closely (less its mean; DC
    // enters the phase only through the floored bin 0), and its energy arrives as early as any
    // response of that magnitude can, earlier than its own time reverse.
    std::vector<float> impulse(n, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> t = minimumPhaseResponse(0.6, 2.0, 0.9, 0.4);
    const std::vector<float> c = correction(impulse, t);
    const double mean = std::accumulate(t.begin(), t.end(), 0.0) / n;
    double error = 0.0, energy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double d = c[static_cast<std::size_t>(i)] - (t[static_cast<std::size_t>(i)] - mean);
        error += d * d;
        energy += t[static_cast<std::size_t>(i)] * t[static_cast<std::size_t>(i)];
    }
    EXPECT_LT(10.0 * std::log10(error / energy), -20.0);

    for (int m : {4, 16, 64, 256})
    {
        double early = 0.0, reversed = 0.0;
        for (int i = 0; i < m; ++i)
        {
            early += c[static_cast<std::size_t>(i)] * c[static_cast<std::size_t>(i)];
            reversed += c[static_cast<std::size_t>((n - i) % n)] * c[static_cast<std::size_t>((n - i) % n)];
        }
        EXPECT_GT(early, reversed) << m;
    }
}

TEST(MinimumPhaseCorrection, VanishingReferenceBinsStayFinite)
{
    // {1, 1} has an exact zero at Nyquist; an all-zero reference has nothing at all.
    std::vector<float> pair(n, 0.0f), silence(n, 0.0f);
    pair[0] = pair[1] = 1.0f;
    const std::vector<float> t = minimumPhaseResponse(0.2, 1.0, 0.9, 0.4);
    for (const auto* reference : {&pair, &silence})
        for (float v : correction(*reference, t))
            ASSERT_TRUE(std::isfinite(v));
}
