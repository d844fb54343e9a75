#pragma once

// Shared by the listen tools: a plucked riff made by Karplus-Strong string synthesis, a crude
// oversampled render through a circuit model (hold to upsample, average to downsample: enough to
// listen by, the product's oversampler does this properly) and a 32-bit float WAV writer.

#include "models/AudioProcessorLite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace ListenSupport
{

inline constexpr int hostRate = 48000;
inline constexpr int factor = 4;

// One plucked string: a noise burst circulating in a delay line through a two-point average.
inline void pluck(std::vector<double>& out, size_t start, double frequency, double seconds, double level,
                  std::mt19937& rng)
{
    const size_t period = static_cast<size_t>(std::lround(hostRate / frequency));
    std::vector<double> line(period);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (double& v : line)
        v = noise(rng);
    const size_t length = static_cast<size_t>(seconds * hostRate);
    for (size_t n = 0; n < length && start + n < out.size(); ++n)
    {
        const size_t i = n % period;
        const double v = line[i];
        line[i] = 0.996 * 0.5 * (v + line[(i + 1) % period]);
        out[start + n] += level * v;
    }
}

// A palm-muted chug on low E with power chords between, eight seconds at the host rate.
inline std::vector<double> riff()
{
    std::mt19937 rng(5150);
    std::vector<double> x(static_cast<size_t>(hostRate * 8), 0.0);
    struct Note
    {
        double at, seconds;
        std::vector<double> frequencies;
    };
    const std::vector<Note> notes{
        {0.0, 0.2, {82.41}},          {0.25, 0.2, {82.41}},         {0.5, 0.9, {82.41, 123.47, 164.81}},
        {1.5, 0.2, {82.41}},          {1.75, 0.2, {82.41}},         {2.0, 0.9, {98.0, 146.83, 196.0}},
        {3.0, 0.2, {82.41}},          {3.25, 0.2, {82.41}},         {3.5, 0.9, {110.0, 164.81, 220.0}},
        {4.5, 0.4, {123.47, 185.0}},  {5.0, 2.5, {82.41, 123.47, 164.81, 207.65, 246.94, 329.63}},
    };
    for (const Note& note : notes)
        for (const double f : note.frequencies)
            pluck(x, static_cast<size_t>(note.at * hostRate), f, note.seconds, 0.35, rng);
    return x;
}

// Runs the host-rate signal through a model built at factor times the host rate.
inline std::vector<double> renderOversampled(PyraneLib::AudioProcessorLite<double>& model,
                                             const std::vector<double>& dry)
{
    std::vector<double> up(dry.size() * factor);
    for (size_t n = 0; n < up.size(); ++n)
        up[n] = dry[n / factor];
    model.process(up.data(), up.data(), static_cast<int>(up.size()));
    std::vector<double> out(dry.size());
    for (size_t n = 0; n < out.size(); ++n)
    {
        double sum = 0.0;
        for (int k = 0; k < factor; ++k)
            sum += up[n * factor + static_cast<size_t>(k)];
        out[n] = sum / factor;
    }
    return out;
}

// No cabinet here: level-match the files for listening.
inline void normalise(std::vector<double>& samples, double peakLevel = 0.5)
{
    double peak = 1e-9;
    for (const double v : samples)
        peak = std::max(peak, std::abs(v));
    for (double& v : samples)
        v *= peakLevel / peak;
}

inline bool writeWav(const std::filesystem::path& path, const std::vector<double>& samples)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const auto u32 = [f](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    const auto u16 = [f](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 4);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3); // IEEE float
    u16(1);
    u32(hostRate);
    u32(hostRate * 4);
    u16(4);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (const double v : samples)
    {
        const float s = static_cast<float>(v);
        std::fwrite(&s, 4, 1, f);
    }
    return std::fclose(f) == 0;
}

} // namespace ListenSupport
