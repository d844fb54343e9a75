#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Pyrane
{

// One row of a half-band design: the oversampler builds one 2x stage per row, first row next to
// the host rate.
template <typename T> struct PolyphaseIIRPrototype
{
    T transition = 0;       // transition bandwidth as a fraction of the higher rate, 0 < t < 0.5
    T attenuation = 0;      // stop-band attenuation in dB, read only when count is 0
    std::int32_t count = 0; // allpass sections per chain; 0 derives it from attenuation and transition
};

// The stages of the product: a sharp, long filter at the host rate, where the images lie closest
// to the audio band, and cheaper ones above it, where the band to protect is a small fraction of
// the rate.
inline constexpr std::array<PolyphaseIIRPrototype<double>, 3> builtInPolyphaseIIRPrototypeTable{{
    {0.01, 0.0, 8},
    {0.025, 0.0, 4},
    {0.05, 0.0, 2},
}};

// A fresh copy of the built-in rows each time; the caller hands it to the oversampler and drops it.
inline std::vector<PolyphaseIIRPrototype<double>> builtInPolyphaseIIRPrototypes()
{
    return {builtInPolyphaseIIRPrototypeTable.begin(), builtInPolyphaseIIRPrototypeTable.end()};
}

} // namespace Pyrane
