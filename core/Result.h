#pragma once

#include "core/String.h"

#include <cstdint>

namespace Pyrane
{

// Status record returned by loaders, streams, file operations and the JSON reader instead of
// throwing. Success is {true, 0, "OK"}; a failure carries a fixed English text, or the
// system's text for file errors. The code is 0 throughout this system.
class Result
{
public:
    Result(bool isOk, const String& text, int32_t errorCode = 0) : ok(isOk), code(errorCode), message(text) {}

    static Result success() { return Result(true, "OK"); }
    static Result failure(const String& text) { return Result(false, text); }

    // The calling thread's last system error (errno): 0 gives success, anything else a
    // failure carrying the system's message.
    static Result fromLastError();
    static Result fromErrorNumber(int errorNumber);

    bool ok;
    int32_t code;
    String message;
};

} // namespace Pyrane
