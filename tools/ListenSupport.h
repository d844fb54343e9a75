#pragma once

// What the listen tools share: a plucked riff made by Karplus-Strong string synthesis, a float WAV
// writer, and a render through an amplifier model at four times the host rate (upsampled by
// holding, downsampled by averaging: enough to listen by; the product's oversampler does it
// properly). Files are level-matched, since no cabinet follows.

#include "tests/support/GuitarRiff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace ListenSupport
{

constexpr int hostRate = 48000;
constexpr int factor = 4;

// One plucked string at the host rate, with the string model the test riff uses.
inline void pluck(std::vector<double>& out, size_t start, double frequency, double seconds, double level,
                  std::mt19937& rng)
{
    std::vector<float> note(static_cast<size_t>(seconds * hostRate), 0.0f);
    GuitarRiff::pluck(note, 0, {frequency, seconds, level}, hostRate, rng);
    for (size_t n = 0; n < note.size() && start + n < out.size(); ++n)
        out[start + n] += note[n];
}

// A palm-muted chug on low E with power chords between, eight seconds.
inline std::vector<double> riff(unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<double> x(static_cast<size_t>(hostRate * 8), 0.0);
    struct Note
    {
        double at, seconds;
        std::vector<double> frequencies;
    };
    const std::vector<Note> notes{
        {0.0, 0.2, {82.41}},
        {0.25, 0.2, {82.41}},
        {0.5, 0.9, {82.41, 123.47, 164.81}},
        {1.5, 0.2, {82.41}},
        {1.75, 0.2, {82.41}},
        {2.0, 0.9, {98.0, 146.83, 196.0}},
        {3.0, 0.2, {82.41}},
        {3.25, 0.2, {82.41}},
        {3.5, 0.9, {110.0, 164.81, 220.0}},
        {4.5, 0.4, {123.47, 185.0}},
        {5.0, 2.5, {82.41, 123.47, 164.81, 207.65, 246.94, 329.63}},
    };
    for (const Note& note : notes)
        for (const double f : note.frequencies)
            pluck(x, static_cast<size_t>(note.at * hostRate), f, note.seconds, 0.35, rng);
    return x;
}

// Mono 32-bit float at the host rate.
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

// Runs dry (host rate) through a model built at the oversampled rate; configure sets its knobs.
template <typename Model, typename Configure>
std::vector<double> render(const std::vector<double>& dry, Configure&& configure)
{
    auto model = std::make_unique<Model>(static_cast<float>(hostRate * factor));
    configure(*model);
    std::vector<double> up(dry.size() * factor);
    for (size_t n = 0; n < up.size(); ++n)
        up[n] = dry[n / factor];
    model->process(up.data(), up.data(), static_cast<int>(up.size()));
    std::vector<double> out(dry.size());
    double peak = 1e-9;
    for (size_t n = 0; n < out.size(); ++n)
    {
        double sum = 0.0;
        for (int k = 0; k < factor; ++k)
            sum += up[n * factor + static_cast<size_t>(k)];
        out[n] = sum / factor;
        peak = std::max(peak, std::abs(out[n]));
    }
    for (double& v : out)
        v *= 0.5 / peak;
    return out;
}

} // namespace ListenSupport
