#pragma once

#include <vector>

// Multichannel audio, one vector of samples per channel.
using Signal = std::vector<std::vector<float>>;

// A reproducible test signal for host runs: per channel a sine of its own frequency plus white
// noise from a fixed seed, so a swapped, dropped, delayed or repeated block shows in the output.
// Peaks stay below 0.9.
Signal makeTestSignal(int channels, double sampleRate, double seconds);
