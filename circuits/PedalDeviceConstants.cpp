/*
 * Assembles the pedal's shared JFET devices: the drain and gate laws are made from the constants,
 * then the single-stage and four-lane descriptors are built from those laws and the capacitances.
 */
#include "circuits/PedalDeviceConstants.h"

namespace PyraneLib
{
namespace
{

using PedalDeviceParameters::jfets;
constexpr auto caps = PedalDeviceParameters::junctionCapacitances;
constexpr auto junction = PedalDeviceParameters::gateJunction;

} // namespace

// Members are built in declaration order, whatever the order written here, so the laws must stay
// declared ahead of the descriptors that take them. Drain set B repeats JFET 3 to fill its fourth
// lane.
PedalDevices::PedalDevices() noexcept
    : stageDrains{ModifiedShichmanHodgesJFETDrainCurrentModel{jfets[0]},
                  ModifiedShichmanHodgesJFETDrainCurrentModel{jfets[1]},
                  ModifiedShichmanHodgesJFETDrainCurrentModel{jfets[2]},
                  ModifiedShichmanHodgesJFETDrainCurrentModel{jfets[3]}},
      stages{JFETDescriptor{stageDrains[0], quadraticGate, caps}, JFETDescriptor{stageDrains[1], quadraticGate, caps},
             JFETDescriptor{stageDrains[2], quadraticGate, caps}, JFETDescriptor{stageDrains[3], quadraticGate, caps}},
      fourLaneDrainA({jfets[0], jfets[1], jfets[2], jfets[3]}),
      fourLaneDrainB({jfets[1], jfets[2], jfets[3], jfets[3]}), fourLaneGate({junction, junction, junction, junction}),
      fourLaneA{fourLaneDrainA, fourLaneGate, {caps, caps, caps, caps}}, fourLaneB{fourLaneDrainB,
                                                                                   fourLaneGate,
                                                                                   {caps, caps, caps, caps}}
{
}

const PedalDevices& pedalDevices()
{
    // A local static is built by the first call, even if that call comes while another unit's
    // globals are still being constructed.
    static const PedalDevices devices;
    return devices;
}

} // namespace PyraneLib
