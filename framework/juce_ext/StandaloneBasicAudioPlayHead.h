#pragma once

#include "core/Uncopyable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace Pyrane::juce_ext
{

// The standalone program's play head: no transport, only a tempo (120 BPM at first) that the
// preset's "Preset BPM" sets. Each processor of a standalone process owns its own, so no
// processor moves another's tempo. The audio thread reads the tempo while the message thread
// may set it; a reader sees the old or the new value, never a mixture.
class StandaloneBasicAudioPlayHead : public juce::AudioPlayHead, public Uncopyable
{
public:
    StandaloneBasicAudioPlayHead() = default;
    ~StandaloneBasicAudioPlayHead() override = default;

    // Only the tempo is known; nothing plays, records or loops.
    juce::Optional<PositionInfo> getPosition() const override;
    bool canControlTransport() override { return false; }
    void transportPlay(bool) override {}
    void transportRecord(bool) override {}
    void transportRewind() override {}

    double getTempo() const noexcept { return tempo.load(std::memory_order_relaxed); }
    // Stored as given; the caller applies its own limits.
    void setTempo(double bpm) noexcept { tempo.store(bpm, std::memory_order_relaxed); }

private:
    std::atomic<double> tempo{120.0};
};

} // namespace Pyrane::juce_ext
