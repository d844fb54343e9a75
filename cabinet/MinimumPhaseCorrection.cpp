/*
 * Turns the ratio of two magnitude spectra into a minimum-phase impulse response.
 * computeMinimumPhaseCorrection transforms both inputs, divides target by rendered bin by bin and
 * passes the ratio to makeMinimumPhaseSpectrum, which finds the phase through the cepstrum; an
 * inverse transform then gives the samples. The work happens in local buffers, and out is written
 * last.
 */
#include "cabinet/MinimumPhaseCorrection.h"

#include "core/OouraFFTProcessor.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pyrane
{

namespace
{
// A peak of 2 and 20 dB give 0.2. The peak must be above 0 for the logarithm.
float floorBelowPeak(float peak, float floorDecibels) noexcept
{
    return std::pow(10.0f, (20.0f * std::log10(peak) - floorDecibels) * 0.05f);
}
} // namespace

void toMagnitudeSpectrum(float* spectrum, int n) noexcept
{
    for (int k = 0; k <= n / 2; ++k)
    {
        const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
        spectrum[2 * k] = std::sqrt(re * re + im * im);
        spectrum[2 * k + 1] = 0.0f;
    }
}

// dst and q must not overlap, because q's real parts are read again after dst is overwritten; they
// must already be magnitudes.
void makeMinimumPhaseSpectrum(float* dst, const float* q, int n, float floorDecibels)
{
    const int values = n + 2;
    std::copy(q, q + values, dst);
    toMagnitudeSpectrum(dst, n);

    float peak = 0.0f, sum = 0.0f;
    for (int i = 0; i < values; ++i)
    {
        peak = std::max(peak, dst[i]);
        sum += dst[i];
    }
    if (!(peak > 0.0f))
    {
        std::fill(dst, dst + values, 0.0f);
        return;
    }
    const float floor = floorBelowPeak(peak, floorDecibels);
    for (int k = 0; k <= n / 2; ++k)
        dst[2 * k] = std::max(dst[2 * k], floor);
    // Only the cepstrum sees this value, as bin 0 is cleared at the end. The zero imaginary parts
    // count in the average, so it is half the mean bin magnitude, and above 0 as the logarithm
    // needs.
    dst[0] = sum / static_cast<float>(values);
    dst[1] = 0.0f;

    for (int k = 0; k <= n / 2; ++k)
    {
        const float re = dst[2 * k], im = dst[2 * k + 1];
        dst[2 * k] = std::log(std::sqrt(re * re + im * im));
        dst[2 * k + 1] = std::atan2(im, re);
    }

    OouraFFTProcessor fft(static_cast<std::size_t>(n));
    fft.performRealInverse(dst); // the real cepstrum
    // Keep c[0] and fold the rest into an odd sequence: its transform's imaginary part is the
    // minimum phase of the log magnitude.
    dst[n / 2] = 0.0f;
    for (int i = n / 2 + 1; i < n; ++i)
        dst[i] = -dst[i];
    fft.performRealForward(dst);

    float total = 0.0f;
    for (int k = 1; k <= n / 2; ++k)
    {
        const float e = std::exp(dst[2 * k]);
        const float phase = dst[2 * k + 1];
        const float magnitude = q[2 * k];
        dst[2 * k] = e * std::cos(phase) * magnitude;
        dst[2 * k + 1] = e * std::sin(phase) * magnitude;
        total += e;
    }
    // The folded sequence is c[0] plus an odd part, so e is exp(c[0]) in each bin, up to rounding.
    // total is then n / 2 times e, and the scale cancels e, leaving q's magnitudes.
    const float scale = static_cast<float>(n / 2) / total;
    for (int i = 0; i < values; ++i)
        dst[i] *= scale;
    dst[0] = 0.0f;
    dst[1] = 0.0f;
}

void computeMinimumPhaseCorrection(float* out, const float* rendered, const float* target, int n)
{
    const std::size_t values = static_cast<std::size_t>(n) + 2;
    std::vector<float> r(values, 0.0f), t(values, 0.0f), q(values, 0.0f), h(values, 0.0f);
    OouraFFTProcessor fft(static_cast<std::size_t>(n));
    fft.performRealForward(rendered, r.data());
    fft.performRealForward(target, t.data());
    toMagnitudeSpectrum(r.data(), n);
    toMagnitudeSpectrum(t.data(), n);

    const float peak = *std::max_element(r.begin(), r.end());
    const float floor = peak > 0.0f ? floorBelowPeak(peak, 192.0f) : 0.0f;
    for (int k = 0; k <= n / 2; ++k)
    {
        const float denominator = std::max(r[2 * static_cast<std::size_t>(k)], floor);
        const float numerator = t[2 * static_cast<std::size_t>(k)];
        // A silent rendered response has floor 0; the ratio is then set to 0 instead of dividing
        // by zero, and out becomes all zeros.
        q[2 * static_cast<std::size_t>(k)] = numerator == 0.0f || denominator == 0.0f ? 0.0f : numerator / denominator;
    }

    makeMinimumPhaseSpectrum(h.data(), q.data(), n);
    fft.performRealInverse(h.data());
    std::copy(h.begin(), h.begin() + n, out);
}

} // namespace Pyrane
