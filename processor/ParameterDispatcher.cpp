/*
 * Routes each parameter change to the blocks it concerns, or to a processor field when no binding
 * table claims it. parameterChanged asks the tables in turn and stops at the first hit, so a
 * parameter with a row in one of them never reaches processorParameter. Several handlers read the
 * program or host values of related parameters, and switchOn depends on the program still holding
 * the old status. Cabinet changes that cannot be made on the current thread wait in cabinetChanges
 * until serviceCabinetChanges runs.
 */
#include "processor/ParameterDispatcher.h"

#include "core/KnobTravel.h"
#include "framework/AudioProcessor.h"
#include "processor/HostParameter.h"

using namespace HostParameter;
using Pyrane::AudioProcessor;
using Pyrane::ParameterBinder;

namespace
{

// These repeat local indices of the blocks and must agree with the binding tables; the pedals
// routing is the exception, having no row there.
constexpr int statusLocal = 0;
constexpr int gateThresholdLocal = 1;
constexpr int pedalsRoutingLocal = 4;
constexpr int cabModelLocal = 1;
constexpr int cab2ModelLocal = 11;

// Built at load time: the cabinet lock reads them on the audio thread, where no text may be made.
const Pyrane::String lockKeyA("AmpCabinetALocked");
const Pyrane::String lockKeyB("AmpCabinetBLocked");

bool on(float value)
{
    return value >= 0.5f;
}

} // namespace

// The ports are copied, but fields and context are kept by reference and must outlive the
// dispatcher.
ParameterDispatcher::ParameterDispatcher(const ChainPorts& chainPorts, ProcessorFields& processorFields,
                                         Context& processorContext)
    : ports(chainPorts), fields(processorFields), context(processorContext)
{
}

// Counts from 1, which leaves 0 free to mean "no cabinet waiting" in serviceCabinetChanges.
int ParameterDispatcher::lockedCabinetFor(float ampModel)
{
    return Pyrane::thirdOfTravel(ampModel) + 1;
}

// Empty slots are skipped, so a chain may be driven with only some of its blocks present.
template <std::size_t N>
void ParameterDispatcher::forward(const std::array<BlockPort*, N>& blocks, int local, float value)
{
    for (BlockPort* block : blocks)
        if (block != nullptr)
            block->setParameterValue(local, value);
}

// The comparison is exact. A value equal to the stored one is dropped here, whereas
// parameterChanged dispatches whatever it is given.
bool ParameterDispatcher::parameterValueChanged(int index, float value)
{
    if (value == context.getProgramValue(index))
        return false;
    parameterChanged(index, value);
    return true;
}

void ParameterDispatcher::parameterChanged(int index, float value)
{
    // The gate table is never asked: the threshold switches the gates itself.
    if (tunerBindings.hasGlobalIndex(index))
        return;
    if (delayBindings.hasGlobalIndex(index))
    {
        // Both filters have rows in the table, but a change of them ends here and is not passed to
        // the delays.
        if (index == delayHpf || index == delayLpf)
            return;
        // Switching on must choose between the pre pair and the post block; switching off needs no
        // choice and goes to all three below.
        if (index == delayStatus && on(value))
            return switchOn(ports.delays, delayStatus, delayPosition);
        return forward(ports.delays, delayBindings.getLocalIndex(index), value);
    }
    if (reverbBindings.hasGlobalIndex(index))
    {
        if (index == reverbModRate || index == reverbModDepth)
            return;
        if (index == reverbStatus && on(value))
            return switchOn(ports.reverbs, reverbStatus, reverbPosition);
        return forward(ports.reverbs, reverbBindings.getLocalIndex(index), value);
    }
    // The pedals are parameters of the amp blocks, so a change goes to all four, whichever chain
    // they belong to.
    if (overdriveBindings.hasGlobalIndex(index))
        return forward(ports.amps, overdriveBindings.getLocalIndex(index), value);
    if (distortionBindings.hasGlobalIndex(index))
        return forward(ports.amps, distortionBindings.getLocalIndex(index), value);
    for (int chain = 0; chain < 2; ++chain)
    {
        // The casts give both branches one type; the two binding classes have no common type that
        // the conditional could find itself.
        const ParameterBinder& amps = chain == 0 ? static_cast<const ParameterBinder&>(ampSimABindings)
                                                 : static_cast<const ParameterBinder&>(ampSimBBindings);
        if (!amps.hasGlobalIndex(index))
            continue;
        // The per-model status switches drive nothing.
        if (index == forChain(amp1AStatus, chain) || index == forChain(amp2AStatus, chain) ||
            index == forChain(amp3AStatus, chain))
            return;
        // The chain's left and right amp: slots 0 and 1 for chain A, 2 and 3 for chain B.
        const std::array<BlockPort*, 2> chainAmps = {ports.amps[static_cast<std::size_t>(2 * chain)],
                                                     ports.amps[static_cast<std::size_t>(2 * chain + 1)]};
        forward(chainAmps, amps.getLocalIndex(index), value);
        // The lock follows once the amps have the new model, and may set further host parameters
        // in turn.
        if (index == forChain(ampAModel, chain))
            cabinetLock(chain, value);
        return;
    }
    if (cabSimABindings.hasGlobalIndex(index))
        return forwardToCabinet(0, cabSimABindings.getLocalIndex(index), value);
    if (cabSimBBindings.hasGlobalIndex(index))
        return forwardToCabinet(1, cabSimBBindings.getLocalIndex(index), value);
    if (lofiBindings.hasGlobalIndex(index))
        return forward(ports.lofis, lofiBindings.getLocalIndex(index), value);
    processorParameter(index, value);
}

void ParameterDispatcher::processorParameter(int index, float value)
{
    switch (index)
    {
    // The threshold doubles as the switch: 0 turns both gates off, any value above it turns them
    // on, with the new threshold set before the status.
    case noiseGateThreshold:
        for (BlockPort* gate : ports.gates)
        {
            if (gate == nullptr)
                continue;
            gate->setParameterValue(gateThresholdLocal, value);
            gate->setParameterValue(statusLocal, value > 0.0f ? 1.0f : 0.0f);
        }
        break;
    case stompsStatus:
        for (BlockPort* amp : ports.amps)
            if (amp != nullptr)
                amp->setPedalsProcessingState(on(value));
        // Routing is forced to 0 while the stomps are off. The case for pedalsRoutingMode forwards
        // nothing in that time, so the host's current value is fetched here when they come back
        // on.
        forward(ports.amps, pedalsRoutingLocal, on(value) ? context.getHostValue(pedalsRoutingMode) : 0.0f);
        break;
    case effectsStatus:
    {
        // Uses the enabled state rather than the status parameter, so no status value is sent to
        // the blocks.
        const int state = on(value) ? AudioProcessor::Process : AudioProcessor::Bypass;
        for (BlockPort* effect : ports.delays)
            if (effect != nullptr)
                effect->setEnabledState(state, true);
        for (BlockPort* effect : ports.reverbs)
            if (effect != nullptr)
                effect->setEnabledState(state, true);
        for (BlockPort* stage : ports.lofis)
            if (stage != nullptr)
                stage->setEnabledState(state, true);
        break;
    }
    case delayPosition:
        position(ports.delays, delayStatus, value);
        break;
    case reverbPosition:
        position(ports.reverbs, reverbStatus, value);
        break;
    case pedalsRoutingMode:
        if (on(context.getHostValue(stompsStatus)))
            forward(ports.amps, pedalsRoutingLocal, value);
        break;
    case mixerMode:
        // Relaxed stores promise no order between fields, so a reader may see one new value beside
        // an older one.
        fields.mixerEnabled.store(on(value), std::memory_order_relaxed);
        break;
    case mixerChainALevel:
        // Spans 0 to 2 across the travel: 0.5 gives a level of 1.0. The mixer level below is
        // stored unscaled.
        fields.chainALevel.store(2.0f * value, std::memory_order_relaxed);
        break;
    case mixerChainBLevel:
        fields.chainBLevel.store(2.0f * value, std::memory_order_relaxed);
        break;
    case mixerChainASolo:
        fields.chainASolo.store(on(value) ? 1.0f : 0.0f, std::memory_order_relaxed);
        break;
    case mixerChainBSolo:
        fields.chainBSolo.store(on(value) ? 1.0f : 0.0f, std::memory_order_relaxed);
        break;
    case mixerLevel:
        fields.mixerLevel.store(value, std::memory_order_relaxed);
        break;
    case outputLevel:
        fields.outputGain.store(outputGainOf(value), std::memory_order_relaxed);
        break;
    default:
        // "Input Level", "Noise Gate Status" and "Routing" drive nothing: the input gain and the
        // routing come from the session and the preset.
        break;
    }
}

void ParameterDispatcher::switchOn(const std::array<BlockPort*, 3>& effects, int statusIndex, int positionIndex)
{
    // Already on; always so while a program is applied, which holds the new value already.
    if (on(context.getProgramValue(statusIndex)))
        return;
    // A position of 0.2 gives the pre pair status 1 and the post block 0; exactly 0.5 already
    // counts as post.
    const bool pre = context.getProgramValue(positionIndex) < 0.5f;
    const float preStatus = pre ? 1.0f : 0.0f;
    if (effects[0] != nullptr)
        effects[0]->setParameterValue(statusLocal, preStatus);
    if (effects[1] != nullptr)
        effects[1]->setParameterValue(statusLocal, preStatus);
    if (effects[2] != nullptr)
        effects[2]->setParameterValue(statusLocal, 1.0f - preStatus);
    // All three are asked to reset, including those left off.
    for (BlockPort* effect : effects)
        if (effect != nullptr)
            effect->requestReset();
}

// The position comes from value because the program may still hold the old one; the status is read
// from the program. With the effect on, 0.7 bypasses the pre pair and runs the post block; with it
// off, all three are bypassed.
void ParameterDispatcher::position(const std::array<BlockPort*, 3>& effects, int statusIndex, float value)
{
    const bool enabled = on(context.getProgramValue(statusIndex));
    const int pre = value < 0.5f && enabled ? AudioProcessor::Process : AudioProcessor::Bypass;
    const int post = value >= 0.5f && enabled ? AudioProcessor::Process : AudioProcessor::Bypass;
    for (std::size_t i = 0; i < effects.size(); ++i)
        if (effects[i] != nullptr)
            effects[i]->setProcessingState(i < 2 ? pre : post);
}

// Gives the chain the cabinet that belongs to the new amp model, provided the program has the lock
// set and no saved state is being applied.
void ParameterDispatcher::cabinetLock(int chain, float ampModel)
{
    if (isRestoringState())
        return;
    const auto& locked = context.getProgramMetadata(chain == 0 ? lockKeyA : lockKeyB);
    if (!locked.getBool())
        return;
    const int number = lockedCabinetFor(ampModel);
    BlockPort* cabinet = ports.cabinets[static_cast<std::size_t>(chain)];
    // Leaves before the host parameters and names are touched, so they change only along with a
    // block.
    if (cabinet == nullptr)
        return;
    if (context.canChangeCabinetsNow())
        CabinetChangeQueue::applyCabinet(*cabinet, number);
    else
        cabinetChanges.requestCabinet(chain, number);
    // Each of these comes back through the dispatcher as a cabinet model change. That cannot loop,
    // because only the amp model selector calls the lock.
    context.setHostValueNotifyingHost(forChain(cabAModel, chain), 0.0f);
    context.setHostValueNotifyingHost(forChain(cabA2Model, chain), 0.0f);
    // Asked separately from the block change: an offline render may change cabinets at once and
    // still not be on the message thread, which alone may change the names.
    if (context.canChangeProgramNow())
        context.storeLockedCabinetNames(chain, number);
    else
        cabinetChanges.requestProgramCabinet(chain, number);
}

void ParameterDispatcher::forwardToCabinet(int chain, int local, float value)
{
    BlockPort* cabinet = ports.cabinets[static_cast<std::size_t>(chain)];
    if (cabinet == nullptr)
        return;
    // Only the two model selectors need a new response and may have to wait; other cabinet
    // parameters are set directly on any thread. Local 1 is queued as slot 0 and local 11 as slot
    // 1.
    if ((local == cabModelLocal || local == cab2ModelLocal) && !context.canChangeCabinetsNow())
        return cabinetChanges.requestModel(chain, local == cabModelLocal ? 0 : 1, value);
    cabinet->setParameterValue(local, value);
}

void ParameterDispatcher::serviceCabinetChanges()
{
    cabinetChanges.applyPending(ports.cabinets);
    // Taking a number also tests for one: 0 means nothing is waiting for that chain.
    for (int chain = 0; chain < 2; ++chain)
        if (const int number = cabinetChanges.takeProgramCabinet(chain))
            context.storeLockedCabinetNames(chain, number);
}
