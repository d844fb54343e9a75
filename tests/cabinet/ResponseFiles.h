#pragma once

#include "cabinet/Tesmor.h"
#include "tests/core/ExternalTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// Response files written by sox from 16-bit samples we choose, and the cabinet block set up so
// that only its convolution is heard.
namespace ResponseFiles
{
using Block = Pyrane::Tesmor<float, 1, 1>;

// A band-limited decaying response whose most negative sample (index 5) comes before its most
// positive one (index 20), so loading must invert it. No sample is near zero, so the loaded
// response keeps its full length through the trim.
inline std::vector<std::int16_t> response(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> smooth(n + 8, 0.0);
    for (auto& v : smooth)
        v = uniform(random);
    std::vector<std::int16_t> h(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (std::size_t k = 0; k < 8; ++k)
            v += smooth[i + k] / 8.0;
        const double envelope = 6000.0 * std::exp(-2.0 * static_cast<double>(i) / static_cast<double>(n));
        h[i] = static_cast<std::int16_t>(std::lround((v >= 0.0 ? 1000.0 : -1000.0) + v * envelope));
    }
    h[5] = -30000;
    h[20] = 20000;
    return h;
}

// Interleaves channels (each as long as the first) and has sox write them as `type` ("wav",
// "aiff") at `rate`; returns the file's path.
inline std::filesystem::path write(const std::filesystem::path& folder, const std::string& name,
                                   const std::string& type, int rate,
                                   const std::vector<std::vector<std::int16_t>>& channels)
{
    std::vector<std::uint8_t> raw;
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        for (const auto& channel : channels)
        {
            const auto v = static_cast<std::uint16_t>(channel[i]);
            raw.push_back(static_cast<std::uint8_t>(v));
            raw.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    ExternalTool::writeBytes(folder / "in.raw", raw);
    const std::filesystem::path out = folder / (name + "." + type);
    ExternalTool::run(folder, "sox -D -t raw -r " + std::to_string(rate) + " -c " + std::to_string(channels.size()) +
                                  " -e signed-integer -b 16 -L in.raw -t " + type + " " + ExternalTool::quote(out));
    return out;
}

inline std::vector<float> decoded(const std::vector<std::int16_t>& h)
{
    std::vector<float> x(h.size());
    for (std::size_t i = 0; i < h.size(); ++i)
        x[i] = static_cast<float>(h[i]) / 32768.0f;
    return x;
}

// Every parameter at its default, then the filters bypassed and the output gain 1: only the
// convolution colours the signal.
inline void neutral(Block& block)
{
    block.applyAll();
    block.setParameterValue(Block::highPassFrequency, 0.0f);
    block.setParameterValue(Block::lowPassFrequency, 1.0f);
    block.setParameterValue(Block::outputLevel, 1.0f);
}

inline Pyrane::Result setPath(Block& block, const std::filesystem::path& path)
{
    return block.setMetadataValue(Block::metadataKey(0), Pyrane::Variant(Pyrane::String(path.c_str())));
}

inline std::vector<float> runMono(Block& block, std::vector<float> x, int call)
{
    for (std::size_t done = 0; done < x.size(); done += static_cast<std::size_t>(call))
        block.processMono(x.data() + done, x.data() + done,
                          static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(call), x.size() - done)));
    return x;
}

// What the block plays for a unit impulse from a cleared state.
inline std::vector<float> heard(Block& block, std::size_t n)
{
    block.reset();
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    return runMono(block, x, 256);
}
} // namespace ResponseFiles
