#pragma once

#include "dsp/SplitRealFFT.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace Pyrane
{

// The complex multiply-adds of the convolver, in the best instruction set the processor has.
struct SpectrumKernels
{
    void (*pair)(double* acc, const float* a, const float* b, const float* c, const float* d, std::size_t n,
                 std::size_t stride);
    void (*single)(double* acc, const float* a, const float* b, std::size_t n, std::size_t stride);
    void (*add)(float* out, const double* acc, const float* a, const float* b, std::size_t n, std::size_t stride);

    static const SpectrumKernels& baseline();
    static const SpectrumKernels& best();
};

// Zero-latency, uniformly partitioned FFT convolution of a mono signal with an impulse response
// of any length. The response is cut into segments of one block size; the spectra of the last
// input blocks wait in a frequency-domain delay line, and each call adds their products with
// the matching response spectra (overlap-add). Every input sample's output comes out in the call
// that brings it, however few samples a call holds.
//
// Per call: one forward and one inverse transform of 2 x block size points and one
// multiply-add over the spectrum; once per block the products of all older segments, summed in
// double precision so that long responses keep the rounding of the single-precision transforms
// (about -130 dB against an exact convolution). prepare and setImpulseResponse allocate, on the
// thread that changes the response, except a prepare that fits the room reserved (reserve), which
// reuses the buffers; process and reset allocate and lock nothing. One object serves one thread at a time.
//
// A refused preparation (no samples, a block size outside 1 .. 2^20, out of memory) leaves the
// convolver as it was; a new convolver holds the 64-sample unit impulse at block size 64.
template <typename T, int Channels> class FFTConvolver
{
    static_assert(std::is_same_v<T, float> && Channels == 1, "the mono float convolver is the only one");

public:
    static constexpr int32_t minimumTrimmedLength = 64;
    static constexpr int32_t maximumBlockSize = 1 << 20;

    FFTConvolver();
    FFTConvolver(const float* response, int32_t length, int32_t blockSize, float threshold);
    ~FFTConvolver();

    FFTConvolver(const FFTConvolver&) = delete;
    FFTConvolver& operator=(const FFTConvolver&) = delete;

    // Block size: the smallest power of two >= the request. Trailing samples below |threshold|
    // are dropped from responses longer than 64 samples, never below 64. Starts from silence.
    bool prepare(const float* response, int32_t length, int32_t blockSize, float threshold);
    // Trims and copies a new response for the present block size. With repartition it takes
    // effect at once: the input history is lost, the overlap and the present block's input stay
    // and are heard once. Otherwise it waits for the next repartition.
    bool setImpulseResponse(const float* response, int32_t length, float threshold, bool repartition);
    // Throws std::bad_alloc, the convolver left as it was.
    void partition();
    // Later allocations make room for responses up to maxLength samples; from then on a prepare
    // at the same block size whose trimmed response fits reuses the buffers and allocates nothing.
    void setReservedLength(int32_t maxLength) { reservedLength = maxLength; }
    // The room made now, at the given block size: the convolver holds the 64-sample unit impulse
    // afterwards, unless it had that room already. False when refused.
    bool reserve(int32_t maxLength, int32_t size);
    // Whether a response of length samples, trimmed, would be prepared at this block size in place.
    bool fitsInPlace(int32_t trimmed, int32_t size) const;

    // in and out may be one buffer; n <= 0 does nothing.
    void process(const float* in, float* out, int32_t n);
    // Back to silence: input history, spectra, overlap and the present block all cleared, in the
    // time of one block whatever the response's length (the old spectra are left unread).
    void reset();
    // Continues from another convolver's state at a hand-over: the output it still owed to past
    // input (its overlap) is heard once, added to this one's first samples; this one's own
    // history starts empty. Allocates nothing.
    void takeOverlapFrom(const FFTConvolver& previous);

    const float* getResponse() const { return response.get(); }
    int32_t getResponseLength() const { return responseLength; }
    int32_t getBlockSize() const { return blockSize; }
    int32_t getSegmentCount() const { return segmentCount; }

private:
    struct FreeAligned
    {
        void operator()(void* p) const { std::free(p); }
    };
    template <typename E> using Buffer = std::unique_ptr<E[], FreeAligned>;
    template <typename E> static Buffer<E> allocate(std::size_t count);

    // Real parts then imaginary parts of one spectrum, each `stride` long; the Nyquist bin's real
    // part sits in the imaginary slot of bin 0 (both of those bins are real).
    float* inputSpectrum(int32_t segment) const { return inputSpectra.get() + 2 * stride * std::size_t(segment); }
    float* responseSpectrum(int32_t segment) const { return responseSpectra.get() + 2 * stride * std::size_t(segment); }
    void transformInto(float* spectrum, const float* signal);
    void fillResponseSpectra();
    bool prepareInPlace(const float* source, int32_t length, int32_t size, float threshold);
    void sumOlderSegments();
    void processChunk(const float* in, float* out, int32_t k);

    Buffer<float> response;
    int32_t responseLength = 0;
    int32_t reservedLength = 0;
    int32_t responseCapacity = 0;
    int32_t segmentCapacity = 0;
    int32_t blockSize = 0;
    int32_t segmentSize = 0;
    int32_t segmentCount = 0;
    int32_t currentSegment = 0;
    int32_t inputFill = 0;
    int32_t olderBlocks = 0; // whole blocks taken in since the last reset, at most segmentCount - 1
    std::size_t stride = 0;
    Buffer<float> inputSpectra;    // segmentCount spectra, the delay line of input blocks
    Buffer<float> responseSpectra; // segmentCount spectra, scaled by 1 / segment size
    Buffer<float> transformBuffer; // segment size: the present block, then zeros
    Buffer<float> resultBuffer;    // segment size: the inverse transform's output
    Buffer<double> preMultiplied;  // 2 x stride: all but the newest product
    Buffer<float> convolution;     // 2 x stride: the inverse transform's input
    Buffer<float> overlap;         // block size
    SplitRealFFT transform;
    const SpectrumKernels* kernels;
};

extern template class FFTConvolver<float, 1>;

} // namespace Pyrane
