/*
 * Compiles both sample types once, matching the header's extern template declarations.
 */
#include "dsp/ProgrammableSpecializedAudioProcessor.h"

namespace Pyrane
{

template class ProgrammableSpecializedAudioProcessor<float>;
template class ProgrammableSpecializedAudioProcessor<double>;

} // namespace Pyrane
