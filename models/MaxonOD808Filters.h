#pragma once

#include "circuits/IIRFilter.h"

namespace PyraneLib
{

// The linear networks of the overdrive pedal, as analog transfer functions in ascending powers of s
// (the filter framework digitises them).

// The input buffer: a second-order high-pass (corners near 15.9 Hz and 0.31 Hz) with a pass-band gain
// just under 1. Direct form I keeps its internal levels those of the signal at high sample rates.
class MaxonOD808InputBuffer : public IIRFilter<double, 3, DFI>
{
public:
    explicit MaxonOD808InputBuffer(float rate);
};

// The tone control (knob 0, S-curve taper, not clamped) and the level control (knob 1, linear,
// clamped) of the output stage: a fifth-order band-pass whose coefficients are polynomials in the
// two resistances that set them.
class MaxonOD808ToneLevelOutputBuffer : public ParametricIIRFilter<double, 5, 2, TDFII>
{
public:
    explicit MaxonOD808ToneLevelOutputBuffer(float rate);
    void computeCoefficients() override;

    // The tone pot's position 0..1 for a knob value: steep near both ends, 0.5 at mid travel.
    static double toneTaper(float x);

    double R0 = 0.0; // series resistance ahead of the fixed 1 k, ohms
};

} // namespace PyraneLib
