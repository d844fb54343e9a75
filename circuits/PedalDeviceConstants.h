#pragma once

#include "circuits/JFETDescriptor.h"

namespace PyraneLib
{

// The distortion pedal's devices: four close variants of one JFET (thresholds within 2 %, the rest
// within 14 %), its gate junction and the junction capacitances.
namespace PedalDeviceParameters
{
inline constexpr std::array<ModifiedShichmanHodgesJFETDrainCurrentModel::Parameters, 4> jfets{{
    {-0.88592, 0.007869312, 0.01779712, 0.6076416},
    {-0.88592, 0.00771192576, 0.01779712, 0.552557568},
    {-0.8947792, 0.0080204027904, 0.0174411776, 0.6076416},
    {-0.9036384, 0.0079432835328, 0.0174411776, 0.5249296896},
}};
inline constexpr ShockleyDiodeCurrentModel::Parameters gateJunction{2.228224e-8, 17.691988579516337, 1.92e-7};
inline constexpr QuadraticDiodeCurrentModel::Parameters quadraticGateJunction{0.5675222263126547, 0.0, 0.0, 0.6048};
inline constexpr JFETCapacitances junctionCapacitances{1.0, 1.0, 4e-12, 9.56e-12};

// Alternative laws of the same JFET and a clipping pair, built for completeness; no stage uses them.
inline constexpr std::array<double, 6> hyperbolicDrain{
    0.0101607550796682, 0.0160991022465274, 0.00637675709437439, 0.02505, 1.019424, -0.7871954042582052};
inline constexpr DuncanJFETDrainCurrentModel::Parameters duncanDrain{392.0, 2.009, 154.077, 950.4, 0.319275, 267.02};
inline constexpr std::array<double, 3> clippingDiodes{2.1168128e-8, 17.515068693721172, 1.92e-7};
} // namespace PedalDeviceParameters

struct PedalDevices
{
    PedalDevices() noexcept;
    PedalDevices(const PedalDevices&) = delete;
    PedalDevices& operator=(const PedalDevices&) = delete;

    ModifiedShichmanHodgesJFETDrainCurrentModel outputDrain{PedalDeviceParameters::jfets[0]};
    std::array<ModifiedShichmanHodgesJFETDrainCurrentModel, 4> stageDrains;
    DiodeBasedJFETGateCurrentModel diodeGate{PedalDeviceParameters::gateJunction};
    QuadraticJFETGateCurrentModel quadraticGate{PedalDeviceParameters::quadraticGateJunction};

    // The unbypassed output stage.
    JFETDescriptor output{outputDrain, diodeGate, PedalDeviceParameters::junctionCapacitances};
    // The four gain stages (table stages and per-sample records alike).
    std::array<JFETDescriptor, 4> stages;

    VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<double, 2> fourLaneDrainA; // JFETs 0, 1, 2, 3
    VectorizedModifiedShichmanHodgesJFETDrainCurrentModel<double, 2> fourLaneDrainB; // JFETs 1, 2, 3, 3
    VectorizedDiodeBasedJFETGateCurrentModel<double, 2> fourLaneGate;
    VectorizedJFETDescriptor fourLaneA;
    VectorizedJFETDescriptor fourLaneB;

    HyperbolicJFETDrainCurrentModel hyperbolicDrain{PedalDeviceParameters::hyperbolicDrain};
    DuncanJFETDrainCurrentModel duncanDrain{PedalDeviceParameters::duncanDrain};
    DummyJFETGateCurrentModel dummyGate;
    ShockleyAntiparallelDiodesCurrentModel clippingDiodes{PedalDeviceParameters::clippingDiodes};
};

// Built on first use (thread-safe) and never changed; every pedal instance shares it.
const PedalDevices& pedalDevices();

} // namespace PyraneLib
