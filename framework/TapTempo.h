#pragma once

#include <cstdint>
#include <vector>

namespace Pyrane
{

// Turns taps (a button press, a bound MIDI message) into an average interval and a tempo.
// Used on the message thread only; each place that offers tapping keeps one process-wide
// instance with the shared settings (makeDefault).
class TapTempo
{
public:
    TapTempo(int historyLength, int64_t longestIntervalMs, double minimumBpm, double maximumBpm);

    // A tap now (system clock, whole milliseconds since 1970).
    bool tap();
    // Records a tap at a time in ms; true when it completed a series and set a new average.
    bool tapAt(int64_t timeMs);

    double getAverageInterval() const { return averageInterval; }
    // 60000 / average, clamped to the tempo range (the minimum before the first series).
    double getBpm() const;

    // The shared settings of every tap in the product: 3 taps, 3000 ms, 2 to 960 BPM.
    static TapTempo makeDefault() { return TapTempo(3, 3000, 2.0, 960.0); }

private:
    std::vector<int64_t> times; // newest first
    int64_t longestInterval;
    double minimumTempo;
    double maximumTempo;
    double averageInterval = -1.0;
};

} // namespace Pyrane
