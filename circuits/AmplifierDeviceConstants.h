#pragma once

#include "circuits/TriodeDescriptor.h"

namespace PyraneLib
{

// The fitted parameters of the amplifiers' preamp triode.
namespace AmplifierTriodeParameters
{
inline constexpr CohenTriodeGridCurrentModel::Parameters cohenGrid{17.32, 21238.8, 163757.0, 1.444, -0.2227};
inline constexpr CohenTriodePlateCurrentModel::Parameters cohenPlate{100.0, 1.277, 1335.0, 578.2, 50.0, 0.378, 18.8};
inline constexpr PyraneTriodePlateCurrentModel::Parameters pyranePlate{89.5544,    4.171717e-8, 4.2,
                                                                       1.09433e-6, 50.5,        0.16};
inline constexpr KorenTriodePlateCurrentModel::Parameters korenPlate{94.08, 1.4, 1770.0, 630.0, 216.0, 0.424};
inline constexpr QuadraticToLinearTriodeGridCurrentModel::Parameters quadraticToLinearGrid{2.152147111422227e-4, 0.0,
                                                                                           0.0, 5.0};
inline constexpr ZoelzerTriodeGridCurrentModel::Parameters zoelzerGrid{1.156, 3.263e-4, 11.99, 0.0};
inline constexpr QuadraticTriodeGridCurrentModel::Parameters quadraticGrid{2.152147111422227e-4, 0.0, 0.0};

// The tube's real inter-electrode capacitances, and a negligible set for the per-sample stages,
// which model the Miller capacitance with circuit capacitors of their own.
inline constexpr TriodeCapacitanceBlock realCapacitances{62500.0, 2.3e-12, 2.4e-12, 9e-13};
inline constexpr TriodeCapacitanceBlock negligibleCapacitances{62500.0, 1e-15, 1e-15, 1e-15};
} // namespace AmplifierTriodeParameters

// One amplifier's own instances of the triode laws (every amplifier has a group; the values agree).
struct TriodeModelGroup
{
    CohenTriodeGridCurrentModel cohenGrid{AmplifierTriodeParameters::cohenGrid};
    CohenTriodePlateCurrentModel cohenPlate{AmplifierTriodeParameters::cohenPlate};
    PyraneTriodePlateCurrentModel pyranePlate{AmplifierTriodeParameters::pyranePlate};
    KorenTriodePlateCurrentModel korenPlate{AmplifierTriodeParameters::korenPlate};
    QuadraticToLinearTriodeGridCurrentModel quadraticToLinearGrid{AmplifierTriodeParameters::quadraticToLinearGrid};
    ZoelzerTriodeGridCurrentModel zoelzerGrid{AmplifierTriodeParameters::zoelzerGrid};
};

// The triodes of the two high-gain amplifiers (each has its own instance of this group).
struct HighGainAmplifierTriodes
{
    HighGainAmplifierTriodes() noexcept;
    HighGainAmplifierTriodes(const HighGainAmplifierTriodes&) = delete;
    HighGainAmplifierTriodes& operator=(const HighGainAmplifierTriodes&) = delete;

    TriodeModelGroup models;
    // Every triode table stage and the cathodyne.
    TriodeDescriptor tableStage{models.quadraticToLinearGrid, models.korenPlate,
                                AmplifierTriodeParameters::realCapacitances};
    // The in-house law with the real capacitances; no stage uses it yet.
    TriodeDescriptor pyraneWithCapacitances{models.quadraticToLinearGrid, models.pyranePlate,
                                            AmplifierTriodeParameters::realCapacitances};
    // Every per-sample triode stage.
    TriodeDescriptor perSampleStage{models.quadraticToLinearGrid, models.pyranePlate,
                                    AmplifierTriodeParameters::negligibleCapacitances};

    VectorizedPyraneTriodePlateCurrentModel<float, 1> vectorizedPlate;
    VectorizedQuadraticToLinearTriodeGridCurrentModel<float, 1> vectorizedGrid;
    // The four-lane triode stage.
    VectorizedTriodeDescriptor vectorized;
};

// The triodes of the third amplifier.
struct VoxAC30Triodes
{
    VoxAC30Triodes(const VoxAC30Triodes&) = delete;
    VoxAC30Triodes& operator=(const VoxAC30Triodes&) = delete;
    VoxAC30Triodes() = default;

    TriodeModelGroup models;
    QuadraticTriodeGridCurrentModel quadraticGrid{AmplifierTriodeParameters::quadraticGrid};
    // Zoelzer's grid with Koren's plate; no stage uses it yet.
    TriodeDescriptor zoelzerKoren{models.zoelzerGrid, models.korenPlate, AmplifierTriodeParameters::realCapacitances};
    // The cathode follower of the second preamp stage.
    TriodeDescriptor cathodeFollower{models.quadraticToLinearGrid, models.pyranePlate,
                                     AmplifierTriodeParameters::realCapacitances};
    // The per-sample gain triodes.
    TriodeDescriptor perSampleStage{models.quadraticToLinearGrid, models.pyranePlate,
                                    AmplifierTriodeParameters::negligibleCapacitances};
};

// Built on first use (thread-safe) and never changed; every amplifier instance shares its group.
const HighGainAmplifierTriodes& peavey5150Triodes();
const HighGainAmplifierTriodes& evh5150IIITriodes();
const VoxAC30Triodes& voxAC30Triodes();

} // namespace PyraneLib
