#pragma once

#include "core/Result.h"
#include "core/Variant.h"
#include "framework/ParameterBinder.h"
#include "framework/Program.h"
#include "processor/BlockPort.h"
#include "processor/ProcessorFields.h"

#include <array>

namespace Pyrane::juce_ext
{
class StandaloneBasicAudioPlayHead;
}

// The processor's program- and session-metadata hooks: the validator with its refusal texts,
// what an accepted program value does to the blocks, the cabinet lock switched on, and what a
// session value does. Run on the thread that sets the metadata (the message thread in
// practice); they take no lock and write the processor fields the audio thread reads.
class ProgramMetadataHooks
{
public:
    // What the hooks reach of their processor.
    class Context
    {
    public:
        virtual ~Context() = default;
        virtual const Pyrane::Variant& getSessionValue(const Pyrane::String& key) const = 0;
        virtual float getHostValue(int index) const = 0;
        // Through the host parameter, so the change reaches the dispatcher and the program.
        virtual void setHostValueNotifyingHost(int index, float value) = 0;
        // Validates, applies and stores in the current program.
        virtual Pyrane::Result setProgramMetadata(const Pyrane::String& key, const Pyrane::Variant& value) = 0;
        // Stores in the current program only: the blocks hold the value already.
        virtual void storeProgramMetadata(const Pyrane::String& key, const Pyrane::Variant& value) = 0;
        virtual void suspendProcessing(bool suspended) = 0;
        // The play head "Preset BPM" moves: the standalone one when this is the standalone
        // program and the processor uses it, else null.
        virtual Pyrane::juce_ext::StandaloneBasicAudioPlayHead* getStandalonePlayHead() = 0;
    };

    // The cabinet binders give the block keys of each chain's program keys.
    ProgramMetadataHooks(BlockPort& tuner, const std::array<BlockPort*, 2>& cabinets,
                         const Pyrane::ParameterBinder& cabinetABindings,
                         const Pyrane::ParameterBinder& cabinetBBindings, ProcessorFields& fields, Context& context);

    Pyrane::Result validateProgramMetadata(const Pyrane::String& key, const Pyrane::Variant& value);
    void programMetadataChanged(const Pyrane::String& key, const Pyrane::Variant& value);
    // Validate; when accepted, apply and store in program. A refusal changes nothing.
    Pyrane::Result applyProgramMetadata(const Pyrane::String& key, const Pyrane::Variant& value,
                                        Pyrane::Program& program);
    void sessionMetadataChanged(const Pyrane::String& key, const Pyrane::Variant& value);
    // The program names both cabinets of the chain "Cab k", the cabinet the lock gave the block
    // (which holds it already), as the lock does when it is switched on.
    void storeLockedCabinetNames(int chain, int cabinet);

    // A session value as it may be kept: numbers pinned to their key's range ("InputLevel" and
    // "TunerSensitivity" 0..1, "TunerFrequency" 200..600 Hz, "GUIScalingFactor" 0.5..1.0); other
    // keys and kinds unchanged. A restored plug-in state goes through it.
    static Pyrane::Variant clampSessionValue(const Pyrane::String& key, const Pyrane::Variant& value);
    // "Mono" 0, "Mono/Stereo" 1, "Stereo" 2, any other text 0.
    static int routingModeOf(const Pyrane::String& text);
    // "Preset BPM" as the play head takes it: a number pinned to 2..960, anything else 2.
    static double presetTempoOf(const Pyrane::Variant& value);
    // The input gain of an "InputLevel" value: 2 x 10^((-12 + 24 v) / 20).
    static float inputGainOf(float level);

private:
    Pyrane::Result validateCabinetName(int chain, const Pyrane::String& key, const Pyrane::Variant& value,
                                       const char* refusal);
    void cabinetLockOn(int chain);
    // Both model parameters of the chain to 0 (built-in), through the host.
    void chooseBuiltInModels(int chain);
    BlockPort* cabinetOf(int chain) const { return cabinets[static_cast<std::size_t>(chain)]; }
    const Pyrane::ParameterBinder& bindingsOf(int chain) const { return chain == 0 ? cabinetA : cabinetB; }

    BlockPort& tuner;
    std::array<BlockPort*, 2> cabinets;
    const Pyrane::ParameterBinder& cabinetA;
    const Pyrane::ParameterBinder& cabinetB;
    ProcessorFields& fields;
    Context& context;
};
