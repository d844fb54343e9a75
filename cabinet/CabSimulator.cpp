/*
 * Runs each channel through two cabinets and blends them by a balance. Every cabinet has, for each
 * channel, an engine that plays a built-in cabinet and a convolver that plays a response file; one
 * of the two sits in that cabinet's slot of the channel's merger. Sound settings are forwarded to
 * the blocks as they change, whereas the choice of block and the balance wait in atomics until
 * adoptRouting takes them up at the start of a processing call. Metadata names the built-in
 * cabinets and the files. Rate and block size go to all blocks, installed or not, so that a switch
 * during playback has nothing to prepare.
 */
#include "cabinet/CabSimulator.h"

#include "cabinet/CabinetHandler.h"

namespace Pyrane
{
namespace
{
const ParameterRange normalised(0.0f, 1.0f, 0);

// The engine's and the convolver's parameter of each per-cabinet row (Mic X .. Level); -1: none.
struct Row
{
    int engine;
    int convolver;
};
// The order is that of the parameters after each Model, and of the names, defaults and ranges in
// the constructor. parameterChanged finds a row by its offset alone, so all of these must change
// together.
constexpr std::array<Row, 9> rows{{
    {Veskar4::X, -1},
    {Veskar4::Y, -1},
    {Veskar4::Z, -1},
    {Veskar4::W, -1},
    {Veskar4::HPF, CabSimulator::Convolver::highPassFrequency},
    {Veskar4::LPF, CabSimulator::Convolver::lowPassFrequency},
    {Veskar4::Resonance, CabSimulator::Convolver::resonanceMix},
    {Veskar4::Phase, CabSimulator::Convolver::phase},
    {Veskar4::Level, CabSimulator::Convolver::inputLevel},
}};

const RadialIRSet& sharedIRSet()
{
    return *CabinetHandler::getInstance().getIRSet();
}

// The convolvers' own key of their one response.
const String& convolverPathKey()
{
    static const String key = CabSimulator::Convolver::metadataKey(0);
    return key;
}

bool isLinkKey(const String& key)
{
    return key.equals(CabSimulator::linkDistanceKey()) || key.equals(CabSimulator::linkHPFKey()) ||
           key.equals(CabSimulator::linkLPFKey());
}
} // namespace

// Each key is built on its first call and then stays, so callers may keep the reference, and use
// during static initialisation does not depend on the order of the files.
#define PYRANE_CABINET_KEY(function, text)                                                                             \
    const String& CabSimulator::function()                                                                             \
    {                                                                                                                  \
        static const String key(text);                                                                                 \
        return key;                                                                                                    \
    }
PYRANE_CABINET_KEY(irPathKey, "IRPath")
PYRANE_CABINET_KEY(internalCabinetKey, "InternalCabinet")
PYRANE_CABINET_KEY(ampLockKey, "AmpLock")
PYRANE_CABINET_KEY(irPath2Key, "IRPath2")
PYRANE_CABINET_KEY(internalCabinet2Key, "InternalCabinet2")
PYRANE_CABINET_KEY(linkDistanceKey, "CabsLinkDistance")
PYRANE_CABINET_KEY(linkHPFKey, "CabsLinkHPF")
PYRANE_CABINET_KEY(linkLPFKey, "CabsLinkLPF")
#undef PYRANE_CABINET_KEY

CabSimulator::CabSimulator(float sampleRate)
    : ProgrammableSpecializedAudioProcessor<float>("CabSimulator", NumParameters, 1, 1, sampleRate),
      engine1L(sharedIRSet(), sampleRate), engine1R(sharedIRSet(), sampleRate), engine2L(sharedIRSet(), sampleRate),
      engine2R(sharedIRSet(), sampleRate), convolver1L("Convolver1L", sampleRate),
      convolver1R("Convolver1R", sampleRate), convolver2L("Convolver2L", sampleRate),
      convolver2R("Convolver2R", sampleRate), leftMerger(2, 2, sampleRate), rightMerger(2, 2, sampleRate)
{
    // The one Level row goes to both kinds of block, and each kind has its own range for it: up to
    // 0 in the engines, either side of 0 in the convolvers.
    for (Veskar4* engine : engines)
        engine->setParameterRange(Veskar4::Level, ParameterRange(-36.0f, 0.0f, 0));
    for (Convolver* convolver : convolvers)
        convolver->setParameterRange(Convolver::inputLevel, ParameterRange(-18.0f, 18.0f, 0));

    addMetadata(irPathKey(), Variant(String()));
    addMetadata(internalCabinetKey(), Variant("Cab 1"));
    addMetadata(ampLockKey(), Variant(false));
    addMetadata(irPath2Key(), Variant(String()));
    addMetadata(internalCabinet2Key(), Variant("Cab 1"));
    addMetadata(linkDistanceKey(), Variant(false));
    addMetadata(linkHPFKey(), Variant(false));
    addMetadata(linkLPFKey(), Variant(false));

    addParameter(CabStatus, "Cab Status", 1.0f, normalised);
    const char* const names[] = {"Mic X", "Mic Y", "Mic Z", "Mic W", "HPF", "LPF", "Resonance", "Phase", "Level"};
    const float defaults[] = {0.3f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f};
    const ParameterRange ranges[] = {normalised,
                                     normalised,
                                     normalised,
                                     normalised,
                                     ParameterRange(20.0f, 400.0f, 0),
                                     ParameterRange(4000.0f, 22050.0f, 0),
                                     normalised,
                                     normalised,
                                     normalised};
    // Each cabinet takes ten consecutive indexes, its Model and then the nine rows. Row 4, for
    // example, becomes "Cab HPF" at CabModel + 5 and "Cab2 HPF" at Cab2Model + 5.
    for (int cabinet = 0; cabinet < 2; ++cabinet)
    {
        const int model = cabinet == 0 ? CabModel : Cab2Model;
        const String prefix(cabinet == 0 ? "Cab " : "Cab2 ");
        addParameter(model, prefix.concat("Model"), 0.0f, normalised);
        for (int row = 0; row < 9; ++row)
            addParameter(model + 1 + row, prefix.concat(names[row]), defaults[row], ranges[row]);
    }
    addParameter(Balance, "Balance", 0.0f, normalised);

    // Slot 0 is the first cabinet and slot 1 the second, in both mergers. The engines go in first,
    // and heldConvolver must agree with that, since adoptRouting installs a block only where the
    // request differs from it.
    leftMerger.setProcessor(0, &engine1L);
    leftMerger.setProcessor(1, &engine2L);
    rightMerger.setProcessor(0, &engine1R);
    rightMerger.setProcessor(1, &engine2R);

    applyAll();
    // Nothing processes yet: the defaults go into the mergers here.
    adoptRouting();
}

CabSimulator::~CabSimulator() = default;

// A path is checked by the left convolver alone, since both channels are given the same value.
// Keys not handled here, ampLockKey among them, are accepted with any value.
Result CabSimulator::validateMetadata(const String& key, const Variant& value)
{
    if (key.equals(irPathKey()))
        return convolver1L.validateMetadata(convolverPathKey(), value);
    if (key.equals(irPath2Key()))
        return convolver2L.validateMetadata(convolverPathKey(), value);
    if (key.equals(internalCabinetKey()) || key.equals(internalCabinet2Key()))
    {
        // A null from a program that lacks the key is refused like any other non-name.
        if (!value.isString())
            return Result::failure(key.concat(" metadata value must be a string value"));
        if (CabinetHandler::getInstance().getBuiltInIRs().findEntry(value.asString()) == nullptr)
            return Result::failure(String("Cabinet named '").concat(value.asString()).concat("' does not exist"));
        return Result::success();
    }
    if (isLinkKey(key) && !value.isBool())
        return Result::failure(key.concat(" metadata value must be a boolean value"));
    return Result::success();
}

// Only the paths and the cabinet names reach the blocks. The lock and link keys fall through: they
// are stored as metadata but change nothing in the sound here.
void CabSimulator::applyMetadata(const String& key, const Variant& value)
{
    if (key.equals(irPathKey()) || key.equals(irPath2Key()))
    {
        const int cabinet = key.equals(irPathKey()) ? 0 : 1;
        // Each convolver checks the file again before it loads it.
        for (int channel = 0; channel < 2; ++channel)
            convolvers[inner(cabinet, channel)]->setMetadataValue(convolverPathKey(), value);
    }
    else if (key.equals(internalCabinetKey()))
        loadCabinet(0, value);
    else if (key.equals(internalCabinet2Key()))
        loadCabinet(1, value);
}

// Gives both channels' engines of one cabinet the same correction table. If the value is no
// string, or the table or the set is missing, it returns before touching either engine, so the two
// channels never end up with different cabinets.
void CabSimulator::loadCabinet(int cabinet, const Variant& name)
{
    if (!name.isString())
        return;
    const float* correction = CabinetHandler::getInstance().getCorrectionTable(name.asString());
    const RadialIRSet* set = CabinetHandler::getInstance().getIRSet();
    if (correction == nullptr || set == nullptr)
        return;
    for (int channel = 0; channel < 2; ++channel)
        engines[inner(cabinet, channel)]->setCabinetImpulseResponse(correction, set->ns);
}

// Routing changes are only noted here, because the mergers may be in the middle of a block;
// adoptRouting carries them out. The row parameters go straight on to the blocks.
void CabSimulator::parameterChanged(int index, float value)
{
    switch (index)
    {
    case CabStatus:
        setProcessingState(value < 0.5f ? Bypass : Process);
        return;
    case CabModel:
    case Cab2Model:
        // From 0.5 upwards the cabinet uses its convolver, below that its engine.
        requestedConvolver[index == CabModel ? 0 : 1].store(value >= 0.5f, std::memory_order_release);
        return;
    case Balance:
        requestedBalance.store(value, std::memory_order_release);
        return;
    default:
        break;
    }
    // The two Model indexes have already returned above, so what passes this test is a row of one
    // cabinet or the other.
    if (index < CabMicX || index >= Balance)
        return;
    const int cabinet = index < Cab2Model ? 0 : 1;
    // For example, CabMicX + 4 and Cab2MicX + 4 both give rows[4], which sets the HPF of the
    // engine and the highPassFrequency of the convolver. Offset 0 gives rows[0], whose convolver
    // entry is -1, so only the engines hear of it.
    const Row& row = rows[static_cast<std::size_t>(index - (cabinet == 0 ? CabMicX : Cab2MicX))];
    forward(cabinet, row.engine, row.convolver, value);
}

// Sets both channels, and the block that is switched out as well as the one that plays, so a later
// change of Model finds it with the current settings. A convolverIndex below 0 means the
// convolvers have no such parameter.
void CabSimulator::forward(int cabinet, int engineIndex, int convolverIndex, float value)
{
    for (int channel = 0; channel < 2; ++channel)
        engines[inner(cabinet, channel)]->setParameterValue(engineIndex, value);
    if (convolverIndex < 0)
        return;
    for (int channel = 0; channel < 2; ++channel)
        convolvers[inner(cabinet, channel)]->setParameterValue(convolverIndex, value);
}

// Channel 0 is the left and 1 the right.
SpecializedAudioProcessor<float>* CabSimulator::chosen(int cabinet, int channel, bool convolver) noexcept
{
    if (convolver)
        return convolvers[inner(cabinet, channel)];
    return engines[inner(cabinet, channel)];
}

// Brings the mergers into line with the latest requests. It runs before a block is processed,
// never during one, so a whole block keeps one routing. Several changes between two blocks
// collapse into the last, and with nothing new it costs three atomic loads. The held values record
// what the mergers have and are written only here.
void CabSimulator::adoptRouting() noexcept
{
    for (int cabinet = 0; cabinet < 2; ++cabinet)
    {
        const auto slot = static_cast<std::size_t>(cabinet);
        const bool convolver = requestedConvolver[slot].load(std::memory_order_acquire);
        if (convolver == heldConvolver[slot])
            continue;
        // Already at the mergers' rate and block size: installing prepares nothing, and the
        // block keeps the state it had when it last ran.
        leftMerger.setProcessor(cabinet, chosen(cabinet, 0, convolver));
        rightMerger.setProcessor(cabinet, chosen(cabinet, 1, convolver));
        heldConvolver[slot] = convolver;
    }
    const float b = requestedBalance.load(std::memory_order_acquire);
    // An exact comparison is enough, as heldBalance is a copy of an earlier request and not a
    // computed value.
    if (b == heldBalance)
        return;
    // Both gains, then one publication: a move between the ends never passes (0, 0) or (1, 1).
    for (SpecializedAudioProcessorSplitterMerger* merger : {&leftMerger, &rightMerger})
    {
        // The gains add up to 1: a balance of 0.25 gives the first cabinet 0.75 and the second
        // 0.25, and 0 leaves the first alone.
        merger->gains = {1.0f - b, b};
        merger->updateKernels();
    }
    heldBalance = b;
}

void CabSimulator::sampleRateChanged(float newRate)
{
    // Results dropped: a file that has gone keeps the path and the response the convolvers hold.
    for (const String* key : {&irPathKey(), &irPath2Key()})
    {
        const Variant path = getMetadataValue(*key); // a copy: the store is written again
        setMetadataValue(*key, path);
    }
    leftMerger.setSampleRate(newRate);
    rightMerger.setSampleRate(newRate);
    // The blocks outside the mergers too, so that a later switch prepares nothing while playing.
    for (Veskar4* engine : engines)
        engine->setSampleRate(newRate);
    for (Convolver* convolver : convolvers)
        convolver->setSampleRate(newRate);
}

// All eight blocks need the new size, not just the four in the mergers, for the reason given in
// sampleRateChanged.
void CabSimulator::blockSizeChanged(int newSize)
{
    leftMerger.setBlockSize(newSize);
    rightMerger.setBlockSize(newSize);
    for (Veskar4* engine : engines)
        engine->setBlockSize(newSize);
    for (Convolver* convolver : convolvers)
        convolver->setBlockSize(newSize);
}

// Includes engines that are switched out, so their pending work need not wait until they are
// chosen again.
void CabSimulator::renderPending()
{
    for (Veskar4* engine : engines)
        engine->renderPending();
}

// Goes by way of the mergers, so it does not address the blocks that are switched out.
void CabSimulator::resetState()
{
    leftMerger.reset();
    rightMerger.reset();
}

// Only the left merger runs for mono, yet adoptRouting updates both, so the right one has the
// current routing and balance when stereo processing begins.
void CabSimulator::processKernelMono(const float* in, float* out, int n)
{
    adoptRouting();
    leftMerger.processMono(in, out, n);
}

// One adoption serves both channels, so left and right change cabinet and balance in the same
// block. Each channel has its own merger and blocks, and nothing crosses between them.
void CabSimulator::processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    adoptRouting();
    leftMerger.processMono(inL, outL, n);
    rightMerger.processMono(inR, outR, n);
}

} // namespace Pyrane
