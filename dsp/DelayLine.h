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
    void clear();
    // Read and write positions and contents of a line of the same capacity and delay; allocates
    // nothing, so a crossfade may start from the active copy's contents on the audio thread.
    void copyStateFrom(const DelayLine& other);

    T read() const { return buffer[static_cast<std::size_t>(readIndex)]; }
    void write(T x) { buffer[static_cast<std::size_t>(writeIndex)] = x; }
    void advance()
    {
        if (++readIndex == capacity)
            readIndex = 0;
        if (++writeIndex == capacity)
            writeIndex = 0;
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
        for (int32_t i = 0; i < n; ++i)
        {
            const T x = in[i];
            ring[static_cast<std::size_t>(w)] = x;
            const T delayed = ring[static_cast<std::size_t>(r)];
            if (++r == size)
                r = 0;
            if (++w == size)
                w = 0;
            out[i] = combine(x, delayed);
        }
        readIndex = r;
        writeIndex = w;
    }

    int32_t getDelay() const { return delay; }
    int32_t getCapacity() const { return capacity; }
    int32_t getReadIndex() const { return readIndex; }
    int32_t getWriteIndex() const { return writeIndex; }
    float getSampleRate() const { return sampleRate; }
    // The raw ring, for owners that read taps between the two positions.
    T* getBuffer() { return buffer.data(); }
    const T* getBuffer() const { return buffer.data(); }

private:
    void grow(int32_t n);

    float sampleRate;
    std::vector<T> buffer;
    int32_t capacity = 0;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    int32_t delay = 0;
};

} // namespace Pyrane
