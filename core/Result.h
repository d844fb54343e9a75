#pragma once

#include "core/String.h"

#include <utility>

namespace Pyrane
{

// The status record that loaders and readers return instead of throwing: success is
// {true, 0, "OK"}; a failure carries a fixed English text.
struct Result
{
    Result(bool isOk, String text, int errorCode = 0) : ok(isOk), code(errorCode), message(std::move(text)) {}

    static Result success() { return {true, "OK"}; }

    bool ok;
    int code;
    String message;
};

} // namespace Pyrane
