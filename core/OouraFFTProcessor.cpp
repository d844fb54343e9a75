/*
 * Computes real-to-complex transforms and their inverses with FFTW, for float and double callers,
 * always working in double inside. Setting a size takes a pair of plans from a shared cache and
 * allocates two work buffers. A transform then copies its input into one buffer, executes a plan
 * into the other and converts the result back to the caller's type. The public overloads only
 * choose between a packed, interleaved layout and a split one, which differ in the sign of the
 * imaginary parts. The buffers belong to the object, so calls on one object must not overlap.
 */
#include "core/OouraFFTProcessor.h"

#include "core/FFTWPlanCache.h"

#include <fftw3.h>

namespace Pyrane
{

// Estimated plans keep results identical from run to run. Plans are made on buffers from
// fftw_malloc, so they run on any other buffers fftw_malloc returns.
struct OouraFFTProcessor::Plans
{
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;

    bool make(std::size_t n)
    {
        double* signal = fftw_alloc_real(n);
        fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
        const int length = static_cast<int>(n);
        forward = fftw_plan_dft_r2c_1d(length, signal, spectrum, FFTW_ESTIMATE);
        // FFTW_DESTROY_INPUT lets the inverse overwrite the spectrum, so the bins must be filled
        // again before each execution.
        inverse = fftw_plan_dft_c2r_1d(length, spectrum, signal, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        fftw_free(spectrum);
        fftw_free(signal);
        if (forward != nullptr && inverse != nullptr)
            return true;
        // One plan may exist without the other; destroying both leaves the pair null.
        destroy();
        return false;
    }

    void destroy()
    {
        if (forward != nullptr)
            fftw_destroy_plan(forward);
        if (inverse != nullptr)
            fftw_destroy_plan(inverse);
        forward = inverse = nullptr;
    }

    static void cleanup() { fftw_cleanup(); }
};

FFTWPlanCache<OouraFFTProcessor::Plans>& OouraFFTProcessor::planCache()
{
    static constinit FFTWPlanCache<Plans> cache;
    return cache;
}

namespace
{
bool isPowerOfTwo(std::size_t n)
{
    // A power of two has a single set bit: 8 & 7 is 0, while 6 & 5 is 4. The upper bound keeps the
    // length within the int that FFTW takes.
    return n >= 2 && (n & (n - 1)) == 0 && n <= (std::size_t{1} << 30);
}
} // namespace

OouraFFTProcessor::OouraFFTProcessor(std::size_t n)
{
    setSize(n);
}

OouraFFTProcessor::~OouraFFTProcessor()
{
    release();
}

void OouraFFTProcessor::release()
{
    fftw_free(signal);
    fftw_free(spectrum);
    signal = spectrum = nullptr;
    // Only a successful acquire is paired with a release of the cache, so calling this twice gives
    // nothing back twice.
    if (plans != nullptr)
        planCache().release();
    plans = nullptr;
    size = 0;
    scale = 0.0;
}

void OouraFFTProcessor::setSize(std::size_t n)
{
    // The same size keeps its plans and buffers. After a refused size the stored size is 0, so
    // asking again tries again.
    if (n == size)
        return;
    release();
    if (!isPowerOfTwo(n))
        return;
    plans = planCache().acquire(n);
    if (plans == nullptr)
        return;
    signal = fftw_alloc_real(n);
    // n real samples give n / 2 + 1 complex bins: for n = 8, five bins held as ten interleaved
    // doubles.
    spectrum = reinterpret_cast<double*>(fftw_alloc_complex(n / 2 + 1));
    size = n;
    // FFTW does not normalise, so a forward and an inverse pass together multiply by n; the
    // inverse methods take that out.
    scale = 1.0 / static_cast<double>(n);
}

// Writes size + 2 values, real and imaginary parts alternating, so an in-place caller needs two
// elements beyond the samples. With no size set, the output stays untouched.
template <typename T> void OouraFFTProcessor::forwardPacked(const T* in, T* out)
{
    if (size == 0)
        return;
    // The input is fully copied before any output is written, which lets in and out be the same
    // array.
    for (std::size_t j = 0; j < size; ++j)
        signal[j] = static_cast<double>(in[j]);
    fftw_execute_dft_r2c(plans->forward, signal, reinterpret_cast<fftw_complex*>(spectrum));
    for (std::size_t k = 0; k <= size / 2; ++k)
    {
        out[2 * k] = static_cast<T>(spectrum[2 * k]);
        // The packed layout holds the conjugate of FFTW's bins; inversePacked flips the sign back.
        out[2 * k + 1] = static_cast<T>(-spectrum[2 * k + 1]);
    }
    // The first and last bins of a real signal have no imaginary part; this also replaces the -0.0
    // that negating a zero gives.
    out[1] = out[size + 1] = T(0);
}

// Keeps FFTW's own sign, unlike the packed form; re and im each take size / 2 + 1 values.
template <typename T> void OouraFFTProcessor::forwardSplit(const T* in, T* re, T* im)
{
    if (size == 0)
        return;
    for (std::size_t j = 0; j < size; ++j)
        signal[j] = static_cast<double>(in[j]);
    fftw_execute_dft_r2c(plans->forward, signal, reinterpret_cast<fftw_complex*>(spectrum));
    for (std::size_t k = 0; k <= size / 2; ++k)
    {
        re[k] = static_cast<T>(spectrum[2 * k]);
        im[k] = static_cast<T>(spectrum[2 * k + 1]);
    }
    im[0] = im[size / 2] = T(0);
}

template <typename T> void OouraFFTProcessor::inversePacked(const T* in, T* out)
{
    if (size == 0)
        return;
    const std::size_t half = size / 2;
    // The imaginary parts of the first and last bins are taken as zero, whatever the caller's
    // array holds there.
    spectrum[0] = static_cast<double>(in[0]);
    spectrum[1] = 0.0;
    for (std::size_t k = 1; k < half; ++k)
    {
        spectrum[2 * k] = static_cast<double>(in[2 * k]);
        spectrum[2 * k + 1] = -static_cast<double>(in[2 * k + 1]);
    }
    spectrum[2 * half] = static_cast<double>(in[size]);
    spectrum[2 * half + 1] = 0.0;
    fftw_execute_dft_c2r(plans->inverse, reinterpret_cast<fftw_complex*>(spectrum), signal);
    // With size 8 and only in[0] = 8 set, each signal value is 8 and each output 1.
    for (std::size_t j = 0; j < size; ++j)
        out[j] = static_cast<T>(signal[j] * scale);
}

template <typename T> void OouraFFTProcessor::inverseSplit(T* out, const T* re, const T* im)
{
    if (size == 0)
        return;
    const std::size_t half = size / 2;
    spectrum[0] = static_cast<double>(re[0]);
    spectrum[1] = 0.0;
    for (std::size_t k = 1; k < half; ++k)
    {
        spectrum[2 * k] = static_cast<double>(re[k]);
        spectrum[2 * k + 1] = static_cast<double>(im[k]);
    }
    spectrum[2 * half] = static_cast<double>(re[half]);
    spectrum[2 * half + 1] = 0.0;
    fftw_execute_dft_c2r(plans->inverse, reinterpret_cast<fftw_complex*>(spectrum), signal);
    for (std::size_t j = 0; j < size; ++j)
        out[j] = static_cast<T>(signal[j] * scale);
}

void OouraFFTProcessor::performRealForward(const double* in, double* re, double* im)
{
    forwardSplit(in, re, im);
}
void OouraFFTProcessor::performRealForward(const double* in, double* out)
{
    forwardPacked(in, out);
}
void OouraFFTProcessor::performRealForward(double* data)
{
    forwardPacked(data, data);
}
void OouraFFTProcessor::performRealForward(const float* in, float* re, float* im)
{
    forwardSplit(in, re, im);
}
void OouraFFTProcessor::performRealForward(const float* in, float* out)
{
    forwardPacked(in, out);
}
void OouraFFTProcessor::performRealForward(float* data)
{
    forwardPacked(data, data);
}

void OouraFFTProcessor::performRealInverse(double* out, const double* re, const double* im)
{
    inverseSplit(out, re, im);
}
void OouraFFTProcessor::performRealInverse(float* out, const float* re, const float* im)
{
    inverseSplit(out, re, im);
}
void OouraFFTProcessor::performRealInverse(double* data)
{
    inversePacked(data, data);
}
void OouraFFTProcessor::performRealInverse(float* data)
{
    inversePacked(data, data);
}
void OouraFFTProcessor::performRealInverse(const float* in, float* out)
{
    inversePacked(in, out);
}

} // namespace Pyrane
