/*
 * Checks program metadata and turns accepted program and session values into changes to the
 * cabinet blocks, the tuner, the standalone play head and the atomic fields. A program value is
 * validated, applied and then stored; a session value is pinned to its range instead of being
 * refused. Both chains share the same code, with a binder per chain translating program keys into
 * the block's own keys. Switching on a cabinet lock goes back through the context, so the cabinet
 * names it sets are validated and stored too.
 */
#include "processor/ProgramMetadataHooks.h"

#include "framework/juce_ext/StandaloneBasicAudioPlayHead.h"
#include "processor/HostParameter.h"
#include "processor/ParameterDispatcher.h"

#include <algorithm>
#include <cmath>

using namespace Pyrane;

namespace
{

// These index the tuner block's own parameters, not the host parameters.
constexpr int tunerMute = 1;
constexpr int tunerSensitivity = 2;
constexpr int tunerCalibrationFrequency = 3;

float numberOf(const Variant& value)
{
    return value.toFloat();
}

bool is(const String& key, const char* text)
{
    return key.equals(text);
}

// The program keys of a chain's two built-in cabinets.
std::array<const char*, 2> builtInCabinetKeys(int chain)
{
    if (chain == 0)
        return {"InternalCabinetA", "InternalCabinetA2"};
    return {"InternalCabinetB", "InternalCabinetB2"};
}

Variant builtInCabinetName(int number)
{
    return Variant(String("Cab ") + number);
}

} // namespace

ProgramMetadataHooks::ProgramMetadataHooks(BlockPort& tunerBlock, const std::array<BlockPort*, 2>& cabinetBlocks,
                                           const ParameterBinder& cabinetABindings,
                                           const ParameterBinder& cabinetBBindings, ProcessorFields& processorFields,
                                           Context& processorContext)
    : tuner(tunerBlock), cabinets(cabinetBlocks), cabinetA(cabinetABindings), cabinetB(cabinetBBindings),
      fields(processorFields), context(processorContext)
{
}

int ProgramMetadataHooks::routingModeOf(const String& text)
{
    if (text.equals("Mono/Stereo"))
        return 1;
    if (text.equals("Stereo"))
        return 2;
    return 0;
}

double ProgramMetadataHooks::presetTempoOf(const Variant& value)
{
    const double bpm = value.isInt() ? value.getInt() : value.getDouble();
    // Comparisons with NaN are false, so the clamp alone would let it through. Any non-finite
    // tempo therefore becomes 0 first and ends as 2, infinity included, while a finite 1200
    // becomes 960.
    return std::clamp(std::isfinite(bpm) ? bpm : 0.0, 2.0, 960.0);
}

float ProgramMetadataHooks::inputGainOf(float level)
{
    // The level spans -12 to +12 dB around a factor of 2: 0 gives about 0.50, 0.5 gives 2 and 1
    // gives about 7.96.
    return 2.0f * std::pow(10.0f, (-12.0f + 24.0f * level) / 20.0f);
}

Variant ProgramMetadataHooks::clampSessionValue(const String& key, const Variant& value)
{
    if (!value.isNumber())
        return value;
    const double v = value.isInt() ? value.getInt() : value.getDouble();
    double low = 0.0;
    double high = 0.0;
    if (is(key, "InputLevel") || is(key, "TunerSensitivity"))
        high = 1.0;
    else if (is(key, "TunerFrequency"))
    {
        low = 200.0;
        high = 600.0;
    }
    else if (is(key, "GUIScalingFactor"))
    {
        low = 0.5;
        high = 1.0;
    }
    else
        return value;
    // A NaN from a damaged state takes the lower end.
    const double pinned = std::isnan(v) ? low : std::clamp(v, low, high);
    // An integer already in range is returned as it came, so it keeps its kind. For "InputLevel"
    // an integer 1 stays an integer, while an integer 2 becomes the double 1.0.
    return pinned == v && value.isInt() ? value : Variant(pinned);
}

Result ProgramMetadataHooks::validateCabinetName(int chain, const String& key, const Variant& value,
                                                 const char* refusal)
{
    if (!value.isString() && !value.isVoid())
        return Result::failure(refusal);
    // A null gets past the text check and is refused by the block, in the block's words: a
    // program that the block would refuse must not be stored or applied.
    BlockPort* cabinet = cabinetOf(chain);
    // The block knows the value by its local key, hence the translation. A chain without a cabinet
    // block accepts the value, as there is nothing to refuse it.
    return cabinet != nullptr ? cabinet->validateMetadata(bindingsOf(chain).getLocalKey(key), value)
                              : Result::success();
}

Result ProgramMetadataHooks::validateProgramMetadata(const String& key, const Variant& value)
{
    // Any value other than void under "RoutingLocked" refuses the change, whatever its kind. The
    // routing text itself is not checked here, because routingModeOf maps unknown text to 0.
    if (is(key, "Routing"))
        return context.getSessionValue("RoutingLocked").isVoid() ? Result::success()
                                                                 : Result::failure("Routing Locked");
    if (is(key, "InternalCabinetA"))
        return validateCabinetName(0, key, value, "CabA1Model metadata value must be a string or null");
    if (is(key, "InternalCabinetA2"))
        return validateCabinetName(0, key, value, "CabA2Model metadata value must be a string or null");
    if (is(key, "InternalCabinetB"))
        return validateCabinetName(1, key, value, "CabB1Model metadata value must be a string or null");
    if (is(key, "InternalCabinetB2"))
        return validateCabinetName(1, key, value, "CabB2Model metadata value must be a string or null");
    for (int chain = 0; chain < 2; ++chain)
    {
        if (is(key, chain == 0 ? "IRPathA" : "IRPathB") || is(key, chain == 0 ? "IRPathA2" : "IRPathB2"))
        {
            // A response path gets no kind check here: the block alone decides, and its result is
            // passed on.
            BlockPort* cabinet = cabinetOf(chain);
            return cabinet != nullptr ? cabinet->validateMetadata(bindingsOf(chain).getLocalKey(key), value)
                                      : Result::success();
        }
    }
    for (const char* link :
         {"CabsALinkDistance", "CabsALinkHPF", "CabsALinkLPF", "CabsBLinkDistance", "CabsBLinkHPF", "CabsBLinkLPF"})
        if (is(key, link))
            return value.isBool() ? Result::success()
                                  : Result::failure(String(link) + " metadata value must be a boolean value");
    // Only the kind is checked. A tempo of 1200 is accepted and stored as given, and presetTempoOf
    // pins just what the play head receives, here 960.
    if (is(key, "Preset BPM"))
        return value.isNumber() ? Result::success()
                                : Result::failure("PresetBPM metadata value must be a numeric value");
    // Keys without a rule above are accepted, the two cabinet locks among them.
    return Result::success();
}

void ProgramMetadataHooks::programMetadataChanged(const String& key, const Variant& value)
{
    if (is(key, "Routing"))
    {
        // An empty or non-text value keeps the present routing mode instead of falling back to
        // mono.
        if (value.isString() && !value.asString().isEmpty())
            fields.routingMode.store(routingModeOf(value.asString()), std::memory_order_relaxed);
        return;
    }
    if (is(key, "Preset BPM"))
    {
        if (auto* playHead = context.getStandalonePlayHead())
            playHead->setTempo(presetTempoOf(value));
        return;
    }
    for (int chain = 0; chain < 2; ++chain)
    {
        // The first chain whose binder knows the key handles it. A key known to neither leaves the
        // loop with nothing done.
        if (!bindingsOf(chain).hasGlobalKey(key))
            continue;
        if (is(key, chain == 0 ? "AmpCabinetALocked" : "AmpCabinetBLocked"))
        {
            // Only switching the lock on acts; false leaves the chain's models and cabinets as
            // they are.
            if (value.isBool() && value.getBool())
                cabinetLockOn(chain);
            return;
        }
        BlockPort* cabinet = cabinetOf(chain);
        if (cabinet == nullptr)
            return;
        const String local = bindingsOf(chain).getLocalKey(key);
        // A new built-in cabinet is built while no block is processed.
        const bool named = local.equals("InternalCabinet") || local.equals("InternalCabinet2");
        if (named)
            context.suspendProcessing(true);
        // Nothing between the two suspend calls may return early, or processing would stay
        // suspended. Other cabinet keys are set without suspending.
        cabinet->setMetadataValue(local, value);
        if (named)
            context.suspendProcessing(false);
        return;
    }
}

void ProgramMetadataHooks::chooseBuiltInModels(int chain)
{
    context.setHostValueNotifyingHost(HostParameter::forChain(HostParameter::cabAModel, chain), 0.0f);
    context.setHostValueNotifyingHost(HostParameter::forChain(HostParameter::cabA2Model, chain), 0.0f);
}

// Picks the cabinet number from the chain's current amplifier model, sets both cabinet models to
// built-in and then names both cabinets: number 5 stores "Cab 5" under both keys. This runs inside
// the change of the lock key, so the names are applied before applyProgramMetadata stores the lock
// itself.
void ProgramMetadataHooks::cabinetLockOn(int chain)
{
    const int number = ParameterDispatcher::lockedCabinetFor(
        context.getHostValue(HostParameter::forChain(HostParameter::ampAModel, chain)));
    chooseBuiltInModels(chain);
    for (const char* key : builtInCabinetKeys(chain))
        context.setProgramMetadata(key, builtInCabinetName(number));
}

// Unlike cabinetLockOn, this writes to the program alone: no block is set and processing is not
// suspended.
void ProgramMetadataHooks::storeLockedCabinetNames(int chain, int cabinet)
{
    for (const char* key : builtInCabinetKeys(chain))
        context.storeProgramMetadata(key, builtInCabinetName(cabinet));
}

Result ProgramMetadataHooks::applyProgramMetadata(const String& key, const Variant& value, Program& program)
{
    Result result = validateProgramMetadata(key, value);
    if (result.ok)
    {
        programMetadataChanged(key, value);
        program.setMetadataValue(key, value);
    }
    return result;
}

void ProgramMetadataHooks::sessionMetadataChanged(const String& key, const Variant& raw)
{
    // Pinning here keeps the fields and the tuner in range whichever way the value arrived: a
    // "TunerFrequency" of 1000 reaches the tuner as 600. The pinned copy is not handed back to the
    // caller.
    const Variant value = clampSessionValue(key, raw);
    if (is(key, "InputLevel"))
    {
        // A value that is not a number leaves the gain unchanged; the two numeric tuner settings
        // below follow the same rule.
        if (value.isNumber())
            fields.inputGain.store(inputGainOf(numberOf(value)), std::memory_order_relaxed);
    }
    else if (is(key, "TunerSensitivity"))
    {
        // Sensitivity is passed as a normalised 0..1 value, whereas the calibration frequency
        // below is passed in Hz through setParameterRealValue.
        if (value.isNumber())
            tuner.setParameterValue(tunerSensitivity, numberOf(value));
    }
    else if (is(key, "RoutingLocked"))
    {
        // Only a routing text locks the routing; the null default leaves the preset's.
        if (value.isString())
            fields.routingMode.store(routingModeOf(value.asString()), std::memory_order_relaxed);
    }
    else if (is(key, "TunerFrequency"))
    {
        if (value.isNumber())
            tuner.setParameterRealValue(tunerCalibrationFrequency, numberOf(value));
    }
    else if (is(key, "TunerMute"))
        tuner.setParameterValue(tunerMute, value.isBool() && value.getBool() ? 1.0f : 0.0f);
}
