/*
 * Carries the tuner toggle as a count and tap times through a ring, so post never waits and drain
 * runs whatever has been published by then.
 */
#include "processor/MidiFeatureRelay.h"

#include "framework/TapTempo.h"

bool MidiFeatureRelay::post(int featureId, int64_t timeMs)
{
    if (featureId == tunerToggleFeature)
    {
        pendingToggles.fetch_add(1, std::memory_order_release);
        return true;
    }
    if (featureId != tapTempoFeature || !isStandalone)
        return false;
    const std::uint32_t written = tapsWritten.load(std::memory_order_relaxed);
    // Both counts run on without reset; unsigned subtraction and a power-of-two ringSize keep the
    // fill level and slot right across a wrap.
    if (written - tapsRead.load(std::memory_order_acquire) >= ringSize)
        return false; // the message thread is far behind; the tap is lost
    tapTimes[written % ringSize] = timeMs;
    // Published after the slot is written; drain's acquire load pairs with this.
    tapsWritten.store(written + 1, std::memory_order_release);
    return true;
}

void MidiFeatureRelay::drain(Target& target, Pyrane::TapTempo& taps)
{
    for (int toggles = pendingToggles.exchange(0, std::memory_order_acquire); toggles > 0; --toggles)
        target.toggleTunerPopup();
    const std::uint32_t written = tapsWritten.load(std::memory_order_acquire);
    for (std::uint32_t read = tapsRead.load(std::memory_order_relaxed); read != written; ++read)
    {
        const int64_t time = tapTimes[read % ringSize];
        // Released only once the time is copied, since post may then reuse the slot.
        tapsRead.store(read + 1, std::memory_order_release);
        if (taps.tapAt(time))
            target.setPresetTempo(taps.getBpm());
    }
}
