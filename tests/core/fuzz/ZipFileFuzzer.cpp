#include "core/ZipFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Any bytes as an archive: list it, look every member up by name and extract it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Pyrane::ZipFile zip(data, size);
    for (int i = 0; i < zip.getNumEntries() && i < 64; ++i)
    {
        const auto* entry = zip.getEntry(i);
        if (zip.getEntry(entry->name) == nullptr)
            __builtin_trap();
        std::vector<std::uint8_t> out;
        if (zip.extract(i, out).ok && out.size() != entry->uncompressedSize)
            __builtin_trap();
    }
    std::vector<std::uint8_t> out;
    zip.extract(zip.getNumEntries(), out);
    return 0;
}
