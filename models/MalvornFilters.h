#pragma once

#include "circuits/IIRFilter.h"

namespace PyraneLib
{

// The distortion pedal's linear networks as analog transfer functions in ascending powers of s (the
// filter framework digitises them). Each interstage network is loaded by the resistance of the JFET
// stage that drives it.

// Guitar input: 5 k source, 68 k series, 1 M to ground, 150 pF.
class MalvornInputFilter : public IIRFilter<double, 1, TDFII>
{
public:
    explicit MalvornInputFilter(float rate);
    double sourceResistance = 5000.0;
};

// First drain through the gain pot (1 M, audio taper) to the second gate.
class MalvornInterstage12 : public ParametricIIRFilter<double, 3, 1, TDFII>
{
public:
    MalvornInterstage12(double sourceResistance, float rate);
    void computeCoefficients() override;
    double sourceResistance;
};

// Second drain to third gate: a band-pass.
class MalvornInterstage23 : public IIRFilter<double, 2, TDFII>
{
public:
    MalvornInterstage23(double sourceResistance, float rate);
    double sourceResistance;
};

// Third drain to fourth gate.
class MalvornInterstage34 : public IIRFilter<double, 3, TDFII>
{
public:
    MalvornInterstage34(double sourceResistance, float rate);
    double sourceResistance;
};

// Fourth drain to the output follower: a passive stack with bass, lo-mid and hi-mid pots, a treble
// shunt and the volume pot, of order 5 (tools/malvorn_tonestack.py derives it). Knobs: 0 bass, 1 lo
// mids, 2 hi mids, 3 treble, 4 volume, 5 shape (the hi-mid coupling capacitor, 250 or 580 pF).
class MalvornTonestack : public ParametricIIRFilter<double, 6, 6, TDFII>
{
public:
    enum Knob
    {
        bass,
        loMids,
        hiMids,
        treble,
        volume,
        shape
    };

    MalvornTonestack(double sourceResistance, float rate);
    void computeCoefficients() override;
    double sourceResistance;
};

} // namespace PyraneLib
