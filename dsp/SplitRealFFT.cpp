#include "dsp/SplitRealFFT.h"

#include <fftw3.h>

#include <map>
#include <memory>
#include <mutex>

namespace Pyrane
{

struct SplitRealFFT::Plans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    ~Plans()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
    }
};

// The single-precision planner is a library of its own, not thread-safe: one lock and one pair
// of plans per size for the whole process. Estimated plans give the same results on every run.
// They are made on 16-byte aligned arrays, so they execute on any other 16-byte aligned arrays.
const SplitRealFFT::Plans* SplitRealFFT::plansFor(std::size_t n)
{
    static std::mutex lock;
    static std::map<std::size_t, std::unique_ptr<Plans>> cache;

    const std::lock_guard<std::mutex> guard(lock);
    auto& slot = cache[n];
    if (slot == nullptr)
    {
        const std::size_t bins = n / 2 + 1;
        float* signal = fftwf_alloc_real(n);
        float* re = fftwf_alloc_real(bins);
        float* im = fftwf_alloc_real(bins);
        const fftwf_iodim dims{static_cast<int>(n), 1, 1};
        auto plans = std::make_unique<Plans>();
        plans->forward = fftwf_plan_guru_split_dft_r2c(1, &dims, 0, nullptr, signal, re, im, FFTW_ESTIMATE);
        plans->inverse = fftwf_plan_guru_split_dft_c2r(1, &dims, 0, nullptr, re, im, signal,
                                                       FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        fftwf_free(im);
        fftwf_free(re);
        fftwf_free(signal);
        if (plans->forward == nullptr || plans->inverse == nullptr)
            return nullptr;
        slot = std::move(plans);
    }
    return slot.get();
}

void SplitRealFFT::setSize(std::size_t n)
{
    if (n == size)
        return;
    size = 0;
    plans = nullptr;
    if (n < 2 || n > (std::size_t{1} << 24) || (n & (n - 1)) != 0)
        return;
    plans = plansFor(n);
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
