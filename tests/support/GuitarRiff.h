#pragma once

// A guitar-like test signal made in code, at any sample rate: plucked strings (Karplus-Strong: a
// noise burst circulating in a delay line through a two-point average) played as palm-muted
// chugs, power chords, a short single-note line and a ringing open chord. The level is that of a
// guitar's direct output at an interface input: aimed at -18 dBFS RMS over the riff with its peaks
// held to -6 dBFS, which a plucked string's crest factor leaves near -21 dBFS RMS.
// Header only, so tests, benchmarks and tools share one signal.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace GuitarRiff
{

constexpr double targetRmsDb = -18.0;
constexpr double peakCeilingDb = -6.0;
// The riff's length; the rest of a longer request is silence (tails, denormal checks).
constexpr double riffSeconds = 4.0;

struct Pluck
{
    double frequency;
    double seconds;
    double level = 1.0;
    // Loss per trip round the string: near 1 rings, lower is a palm mute.
    double loop = 0.996;
    // Corner of a one-pole low-pass on the noise burst (0: none): the pick's brightness.
    double pickHz = 0.0;
};

// Adds one plucked string to out from sample start. The note fades out over its last 5 ms, so a
// cut note never clicks.
inline void pluck(std::vector<float>& out, std::size_t start, const Pluck& note, double sampleRate, std::mt19937& rng)
{
    const std::size_t period =
        std::max<std::size_t>(2, static_cast<std::size_t>(std::lround(sampleRate / note.frequency)));
    std::vector<double> line(period);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double pole = note.pickHz > 0.0 ? std::exp(-2.0 * 3.14159265358979 * note.pickHz / sampleRate) : 0.0;
    double smooth = 0.0;
    for (double& v : line)
        v = smooth = pole * smooth + (1.0 - pole) * noise(rng);
    const std::size_t length = static_cast<std::size_t>(note.seconds * sampleRate);
    const std::size_t fade = std::min(length, static_cast<std::size_t>(0.005 * sampleRate));
    for (std::size_t n = 0; n < length && start + n < out.size(); ++n)
    {
        const std::size_t i = n % period;
        const double v = line[i];
        line[i] = note.loop * 0.5 * (v + line[(i + 1) % period]);
        const double gain = n + fade >= length ? static_cast<double>(length - n) / static_cast<double>(fade) : 1.0;
        out[start + n] += static_cast<float>(note.level * gain * v);
    }
}

inline double rmsDb(const float* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return n == 0 || sum <= 0.0 ? -300.0 : 10.0 * std::log10(sum / static_cast<double>(n));
}

inline double peakDb(const float* x, std::size_t n)
{
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak > 0.0f ? 20.0 * std::log10(peak) : -300.0;
}

// The riff at sampleRate, seconds long (shorter cuts the riff, longer adds silence). The same
// seed gives the same samples at a given rate.
inline std::vector<float> make(double sampleRate, double seconds = riffSeconds, unsigned seed = 1)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * sampleRate), 0.0f);
    std::mt19937 rng(seed);
    const auto at = [&](double time, const Pluck& note)
    {
        if (time < seconds)
            pluck(x, static_cast<std::size_t>(time * sampleRate), note, sampleRate, rng);
    };
    const auto chug = [&](double time) { at(time, {82.41, 0.25, 1.0, 0.95, 800.0}); };
    // Strummed down, a few milliseconds between strings.
    const auto chord = [&](double time, std::vector<double> strings, double length, double level)
    {
        for (std::size_t s = 0; s < strings.size(); ++s)
            at(time + 0.008 * static_cast<double>(s), {strings[s], length, level, 0.996, 1500.0});
    };
    chug(0.0);
    chug(0.25);
    chord(0.5, {82.41, 123.47, 164.81}, 0.5, 0.8);
    chug(1.0);
    chug(1.25);
    chord(1.5, {98.0, 146.83, 196.0}, 0.5, 0.8);
    const double line[] = {329.63, 392.0, 440.0, 493.88};
    for (int i = 0; i < 4; ++i)
        at(2.0 + 0.2 * i, {line[i], i == 3 ? 0.4 : 0.2, 1.2, 0.997, 2000.0});
    chord(3.0, {82.41, 123.47, 164.81, 207.65, 246.94, 329.63}, 1.0, 0.55);

    // Level over the riff itself, not the silence after it.
    const std::size_t played = std::min(x.size(), static_cast<std::size_t>(riffSeconds * sampleRate));
    const double rms = rmsDb(x.data(), played);
    const double peak = peakDb(x.data(), x.size());
    if (rms > -300.0)
    {
        const double gainDb = std::min(targetRmsDb - rms, peakCeilingDb - peak);
        const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        for (float& v : x)
            v *= gain;
    }
    return x;
}

} // namespace GuitarRiff
