#include "dsp/RealTimeScope.h"

namespace Pyrane
{

thread_local bool RealTimeScope::active = false;

} // namespace Pyrane
