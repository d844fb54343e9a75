#include "processor/UserManual.h"

#include "core/FileStreams.h"

// The PDF goes into read-only data as it is; CMake writes its path, quoted, into the include.
// The directive stays written out in this source: ccache compiles a source that names it
// afresh every time, so a new PDF is never hidden behind a cached object.
__asm__(".section .rodata\n"
        ".hidden pyrane_user_manual\n"
        ".globl pyrane_user_manual\n"
        "pyrane_user_manual:\n"
        ".incbin "
#include "processor/UserManualPath.inc"
        "\n"
        ".hidden pyrane_user_manual_end\n"
        ".globl pyrane_user_manual_end\n"
        "pyrane_user_manual_end:\n"
        ".previous\n");

extern "C" const std::uint8_t pyrane_user_manual[];
extern "C" const std::uint8_t pyrane_user_manual_end[];

namespace UserManual
{

std::span<const std::uint8_t> getBytes() noexcept
{
    return {pyrane_user_manual, static_cast<std::size_t>(pyrane_user_manual_end - pyrane_user_manual)};
}

bool writeIfMissing(const Pyrane::File& file)
{
    if (!file.exists())
    {
        const auto bytes = getBytes();
        Pyrane::createFileIfMissing(file, [bytes](Pyrane::OutputStream& stream)
                                    { return stream.write(bytes.data(), static_cast<int64_t>(bytes.size())); });
    }
    return file.isRegularFile();
}

} // namespace UserManual
