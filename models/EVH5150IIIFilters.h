#pragma once

#include "circuits/IIRFilter.h"

namespace PyraneLib
{

// The linear networks of the lead channel, as analog transfer functions in ascending powers of s
// (the filter framework digitises them). The fixed networks' coefficients are linear in the
// resistance of the stage that drives them.

// Guitar input to the first grid (47 k in series with the source).
class EVH5150IIIInputFilterLead : public IIRFilter<double, 4, TDFII>
{
public:
    EVH5150IIIInputFilterLead(double sourceResistance, float rate);
    double sourceResistance;
};

// Second plate to third grid.
class EVH5150IIIInterstage23Lead : public IIRFilter<double, 3, TDFII>
{
public:
    EVH5150IIIInterstage23Lead(double sourceResistance, float rate);
    double sourceResistance;
};

// Third plate to fourth grid.
class EVH5150IIIInterstage34Lead : public IIRFilter<double, 4, TDFII>
{
public:
    EVH5150IIIInterstage34Lead(double sourceResistance, float rate);
    double sourceResistance;
};

// Fourth plate to fifth grid.
class EVH5150IIIInterstage45Lead : public IIRFilter<double, 2, TDFII>
{
public:
    EVH5150IIIInterstage45Lead(double sourceResistance, float rate);
    double sourceResistance;
};

// First plate through the gain pot (two-segment taper) to the second grid. The pot dependence is
// derived for the first stage's output resistance (48672.566 ohms), the only source it ever has.
class EVH5150IIIInterstage12Lead : public ParametricIIRFilter<double, 5, 1, TDFII>
{
public:
    explicit EVH5150IIIInterstage12Lead(float rate);
    void computeCoefficients() override;
};

// Bass, mids, treble and volume behind the cathode follower: the coefficients are sums of products
// of the pot legs, solved from the stack's network (tools/evh_tonestack_network.py).
class EVH5150IIITonestackLead : public ParametricIIRFilter<double, 4, 4, TDFII>
{
public:
    explicit EVH5150IIITonestackLead(float rate);
    void computeCoefficients() override;
};

// The power amp's linearised response with presence and resonance: every coefficient is linear in
// each knob's pot leg (tools/evh_power_filter_fit.py). Raw coefficients reach 1e31; the arrays hold
// them over the raw a0.
class EVH5150IIILinearizedPowerAmp : public ParametricIIRFilter<double, 5, 2, TDFII>
{
public:
    explicit EVH5150IIILinearizedPowerAmp(float rate);
    void computeCoefficients() override;
};

} // namespace PyraneLib
