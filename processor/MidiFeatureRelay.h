#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace Pyrane
{
class TapTempo;
}

// Hands the product's two MIDI features from the audio thread, where bindings are matched, to
// the message thread: "Tuner - Show/Hide" (0x10003) and, in the standalone program, "Tap Tempo"
// (0x10004) with the time of the tap taken on the audio thread. Posting a message from the audio
// thread allocates, so the audio side only stores into atomic words and a fixed ring; a
// message-thread timer drains them. One audio thread writes, one message thread drains.
class MidiFeatureRelay
{
public:
    static constexpr int tunerToggleFeature = 0x10003;
    static constexpr int tapTempoFeature = 0x10004;

    // What the drained features do on the message thread.
    class Target
    {
    public:
        virtual ~Target() = default;
        // Shows the tuner popup of the open editor, or hides it; nothing without an editor.
        virtual void toggleTunerPopup() = 0;
        // Sets the program metadata "Preset BPM" (which moves the standalone play head).
        virtual void setPresetTempo(double bpm) = 0;
    };

    explicit MidiFeatureRelay(bool standalone) : isStandalone(standalone) {}

    // Audio thread: true when the feature was taken (always for the tuner; taps only in the
    // standalone program and while the ring has room).
    bool post(int featureId, int64_t timeMs);

    // Message thread: runs what was posted since the last call, in order per feature. Taps go
    // to taps (the processor's tap series of this feature); a completed series sets the preset
    // tempo.
    void drain(Target& target, Pyrane::TapTempo& taps);

private:
    static constexpr std::uint32_t ringSize = 16;

    const bool isStandalone;
    std::atomic<int> pendingToggles{0};
    std::array<int64_t, ringSize> tapTimes{};
    std::atomic<std::uint32_t> tapsWritten{0};
    std::atomic<std::uint32_t> tapsRead{0};
};
