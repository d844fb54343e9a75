#pragma once

#include "core/Result.h"

namespace Pyrane
{

// Root of every DSP block: holds the sample rate and the maximum block size and gives all
// blocks one protocol for changing them (check the new value, store it, then tell the block).
// The owner changes either only while no processing call of the block runs.
class AudioComponent
{
public:
    explicit AudioComponent(float sampleRate);
    virtual ~AudioComponent() = default;

    AudioComponent(const AudioComponent&) = delete;
    AudioComponent& operator=(const AudioComponent&) = delete;

    virtual void setSampleRate(float rate);
    virtual void setBlockSize(int size);

    // Clears the signal state; allocates nothing.
    virtual void reset();
    virtual void resetExtra();

    virtual Result checkSampleRate(float rate);
    virtual Result checkBlockSize(int size);

    float getSampleRate() const { return sampleRate; }
    int getBlockSize() const { return blockSize; }

protected:
    virtual void sampleRateChanged(float oldRate, float newRate);
    virtual void sampleRateChanged(float newRate);
    virtual void blockSizeChanged(int oldSize, int newSize);
    virtual void blockSizeChanged(int newSize);
    // Blocks clear their delay lines, filters and detectors here.
    virtual void resetState();
    virtual void resetExtraState();

private:
    float sampleRate;
    int blockSize = 0;
};

} // namespace Pyrane
