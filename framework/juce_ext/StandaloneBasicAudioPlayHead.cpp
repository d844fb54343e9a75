/*
 * Builds a fresh position for each query, with the tempo as the one value set.
 */
#include "framework/juce_ext/StandaloneBasicAudioPlayHead.h"

namespace Pyrane::juce_ext
{

juce::Optional<juce::AudioPlayHead::PositionInfo> StandaloneBasicAudioPlayHead::getPosition() const
{
    PositionInfo position;
    position.setBpm(getTempo());
    return position;
}

} // namespace Pyrane::juce_ext
