#pragma once

#include "dsp/ProgrammableSpecializedAudioProcessor.h"
#include "models/AudioProcessorLite.h"

#include <array>
#include <atomic>

// Pass-through stand-ins of the amplifier and cabinet blocks: each has the real block's
// constructor, entry points, declared local parameters and metadata, so that the dispatcher's
// tests can drive the binding tables and the metadata hooks without running the real DSP. The
// processor itself runs the real blocks (see ChainBlockTypes.h).
namespace StandIn
{

// The amplifier-and-pedal stage: 46 local positions, the named ones declared; the pedal section
// switched on or off as a whole.
class AmpSimulator : public Pyrane::ProgrammableSpecializedAudioProcessor<double>
{
public:
    static constexpr int numLocalParameters = 46;

    explicit AmpSimulator(float sampleRate);

    void setPedalsProcessingState(bool on);
    int getPedalsProcessingState() const { return pedalsState.load(std::memory_order_relaxed); }

protected:
    void processKernelMono(const double* in, double* out, int n) override;

private:
    std::atomic<int> pedalsState{Process};
};

// The cabinet block of one chain: 22 local parameters and the cabinet metadata. A new built-in
// cabinet is handed over and taken up at the start of the next processing call.
class CabSimulator : public Pyrane::ProgrammableSpecializedAudioProcessor<float>
{
public:
    static constexpr int numBuiltInCabinets = 20;

    explicit CabSimulator(float sampleRate);

    Pyrane::Result validateMetadata(const Pyrane::String& key, const Pyrane::Variant& value) override;
    void metadataChanged(const Pyrane::String& key, const Pyrane::Variant& value) override;

    // The built-in cabinet (1 to 20) each of the two cabinets plays, as the audio side sees it.
    int getActiveCabinet(int which) const { return active[static_cast<std::size_t>(which)]; }
    // "Cab 7" gives 7; anything else 0.
    static int cabinetNumber(const Pyrane::Variant& name);

protected:
    void processKernelMono(const float* in, float* out, int n) override;
    void processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n) override;

private:
    void adoptPending();

    std::array<std::atomic<int>, 2> pending{};
    std::array<int, 2> active{1, 1};
};

// The lo-fi adapter of one channel: records 0 "Status", 1 "Gain", 2 "Frequency".
class PyraneLoFi : public ::AudioProcessorLite<float>
{
public:
    explicit PyraneLoFi(float sampleRate);
    void setParameter(int index, float value) override;
};

} // namespace StandIn
