#pragma once

#include "circuits/IIRFilter.h"

namespace PyraneLib
{

// The linear networks of the lead channel. Each one also carries the input of the stage it feeds,
// and its denominator the source resistance of the stage that drives it (ohms), given at
// construction. Analog coefficients are in ascending powers of s (rad/s).

// The guitar input network (source: the guitar lead, 5 kohm).
class Peavey5150InputFilter final : public IIRFilter<double, 4>
{
public:
    Peavey5150InputFilter(double sourceResistance, float rate);
    const double sourceResistance;
};

// Coupling between the second and third triodes.
class Peavey5150Interstage23Lead final : public IIRFilter<double, 3>
{
public:
    Peavey5150Interstage23Lead(double sourceResistance, float rate);
    const double sourceResistance;
};

// Coupling between the third and fourth triodes.
class Peavey5150Interstage34Lead final : public IIRFilter<double, 4>
{
public:
    Peavey5150Interstage34Lead(double sourceResistance, float rate);
    const double sourceResistance;
};

// Coupling between the fourth and fifth triodes.
class Peavey5150Interstage45Lead final : public IIRFilter<double, 2>
{
public:
    Peavey5150Interstage45Lead(double sourceResistance, float rate);
    const double sourceResistance;
};

// Coupling between the fifth and sixth triodes.
class Peavey5150Interstage56Lead final : public IIRFilter<double, 3>
{
public:
    Peavey5150Interstage56Lead(double sourceResistance, float rate);
    const double sourceResistance;
};

// The effects-loop send and return: it inverts in the midband (gain about 13.5 there).
class Peavey5150FXLoop final : public IIRFilter<double, 5>
{
public:
    Peavey5150FXLoop(double sourceResistance, float rate);
    const double sourceResistance;
};

// The gain control between the first and second triodes; knob 0 is "Lead Gain" (the rational
// taper of PotTapers, 1 Mohm pot whose lower leg is shunted by 1 Mohm).
class Peavey5150Interstage12Lead final : public ParametricIIRFilter<double, 5, 1>
{
public:
    Peavey5150Interstage12Lead(double sourceResistance, float rate);
    void computeCoefficients() override;
    const double sourceResistance;
};

// The power amplifier as a linear filter; knob 0 is "Lead Presence" (10 kohm), knob 1 "Lead
// Resonance" (1 Mohm), both with the rational taper. Its raw coefficients reach 1e31, so the arrays hold
// them divided by the raw a0: the response is the same and the digitisation stays well scaled.
class Peavey5150LinearizedPowerAmpLead final : public ParametricIIRFilter<double, 5, 2>
{
public:
    Peavey5150LinearizedPowerAmpLead(double sourceResistance, float rate);
    void computeCoefficients() override;
    const double sourceResistance;
};

// The tone stack with the volume control, driven through 470 kohm from the sixth triode; knobs
// 0..4 are "Lead Bass", "Lead Mids", "Lead Mid Shift", "Lead Treble" and "Lead Volume". The
// coefficients are the network's symbolic expansion in its parts (tools/peavey_tonestack_network.py).
// Raw coefficients reach 1e22; the arrays hold them divided by the raw a0.
class Peavey5150TonestackLead final : public ParametricIIRFilter<double, 6, 5>
{
public:
    Peavey5150TonestackLead(double sourceResistance, float rate);
    void computeCoefficients() override;
    const double sourceResistance;
};

} // namespace PyraneLib
