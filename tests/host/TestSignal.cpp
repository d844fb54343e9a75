/*
 * Builds each channel from its own seed and frequency, so equal arguments give equal samples and
 * no two channels match.
 */
#include "tests/host/TestSignal.h"

#include <cmath>
#include <numbers>
#include <random>

Signal makeTestSignal(int channels, double sampleRate, double seconds)
{
    // Rounded, since 256.0 / 48000.0 * 48000.0 may land just under 256.
    const auto frames = static_cast<size_t>(std::lround(sampleRate * seconds));
    Signal signal(static_cast<size_t>(channels), std::vector<float>(frames));
    for (int c = 0; c < channels; ++c)
    {
        std::mt19937 noise(1234u + static_cast<unsigned>(c));
        std::uniform_real_distribution<float> uniform(-0.25f, 0.25f);
        // Channel 0 gets 220 Hz, channel 1 gets 440 Hz.
        const double step = 2.0 * std::numbers::pi * 220.0 * (c + 1) / sampleRate;
        for (size_t i = 0; i < frames; ++i)
            signal[static_cast<size_t>(c)][i] =
                0.6f * static_cast<float>(std::sin(step * static_cast<double>(i))) + uniform(noise);
    }
    return signal;
}
