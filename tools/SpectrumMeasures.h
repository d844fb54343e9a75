#pragma once

// Measures of rendered audio for the preset render tool: the total harmonic distortion of a sine,
// the strongest component of it that is no harmonic (what a nonlinearity folds back below the
// Nyquist frequency, hum, intermodulation), and the share of a signal's energy above a frequency.
// Header only, so the tool and its test share one implementation.

#include "core/OouraFFTProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace SpectrumMeasures
{

// Bins this close to a multiple of the fundamental (0 Hz included) belong to that harmonic.
constexpr double harmonicHalfWidthHz = 5.0;
// The Kaiser window's shape: its side lobes lie below -110 dB, far under any level reported here,
// and its main lobe spans sqrt(1 + (beta / pi)^2) bins of the window's length either side.
constexpr double kaiserBeta = 16.0;

inline std::size_t nextPowerOfTwo(std::size_t n)
{
    std::size_t p = 2;
    while (p < n)
        p *= 2;
    return p;
}

// A window length (a power of two) whose main lobe stays inside a harmonic's half-width at rate.
inline std::size_t toneLength(double rate)
{
    const double lobeBins = std::sqrt(1.0 + kaiserBeta * kaiserBeta / (std::numbers::pi * std::numbers::pi));
    return nextPowerOfTwo(static_cast<std::size_t>(std::ceil(rate * lobeBins / (0.9 * harmonicHalfWidthHz))));
}

// |X(k)|^2 for k = 0..size/2 of x[0..n) times window[0..n), zero-padded to size (a power of two).
inline std::vector<double> powerSpectrum(const float* x, const std::vector<double>& window, std::size_t size,
                                         Pyrane::OouraFFTProcessor& fft)
{
    std::vector<double> in(size, 0.0), re(size / 2 + 1), im(size / 2 + 1);
    for (std::size_t i = 0; i < window.size(); ++i)
        in[i] = window[i] * static_cast<double>(x[i]);
    fft.performRealForward(in.data(), re.data(), im.data());
    std::vector<double> power(size / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k)
        power[k] = re[k] * re[k] + im[k] * im[k];
    return power;
}

struct Tone
{
    // Harmonics 2 and up below the Nyquist frequency over the fundamental, in dB.
    double thdDb;
    // The strongest component outside every harmonic's bins, in dB relative to the fundamental,
    // and its frequency.
    double inharmonicDbc;
    double inharmonicHz;
};

// Analyses n samples of a steady tone whose fundamental is known. Each component's power is the
// sum over the bins of its window's main lobe, so a component between bins counts in full.
inline Tone analyseTone(const float* x, std::size_t n, double rate, double fundamental)
{
    std::vector<double> window(n);
    const double norm = std::cyl_bessel_i(0.0, kaiserBeta);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double u = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
        window[i] = std::cyl_bessel_i(0.0, kaiserBeta * std::sqrt(std::max(0.0, 1.0 - u * u))) / norm;
    }
    const std::size_t size = nextPowerOfTwo(n);
    Pyrane::OouraFFTProcessor fft(size);
    const std::vector<double> power = powerSpectrum(x, window, size, fft);
    const double binHz = rate / static_cast<double>(size);

    // Each bin's harmonic number, or -1 for a bin outside every harmonic.
    std::vector<long> harmonic(power.size());
    long highest = 0;
    for (std::size_t k = 0; k < power.size(); ++k)
    {
        const double f = static_cast<double>(k) * binHz;
        const double h = std::round(f / fundamental);
        harmonic[k] = std::abs(f - h * fundamental) <= harmonicHalfWidthHz ? static_cast<long>(h) : -1;
        highest = std::max(highest, harmonic[k]);
    }
    std::vector<double> harmonics(static_cast<std::size_t>(highest) + 1, 0.0);
    for (std::size_t k = 0; k < power.size(); ++k)
        if (harmonic[k] >= 0)
            harmonics[static_cast<std::size_t>(harmonic[k])] += power[k];
    double distortion = 0.0;
    for (std::size_t h = 2; h < harmonics.size(); ++h)
        distortion += harmonics[h];
    const double reference = harmonics.size() > 1 ? harmonics[1] : 0.0;

    // Sums over a main lobe of the bins outside the harmonics, from running sums.
    const long lobe =
        static_cast<long>(std::ceil(std::sqrt(1.0 + kaiserBeta * kaiserBeta / (std::numbers::pi * std::numbers::pi)) *
                                    static_cast<double>(size) / static_cast<double>(n)));
    std::vector<double> running(power.size() + 1, 0.0);
    for (std::size_t k = 0; k < power.size(); ++k)
        running[k + 1] = running[k] + (harmonic[k] < 0 ? power[k] : 0.0);
    double strongest = 0.0;
    std::size_t at = 0;
    const long last = static_cast<long>(power.size()) - 1;
    for (long k = 0; k <= last; ++k)
    {
        if (harmonic[static_cast<std::size_t>(k)] >= 0)
            continue;
        const double sum = running[static_cast<std::size_t>(std::min(last, k + lobe) + 1)] -
                           running[static_cast<std::size_t>(std::max(0L, k - lobe))];
        if (sum > strongest)
        {
            strongest = sum;
            at = static_cast<std::size_t>(k);
        }
    }
    // The component's frequency: the centre of its power over the lobe.
    double moment = 0.0;
    for (long k = std::max(0L, static_cast<long>(at) - lobe); k <= std::min(last, static_cast<long>(at) + lobe); ++k)
        if (harmonic[static_cast<std::size_t>(k)] < 0)
            moment += static_cast<double>(k) * power[static_cast<std::size_t>(k)];
    const auto db = [reference](double p)
    { return p > 0.0 && reference > 0.0 ? 10.0 * std::log10(p / reference) : -300.0; };
    return {db(distortion), db(strongest), strongest > 0.0 ? moment / strongest * binHz : 0.0};
}

// The share (0..1) of x's energy above hz: Hann frames overlapping by half, which weight every
// sample alike, their power spectra summed.
inline double shareAbove(const float* x, std::size_t n, double rate, double hz)
{
    const std::size_t frame = nextPowerOfTwo(static_cast<std::size_t>(rate / 12.0));
    const std::size_t hop = frame / 2;
    std::vector<double> window(frame);
    for (std::size_t i = 0; i < frame; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(frame));
    // The signal with half a frame of silence before it and up to a frame after it.
    std::vector<float> padded(hop + n + frame, 0.0f);
    std::copy(x, x + n, padded.begin() + static_cast<std::ptrdiff_t>(hop));
    Pyrane::OouraFFTProcessor fft(frame);
    double above = 0.0, total = 0.0;
    for (std::size_t start = 0; start < hop + n; start += hop)
    {
        const std::vector<double> power = powerSpectrum(padded.data() + start, window, frame, fft);
        for (std::size_t k = 0; k < power.size(); ++k)
        {
            // Both halves of the spectrum: every bin but 0 Hz and the Nyquist frequency twice.
            const double energy = (k == 0 || k == hop ? 1.0 : 2.0) * power[k];
            total += energy;
            if (static_cast<double>(k) * rate / static_cast<double>(frame) > hz)
                above += energy;
        }
    }
    return total > 0.0 ? above / total : 0.0;
}

} // namespace SpectrumMeasures
