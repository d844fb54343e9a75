#include "processor/ParameterBindings.h"

#include <array>
#include <initializer_list>
#include <utility>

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

// The amp tables of both chains share their local side; chain B's globals are chain A's + 28,
// except the status and model selectors (33/34 against 35/36).
constexpr std::array<std::pair<int, int>, 30> ampRowsA = {{
    {33, 5},  {34, 6},  {49, 18}, {50, 19}, {51, 20}, {52, 21}, {53, 22}, {54, 23}, {55, 24}, {56, 25},
    {57, 26}, {58, 27}, {59, 28}, {60, 29}, {61, 30}, {62, 31}, {63, 32}, {64, 34}, {65, 33}, {66, 35},
    {67, 36}, {68, 37}, {69, 38}, {70, 39}, {71, 40}, {72, 41}, {73, 42}, {74, 43}, {75, 44}, {76, 45},
}};

void bindAmp(ParameterBinder& binder, bool chainB)
{
    for (const auto& [global, local] : ampRowsA)
        binder.bind(chainB ? (global < 49 ? global + 2 : global + 28) : global, local);
}

struct CabinetRow
{
    int globalA;
    int globalB;
    int local;
};

constexpr std::array<CabinetRow, 22> cabinetRows = {{
    {105, 107, 0},  {106, 108, 1},  {117, 124, 2},  {118, 125, 3},  {119, 126, 4},  {120, 127, 5},
    {121, 128, 6},  {122, 129, 7},  {123, 130, 8},  {131, 133, 9},  {132, 134, 10}, {135, 145, 11},
    {136, 146, 12}, {137, 147, 13}, {138, 148, 14}, {139, 149, 15}, {140, 150, 16}, {141, 151, 17},
    {142, 152, 18}, {143, 153, 19}, {144, 154, 20}, {155, 156, 21},
}};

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

void bindCabinet(ParameterBinder& binder, bool chainB)
{
    for (const CabinetRow& row : cabinetRows)
        binder.bind(chainB ? row.globalB : row.globalA, row.local);
    for (const CabinetKey& key : cabinetKeys)
        binder.bindMetadata(String(chainB ? key.globalB : key.globalA), String(key.local));
}

} // namespace

TunerParameterBindings::TunerParameterBindings()
{
    bindAll(*this, {{1, 0}});
}

NoiseGateParameterBindings::NoiseGateParameterBindings()
{
    bindAll(*this, {{2, 0}, {3, 1}});
}

DelayParameterBindings::DelayParameterBindings()
{
    // "Delay Mix" drives the wet level; dry level, spill-over, ping-pong and modulation type
    // have no global parameter.
    bindAll(*this, {{6, 0}, {7, 1}, {8, 2}, {9, 3}, {10, 4}, {11, 6}, {12, 8}, {13, 9}, {14, 11}, {15, 12}});
}

ReverbParameterBindings::ReverbParameterBindings()
{
    // The two modulation parameters drive the pre-delay's modulation.
    bindAll(*this, {{17, 0}, {18, 2}, {19, 3}, {20, 9}, {21, 11}, {22, 12}, {23, 13}, {24, 14}});
}

OverdriveParameterBindings::OverdriveParameterBindings()
{
    bindAll(*this, {{29, 0}, {30, 1}, {37, 7}, {38, 8}, {39, 9}});
}

DistortionParameterBindings::DistortionParameterBindings()
{
    bindAll(*this, {{31, 2}, {32, 3}, {40, 10}, {41, 11}, {42, 12}, {43, 13}, {44, 14}, {45, 15}, {46, 16}, {47, 17}});
}

AmpSimAParameterBindings::AmpSimAParameterBindings()
{
    bindAmp(*this, false);
}

AmpSimBParameterBindings::AmpSimBParameterBindings()
{
    bindAmp(*this, true);
}

CabSimAParameterBindings::CabSimAParameterBindings()
{
    bindCabinet(*this, false);
}

CabSimBParameterBindings::CabSimBParameterBindings()
{
    bindCabinet(*this, true);
}

LoFiParameterBindings::LoFiParameterBindings()
{
    // The stage's order is Status, Gain, Frequency; the global order Status, Frequency, Gain.
    bindAll(*this, {{26, 0}, {27, 2}, {28, 1}});
}
