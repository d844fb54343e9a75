#include "core/Result.h"

#include <cerrno>
#include <cstring>

namespace Pyrane
{

Result Result::fromLastError()
{
    return fromErrorNumber(errno);
}

Result Result::fromErrorNumber(int errorNumber)
{
    if (errorNumber == 0)
        return success();
    // strerror_r (GNU form) is thread-safe; strerror is not.
    char buffer[256] = {};
    const char* text = strerror_r(errorNumber, buffer, sizeof(buffer));
    return failure(String(text));
}

} // namespace Pyrane
