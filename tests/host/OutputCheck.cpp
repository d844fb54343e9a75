/*
 * Walks the output channel by channel and returns at the first fault, while summing the energy
 * that decides at the end whether anything sounded. Channel 0 goes first, so its length and
 * samples are already checked when later channels are compared with it.
 */
#include "tests/host/OutputCheck.h"

#include <cmath>
#include <sstream>

namespace
{
// Far above any level the chain reaches from the test signal, far below a blown-up filter.
constexpr float bound = 16.0f;
} // namespace

std::string findOutputFault(const Signal& input, const Signal& output)
{
    std::ostringstream fault;
    if (input.empty() || output.empty())
    {
        fault << output.size() << " output channels for " << input.size() << " input channels";
        return fault.str();
    }
    const size_t frames = input.front().size();
    double energy = 0.0;
    for (size_t c = 0; c < output.size(); ++c)
    {
        if (output[c].size() != frames)
        {
            fault << "channel " << c << ": " << output[c].size() << " frames out for " << frames << " in";
            return fault.str();
        }
        for (size_t i = 0; i < frames; ++i)
        {
            const float x = output[c][i];
            if (!std::isfinite(x) || std::abs(x) > bound)
            {
                fault << "channel " << c << ", frame " << i << ": " << x;
                return fault.str();
            }
            // Exact comparison works because NaN, which differs even from itself, has already
            // returned above.
            if (x != output[0][i])
            {
                fault << "channel " << c << ", frame " << i << ": " << x << " where channel 0 has " << output[0][i];
                return fault.str();
            }
            energy += static_cast<double>(x) * x;
        }
    }
    // Squares are summed as doubles, so even the faintest nonzero sample counts; zero frames pass.
    if (frames > 0 && energy == 0.0)
        return "the output is silent";
    return {};
}
