#pragma once

namespace PyraneLib
{

// Highest order the bilinear transform accepts.
inline constexpr int maxBilinearOrder = 16;

// Digitises an analog transfer function by s = 2*fs*(z - 1)/(z + 1), without pre-warping, so
// the digital response at w equals the analog one at 2*fs*tan(w/2).
// Analog arrays are in ascending powers of s (order + 1 coefficients), digital ones in powers
// of z^-1 with the denominator's element 0 normalised to 1. Coefficients above the effective
// order (the highest non-zero analog coefficient) come out zero. An analog denominator that
// vanishes at s = 2*fs gives non-finite coefficients; nothing guards that division.
// order must lie in 0..maxBilinearOrder.
void bilinearTransform(float sampleRate, const double* analogDenominator, const double* analogNumerator,
                       double* digitalDenominator, double* digitalNumerator, int order);

// The same for any order 0..maxBilinearOrder chosen at run time; other orders leave the digital
// arrays untouched.
void bilinearTransformByOrder(float sampleRate, const double* analogDenominator, const double* analogNumerator,
                              double* digitalDenominator, double* digitalNumerator, int order);

} // namespace PyraneLib
