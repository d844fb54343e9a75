#pragma once

#include "circuits/TriodeTableStages.h"
#include "circuits/VectorizedTriodeStage.h"

#include <array>

namespace PyraneLib
{

// Where a lane rests with no signal: its cathode and plate voltages (grid and output at 0 V).
struct LaneOperatingPoint
{
    float cathode, plate;
};

// Loads the first four preamp stages of a high-gain amplifier into the lanes of its four-lane
// triode stage and rests them at their operating points. The third stage runs as an unbypassed
// lane; every lane's outputs are scaled to the open-circuit voltages behind its output resistances,
// because the network each feeds carries that resistance as its source.
void setUpHighGainPreampLanes(VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>& lanes,
                              const std::array<TriodeStageComponents, laneCount>& stages,
                              const std::array<LaneOperatingPoint, laneCount>& operatingPoints, float rate) noexcept;

} // namespace PyraneLib
