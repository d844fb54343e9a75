/*
 * Convolves a stream with a long impulse response by cutting the response into block-sized
 * segments and multiplying spectra. Preparation stores one spectrum per segment; processing
 * gathers input into a block, multiplies it by the first segment, adds the products of earlier
 * blocks with later segments, and transforms back. The second half of each finished block's result
 * is kept as overlap for the next block. A partly filled block is transformed again on each call,
 * so output comes without waiting for a full block. A successful preparation must come before
 * processing, and the default constructor performs one with a unit impulse.
 */
#include "dsp/FFTConvolver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace Pyrane
{
namespace
{

// In bytes, so a row of 16 floats; partition() rounds its stride to the same 16 floats to start
// real and imaginary parts on such a boundary.
constexpr std::size_t alignment = 64;

// The spectrum kernels. Spectra hold n bins of real parts at re and imaginary parts at
// re + stride; bin 0 carries two real values (DC and Nyquist), so it multiplies part by part.
// Each body is compiled twice, for the baseline and for AVX2; the convolver picks the set the
// processor runs when it partitions (no load-time resolvers: sanitizer runtimes start later).
#define PYRANE_INLINE_KERNEL inline __attribute__((always_inline))

// acc += a x b + c x d, in double precision.
PYRANE_INLINE_KERNEL void multiplyAccumulatePairBody(double* __restrict acc, const float* __restrict a,
                                                     const float* __restrict b, const float* __restrict c,
                                                     const float* __restrict d, std::size_t n, std::size_t stride)
{
    double* __restrict accIm = acc + stride;
    const float* __restrict aIm = a + stride;
    const float* __restrict bIm = b + stride;
    const float* __restrict cIm = c + stride;
    const float* __restrict dIm = d + stride;
    // Bin 0 is worked out before the loop because the loop treats it as one complex number and
    // overwrites it. The old accumulator values are needed here, so this cannot move below the
    // loop.
    const double re0 = acc[0] + double(a[0]) * b[0] + double(c[0]) * d[0];
    const double im0 = accIm[0] + double(aIm[0]) * bIm[0] + double(cIm[0]) * dIm[0];
    for (std::size_t k = 0; k < n; ++k)
    {
        const double ar = a[k], ai = aIm[k], br = b[k], bi = bIm[k];
        const double cr = c[k], ci = cIm[k], dr = d[k], di = dIm[k];
        acc[k] += (ar * br - ai * bi) + (cr * dr - ci * di);
        accIm[k] += (ar * bi + ai * br) + (cr * di + ci * dr);
    }
    // Replaces the loop's wrong complex product for DC and Nyquist. Letting the loop cover bin 0
    // and repairing it afterwards keeps the loop free of a special case.
    acc[0] = re0;
    accIm[0] = im0;
}

// acc += a x b, in double precision.
PYRANE_INLINE_KERNEL void multiplyAccumulateBody(double* __restrict acc, const float* __restrict a,
                                                 const float* __restrict b, std::size_t n, std::size_t stride)
{
    double* __restrict accIm = acc + stride;
    const float* __restrict aIm = a + stride;
    const float* __restrict bIm = b + stride;
    // As in the pair kernel, the two real products of bin 0 must be taken before the loop changes
    // the accumulator.
    const double re0 = acc[0] + double(a[0]) * b[0];
    const double im0 = accIm[0] + double(aIm[0]) * bIm[0];
    for (std::size_t k = 0; k < n; ++k)
    {
        const double ar = a[k], ai = aIm[k], br = b[k], bi = bIm[k];
        acc[k] += ar * br - ai * bi;
        accIm[k] += ar * bi + ai * br;
    }
    acc[0] = re0;
    accIm[0] = im0;
}

// out = float(acc + a x b).
PYRANE_INLINE_KERNEL void multiplyAddBody(float* __restrict out, const double* __restrict acc,
                                          const float* __restrict a, const float* __restrict b, std::size_t n,
                                          std::size_t stride)
{
    float* __restrict outIm = out + stride;
    const double* __restrict accIm = acc + stride;
    const float* __restrict aIm = a + stride;
    const float* __restrict bIm = b + stride;
    // The sum is narrowed to float only after the last product is added, so the running total over
    // all segments keeps double precision.
    const float re0 = float(acc[0] + double(a[0]) * b[0]);
    const float im0 = float(accIm[0] + double(aIm[0]) * bIm[0]);
    for (std::size_t k = 0; k < n; ++k)
    {
        const double ar = a[k], ai = aIm[k], br = b[k], bi = bIm[k];
        out[k] = float(acc[k] + (ar * br - ai * bi));
        outIm[k] = float(accIm[k] + (ar * bi + ai * br));
    }
    out[0] = re0;
    outIm[0] = im0;
}

// Each wrapper only forwards to a body that is forced inline, so the body is compiled with the
// wrapper's own target attribute. Were the bodies ordinary functions, the AVX2 wrappers could end
// up calling baseline code.
#define PYRANE_KERNEL_SET(name, attribute)                                                                             \
    attribute void name##Pair(double* acc, const float* a, const float* b, const float* c, const float* d,             \
                              std::size_t n, std::size_t stride)                                                       \
    {                                                                                                                  \
        multiplyAccumulatePairBody(acc, a, b, c, d, n, stride);                                                        \
    }                                                                                                                  \
    attribute void name##Single(double* acc, const float* a, const float* b, std::size_t n, std::size_t stride)        \
    {                                                                                                                  \
        multiplyAccumulateBody(acc, a, b, n, stride);                                                                  \
    }                                                                                                                  \
    attribute void name##Add(float* out, const double* acc, const float* a, const float* b, std::size_t n,             \
                             std::size_t stride)                                                                       \
    {                                                                                                                  \
        multiplyAddBody(out, acc, a, b, n, stride);                                                                    \
    }

PYRANE_KERNEL_SET(baseline, )
PYRANE_KERNEL_SET(avx2, __attribute__((target("avx2,fma"))))

} // namespace

const SpectrumKernels& SpectrumKernels::baseline()
{
    // Convolvers keep a pointer to the chosen set, which static storage keeps valid for as long as
    // they can use it.
    static const SpectrumKernels kernels{&baselinePair, &baselineSingle, &baselineAdd};
    return kernels;
}

const SpectrumKernels& SpectrumKernels::best()
{
    static const SpectrumKernels avx2{&avx2Pair, &avx2Single, &avx2Add};
    __builtin_cpu_init();
    // Both features are tested because the kernels are compiled for both; a processor with only
    // one of them gets the baseline set.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? avx2 : baseline();
}

namespace
{

// Finds how much of the response to keep by dropping the quiet end. The result never exceeds
// length, since responses at or below the minimum return early, and a longer one that is quiet
// throughout keeps the minimum.
int32_t trimmedLength(const float* response, int32_t length, float threshold)
{
    if (length <= FFTConvolver<float, 1>::minimumTrimmedLength)
        return length;
    const float t = std::fabs(threshold);
    int32_t last = length - 1;
    // The negated comparison also drops NaN samples at the end. With a threshold of 0 every other
    // sample counts as loud, so nothing else is trimmed.
    while (last >= 0 && !(std::fabs(response[last]) >= t))
        --last;
    return std::max(FFTConvolver<float, 1>::minimumTrimmedLength, last + 1);
}

} // namespace

template <typename T, int C>
template <typename E>
typename FFTConvolver<T, C>::template Buffer<E> FFTConvolver<T, C>::allocate(std::size_t count)
{
    // aligned_alloc needs a size that is a multiple of the alignment: 20 floats are 80 bytes and
    // become 128. The lower bound gives a count of 0 a real block too, so a null pointer means
    // failure.
    const std::size_t bytes =
        std::max<std::size_t>((count * sizeof(E) + alignment - 1) / alignment * alignment, alignment);
    void* p = std::aligned_alloc(alignment, bytes);
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset(p, 0, bytes);
    return Buffer<E>(static_cast<E*>(p));
}

template <typename T, int C> FFTConvolver<T, C>::FFTConvolver() : kernels(&SpectrumKernels::best())
{
    float unit[minimumTrimmedLength] = {1.0f};
    // Gives a new object valid buffers and a pass-through response. The other constructor
    // delegates here first, so if its own prepare fails the object still holds this response.
    prepare(unit, minimumTrimmedLength, 64, 0.0f);
}

template <typename T, int C>
FFTConvolver<T, C>::FFTConvolver(const float* response, int32_t length, int32_t size, float threshold) : FFTConvolver()
{
    prepare(response, length, size, threshold);
}

template <typename T, int C> FFTConvolver<T, C>::~FFTConvolver() = default;

// Tries the existing buffers first and allocates only when they do not fit. On failure it returns
// false with the former block size, overlap and response in place, so the convolver can keep
// running.
template <typename T, int C>
bool FFTConvolver<T, C>::prepare(const float* source, int32_t length, int32_t size, float threshold)
{
    if (size <= 0 || size > maximumBlockSize)
        return false;
    if (prepareInPlace(source, length, size, threshold))
        return true;
    const int32_t previousSize = blockSize;
    Buffer<float> previousOverlap = std::move(overlap);
    // Rounded up to a power of two, so 100 becomes 128. It must be set before setImpulseResponse,
    // whose partitioning reads it.
    blockSize = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(size)));
    try
    {
        overlap = allocate<float>(static_cast<std::size_t>(blockSize));
        // A refused response is thrown as well, so that it takes the same rollback path as a
        // failed allocation.
        if (!setImpulseResponse(source, length, threshold, true))
            throw std::bad_alloc();
    }
    catch (const std::bad_alloc&)
    {
        blockSize = previousSize;
        overlap = std::move(previousOverlap);
        return false;
    }
    return true;
}

template <typename T, int C> bool FFTConvolver<T, C>::fitsInPlace(int32_t trimmed, int32_t size) const
{
    if (size <= 0 || size > maximumBlockSize || trimmed <= 0)
        return false;
    const auto bs = static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(size)));
    // All three limits must hold: the same rounded block size, room for the samples and room for
    // the segments. 1000 samples at block size 128 need (1000 + 127) / 128 = 8 segments.
    return bs == blockSize && trimmed <= responseCapacity && (trimmed + bs - 1) / bs <= segmentCapacity;
}

// Makes later calls to prepare up to maxLength fit without allocating. If the room already exists
// the current response stays; otherwise a unit impulse replaces it, so the wanted response has to
// be prepared after this call.
template <typename T, int C> bool FFTConvolver<T, C>::reserve(int32_t maxLength, int32_t size)
{
    if (maxLength <= 0)
        return false;
    setReservedLength(maxLength);
    if (fitsInPlace(maxLength, size))
        return true;
    float unit[minimumTrimmedLength] = {1.0f};
    // A prepare at another block size allocates with the room; at this one it would reuse the
    // buffers, so the response is set anew, which always allocates.
    if (!prepare(unit, minimumTrimmedLength, size, 0.0f))
        return false;
    if (!fitsInPlace(maxLength, size) && !setImpulseResponse(unit, minimumTrimmedLength, 0.0f, true))
        return false;
    return fitsInPlace(maxLength, size);
}

template <typename T, int C>
bool FFTConvolver<T, C>::prepareInPlace(const float* source, int32_t length, int32_t size, float threshold)
{
    // False covers both a bad source and one that does not fit; prepare then goes on to the
    // allocating path, which rejects the bad source itself.
    if (source == nullptr || length <= 0)
        return false;
    const int32_t kept = trimmedLength(source, length, threshold);
    if (!fitsInPlace(kept, size))
        return false;
    std::copy_n(source, kept, response.get());
    // Length and segment count are set before the spectra are filled, because fillResponseSpectra
    // reads both. Older samples beyond the new length stay in the buffer but are not read.
    responseLength = kept;
    segmentCount = (kept + blockSize - 1) / blockSize;
    reset();
    fillResponseSpectra();
    return true;
}

// Stores a trimmed copy of the response and, if asked, rebuilds the partition. Without repartition
// the spectra still belong to the former response.
template <typename T, int C>
bool FFTConvolver<T, C>::setImpulseResponse(const float* source, int32_t length, float threshold, bool repartition)
{
    if (source == nullptr || length <= 0 || blockSize <= 0)
        return false;
    int32_t kept = trimmedLength(source, length, threshold);
    try
    {
        const int32_t capacity = std::max(kept, reservedLength);
        Buffer<float> copy = allocate<float>(static_cast<std::size_t>(capacity));
        std::copy_n(source, kept, copy.get());
        // After these swaps copy and kept hold the former response and its length, so the same
        // swaps undo the change if partition throws.
        std::swap(response, copy);
        std::swap(responseLength, kept);
        const int32_t previousCapacity = responseCapacity;
        responseCapacity = capacity;
        try
        {
            if (repartition)
                partition();
        }
        catch (const std::bad_alloc&)
        {
            std::swap(response, copy);
            std::swap(responseLength, kept);
            responseCapacity = previousCapacity;
            throw;
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

template <typename T, int C> void FFTConvolver<T, C>::partition()
{
    const int32_t size = 2 * blockSize;
    // In integers: a float quotient rounds the block count of long responses wrongly.
    const int32_t count = (responseLength + blockSize - 1) / blockSize;
    // Segments are allocated for the reserved length, limited to what the response buffer can
    // hold. With 1000 samples reserved, 300 stored and block size 128, the count is 3 but the
    // capacity is 8.
    const int32_t capacity = std::max(count, (std::min(reservedLength, responseCapacity) + blockSize - 1) / blockSize);
    // A spectrum has blockSize + 1 bins, rounded up to a multiple of 16: block size 64 gives 65
    // bins and a stride of 80. Each spectrum takes two strides, real then imaginary.
    const std::size_t newStride = (static_cast<std::size_t>(blockSize) + 1 + 15) / 16 * 16;
    auto freshInput = allocate<float>(2 * newStride * static_cast<std::size_t>(capacity));
    auto freshResponse = allocate<float>(2 * newStride * static_cast<std::size_t>(capacity));
    auto freshTransform = allocate<float>(static_cast<std::size_t>(size));
    auto freshResult = allocate<float>(static_cast<std::size_t>(size));
    auto freshPre = allocate<double>(2 * newStride);
    auto freshConvolution = allocate<float>(2 * newStride);
    // Held until the member has taken the same plans, so they are not released and made again.
    const SplitRealFFT planned(static_cast<std::size_t>(size));
    // A plan of another size is treated as a failed allocation. The check comes before any member
    // changes, which is what lets setImpulseResponse restore the old state by swapping back only
    // the response.
    if (planned.getSize() != static_cast<std::size_t>(size))
        throw std::bad_alloc();
    transform.setSize(static_cast<std::size_t>(size));

    inputSpectra = std::move(freshInput);
    responseSpectra = std::move(freshResponse);
    transformBuffer = std::move(freshTransform);
    resultBuffer = std::move(freshResult);
    preMultiplied = std::move(freshPre);
    convolution = std::move(freshConvolution);
    segmentSize = size;
    segmentCount = count;
    segmentCapacity = capacity;
    stride = newStride;
    // Comes last because it works with the new stride, counts and buffers.
    fillResponseSpectra();
}

template <typename T, int C> void FFTConvolver<T, C>::fillResponseSpectra()
{
    const int32_t size = segmentSize;
    const int32_t count = segmentCount;
    // The inverse transform is unnormalised: the response spectra carry its 1 / size.
    const float scale = 1.0f / static_cast<float>(size);
    for (int32_t j = 0; j < count; ++j)
    {
        const int32_t start = j * blockSize;
        // The last segment may be short: 300 samples at block size 128 give 128, 128 and 44. The
        // rest of the transform is zero, and the empty second half leaves room for the convolution
        // tail, which would otherwise wrap round onto the start.
        const int32_t m = std::min(blockSize, responseLength - start);
        float* segment = transformBuffer.get();
        std::fill_n(segment, size, 0.0f);
        for (int32_t i = 0; i < m; ++i)
            segment[i] = response[static_cast<std::size_t>(start + i)] * scale;
        transformInto(responseSpectrum(j), segment);
    }
    // processChunk collects input in this same buffer and relies on everything not yet filled
    // being zero.
    std::fill_n(transformBuffer.get(), size, 0.0f);
    currentSegment = 0;
    inputFill = 0;
    olderBlocks = 0;
}

template <typename T, int C> void FFTConvolver<T, C>::transformInto(float* spectrum, const float* signal)
{
    float* im = spectrum + stride;
    transform.forward(signal, spectrum, im);
    // The imaginary part of DC is zero for a real signal, so its place can hold the real Nyquist
    // value. The kernels then need only blockSize bins.
    im[0] = spectrum[blockSize];
}

// Sums the products that stay fixed while the current block fills: segment i of the response with
// the input block i blocks back. It runs once per block, and the total is reused by later chunks
// of that block.
template <typename T, int C> void FFTConvolver<T, C>::sumOlderSegments()
{
    double* acc = preMultiplied.get();
    std::fill_n(acc, 2 * stride, 0.0);
    const auto n = static_cast<std::size_t>(blockSize);
    // The ring is filled downwards, so going up from the newest slot goes back in time. With 3
    // segments and the newest in slot 2, the previous block is in slot 0 and the one before it in
    // slot 1.
    const auto slot = [this](int32_t i) { return inputSpectrum((currentSegment + i) % segmentCount); };
    // Only the blocks heard since the last reset: older slots still hold what came before it.
    const int32_t count = std::min(segmentCount, olderBlocks + 1);
    int32_t i = 1;
    // Taking segments in pairs passes over the accumulator half as often. A count of 4 takes
    // segments 1 and 2 together and leaves 3 for the single kernel; a count of 1 leaves the sum at
    // zero.
    for (; i + 1 < count; i += 2)
        kernels->pair(acc, responseSpectrum(i), slot(i), responseSpectrum(i + 1), slot(i + 1), n, stride);
    if (i < count)
        kernels->single(acc, responseSpectrum(i), slot(i), n, stride);
}

// Handles k samples that must not run past the end of the current block. The input is copied
// before any output is written, so in and out may be the same buffer.
template <typename T, int C> void FFTConvolver<T, C>::processChunk(const float* in, float* out, int32_t k)
{
    float* block = transformBuffer.get();
    std::copy_n(in, k, block + inputFill);
    float* newest = inputSpectrum(currentSegment);
    // The whole block is transformed again with its later samples still zero. Those cannot affect
    // earlier output, so the samples at inputFill onwards are already final. Each chunk costs a
    // forward and an inverse transform, however small k is.
    transformInto(newest, block);
    if (inputFill == 0)
        sumOlderSegments();

    float* spectrum = convolution.get();
    float* im = spectrum + stride;
    kernels->add(spectrum, preMultiplied.get(), responseSpectrum(0), newest, static_cast<std::size_t>(blockSize),
                 stride);
    // Undoes the packing of transformInto before the inverse: Nyquist returns to its own bin, and
    // both purely real bins get a zero imaginary part. Nyquist must be read before im[0] is
    // cleared.
    spectrum[blockSize] = im[0];
    im[0] = 0.0f;
    im[blockSize] = 0.0f;
    float* result = resultBuffer.get();
    transform.inverse(spectrum, im, result);

    const float* tail = overlap.get() + inputFill;
    const float* head = result + inputFill;
    for (int32_t j = 0; j < k; ++j)
        out[j] = head[j] + tail[j];

    inputFill += k;
    if (inputFill == blockSize)
    {
        // Only the first half ever receives input, so clearing that half leaves the whole buffer
        // zero for the next block.
        std::fill_n(block, blockSize, 0.0f);
        // The tail is saved only once the block is full, since earlier results lack the block's
        // remaining samples.
        std::copy_n(result + blockSize, blockSize, overlap.get());
        inputFill = 0;
        // Stepping down turns the block just finished into slot 1 of the next sum and reuses the
        // slot of the oldest block.
        currentSegment = currentSegment == 0 ? segmentCount - 1 : currentSegment - 1;
        olderBlocks = std::min(olderBlocks + 1, segmentCount - 1);
    }
}

template <typename T, int C> void FFTConvolver<T, C>::process(const float* in, float* out, int32_t n)
{
    for (int32_t done = 0; done < n;)
    {
        // Splits the input at block boundaries: at block size 128 with 100 samples already held,
        // 200 new ones run as 28, 128 and 44.
        const int32_t k = std::min(n - done, blockSize - inputFill);
        processChunk(in + done, out + done, k);
        done += k;
    }
}

template <typename T, int C> void FFTConvolver<T, C>::reset()
{
    // The input spectra stay: none older than the reset is read again (olderBlocks), so a reset
    // costs a block's worth of clearing, however long the response.
    olderBlocks = 0;
    std::fill_n(transformBuffer.get(), segmentSize, 0.0f);
    std::fill_n(resultBuffer.get(), segmentSize, 0.0f);
    std::fill_n(preMultiplied.get(), 2 * stride, 0.0);
    std::fill_n(convolution.get(), 2 * stride, 0.0f);
    // The overlap holds output still owed from the last full block, which would otherwise sound
    // after the reset.
    std::fill_n(overlap.get(), blockSize, 0.0f);
    currentSegment = 0;
    inputFill = 0;
}

// Adds the tail another convolver has yet to play to this one's, lined up at both current
// positions, so a switch between them does not cut that tail off. The other convolver is left
// unchanged.
template <typename T, int C> void FFTConvolver<T, C>::takeOverlapFrom(const FFTConvolver& previous)
{
    // Limited by what remains of both blocks: a previous block of 128 filled to 100 owes 28
    // samples, and anything beyond the end of this block is dropped.
    const int32_t owed = std::min(previous.blockSize - previous.inputFill, blockSize - inputFill);
    float* destination = overlap.get() + inputFill;
    const float* source = previous.overlap.get() + previous.inputFill;
    for (int32_t j = 0; j < owed; ++j)
        destination[j] += source[j];
}

template class FFTConvolver<float, 1>;

} // namespace Pyrane
