#pragma once

#include "circuits/TriodeGridCurrentModels.h"
#include "circuits/TriodePlateCurrentModels.h"
#include "circuits/VectorizedTriodeCurrentModels.h"

#include <array>

namespace PyraneLib
{

// The small-signal constants of a triode: plate resistance (for the stages' gain and impedance
// estimates) and inter-electrode capacitances.
struct TriodeCapacitanceBlock
{
    double rp;  // ohms
    double cgk; // farads
    double cgp;
    double cpk;
};

// A triode as the stages see it: a grid law, a plate law and its constants. Static and shared; a
// stage refers to it and never owns it or its models.
struct TriodeDescriptor
{
    const TriodeGridCurrentModel& gridModel;
    const TriodePlateCurrentModel& plateModel;
    TriodeCapacitanceBlock capacitances;
};

// The four-lane form for the four-lane triode stage, with one constants record per lane.
struct VectorizedTriodeDescriptor
{
    const VectorizedTriodeGridCurrentModel<float, 1>* gridModel;
    const VectorizedTriodePlateCurrentModel<float, 1>* plateModel;
    std::array<TriodeCapacitanceBlock, laneCount> lanes;
};

} // namespace PyraneLib
