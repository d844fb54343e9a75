/*
 * Finds the grid cell around a microphone position and mixes its 16 corner responses by closeness.
 * update must run first, with the same set, because it stores the indices and weights that
 * response and blend read. Radius, Z and W stop at their last step, while the angle wraps round.
 */
#include "cabinet/RadialGridPosition.h"

#include <algorithm>
#include <cmath>

namespace Pyrane
{

namespace
{
constexpr float turn = 6.2831855f;

// trunc((steps - 1) * v) with the last cell reused at the top end.
void indicesOnOpenAxis(int steps, float v, int& low, int& high) noexcept
{
    // With 5 steps, v 0.6 gives cell 2 to 3, and v 1 gives 3 to 4 with fraction 1. steps must be
    // at least 2.
    const int t = static_cast<int>(static_cast<float>(steps - 1) * v);
    low = t >= steps - 1 ? t - 1 : t;
    high = low + 1;
}

float fraction(float v, int low, float step) noexcept
{
    return std::clamp((v - static_cast<float>(low) * step) / step, 0.0f, 1.0f);
}
} // namespace

void RadialGridPosition::update(const RadialIRSet& set, float x, float y, float z, float w) noexcept
{
    radius = std::min(1.0f, std::sqrt(x * x + y * y));
    indicesOnOpenAxis(set.nc, radius, rLow, rHigh);

    float phi = std::atan2(y, x);
    if (phi < 0.0f)
        phi += turn;
    angle = phi / turn;
    // With 8 angles, 0.95 falls between 7 and 0 with fraction 0.6. A tiny negative phi can round
    // to a full turn; the step back then keeps aLow in range.
    const int t = static_cast<int>(static_cast<float>(set.na) * angle);
    aLow = t >= set.na ? t - 1 : t;
    aHigh = aLow == set.na - 1 ? 0 : aLow + 1;

    indicesOnOpenAxis(set.nd, z, zLow, zHigh);
    indicesOnOpenAxis(set.nr, w, wLow, wHigh);

    const float fa = fraction(angle, aLow, 1.0f / static_cast<float>(set.na));
    const float fr = fraction(radius, rLow, 1.0f / static_cast<float>(set.nc - 1));
    const float fz = fraction(z, zLow, 1.0f / static_cast<float>(set.nd - 1));
    const float fw = fraction(w, wLow, 1.0f / static_cast<float>(set.nr - 1));
    // Each axis contributes f and 1 - f, so the weights sum to 1 up to rounding.
    for (int k = 0; k < 16; ++k)
        weights[static_cast<std::size_t>(k)] = ((k & 2) ? fa : 1.0f - fa) * ((k & 1) ? fr : 1.0f - fr) *
                                               ((k & 4) ? fz : 1.0f - fz) * ((k & 8) ? fw : 1.0f - fw);
}

const float* RadialGridPosition::response(const RadialIRSet& set, int k) const noexcept
{
    return set.response((k & 1) ? rHigh : rLow, (k & 2) ? aHigh : aLow, (k & 4) ? zHigh : zLow, (k & 8) ? wHigh : wLow);
}

void RadialGridPosition::blend(const RadialIRSet& set, float* out) const noexcept
{
    std::fill(out, out + set.ns, 0.0f);
    for (int k = 0; k < 16; ++k)
    {
        const float g = weights[static_cast<std::size_t>(k)];
        const float* r = response(set, k);
        // At w 0, for example, weights 8 to 15 are 0 and their responses cost no summing.
        if (g == 0.0f || r == nullptr)
            continue;
        for (int i = 0; i < set.ns; ++i)
            out[i] += g * r[i];
    }
}

} // namespace Pyrane
