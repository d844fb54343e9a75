#pragma once

#include "circuits/IIRFilter.h"

namespace PyraneLib
{

// The linear networks of the top-boost preamp and the power section, as analog transfer functions
// in ascending powers of s (the filter framework digitises them).

// The two amplifier inputs in front of the first grid (knob 0: high input from 0.5 up, else low),
// with the first triode's Miller capacitance and bypassed cathode folded into its load.
class VoxAC30InputFilterTopBoost : public ParametricIIRFilter<double, 2, 1, TDFII>
{
public:
    explicit VoxAC30InputFilterTopBoost(float rate);
    void computeCoefficients() override;

    double sourceResistance = 5000.0; // the guitar's, ohms
};

// First plate through the gain pot (500 k, audio taper) to the second triode's grid.
class VoxAC30Interstage12TopBoost : public ParametricIIRFilter<double, 4, 1, TDFII>
{
public:
    VoxAC30Interstage12TopBoost(double sourceResistance, float rate);
    void computeCoefficients() override;

    double Rsrc; // output resistance of the first stage, ohms
};

// Bass (1 M, audio taper, its lower part shunted by 10 k) and treble (1 M, linear) behind the cathode
// follower.
class VoxAC30TonestackTopBoost : public ParametricIIRFilter<double, 3, 2, TDFII>
{
public:
    VoxAC30TonestackTopBoost(double sourceResistance, float rate);
    void computeCoefficients() override;

    double Rsrc; // output resistance of the cathode follower, ohms
};

// The power section's linearised response with volume (knob 0, 1 M audio taper) and tone cut
// (knob 1, audio taper on 220 k, raising it lowers the resistance).
class VoxAC30LinearizedPowerAmp : public ParametricIIRFilter<double, 6, 2, TDFII>
{
public:
    explicit VoxAC30LinearizedPowerAmp(float rate);
    void computeCoefficients() override;

    double Rx = 0.0; // series resistance below the volume pot, ohms
};

} // namespace PyraneLib
