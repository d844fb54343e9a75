// Prints how long the tuner's raw reading takes to settle after a note starts: for the open
// strings of a guitar and a few cents around them, as sines and as decaying plucks, at four
// rates. The tuner has listened to half a second of silence when the note starts, as when a
// guitarist plucks a string, and the time counts from that onset. Settled means the note index
// is right and the reading stays within one cent of the played frequency from then on (checked
// after every 64-sample block for 1.5 s).

#include "dsp/GuitarTuner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

using namespace Pyrane;

namespace
{

std::vector<float> note(bool pluck, double f, double rate, double seconds)
{
    std::vector<float> x(static_cast<std::size_t>(seconds * rate));
    const double levels[6] = {1.0, 0.8, 0.6, 0.45, 0.3, 0.2};
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        if (!pluck)
            v = 0.5 * std::sin(2.0 * std::numbers::pi * f * t);
        else
            for (int h = 1; h <= 6; ++h)
                v += 0.2 * levels[h - 1] * std::exp(-t * (1.5 + 0.8 * h)) *
                     std::sin(2.0 * std::numbers::pi * f * h * t + 0.3 * h);
        x[i] = static_cast<float>(v);
    }
    return x;
}

constexpr double silenceSeconds = 0.5;

// Milliseconds from the onset until the reading stays settled, or -1 when it never does.
double settleTime(bool pluck, double f, float rate)
{
    GuitarTuner tuner("Guitar Tuner", 44100.0f);
    tuner.setSampleRate(rate);
    tuner.setBlockSize(64);
    tuner.setParameterValue(GuitarTuner::status, 1.0f);
    const int expectedIndex = static_cast<int>(std::lround(12.0 * std::log2(f / 13.75)));
    const auto onset = static_cast<long>(silenceSeconds * rate);
    std::vector<float> x(static_cast<std::size_t>(onset), 0.0f);
    const std::vector<float> played = note(pluck, f, rate, 1.5);
    x.insert(x.end(), played.begin(), played.end());
    long settledAt = -1;
    for (std::size_t at = 0; at + 64 <= x.size(); at += 64)
    {
        tuner.processMono(x.data() + at, x.data() + at, 64);
        TunerReading reading;
        tuner.getReading(reading);
        const bool good = reading.frequency > 0.0 && reading.noteIndex == expectedIndex &&
                          std::abs(1200.0 * std::log2(reading.frequency / f)) <= 1.0;
        if (!good)
            settledAt = -1;
        else if (settledAt < 0)
            settledAt = static_cast<long>(at + 64);
    }
    return settledAt < 0 ? -1.0 : 1000.0 * static_cast<double>(std::max(settledAt - onset, 0L)) / rate;
}

} // namespace

int main()
{
    const double strings[] = {82.41, 110.0, 146.8, 196.0, 246.9, 329.6};
    const double offsets[] = {0.0, -8.0, 13.0};
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
    std::printf("%-6s %-9s %8s", "signal", "note Hz", "cents");
    for (float rate : rates)
        std::printf(" %8.1fk", rate / 1000.0f);
    std::printf("   (ms to settle within 1 cent)\n");
    double worst = 0.0;
    for (bool pluck : {false, true})
        for (double string : strings)
            for (double offset : offsets)
            {
                const double f = string * std::pow(2.0, offset / 1200.0);
                std::printf("%-6s %-9.2f %+8.0f", pluck ? "pluck" : "sine", f, offset);
                for (float rate : rates)
                {
                    const double ms = settleTime(pluck, f, rate);
                    worst = ms < 0.0 ? 1e9 : std::max(worst, ms);
                    if (ms < 0.0)
                        std::printf(" %9s", "never");
                    else
                        std::printf(" %9.1f", ms);
                }
                std::printf("\n");
            }
    std::printf("slowest: %.1f ms (aim 200 ms)\n", worst);
    return 0;
}
