/*
 * Tabulates a Kaiser-windowed sinc at phases + 1 fractional positions, then sums the input against
 * it at each output time, blending linearly between the two nearest rows. prepare sets step, width
 * and table together and process only reads them, so prepare comes first and must not run while
 * process does. A failed prepare leaves width at 0, which makes process write silence.
 */
#include "dsp/WindowedSincResampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Pyrane
{
namespace
{
constexpr double beta = 12.0;
constexpr double passShare = 0.96;

// Sums the power series of the modified Bessel function of order zero, making each term from the
// last by q / k². For x = 12, q is 36, so the terms grow until k = 6 and then shrink until they no
// longer change the sum.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200 && term > 1e-17 * sum; ++k)
    {
        term *= q / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
    }
    return sum;
}
} // namespace

bool WindowedSincResampler::prepare(double sourceRate, double destinationRate)
{
    width = 0;
    table.clear();
    // Written as negated comparisons so that NaN fails too.
    if (!(sourceRate > 0.0) || !(destinationRate > 0.0) || !std::isfinite(sourceRate) ||
        !std::isfinite(destinationRate))
        return false;
    step = sourceRate / destinationRate;
    // The cut-off as a fraction of the input's Nyquist frequency.
    const double cutoff = passShare * std::min(1.0, destinationRate / sourceRate);
    // A lower cut-off stretches the kernel: equal rates give 48 / 0.96 = 50 input samples each
    // side, halving the rate gives 100.
    width = static_cast<int32_t>(std::ceil(static_cast<double>(zeroCrossings) / cutoff));
    const int32_t taps = 2 * width;
    table.assign(static_cast<std::size_t>(phases + 1) * static_cast<std::size_t>(taps), 0.0f);
    const double norm = besselI0(beta);
    // The extra last row (frac = 1) gives phase 511 an upper neighbour to blend with.
    for (int32_t p = 0; p <= phases; ++p)
    {
        const double frac = static_cast<double>(p) / phases;
        float* row = table.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(taps);
        for (int32_t i = 0; i < taps; ++i)
        {
            // Distance from tap i to the output time.
            const double d = frac + static_cast<double>(width - 1 - i);
            const double u = d / static_cast<double>(width);
            if (std::fabs(u) >= 1.0)
                continue;
            const double x = std::numbers::pi * cutoff * d;
            const double sinc = x == 0.0 ? 1.0 : std::sin(x) / x;
            row[i] = static_cast<float>(cutoff * sinc * besselI0(beta * std::sqrt(1.0 - u * u)) / norm);
        }
    }
    return true;
}

void WindowedSincResampler::process(const float* input, int32_t inputLength, float* output,
                                    int32_t outputLength) const noexcept
{
    const int32_t taps = 2 * width;
    for (int32_t j = 0; j < outputLength; ++j)
    {
        if (width == 0)
        {
            output[j] = 0.0f;
            continue;
        }
        // Multiplied afresh for each output, not accumulated, so rounding errors do not build up.
        const double t = static_cast<double>(j) * step;
        const double whole = std::floor(t);
        const double position = (t - whole) * phases;
        const auto p = std::min(static_cast<int32_t>(position), phases - 1);
        const auto blend = static_cast<float>(position - p);
        const float* lower = table.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(taps);
        const float* upper = lower + taps;
        // Tap width - 1 falls on input sample whole. With width 50 and whole 0, first is -49 and
        // from is 49, so the sum starts at input[0]; to stops it at the input's end in the same
        // way.
        const int64_t first = static_cast<int64_t>(whole) - width + 1;
        const int32_t from = static_cast<int32_t>(std::max<int64_t>(0, -first));
        const int32_t to = static_cast<int32_t>(std::min<int64_t>(taps, static_cast<int64_t>(inputLength) - first));
        // Eight partial sums, so the compiler keeps the taps in vector registers.
        float partial[8] = {};
        const float* x = input + first;
        int32_t i = from;
        for (; i + 8 <= to; i += 8)
            for (int32_t k = 0; k < 8; ++k)
            {
                const float h = lower[i + k] + blend * (upper[i + k] - lower[i + k]);
                partial[k] += h * x[i + k];
            }
        for (; i < to; ++i)
            partial[0] += (lower[i] + blend * (upper[i] - lower[i])) * x[i];
        double sum = 0.0;
        for (float v : partial)
            sum += static_cast<double>(v);
        output[j] = static_cast<float>(sum);
    }
}

} // namespace Pyrane
