/*
 * Keeps the newest tap times and turns them into an average interval once no gap between them is
 * too long; getBpm converts that average to a tempo within the limits.
 */
#include "framework/TapTempo.h"

#include "core/Time.h"

#include <algorithm>

namespace Pyrane
{

TapTempo::TapTempo(int historyLength, int64_t longestIntervalMs, double minimumBpm, double maximumBpm)
    : times(static_cast<size_t>(std::max(historyLength, 2)), 0), longestInterval(longestIntervalMs),
      minimumTempo(minimumBpm), maximumTempo(maximumBpm)
{
}

bool TapTempo::tap()
{
    return tapAt(Time::currentTimeMillis());
}

bool TapTempo::tapAt(int64_t timeMs)
{
    std::rotate(times.rbegin(), times.rbegin() + 1, times.rend());
    times.front() = timeMs;
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < times.size(); ++i)
    {
        const int64_t interval = times[i] - times[i + 1];
        // The slots start at 0, so with clock times the first taps fail here; a failed series
        // keeps the earlier average. With 3 slots, taps 500 ms apart give 120 BPM.
        if (interval > longestInterval)
            return false;
        sum += interval;
    }
    averageInterval = static_cast<double>(sum) / static_cast<double>(times.size() - 1);
    return true;
}

double TapTempo::getBpm() const
{
    if (averageInterval < 0.0)
        return minimumTempo;
    return std::clamp(60000.0 / averageInterval, minimumTempo, maximumTempo);
}

} // namespace Pyrane
