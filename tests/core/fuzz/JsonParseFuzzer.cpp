// Feeds arbitrary bytes to the JSON reader. Whatever it accepts must write as a line that reads
// back as a value whose line is the same: what the writer writes survives a round trip.

#include "core/JSON.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
Pyrane::String writeAndRead(const Pyrane::Variant& value, Pyrane::Variant& back)
{
    const Pyrane::String line = Pyrane::JSON::toString(value);
    if (!Pyrane::JSON::parse(line, back).ok)
        std::abort();
    return line;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    Pyrane::Variant value;
    if (!Pyrane::JSON::parse(Pyrane::String::fromBytes(bytes, 0, static_cast<int64_t>(size)), value).ok)
        return 0;
    if (!value.isObject() && !value.isArray())
        return 0;
    Pyrane::Variant second, third;
    const Pyrane::String line = writeAndRead(value, second);
    if (!writeAndRead(second, third).equals(line))
        std::abort();
    return 0;
}
