#include "tests/host/OutputCheck.h"

#include <algorithm>
#include <sstream>

std::string findOutputMismatch(const Signal& input, const Signal& output)
{
    std::ostringstream fault;
    if (input.empty() || (output.size() != input.size() && input.size() != 1))
    {
        fault << output.size() << " output channels for " << input.size() << " input channels";
        return fault.str();
    }
    for (size_t c = 0; c < output.size(); ++c)
    {
        const auto& expected = input[std::min(c, input.size() - 1)];
        if (output[c].size() != expected.size())
        {
            fault << "channel " << c << ": " << output[c].size() << " frames out for " << expected.size() << " in";
            return fault.str();
        }
        for (size_t i = 0; i < expected.size(); ++i)
            if (output[c][i] != expected[i])
            {
                fault << "channel " << c << ", frame " << i << ": " << output[c][i] << " instead of " << expected[i];
                return fault.str();
            }
    }
    return {};
}
