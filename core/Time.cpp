/*
 * Truncates the system clock's reading to whole milliseconds; clock adjustments can move it
 * backwards.
 */
#include "core/Time.h"

#include <chrono>

namespace Pyrane
{

int64_t Time::currentTimeMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace Pyrane
