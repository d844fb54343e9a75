#include "tests/host/OutputCheck.h"

#include <sstream>

std::string findOutputMismatch(const Signal& input, const Signal& output)
{
    std::ostringstream fault;
    if (output.size() != input.size())
    {
        fault << output.size() << " output channels for " << input.size() << " input channels";
        return fault.str();
    }
    for (size_t c = 0; c < input.size(); ++c)
    {
        if (output[c].size() != input[c].size())
        {
            fault << "channel " << c << ": " << output[c].size() << " frames out for " << input[c].size() << " in";
            return fault.str();
        }
        for (size_t i = 0; i < input[c].size(); ++i)
            if (output[c][i] != input[c][i])
            {
                fault << "channel " << c << ", frame " << i << ": " << output[c][i] << " instead of " << input[c][i];
                return fault.str();
            }
    }
    return {};
}
