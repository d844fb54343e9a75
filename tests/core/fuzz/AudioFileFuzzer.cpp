#include "core/AudioFile.h"

#include <cstddef>
#include <cstdint>

namespace
{
void readAll(Pyrane::AudioFile& file)
{
    volatile float sum = 0.0f;
    for (std::uint32_t c = 0; c < file.getNumChannels(); ++c)
        if (const float* samples = file.getChannelData(c, false))
            for (std::uint32_t i = 0; i < file.getNumFrames(); ++i)
                sum = sum + samples[i];
}
} // namespace

// Any bytes as a WAV or AIFF file, opened whole, with a skip and a limit, channel 0 only as the
// user response loader reads it, and header only; one record is reopened each time, as the
// cabinet code does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Pyrane::AudioFile file;
    const auto length = static_cast<std::uint32_t>(size);
    if (file.openMemory(data, length, 0, 0, false) == 0)
        readAll(file);
    if (file.openMemory(data, length, 7, 100, false) == 0)
        readAll(file);
    if (file.openMemory(data, length, 0, 20000, false, 1) == 0)
        readAll(file);
    file.openMemory(data, length, 0, 20000, true);
    readAll(file);
    return 0;
}
