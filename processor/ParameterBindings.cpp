/*
 * Fills the tables that translate host parameter indices into the local indices of the blocks.
 * Most tables list their rows in the constructor; the amp and cabinet tables keep one list for
 * chain A and derive chain B through forChain, so one edit serves both chains. The overdrive,
 * distortion and amp tables number into the same local range, because the dispatcher sends all
 * three to the amp blocks. A host parameter without a row in these tables is left to the
 * dispatcher's own switch.
 */
#include "processor/ParameterBindings.h"

#include "processor/HostParameter.h"

#include <array>
#include <initializer_list>
#include <utility>

using namespace HostParameter;
using Pyrane::ParameterBinder;
using Pyrane::String;

namespace
{

using Rows = std::initializer_list<std::pair<int, int>>;

void bindAll(ParameterBinder& binder, Rows rows)
{
    for (const auto& [global, local] : rows)
        binder.bind(global, local);
}

// The amp and cabinet tables of both chains share their local side; chain B's rows are chain A's
// twins.
using ChainRow = std::pair<Index, int>;

// The size must equal the number of rows: a missing row would be zero-filled to {inputLevel, 0}
// and bound like a real one. Local indices 0 to 4 and 7 to 17 are left out because the pedal
// tables and the pedals routing use them.
constexpr std::array<ChainRow, 30> ampRowsA = {{
    {ampAStatus, 5},   {ampAModel, 6},     {amp1AStatus, 18},    {amp1AGain, 19},         {amp1ABass, 20},
    {amp1AMids, 21},   {amp1ATreble, 22},  {amp1AResonance, 23}, {amp1APresence, 24},     {amp1AVolume, 25},
    {amp1ATubes, 26},  {amp2AStatus, 27},  {amp2AGain, 28},      {amp2ABass, 29},         {amp2AMids, 30},
    {amp2ATreble, 31}, {amp2AFocus, 32},   {amp2AResonance, 34}, {amp2APresence, 33},     {amp2AVolume, 35},
    {amp2ATubes, 36},  {amp3AStatus, 37},  {amp3AMode, 38},      {amp3AGain, 39},         {amp3ABass, 40},
    {amp3ATreble, 41}, {amp3AToneCut, 42}, {amp3AVolume, 43},    {amp3ATremoloSpeed, 44}, {amp3ATremoloDepth, 45},
}};

// Local indices 1 and 11, the two model selectors, are repeated as constants in the dispatcher and
// must change together with these rows. Chain B's twins lie at differing distances, for example 7
// for the microphone rows and 10 for the second cabinet, so forChain has to know every row added
// here.
constexpr std::array<ChainRow, 22> cabinetRowsA = {{
    {cabAStatus, 0},      {cabAModel, 1},   {cabAMicX, 2},      {cabAMicY, 3},      {cabAMicZ, 4},   {cabAMicW, 5},
    {cabAHpf, 6},         {cabALpf, 7},     {cabAResonance, 8}, {cabAPhase, 9},     {cabALevel, 10}, {cabA2Model, 11},
    {cabA2MicX, 12},      {cabA2MicY, 13},  {cabA2MicZ, 14},    {cabA2MicW, 15},    {cabA2Hpf, 16},  {cabA2Lpf, 17},
    {cabA2Resonance, 18}, {cabA2Phase, 19}, {cabA2Level, 20},   {cabsABalance, 21},
}};

// One metadata key of the cabinet block with the name the program uses for it in each chain. Plain
// literals let the table be constexpr; the strings are made when the table is bound.
struct CabinetKey
{
    const char* globalA;
    const char* globalB;
    const char* local;
};

constexpr std::array<CabinetKey, 8> cabinetKeys = {{
    {"IRPathA", "IRPathB", "IRPath"},
    {"InternalCabinetA", "InternalCabinetB", "InternalCabinet"},
    {"AmpCabinetALocked", "AmpCabinetBLocked", "AmpLock"},
    {"InternalCabinetA2", "InternalCabinetB2", "InternalCabinet2"},
    {"IRPathA2", "IRPathB2", "IRPath2"},
    {"CabsALinkDistance", "CabsBLinkDistance", "CabsLinkDistance"},
    {"CabsALinkHPF", "CabsBLinkHPF", "CabsLinkHPF"},
    {"CabsALinkLPF", "CabsBLinkLPF", "CabsLinkLPF"},
}};

// Only the global side moves with the chain: amp1AGain binds to local 19 for chain 0, and for
// chain 1 its twin amp1BGain, 28 places on, binds to the same 19.
template <std::size_t N> void bindChain(ParameterBinder& binder, const std::array<ChainRow, N>& rowsA, int chain)
{
    for (const auto& [global, local] : rowsA)
        binder.bind(forChain(global, chain), local);
}

// Binds parameters and metadata keys alike, so that for chain 1 "IRPathB" leads to the block's
// "IRPath".
void bindCabinet(ParameterBinder& binder, int chain)
{
    bindChain(binder, cabinetRowsA, chain);
    for (const CabinetKey& key : cabinetKeys)
        binder.bindMetadata(String(chain == 0 ? key.globalA : key.globalB), String(key.local));
}

} // namespace

TunerParameterBindings::TunerParameterBindings()
{
    bindAll(*this, {{tunerStatus, 0}});
}

NoiseGateParameterBindings::NoiseGateParameterBindings()
{
    bindAll(*this, {{noiseGateStatus, 0}, {noiseGateThreshold, 1}});
}

DelayParameterBindings::DelayParameterBindings()
{
    // "Delay Mix" drives the wet level; dry level, spill-over, ping-pong and modulation type
    // have no global parameter.
    bindAll(*this, {{delayStatus, 0},
                    {delayDelayTime, 1},
                    {delayDelayTempo, 2},
                    {delayBpmSync, 3},
                    {delayFeedback, 4},
                    {delayMix, 6},
                    {delayHpf, 8},
                    {delayLpf, 9},
                    {delayModRate, 11},
                    {delayModDepth, 12}});
}

// reverbPosition has no row, as delayPosition has none above: a position selects which blocks run,
// which the dispatcher works out itself.
ReverbParameterBindings::ReverbParameterBindings()
{
    // The two modulation parameters drive the pre-delay's modulation.
    bindAll(*this, {{reverbStatus, 0},
                    {reverbWetLevel, 2},
                    {reverbPreDelay, 3},
                    {reverbTime, 9},
                    {reverbHpf, 11},
                    {reverbLpf, 12},
                    {reverbModRate, 13},
                    {reverbModDepth, 14}});
}

// The gap between local 1 and 7 belongs to the distortion, routing and amp parameters of the same
// block.
OverdriveParameterBindings::OverdriveParameterBindings()
{
    bindAll(*this, {{odStatus, 0}, {odModel, 1}, {od1Drive, 7}, {od1Tone, 8}, {od1Level, 9}});
}

DistortionParameterBindings::DistortionParameterBindings()
{
    bindAll(*this, {{distStatus, 2},
                    {distModel, 3},
                    {distGain, 10},
                    {distFocus, 11},
                    {distBass, 12},
                    {distLoMids, 13},
                    {distHiMids, 14},
                    {distTreble, 15},
                    {distShape, 16},
                    {distVolume, 17}});
}

AmpSimAParameterBindings::AmpSimAParameterBindings()
{
    bindChain(*this, ampRowsA, 0);
}

AmpSimBParameterBindings::AmpSimBParameterBindings()
{
    bindChain(*this, ampRowsA, 1);
}

CabSimAParameterBindings::CabSimAParameterBindings()
{
    bindCabinet(*this, 0);
}

CabSimBParameterBindings::CabSimBParameterBindings()
{
    bindCabinet(*this, 1);
}

LoFiParameterBindings::LoFiParameterBindings()
{
    // The stage's order is Status, Gain, Frequency; the global order Status, Frequency, Gain.
    bindAll(*this, {{loFiStatus, 0}, {loFiFrequency, 2}, {loFiGain, 1}});
}
