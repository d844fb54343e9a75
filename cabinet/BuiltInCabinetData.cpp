/*
 * Embeds two files in the binary's read-only data when it is assembled and hands out views of
 * them: a zip archive as bytes, and one run of floats holding the cabinet responses back to back.
 * The assembly block puts labels at the start and end of each, and the sizes come from the
 * distance between labels. A compiled-in table of names and lengths cuts the float run into single
 * responses. Nothing is copied or allocated, so callers must not free what they get.
 */
#include "cabinet/BuiltInCabinetData.h"

#include <bit>

static_assert(std::endian::native == std::endian::little, "the compiled-in responses are little-endian floats");

// The binary files go into read-only data as they are; CMake passes their folder.
#define PYRANE_STRINGIFY2(x) #x
// The second level lets the argument expand first; # applied directly would give the macro's name
// instead of the folder.
#define PYRANE_STRINGIFY(x) PYRANE_STRINGIFY2(x)

// The archive may have any length, so the second .balign aligns the floats again after it. The
// closing .previous returns to the section the compiler was writing.
__asm__(".section .rodata\n"
        ".balign 16\n"
        ".hidden pyrane_cabinet_archive\n"
        ".globl pyrane_cabinet_archive\n"
        "pyrane_cabinet_archive:\n"
        ".incbin \"" PYRANE_STRINGIFY(
            PYRANE_CABINET_DATA_DIR) "/IRSet.zip\"\n"
                                     ".hidden pyrane_cabinet_archive_end\n"
                                     ".globl pyrane_cabinet_archive_end\n"
                                     "pyrane_cabinet_archive_end:\n"
                                     ".balign 16\n"
                                     ".hidden pyrane_cabinet_responses\n"
                                     ".globl pyrane_cabinet_responses\n"
                                     "pyrane_cabinet_responses:\n"
                                     ".incbin \"" PYRANE_STRINGIFY(
                                         PYRANE_CABINET_DATA_DIR) "/BuiltInIRs.f32\"\n"
                                                                  ".hidden pyrane_cabinet_responses_end\n"
                                                                  ".globl pyrane_cabinet_responses_end\n"
                                                                  "pyrane_cabinet_responses_end:\n"
                                                                  ".previous\n");

extern "C" const std::uint8_t pyrane_cabinet_archive[];
extern "C" const std::uint8_t pyrane_cabinet_archive_end[];
extern "C" const float pyrane_cabinet_responses[];
extern "C" const float pyrane_cabinet_responses_end[];

namespace Pyrane::BuiltInCabinetData
{

namespace
{
struct Entry
{
    const char* name;
    int length;
};

// Rows must stand in the order of the responses in the float file, because offsets are sums of the
// lengths before them.
constexpr Entry entries[] = {
#include "data/cabinet/BuiltInIRNames.inc"
};
static_assert(sizeof(entries) / sizeof(entries[0]) == responseCount);
} // namespace

const std::uint8_t* archive() noexcept
{
    return pyrane_cabinet_archive;
}

std::size_t archiveSize() noexcept
{
    return static_cast<std::size_t>(pyrane_cabinet_archive_end - pyrane_cabinet_archive);
}

// Subtracting float pointers counts floats, not bytes: labels 400 bytes apart give 100.
std::size_t responseSampleCount() noexcept
{
    return static_cast<std::size_t>(pyrane_cabinet_responses_end - pyrane_cabinet_responses);
}

// An index out of range gives null pointers and length 0. Otherwise the start is found by adding
// up earlier lengths: index 2 begins entries[0].length + entries[1].length floats in.
Response response(int index) noexcept
{
    if (index < 0 || index >= responseCount)
        return {nullptr, 0, nullptr};
    const float* p = pyrane_cabinet_responses;
    for (int i = 0; i < index; ++i)
        p += entries[i].length;
    return {entries[index].name, entries[index].length, p};
}

} // namespace Pyrane::BuiltInCabinetData
