#include "dsp/SplitRealFFT.h"

#include "core/FFTWPlanCache.h"

#include <fftw3.h>

namespace Pyrane
{

// The single-precision planner is a library of its own, with a cache of its own. Estimated
// plans give the same results on every run. They are made on 16-byte aligned arrays, so they
// execute on any other 16-byte aligned arrays.
struct SplitRealFFT::Plans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    bool make(std::size_t n)
    {
        const std::size_t bins = n / 2 + 1;
        float* signal = fftwf_alloc_real(n);
        float* re = fftwf_alloc_real(bins);
        float* im = fftwf_alloc_real(bins);
        const fftwf_iodim dims{static_cast<int>(n), 1, 1};
        forward = fftwf_plan_guru_split_dft_r2c(1, &dims, 0, nullptr, signal, re, im, FFTW_ESTIMATE);
        inverse =
            fftwf_plan_guru_split_dft_c2r(1, &dims, 0, nullptr, re, im, signal, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        fftwf_free(im);
        fftwf_free(re);
        fftwf_free(signal);
        if (forward != nullptr && inverse != nullptr)
            return true;
        destroy();
        return false;
    }

    void destroy()
    {
        if (forward != nullptr)
            fftwf_destroy_plan(forward);
        if (inverse != nullptr)
            fftwf_destroy_plan(inverse);
        forward = inverse = nullptr;
    }

    static void cleanup() { fftwf_cleanup(); }
};

FFTWPlanCache<SplitRealFFT::Plans>& SplitRealFFT::planCache()
{
    static constinit FFTWPlanCache<Plans> cache;
    return cache;
}

SplitRealFFT::~SplitRealFFT()
{
    release();
}

void SplitRealFFT::release()
{
    if (plans != nullptr)
        planCache().release();
    plans = nullptr;
    size = 0;
}

void SplitRealFFT::setSize(std::size_t n)
{
    if (n == size)
        return;
    release();
    if (n < 2 || n > (std::size_t{1} << 24) || (n & (n - 1)) != 0)
        return;
    plans = planCache().acquire(n);
    if (plans != nullptr)
        size = n;
}

void SplitRealFFT::forward(const float* in, float* re, float* im) const
{
    if (plans != nullptr)
        fftwf_execute_split_dft_r2c(plans->forward, const_cast<float*>(in), re, im);
}

void SplitRealFFT::inverse(float* re, float* im, float* out) const
{
    if (plans != nullptr)
        fftwf_execute_split_dft_c2r(plans->inverse, re, im, out);
}

} // namespace Pyrane
