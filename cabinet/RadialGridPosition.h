#pragma once

#include "cabinet/RadialIRSet.h"

#include <array>

namespace Pyrane
{

// Where a microphone at (X, Y, Z, W) sits in a response grid: the pair of indices around it on
// each axis (radius, angle, distance, fourth) and the 16 quadrilinear weights of the responses
// at the corners of that cell. Weight k takes the high index on each axis whose bit of k is set
// (1 radius, 2 angle, 4 Z, 8 W). Single precision, as the renderer computes it.
struct RadialGridPosition
{
    float radius = 0.0f; // 0..1
    float angle = 0.0f;  // turns, 0 <= angle < 1
    int rLow = 0, rHigh = 1, aLow = 0, aHigh = 0, zLow = 0, zHigh = 1, wLow = 0, wHigh = 1;
    std::array<float, 16> weights{};

    // x, y in -1..1; z, w in 0..1.
    void update(const RadialIRSet& set, float x, float y, float z, float w) noexcept;

    // The grid response that weight k multiplies.
    const float* response(const RadialIRSet& set, int k) const noexcept;

    // out[0..ns-1] := the weighted sum of the 16 corner responses.
    void blend(const RadialIRSet& set, float* out) const noexcept;
};

} // namespace Pyrane
