#pragma once

#include "core/Variant.h"
#include "processor/BlockPort.h"
#include "processor/CabinetChangeQueue.h"
#include "processor/ParameterBindings.h"
#include "processor/ProcessorFields.h"

#include <array>
#include <atomic>

// The blocks the dispatcher drives, each through its port (not owned). Amps: both of chain A
// (left, right), then both of chain B.
struct ChainPorts
{
    BlockPort* tuner = nullptr;
    std::array<BlockPort*, 2> gates{};
    std::array<BlockPort*, 3> delays{};  // pre left, pre right, post
    std::array<BlockPort*, 3> reverbs{}; // pre left, pre right, post
    std::array<BlockPort*, 4> amps{};
    std::array<BlockPort*, 2> cabinets{}; // chain A, chain B
    std::array<BlockPort*, 2> lofis{};    // left, right
};

// Turns a change of one of the 157 parameters into changes of block-local parameters, block
// states and processor fields. Runs on the thread that changed the parameter (the audio thread
// for automation and MIDI, the message thread for the editor and program application) and takes
// no lock. The binding tables decide in a fixed order; the processor's own parameters follow.
//
// Cabinet changes (the cabinet lock of the amp-model selectors and any "Cab Model" change) make
// the cabinet block build a new response, so they happen at once only where the context allows
// (offline rendering, or a thread that may allocate); elsewhere they are queued and applied by
// serviceCabinetChanges off the audio thread, and the block takes them up at its next block. The
// program takes a cabinet the lock chose as well, so that a state saved afterwards plays what was
// heard: both model parameters at once through the host, on the thread that changed the amplifier
// (so the host hears of them the way it hears of any change from that thread), the cabinet names
// at once on the message thread, else when the changes are serviced.
class ParameterDispatcher
{
public:
    // What the dispatcher reads of its processor.
    class Context
    {
    public:
        virtual ~Context() = default;
        // The current program's stored value (the old one while a change is dispatched).
        virtual float getProgramValue(int index) const = 0;
        virtual const Pyrane::Variant& getProgramMetadata(const Pyrane::String& key) const = 0;
        // The host parameter's current value.
        virtual float getHostValue(int index) const = 0;
        // True when offline rendering or on a thread that may allocate.
        virtual bool canChangeCabinetsNow() const = 0;
        // True on the thread that may change the program's metadata (the message thread).
        virtual bool canChangeProgramNow() const = 0;
        // Through the host parameter, as the host would set it: the change reaches the host, the
        // dispatcher and the program on the thread's own path.
        virtual void setHostValueNotifyingHost(int index, float value) = 0;
        // Message thread: the current program names the chain's two built-in cabinets "Cab k", the
        // one the lock gave its block.
        virtual void storeLockedCabinetNames(int chain, int cabinet) = 0;
    };

    ParameterDispatcher(const ChainPorts& ports, ProcessorFields& fields, Context& context);

    // The parameter listener's part: nothing when value is the stored one; else dispatches
    // (while the program still holds the old value) and answers true, so the caller stores it.
    bool parameterValueChanged(int index, float value);
    void parameterChanged(int index, float value);

    // The message thread (its timer): applies queued cabinet changes, to the blocks and the program.
    void serviceCabinetChanges();
    bool hasPendingCabinetChanges() const { return cabinetChanges.hasPending(); }

    // The cabinet number the lock gives for an amp-model value: "Cab 1" to "Cab 3".
    static int lockedCabinetFor(float ampModel);
    // The laws behind the editor's read-outs: the linear output gain of an "Output Level" value,
    // and the gates' threshold range in dB across "Noise Gate Threshold" (0 switches them off).
    static float outputGainOf(float level) { return 2.0f * level; }
    static float outputLevelFor(float gain) { return gain / 2.0f; }
    static constexpr float gateThresholdLowDb = -90.0f;
    static constexpr float gateThresholdHighDb = 0.0f;

    // While a saved state is applied its own cabinet values stand, so the amp-model selectors do
    // not lock the cabinets (nor queue a lock that would land after the restored cabinets). Set
    // off the audio thread; read on any.
    void setRestoringState(bool restoring) { restoringState.store(restoring, std::memory_order_release); }
    bool isRestoringState() const { return restoringState.load(std::memory_order_acquire); }

    const TunerParameterBindings tunerBindings;
    const NoiseGateParameterBindings noiseGateBindings;
    const DelayParameterBindings delayBindings;
    const ReverbParameterBindings reverbBindings;
    const OverdriveParameterBindings overdriveBindings;
    const DistortionParameterBindings distortionBindings;
    const AmpSimAParameterBindings ampSimABindings;
    const AmpSimBParameterBindings ampSimBBindings;
    const CabSimAParameterBindings cabSimABindings;
    const CabSimBParameterBindings cabSimBBindings;
    const LoFiParameterBindings lofiBindings;

private:
    template <std::size_t N> static void forward(const std::array<BlockPort*, N>& blocks, int local, float value);
    void switchOn(const std::array<BlockPort*, 3>& effects, int statusIndex, int positionIndex);
    void position(const std::array<BlockPort*, 3>& effects, int statusIndex, float value);
    void cabinetLock(int chain, float ampModel);
    void forwardToCabinet(int chain, int local, float value);
    void processorParameter(int index, float value);

    ChainPorts ports;
    ProcessorFields& fields;
    Context& context;
    CabinetChangeQueue cabinetChanges;
    std::atomic<bool> restoringState{false};
};
