/*
 * Copies audio from input to output unchanged, while presenting numbered parameters and metadata
 * that behave as a caller expects. The constructors register everything under fixed indices. A
 * cabinet name passes through two hooks: validateMetadata decides whether it is acceptable, and
 * metadataChanged turns it into a number and leaves it in an atomic slot. Both cabinet kernels
 * empty those slots before they copy, so the active numbers change only inside a processing call.
 */
#include "processor/StandInBlocks.h"

#include <algorithm>

using namespace Pyrane;

namespace StandIn
{

namespace
{

const ParameterRange normalised(0.0f, 1.0f, 0);

// Each row carries its own index, so a table may skip positions without shifting the ones after
// it. All rows start at 0.5, the on/off entries included.
void declare(ProgrammableComponent& block, std::initializer_list<std::pair<int, const char*>> rows)
{
    for (const auto& [index, id] : rows)
        block.addParameter(index, String(id), 0.5f, normalised);
}

} // namespace

AmpSimulator::AmpSimulator(float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>("Amp Simulator", numLocalParameters, 1, 1, sampleRate)
{
    // The 40 rows leave positions 23, 26, 36, 38, 44 and 45 of the 46 undeclared. Closing a gap
    // would renumber every later parameter.
    declare(*this, {{0, "OD Status"},
                    {1, "OD Model"},
                    {2, "Dist Status"},
                    {3, "Dist Model"},
                    {4, "Pedals Routing Mode"},
                    {5, "Amp Status"},
                    {6, "Amp Model"},
                    {7, "OD Drive"},
                    {8, "OD Tone"},
                    {9, "OD Level"},
                    {10, "Dist Gain"},
                    {11, "Dist Focus"},
                    {12, "Dist Bass"},
                    {13, "Dist LoMids"},
                    {14, "Dist HiMids"},
                    {15, "Dist Treble"},
                    {16, "Dist Shape"},
                    {17, "Dist Volume"},
                    {18, "Amp 1 Status"},
                    {19, "Amp 1 Gain"},
                    {20, "Amp 1 Bass"},
                    {21, "Amp 1 Mids"},
                    {22, "Amp 1 Treble"},
                    {24, "Amp 1 Presence"},
                    {25, "Amp 1 Volume"},
                    {27, "Amp 2 Status"},
                    {28, "Amp 2 Gain"},
                    {29, "Amp 2 Bass"},
                    {30, "Amp 2 Mids"},
                    {31, "Amp 2 Treble"},
                    {32, "Amp 2 Focus"},
                    {33, "Amp 2 Presence"},
                    {34, "Amp 2 Resonance"},
                    {35, "Amp 2 Volume"},
                    {37, "Amp 3 Status"},
                    {39, "Amp 3 Gain"},
                    {40, "Amp 3 Bass"},
                    {41, "Amp 3 Treble"},
                    {42, "Amp 3 Tone Cut"},
                    {43, "Amp 3 Volume"}});
}

void AmpSimulator::setPedalsProcessingState(bool on)
{
    // Relaxed order is enough because the flag publishes no other data, and the kernel below
    // copies in either state.
    pedalsState.store(on ? Process : Bypass, std::memory_order_relaxed);
}

void AmpSimulator::processKernelMono(const double* in, double* out, int n)
{
    std::copy_n(in, std::max(n, 0), out);
}

CabSimulator::CabSimulator(float sampleRate)
    : ProgrammableSpecializedAudioProcessor<float>("Cab Simulator", 22, 2, 2, sampleRate)
{
    addParameter(0, "Cab Status", 1.0f, normalised);
    addParameter(1, "Cab Model", 0.0f, normalised);
    const char* const perCabinet[] = {"Mic X", "Mic Y", "Mic Z", "Mic W", "HPF", "LPF", "Resonance", "Phase", "Level"};
    const float defaults[] = {0.3f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f};
    // The two cabinets run in parallel, ten indices apart: i = 0 gives 2 "Cab Mic X" and 12 "Cab2
    // Mic X", i = 8 gives 10 "Cab Level" and 20 "Cab2 Level". Indices 11 and 21 stay free for the
    // two parameters added after the loop.
    for (int i = 0; i < 9; ++i)
    {
        addParameter(2 + i, String("Cab ") + perCabinet[i], defaults[i], normalised);
        addParameter(12 + i, String("Cab2 ") + perCabinet[i], defaults[i], normalised);
    }
    addParameter(11, "Cab2 Model", 0.0f, normalised);
    addParameter(21, "Balance", 0.0f, normalised);
    // Both names match the initial 1 and 1 in active, so metadata and audio side agree before any
    // change.
    addMetadata("InternalCabinet", Variant("Cab 1"));
    addMetadata("InternalCabinet2", Variant("Cab 1"));
    addMetadata("IRPath", Variant(""));
    addMetadata("IRPath2", Variant(""));
    addMetadata("CabsLinkDistance", Variant(false));
    addMetadata("CabsLinkHPF", Variant(false));
    addMetadata("CabsLinkLPF", Variant(false));
    // Zero marks an empty slot, which works because cabinet numbers start at 1.
    for (auto& slot : pending)
        slot.store(0, std::memory_order_relaxed);
}

int CabSimulator::cabinetNumber(const Variant& name)
{
    if (!name.isString())
        return 0;
    // Comparing with generated names instead of parsing digits keeps the match exact: "Cab 20"
    // gives 20, while "Cab 21" and "Cab 07" give 0.
    for (int number = 1; number <= numBuiltInCabinets; ++number)
        if (name.asString().equals(String("Cab ") + number))
            return number;
    return 0;
}

Result CabSimulator::validateMetadata(const String& key, const Variant& value)
{
    // The refusals of the real cabinet block, word for word.
    if (key.equals("InternalCabinet") || key.equals("InternalCabinet2"))
    {
        // The type is tested first, because cabinetNumber returns 0 for a non-string as well and
        // the two cases need different messages.
        if (!value.isString())
            return Result::failure(key + " metadata value must be a string value");
        if (cabinetNumber(value) == 0)
            return Result::failure(String("Cabinet named '") + value.asString() + "' does not exist");
        return Result::success();
    }
    if ((key.equals("CabsLinkDistance") || key.equals("CabsLinkHPF") || key.equals("CabsLinkLPF")) && !value.isBool())
        return Result::failure(key + " metadata value must be a boolean value");
    // Keys not named above, such as "IRPath", are accepted with whatever value they bring.
    return Result::success();
}

void CabSimulator::metadataChanged(const String& key, const Variant& value)
{
    const int which = key.equals("InternalCabinet") ? 0 : key.equals("InternalCabinet2") ? 1 : -1;
    const int number = cabinetNumber(value);
    // A second change before the next processing call overwrites the first: "Cab 3" followed by
    // "Cab 9" plays 9. Numbers of 0 are never stored, so an unknown name leaves the current
    // cabinet playing.
    if (which >= 0 && number > 0)
        pending[static_cast<std::size_t>(which)].store(number, std::memory_order_release);
}

void CabSimulator::adoptPending()
{
    for (std::size_t i = 0; i < pending.size(); ++i)
    {
        // Taking and clearing in one step matters: with a separate load and store, a number posted
        // between the two would be wiped unread.
        const int number = pending[i].exchange(0, std::memory_order_acquire);
        if (number > 0)
            active[i] = number;
    }
}

void CabSimulator::processKernelMono(const float* in, float* out, int n)
{
    adoptPending();
    std::copy_n(in, std::max(n, 0), out);
}

void CabSimulator::processKernelStereo(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    adoptPending();
    std::copy_n(inL, std::max(n, 0), outL);
    std::copy_n(inR, std::max(n, 0), outR);
}

PyraneLoFi::PyraneLoFi(float sampleRate) : ::AudioProcessorLite<float>(sampleRate, 3)
{
    setRecord(0, "Status", 0.0f);
    setRecord(1, "Gain", 0.5f);
    setRecord(2, "Frequency", 0.5f);
    // Comes last, so that all three records hold their starting values when they are applied.
    applyAllParameters();
}

void PyraneLoFi::setParameter(int index, float value)
{
    // Only index 0 has an effect here; values for the other records are ignored.
    if (index == 0)
        applyStatus(value);
}

} // namespace StandIn
