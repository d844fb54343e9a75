#pragma once

#include <cstddef>

namespace Pyrane
{

template <class Plans> class FFTWPlanCache;

// The single-precision real FFT of the convolvers, run by FFTW on split spectra (real parts and
// imaginary parts in two arrays of n/2 + 1 values, the conventional sign).
//
// setSize takes the size's plans from a process-wide cache, made once per size under a lock and
// released with FFTW's planner state when the last object holding plans lets go of them; call it
// (and destroy the object) off the audio thread. The transforms only execute those plans: they
// allocate and lock nothing. Both are unnormalised: inverse after forward gives n times the input.
// The inverse overwrites its spectrum. Arrays must be 16-byte aligned; the forward input is kept.
// Sizes are powers of two from 2 to 2^24; any other leaves the object empty (getSize() == 0),
// and the transforms of an empty object do nothing.
class SplitRealFFT
{
public:
    SplitRealFFT() = default;
    explicit SplitRealFFT(std::size_t n) { setSize(n); }
    ~SplitRealFFT();

    SplitRealFFT(const SplitRealFFT&) = delete;
    SplitRealFFT& operator=(const SplitRealFFT&) = delete;

    void setSize(std::size_t n);
    std::size_t getSize() const noexcept { return size; }

    void forward(const float* in, float* re, float* im) const;
    void inverse(float* re, float* im, float* out) const;

private:
    struct Plans;
    static FFTWPlanCache<Plans>& planCache();
    void release();

    std::size_t size = 0;
    const Plans* plans = nullptr;
};

} // namespace Pyrane
