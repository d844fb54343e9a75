/*
 * Builds one constant triode group per amplifier on the first call of its accessor and returns
 * that same object from then on.
 */
#include "circuits/AmplifierDeviceConstants.h"

namespace PyraneLib
{
namespace
{

template <typename Parameters> std::array<Parameters, laneCount> everyLane(const Parameters& p)
{
    return {p, p, p, p};
}

} // namespace

// The descriptor stores the addresses of this object's own grid and plate models, which is why the
// group cannot be copied.
HighGainAmplifierTriodes::HighGainAmplifierTriodes() noexcept
    : vectorizedPlate(everyLane(AmplifierTriodeParameters::pyranePlate)),
      vectorizedGrid(everyLane(AmplifierTriodeParameters::quadraticToLinearGrid)),
      vectorized{&vectorizedGrid, &vectorizedPlate, everyLane(AmplifierTriodeParameters::negligibleCapacitances)}
{
}

const HighGainAmplifierTriodes& peavey5150Triodes()
{
    static const HighGainAmplifierTriodes group;
    return group;
}

const HighGainAmplifierTriodes& evh5150IIITriodes()
{
    static const HighGainAmplifierTriodes group;
    return group;
}

const VoxAC30Triodes& voxAC30Triodes()
{
    static const VoxAC30Triodes group;
    return group;
}

} // namespace PyraneLib
