// Renders a short riff through the Malvorn distortion pedal at a few gain settings into WAV files,
// so a person can listen to the model.
//
//     malvorn_listen [output folder]     (default: build/listen)
//
// Files: malvorn_riff_dry.wav and malvorn_gain_<g>.wav, 48 kHz mono 32-bit float. The pedal runs at
// 96 kHz as in the amp simulator; the tool upsamples by holding and downsamples by averaging pairs,
// which is enough to listen by.

#include "models/Malvorn.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{

constexpr int hostRate = 48000;
constexpr int factor = 2;
constexpr double pi = 3.14159265358979323846;

// Plucked notes: decaying harmonics with a little inharmonic stretch, at guitar level (0.3 V peak).
std::vector<double> riff()
{
    struct Note
    {
        double at, seconds, hz;
    };
    const Note notes[] = {{0.0, 0.45, 82.41},  {0.5, 0.45, 98.0},   {1.0, 0.2, 110.0},  {1.25, 0.2, 110.0},
                          {1.5, 0.9, 146.83},  {2.5, 0.4, 196.0},   {3.0, 0.4, 220.0},  {3.5, 1.5, 246.94},
                          {5.0, 2.5, 82.41},   {5.0, 2.5, 123.47},  {5.0, 2.5, 164.81}};
    std::vector<double> x(static_cast<size_t>(hostRate * 8), 0.0);
    for (const Note& note : notes)
    {
        const size_t start = static_cast<size_t>(note.at * hostRate);
        const size_t length = static_cast<size_t>(note.seconds * hostRate);
        for (size_t n = 0; n < length && start + n < x.size(); ++n)
        {
            const double t = static_cast<double>(n) / hostRate;
            double v = 0.0;
            for (int h = 1; h <= 8; ++h)
                v += std::sin(2.0 * pi * note.hz * h * (1.0 + 0.0004 * h) * t) * std::exp(-t * (2.0 + 2.5 * h)) / h;
            x[start + n] += 0.12 * v * std::min(1.0, t * 2000.0);
        }
    }
    return x;
}

bool writeWav(const std::filesystem::path& path, const std::vector<double>& samples)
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

std::vector<double> render(const std::vector<double>& dry, float gain)
{
    auto pedal = std::make_unique<PyraneLib::Malvorn>(static_cast<float>(hostRate * factor));
    pedal->setParameter(PyraneLib::Malvorn::gain, gain);
    std::vector<double> up(dry.size() * factor);
    for (size_t n = 0; n < up.size(); ++n)
        up[n] = dry[n / factor];
    pedal->process(up.data(), up.data(), static_cast<int>(up.size()));
    std::vector<double> out(dry.size());
    double peak = 1e-9;
    for (size_t n = 0; n < out.size(); ++n)
    {
        out[n] = 0.5 * (up[2 * n] + up[2 * n + 1]);
        peak = std::max(peak, std::abs(out[n]));
    }
    for (double& v : out)
        v *= 0.5 / peak; // no amplifier here: level-match the files for listening
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "build/listen";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<double> dry = riff();
    bool ok = writeWav(folder / "malvorn_riff_dry.wav", dry);
    for (const float gain : {0.0f, 0.5f, 1.0f})
    {
        char name[40];
        std::snprintf(name, sizeof name, "malvorn_gain_%.2f.wav", static_cast<double>(gain));
        ok = writeWav(folder / name, render(dry, gain)) && ok;
    }
    std::printf("%s %s\n", ok ? "wrote" : "failed to write", folder.c_str());
    return ok ? 0 : 1;
}
