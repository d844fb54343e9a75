#pragma once

#include "core/String.h"

#include <cstdint>

namespace Pyrane
{

// Status record returned instead of throwing: success is {true, 0, "OK"}; a failure carries a
// fixed English text. The code is 0 throughout this system.
class Result
{
public:
    Result(bool ok, const String& message, std::int32_t code = 0) : ok(ok), code(code), message(message) {}

    bool ok;
    std::int32_t code;
    String message;
};

} // namespace Pyrane
