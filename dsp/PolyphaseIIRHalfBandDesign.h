#pragma once

#include "dsp/PolyphaseIIRPrototype.h"

#include <vector>

namespace Pyrane
{

// Closed-form design of the elliptic half-band filter H(z) = A(z^2) + z^-1 B(z^2), where A and B
// are chains of first-order allpass sections (c + z^-1) / (1 + c z^-1) at the lower rate. The
// design runs at construction only.

// Selectivity k and nome q of the elliptic design for a transition bandwidth t (0 < t < 0.5).
struct PolyphaseIIRTransition
{
    double k = 0;
    double q = 0;
};

PolyphaseIIRTransition computePolyphaseTransition(double transition);

// Sections per chain for a row: its count, or when that is 0 the smallest even count whose
// design reaches the row's attenuation. Throws std::invalid_argument for a row that describes no
// realisable design (transition outside (0, 0.5), negative count, a non-positive attenuation with
// count 0, or more than maximumPolyphaseSections sections).
int computePolyphaseSectionCount(const PolyphaseIIRPrototype<double>& prototype);

inline constexpr int maximumPolyphaseSections = 64;

// Allpass coefficient `index` (0-based) of a design of odd order `order`.
double computePolyphaseCoefficient(int index, double k, double q, int order);

struct PolyphaseIIRHalfBandChains
{
    std::vector<double> chainA; // a_j = c_2j
    std::vector<double> chainB; // b_j = c_2j+1
};

// The coefficients of both chains for a row (order 4N + 1 with N sections per chain).
PolyphaseIIRHalfBandChains designPolyphaseHalfBand(const PolyphaseIIRPrototype<double>& prototype);

} // namespace Pyrane
