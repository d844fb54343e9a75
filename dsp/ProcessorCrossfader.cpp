/*
 * Mixes one buffer into another in place along a fade curve, for float and double. The caller
 * passes the position its fade has reached, so one fade can span several calls.
 */
#include "dsp/ProcessorCrossfader.h"

#include "core/Curve.h"

namespace Pyrane
{
namespace
{

template <typename T>
void crossfade(T* destination, const T* other, int32_t n, T step, int32_t curveType, T start, T knee)
{
    T position = start;
    for (int32_t i = 0; i < n; ++i)
    {
        // A block may outlast the fade: from 0.5 with step 0.25 the positions run 0.5, 0.75, 1,
        // 1.25, and the last is held at 1.
        const T g = Curve::apply(std::min(position, T(1)), curveType, T(9), knee);
        destination[i] = g * other[i] + (T(1) - g) * destination[i];
        position += step;
    }
}

} // namespace

void crossfadeBuffers(float* destination, const float* other, int32_t n, float step, int32_t curveType, float start)
{
    crossfade(destination, other, n, step, curveType, start, 0.1f);
}

void crossfadeBuffers(double* destination, const double* other, int32_t n, double step, int32_t curveType, double start)
{
    // The float knee widened, so both precisions shape the same curve.
    crossfade(destination, other, n, step, curveType, start, static_cast<double>(0.1f));
}

} // namespace Pyrane
