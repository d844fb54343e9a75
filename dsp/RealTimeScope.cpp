/*
 * Defines the per-thread real-time flag, false until a scope sets it.
 */
#include "dsp/RealTimeScope.h"

namespace Pyrane
{

__attribute__((tls_model("initial-exec"))) thread_local bool RealTimeScope::active = false;

} // namespace Pyrane
