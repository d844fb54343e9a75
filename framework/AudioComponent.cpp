#include "framework/AudioComponent.h"

namespace Pyrane
{

AudioComponent::AudioComponent(float rate) : sampleRate(rate)
{
}

void AudioComponent::setSampleRate(float rate)
{
    if (rate == sampleRate || !checkSampleRate(rate).ok)
        return;
    const float oldRate = sampleRate;
    sampleRate = rate;
    sampleRateChanged(rate);
    sampleRateChanged(oldRate, rate);
}

void AudioComponent::setBlockSize(int size)
{
    if (size == blockSize || !checkBlockSize(size).ok)
        return;
    const int oldSize = blockSize;
    blockSize = size;
    blockSizeChanged(size);
    blockSizeChanged(oldSize, size);
}

void AudioComponent::reset()
{
    resetState();
}

void AudioComponent::resetExtra()
{
    resetExtraState();
}

// One shared success record: copying it shares its text, so a rate or block-size change (an
// oversampler retuning its children between blocks) allocates nothing here.
static const Result& acceptedChange()
{
    static const Result accepted(true, "OK");
    return accepted;
}

Result AudioComponent::checkSampleRate(float)
{
    return acceptedChange();
}

Result AudioComponent::checkBlockSize(int)
{
    return acceptedChange();
}

void AudioComponent::sampleRateChanged(float, float)
{
}
void AudioComponent::sampleRateChanged(float)
{
}
void AudioComponent::blockSizeChanged(int, int)
{
}
void AudioComponent::blockSizeChanged(int)
{
}
void AudioComponent::resetState()
{
}
void AudioComponent::resetExtraState()
{
}

} // namespace Pyrane
