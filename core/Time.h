#pragma once

#include <cstdint>

namespace Pyrane
{

class Time
{
public:
    // Milliseconds since 1970-01-01 00:00 UTC from the system clock.
    static int64_t currentTimeMillis();
};

} // namespace Pyrane
