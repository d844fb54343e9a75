#pragma once

#include "circuits/IIRFilter.h"

namespace Pyrane
{

// The colouring of a guitar loudspeaker in its cabinet, a fixed fourth-order analog prototype
// (ascending powers of s, s in rad/s) through the bilinear transform: -1.45 dB at DC, a +6.7 dB
// resonance near 70 Hz, about flat from 300 to 500 Hz and rising to +6 dB towards the top.
class SpeakerResonanceFilter : public IIRFilter<double, 4, TDFII>
{
public:
    explicit SpeakerResonanceFilter(float sampleRate) : IIRFilter<double, 4, TDFII>(sampleRate)
    {
        analogDenominator = {-450228.51684929966, -2426.259410312306, -5.113368535823665, -0.008161523760950525,
                             -3.2965550730270195e-07};
        analogNumerator = {-380933.882858662, -3345.4420106879443, -8.127164004165037, -0.008201245504436263,
                           -6.546327052622022e-07};
        updateCoefficients();
    }
};

} // namespace Pyrane
