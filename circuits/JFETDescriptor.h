#pragma once

#include "circuits/JFETCurrentModels.h"
#include "circuits/VectorizedJFETCurrentModels.h"

#include <array>

namespace PyraneLib
{

// Junction capacitances of a JFET. The first two values are carried for the pedal builders and read
// by no stage.
struct JFETCapacitances
{
    double carried1;
    double carried2;
    double cgd; // farads, enters the stages' Miller terms
    double cgs; // farads, added directly to the input capacitance
};

// A JFET as the stages see it; static and shared, never owned by a stage.
struct JFETDescriptor
{
    const JFETDrainCurrentModel& drainModel;
    const JFETGateCurrentModel& gateModel;
    JFETCapacitances capacitances;
};

// The four-lane form for the four-lane JFET stage, one capacitance record per lane.
struct VectorizedJFETDescriptor
{
    const VectorizedJFETDrainCurrentModel<double, 2>& drainModel;
    const VectorizedJFETGateCurrentModel<double, 2>& gateModel;
    std::array<JFETCapacitances, laneCount> lanes;
};

} // namespace PyraneLib
