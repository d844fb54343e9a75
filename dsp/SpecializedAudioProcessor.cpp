/*
 * Compiles the scratch-buffer base and the converting layer once for float and double.
 */
#include "dsp/SpecializedAudioProcessor.h"

namespace Pyrane
{

template class BaseSpecializedAudioProcessor<float>;
template class BaseSpecializedAudioProcessor<double>;
template class SpecializedAudioProcessor<float>;
template class SpecializedAudioProcessor<double>;

} // namespace Pyrane
