/*
 * Prepares the four lanes one at a time from their circuits and resting voltages, then sets the
 * tolerance and rate they share and resets the stage last.
 */
#include "models/HighGainPreampLanes.h"

#include <cstddef>

namespace PyraneLib
{

void setUpHighGainPreampLanes(VectorizedHDFullyBypassedCathodeTriodeStage<float, 1>& lanes,
                              const std::array<TriodeStageComponents, laneCount>& stages,
                              const std::array<LaneOperatingPoint, laneCount>& operatingPoints, float rate) noexcept
{
    for (int i = 0; i < laneCount; ++i)
    {
        TriodeStageComponents c = stages[static_cast<std::size_t>(i)];
        // Changes only the local copy, so the caller's components keep their value.
        if (i == 2)
            c[9] = 1e-12; // no cathode bypass
        lanes.setLaneCircuit(i, c);
        const double plateLoad = c[4], cathodeLoad = c[5];
        // Undoes the divider formed by the output resistance and the load: 50 k behind a 100 k
        // load gives 1.5.
        lanes.plateScale[i] = static_cast<float>((plateLoad + lanes.routPlate[i]) / plateLoad);
        lanes.outputScale[i] = lanes.plateScale[i];
        lanes.cathodeScale[i] = static_cast<float>((cathodeLoad + lanes.routCathode[i]) / cathodeLoad);
        lanes.operatingGrid[i] = 0.0f;
        lanes.operatingOutput[i] = 0.0f;
        lanes.operatingCathode[i] = operatingPoints[static_cast<std::size_t>(i)].cathode;
        lanes.operatingPlate[i] = operatingPoints[static_cast<std::size_t>(i)].plate;
    }
    lanes.stepTolerance = highGainLaneStepTolerance;
    lanes.sampleRate = rate;
    lanes.reset();
}

} // namespace PyraneLib
