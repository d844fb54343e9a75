/*
 * Compares the parameter bindings of every block with tables written out by hand. `tables` pairs a
 * binder with the rows and metadata keys expected of it, and the first two tests walk through all
 * of them. One proves that each mapping works in both directions and has no extra entries, the
 * other that the blocks and the processor divide the parameters without overlap or gap. The last
 * test checks that the cabinet keys of one chain are unknown to the other.
 */
#include <gtest/gtest.h>

#include "processor/ParameterBindings.h"
#include "processor/ParameterTable.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Pyrane::ParameterBinder;
using Pyrane::String;

namespace
{

// One expected parameter binding. The id is there to tie the number to the parameter table, so
// that a shift in the table shows up as a wrong name.
struct Row
{
    // Index into ProductParameters::parameters, from 0 to 156.
    int global;
    const char* id;
    // Index within the block. Gaps are normal: "Delay Feedback" is 4 and "Delay Mix" is 6, so
    // local 5 has no global parameter.
    int local;
};

// One expected metadata binding: the key used by the program, which names the chain, and the key
// used by the block, which does not.
struct KeyRow
{
    const char* global;
    const char* local;
};

struct Table
{
    const char* name;
    // Shared rather than unique because the tables are returned from an initializer list, whose
    // elements can only be copied. The base type lets one list hold the bindings of all blocks.
    std::shared_ptr<ParameterBinder> binder;
    std::vector<Row> rows;
    // Empty for blocks that take no metadata; the test then expects a count of zero.
    std::vector<KeyRow> keys;
};

// The chain letter sits in different places, as in "IRPathA2", "AmpCabinetALocked" and
// "CabsALinkHPF", so the keys are listed in full instead of being built from a pattern.
const std::vector<KeyRow> cabinetKeysA = {{"IRPathA", "IRPath"},
                                          {"InternalCabinetA", "InternalCabinet"},
                                          {"AmpCabinetALocked", "AmpLock"},
                                          {"InternalCabinetA2", "InternalCabinet2"},
                                          {"IRPathA2", "IRPath2"},
                                          {"CabsALinkDistance", "CabsLinkDistance"},
                                          {"CabsALinkHPF", "CabsLinkHPF"},
                                          {"CabsALinkLPF", "CabsLinkLPF"}};
// Maps to the same local keys as chain A, since both chains use the same kind of cabinet block.
const std::vector<KeyRow> cabinetKeysB = {{"IRPathB", "IRPath"},
                                          {"InternalCabinetB", "InternalCabinet"},
                                          {"AmpCabinetBLocked", "AmpLock"},
                                          {"InternalCabinetB2", "InternalCabinet2"},
                                          {"IRPathB2", "IRPath2"},
                                          {"CabsBLinkDistance", "CabsLinkDistance"},
                                          {"CabsBLinkHPF", "CabsLinkHPF"},
                                          {"CabsBLinkLPF", "CabsLinkLPF"}};

// Builds new binders on each call, so the tests share none. Order is not uniform: "Amp 2A
// Resonance" (64) maps to 34 but "Amp 2A Presence" (65) to 33, and the two LoFi values are crossed
// as well. Overdrive, distortion and amplifier use separate parts of one local range: "OD1 Drive"
// is 7, "Dist Gain" 10 and "Amp 1A Gain" 19. Both amplifier chains have equal local indices, so
// "Amp 1A Gain" (50) and "Amp 1B Gain" (78) are both 19.
std::vector<Table> tables()
{
    return {
        {"tuner", std::make_shared<TunerParameterBindings>(), {{1, "Tuner Status", 0}}, {}},
        {"gate",
         std::make_shared<NoiseGateParameterBindings>(),
         {{2, "Noise Gate Status", 0}, {3, "Noise Gate Threshold", 1}},
         {}},
        {"delay",
         std::make_shared<DelayParameterBindings>(),
         {{6, "Delay Status", 0},
          {7, "Delay Delay Time", 1},
          {8, "Delay Delay Tempo", 2},
          {9, "Delay BPM Sync", 3},
          {10, "Delay Feedback", 4},
          {11, "Delay Mix", 6},
          {12, "Delay HPF", 8},
          {13, "Delay LPF", 9},
          {14, "Delay Mod Rate", 11},
          {15, "Delay Mod Depth", 12}},
         {}},
        {"reverb",
         std::make_shared<ReverbParameterBindings>(),
         {{17, "Reverb Status", 0},
          {18, "Reverb Wet Level", 2},
          {19, "Reverb Pre Delay", 3},
          {20, "Reverb Time", 9},
          {21, "Reverb HPF", 11},
          {22, "Reverb LPF", 12},
          {23, "Reverb Mod Rate", 13},
          {24, "Reverb Mod Depth", 14}},
         {}},
        {"overdrive",
         std::make_shared<OverdriveParameterBindings>(),
         {{29, "OD Status", 0}, {30, "OD Model", 1}, {37, "OD1 Drive", 7}, {38, "OD1 Tone", 8}, {39, "OD1 Level", 9}},
         {}},
        {"distortion",
         std::make_shared<DistortionParameterBindings>(),
         {{31, "Dist Status", 2},
          {32, "Dist Model", 3},
          {40, "Dist Gain", 10},
          {41, "Dist Focus", 11},
          {42, "Dist Bass", 12},
          {43, "Dist LoMids", 13},
          {44, "Dist HiMids", 14},
          {45, "Dist Treble", 15},
          {46, "Dist Shape", 16},
          {47, "Dist Volume", 17}},
         {}},
        {"ampA",
         std::make_shared<AmpSimAParameterBindings>(),
         {{33, "Amp A Status", 5},     {34, "Amp A Model", 6},           {49, "Amp 1A Status", 18},
          {50, "Amp 1A Gain", 19},     {51, "Amp 1A Bass", 20},          {52, "Amp 1A Mids", 21},
          {53, "Amp 1A Treble", 22},   {54, "Amp 1A Resonance", 23},     {55, "Amp 1A Presence", 24},
          {56, "Amp 1A Volume", 25},   {57, "Amp 1A Tubes", 26},         {58, "Amp 2A Status", 27},
          {59, "Amp 2A Gain", 28},     {60, "Amp 2A Bass", 29},          {61, "Amp 2A Mids", 30},
          {62, "Amp 2A Treble", 31},   {63, "Amp 2A Focus", 32},         {64, "Amp 2A Resonance", 34},
          {65, "Amp 2A Presence", 33}, {66, "Amp 2A Volume", 35},        {67, "Amp 2A Tubes", 36},
          {68, "Amp 3A Status", 37},   {69, "Amp 3A Mode", 38},          {70, "Amp 3A Gain", 39},
          {71, "Amp 3A Bass", 40},     {72, "Amp 3A Treble", 41},        {73, "Amp 3A Tone Cut", 42},
          {74, "Amp 3A Volume", 43},   {75, "Amp 3A Tremolo Speed", 44}, {76, "Amp 3A Tremolo Depth", 45}},
         {}},
        {"ampB",
         std::make_shared<AmpSimBParameterBindings>(),
         {{35, "Amp B Status", 5},           {36, "Amp B Model", 6},
          {77, "Amp 1B Status", 18},         {78, "Amp 1B Gain", 19},
          {79, "Amp 1B Bass", 20},           {80, "Amp 1B Mids", 21},
          {81, "Amp 1B Treble", 22},         {82, "Amp 1B Resonance", 23},
          {83, "Amp 1B Presence", 24},       {84, "Amp 1B Volume", 25},
          {85, "Amp 1B Tubes", 26},          {86, "Amp 2B Status", 27},
          {87, "Amp 2B Gain", 28},           {88, "Amp 2B Bass", 29},
          {89, "Amp 2B Mids", 30},           {90, "Amp 2B Treble", 31},
          {91, "Amp 2B Focus", 32},          {92, "Amp 2B Resonance", 34},
          {93, "Amp 2B Presence", 33},       {94, "Amp 2B Volume", 35},
          {95, "Amp 2B Tubes", 36},          {96, "Amp 3B Status", 37},
          {97, "Amp 3B Mode", 38},           {98, "Amp 3B Gain", 39},
          {99, "Amp 3B Bass", 40},           {100, "Amp 3B Treble", 41},
          {101, "Amp 3B Tone Cut", 42},      {102, "Amp 3B Volume", 43},
          {103, "Amp 3B Tremolo Speed", 44}, {104, "Amp 3B Tremolo Depth", 45}},
         {}},
        {"cabA",
         std::make_shared<CabSimAParameterBindings>(),
         {{105, "Cab A Status", 0},      {106, "Cab A Model", 1},   {117, "Cab A Mic X", 2},
          {118, "Cab A Mic Y", 3},       {119, "Cab A Mic Z", 4},   {120, "Cab A Mic W", 5},
          {121, "Cab A HPF", 6},         {122, "Cab A LPF", 7},     {123, "Cab A Resonance", 8},
          {131, "Cab A Phase", 9},       {132, "Cab A Level", 10},  {135, "Cab A2 Model", 11},
          {136, "Cab A2 Mic X", 12},     {137, "Cab A2 Mic Y", 13}, {138, "Cab A2 Mic Z", 14},
          {139, "Cab A2 Mic W", 15},     {140, "Cab A2 HPF", 16},   {141, "Cab A2 LPF", 17},
          {142, "Cab A2 Resonance", 18}, {143, "Cab A2 Phase", 19}, {144, "Cab A2 Level", 20},
          {155, "Cabs A Balance", 21}},
         cabinetKeysA},
        {"cabB",
         std::make_shared<CabSimBParameterBindings>(),
         {{107, "Cab B Status", 0},      {108, "Cab B Model", 1},   {124, "Cab B Mic X", 2},
          {125, "Cab B Mic Y", 3},       {126, "Cab B Mic Z", 4},   {127, "Cab B Mic W", 5},
          {128, "Cab B HPF", 6},         {129, "Cab B LPF", 7},     {130, "Cab B Resonance", 8},
          {133, "Cab B Phase", 9},       {134, "Cab B Level", 10},  {145, "Cab B2 Model", 11},
          {146, "Cab B2 Mic X", 12},     {147, "Cab B2 Mic Y", 13}, {148, "Cab B2 Mic Z", 14},
          {149, "Cab B2 Mic W", 15},     {150, "Cab B2 HPF", 16},   {151, "Cab B2 LPF", 17},
          {152, "Cab B2 Resonance", 18}, {153, "Cab B2 Phase", 19}, {154, "Cab B2 Level", 20},
          {156, "Cabs B Balance", 21}},
         cabinetKeysB},
        {"lofi",
         std::make_shared<LoFiParameterBindings>(),
         {{26, "LoFi Status", 0}, {27, "LoFi Frequency", 2}, {28, "LoFi Gain", 1}},
         {}},
    };
}

} // namespace

TEST(ParameterBindings, EveryRowMapsBothWaysAndNamesItsParameter)
{
    for (const Table& table : tables())
    {
        SCOPED_TRACE(table.name);
        // The count catches bindings that the rows do not list; the loop alone would only find
        // missing or wrong ones.
        EXPECT_EQ(table.binder->getNumBindings(), static_cast<int>(table.rows.size()));
        for (const Row& row : table.rows)
        {
            // Wrapping one side in a std::string makes this a comparison of text, not of pointers.
            EXPECT_EQ(ProductParameters::parameters[static_cast<std::size_t>(row.global)].id, std::string(row.id));
            EXPECT_TRUE(table.binder->hasGlobalIndex(row.global)) << row.id;
            EXPECT_EQ(table.binder->getLocalIndex(row.global), row.local) << row.id;
            // The way back needs its own check: if two globals shared a local index, each could
            // map forward correctly but only one could be returned here.
            EXPECT_EQ(table.binder->getGlobalIndex(row.local), row.global) << row.id;
        }
        EXPECT_EQ(table.binder->getNumMetadataBindings(), static_cast<int>(table.keys.size()));
        for (const KeyRow& key : table.keys)
        {
            EXPECT_EQ(table.binder->getLocalKey(String(key.global)).toStdString(), key.local);
            EXPECT_EQ(table.binder->getGlobalKey(String(key.local)).toStdString(), key.global);
        }
    }
}

// A parameter bound by two blocks would make its destination ambiguous. The test asks every binder
// about every index instead of trusting the rows, so a binding missing from the tables is found
// too.
TEST(ParameterBindings, NoGlobalIndexIsInTwoTables)
{
    std::map<int, std::string> owner;
    for (const Table& table : tables())
        for (int global = 0; global < ProductParameters::numParameters; ++global)
        {
            if (table.binder->hasGlobalIndex(global))
            {
                // `emplace` keeps the first owner and reports false for a second one, so the
                // failure message can still name both tables.
                EXPECT_TRUE(owner.emplace(global, table.name).second)
                    << global << " in " << owner[global] << " and " << table.name;
            }
        }
    // Parameters the processor handles itself.
    for (const int own : {0, 4, 5, 16, 25, 48, 109, 110, 111, 112, 113, 114, 115, 116})
        EXPECT_EQ(owner.count(own), 0u) << own;
    // 157 parameters less the 14 listed above leave 143, each with exactly one owner. A parameter
    // that is neither bound nor listed would make the number too small.
    EXPECT_EQ(owner.size(), 157u - 14u);
}

TEST(ParameterBindings, CabinetKeysBelongToTheirOwnChain)
{
    const CabSimBParameterBindings b;
    EXPECT_EQ(b.getLocalKey(String("InternalCabinetB2")).toStdString(), "InternalCabinet2");
    EXPECT_EQ(b.getGlobalKey(String("InternalCabinet2")).toStdString(), "InternalCabinetB2");
    // Chain B must not answer for a key of chain A, or a cabinet meant for one chain would also
    // reach the other.
    EXPECT_FALSE(b.hasGlobalKey(String("InternalCabinetA")));
    const DelayParameterBindings delay;
    // Index 16 follows the last delay parameter, 15, and is one of those that the processor
    // handles itself.
    EXPECT_FALSE(delay.hasGlobalIndex(16));
}
