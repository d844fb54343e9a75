#pragma once

#include <cstdint>
#include <vector>

namespace Pyrane
{

// A circular buffer with one write position and one read position a fixed number of samples
// behind it: a value written at sample t is read back at sample t + delay. The owning effect's
// kernel does the per-sample access (read, write, advance); the control calls come from the
// owner's construction, sample-rate, parameter and reset hooks.
//
// Only growth allocates: setDelay, setSampleRate and reserve grow the buffer when the delay
// reaches the capacity, and growth releases the old buffer. An owner whose audio thread runs the
// line therefore reserves the longest delay it can ask for where it may allocate (construction,
// sample-rate hook); from then on a delay change only moves the read index.
//
// clear costs nothing, however long the line: it leaves the old samples in the ring and the line
// remembers how many steps have passed since, so every read of a sample written before the clear
// gives silence (a NaN held there never comes back). The samples written since overwrite the ring,
// and once it is full again nothing old is left to hide.
template <typename T> class DelayLine
{
public:
    enum Unit
    {
        samples = 0,
        milliseconds = 1,
        seconds = 2
    };

    // 44100 samples at 44100 Hz.
    DelayLine();
    // A delay of n samples in a zeroed buffer of 2n (none when n <= 0).
    DelayLine(int32_t lengthInSamples, float sampleRate);

    // amount in the unit, as a sample count: negative, unknown units and counts beyond int32 give 0.
    static int32_t toSamples(int32_t amount, int32_t unit, float sampleRate);
    // ceilf(ms * rate / 1000), with the same limits.
    static int32_t millisecondsToSamples(float ms, float sampleRate);

    // A change that fits keeps the contents, so stored echoes play at the new distance; one that
    // does not grows the buffer, which starts from silence.
    void setDelay(int32_t amount, int32_t unit = samples);
    // Makes room for a delay of n samples without changing the delay.
    void reserve(int32_t n);
    // Keeps the delay time in milliseconds.
    void setSampleRate(float newRate);
    // Silence from here on, in constant time: see the class comment.
    void clear();
    // Read and write positions and contents of a line of the same capacity and delay; allocates
    // nothing, so a crossfade may start from the active copy's contents on the audio thread.
    void copyStateFrom(const DelayLine& other);

    // The sample written `delay` steps ago; at delay 0, the one written in this step.
    T read() const { return delay <= stepsSinceClear ? buffer[static_cast<std::size_t>(readIndex)] : T(0); }
    // The sample `distance` steps behind the write position, so the one written `distance` steps
    // ago; distance 0 is the write position before this step writes it: the oldest sample, a whole
    // ring ago. 0 <= distance <= capacity.
    T behind(int32_t distance) const
    {
        const int32_t age = distance > 0 ? distance : capacity;
        int32_t index = writeIndex - distance;
        if (index < 0)
            index += capacity;
        return age <= stepsSinceClear ? buffer[static_cast<std::size_t>(index)] : T(0);
    }
    void write(T x) { buffer[static_cast<std::size_t>(writeIndex)] = x; }
    void advance()
    {
        if (++readIndex == capacity)
            readIndex = 0;
        if (++writeIndex == capacity)
            writeIndex = 0;
        if (stepsSinceClear < capacity)
            ++stepsSinceClear;
    }

    // Per sample of a block: write in[i], read the delayed value, advance, and store
    // out[i] = combine(in[i], delayed); in and out may be one buffer. The positions stay in
    // registers for the block, which the per-sample calls cannot promise.
    template <typename Combine> void processBlock(const T* in, T* out, int32_t n, Combine&& combine)
    {
        T* ring = buffer.data();
        const int32_t size = capacity;
        int32_t r = readIndex;
        int32_t w = writeIndex;
        // Soon after a clear the delayed samples may lie behind it; a full ring needs no check.
        const bool full = stepsSinceClear >= size;
        int32_t f = stepsSinceClear;
        for (int32_t i = 0; i < n; ++i)
        {
            const T x = in[i];
            ring[static_cast<std::size_t>(w)] = x;
            const T delayed = full || delay <= f ? ring[static_cast<std::size_t>(r)] : T(0);
            if (++r == size)
                r = 0;
            if (++w == size)
                w = 0;
            if (!full && f < size)
                ++f;
            out[i] = combine(x, delayed);
        }
        readIndex = r;
        writeIndex = w;
        stepsSinceClear = f;
    }

    int32_t getDelay() const { return delay; }
    int32_t getCapacity() const { return capacity; }
    int32_t getReadIndex() const { return readIndex; }
    int32_t getWriteIndex() const { return writeIndex; }
    float getSampleRate() const { return sampleRate; }
    // Steps since the last clear, at most the capacity.
    int32_t getStepsSinceClear() const { return stepsSinceClear; }
    // The raw ring: samples from before the last clear are still in it (read through the line).
    const T* getBuffer() const { return buffer.data(); }

private:
    void grow(int32_t n);

    float sampleRate;
    std::vector<T> buffer;
    int32_t capacity = 0;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    int32_t delay = 0;
    // Steps since the last clear, held at the capacity; a ring of zeros counts as full.
    int32_t stepsSinceClear = 0;
};

} // namespace Pyrane
