#include "core/AudioFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
// cabinet code does. A file that decodes has the frame count a header-only open reports.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Pyrane::AudioFile file;
    const auto length = static_cast<std::uint32_t>(size);
    const bool decoded = file.openMemory(data, length, 0, 0, false) == 0;
    const std::uint32_t frames = file.getNumFrames();
    if (decoded)
        readAll(file);
    if (file.openMemory(data, length, 7, 100, false) == 0)
        readAll(file);
    if (file.openMemory(data, length, 0, 20000, false, 1) == 0)
        readAll(file);
    file.openMemory(data, length, 0, 20000, true);
    readAll(file);
    if (decoded && (file.openMemory(data, length, 0, 0, true) != 0 || file.getNumFrames() != frames))
        std::abort();
    return 0;
}
