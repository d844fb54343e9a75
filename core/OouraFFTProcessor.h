#pragma once

#include "core/BaseFFTProcessor.h"

#include <cstddef>

namespace Pyrane
{

template <class Plans> class FFTWPlanCache;

// The real FFT of the DSP blocks and the cabinet engines, run by FFTW in double precision (float
// data is widened into the work buffer and narrowed on the way out).
//
// setSize allocates the work buffers and takes the size's plans from a process-wide cache, made
// once per size under a lock and released with FFTW's planner state when the last object holding
// plans lets go of them; call it (and destroy the object) off the audio thread. A transform only
// executes those plans in this object's buffers: it allocates nothing and locks nothing, so one
// object serves one thread at a time and separate objects are independent.
// setSize accepts powers of two from 2 upwards; any other size leaves the object empty
// (getSize() == 0), and the transforms of an empty object do nothing.
class OouraFFTProcessor : public BaseFFTProcessor
{
public:
    OouraFFTProcessor() = default;
    explicit OouraFFTProcessor(std::size_t n);
    ~OouraFFTProcessor() override;

    OouraFFTProcessor(const OouraFFTProcessor&) = delete;
    OouraFFTProcessor& operator=(const OouraFFTProcessor&) = delete;

    void setSize(std::size_t n) override;
    std::size_t getSize() const noexcept { return size; }

    void performRealForward(const double* in, double* re, double* im) override;
    void performRealForward(const double* in, double* out) override;
    void performRealForward(double* data) override;
    void performRealForward(const float* in, float* re, float* im) override;
    void performRealForward(const float* in, float* out) override;
    void performRealForward(float* data) override;

    void performRealInverse(double* out, const double* re, const double* im) override;
    void performRealInverse(float* out, const float* re, const float* im) override;

    // Packed layout: n + 1 values are read (entries 1 and n + 1 are taken as 0), n are written.
    void performRealInverse(double* data);
    void performRealInverse(float* data);
    void performRealInverse(const float* in, float* out);

private:
    struct Plans;
    static FFTWPlanCache<Plans>& planCache();

    template <typename T> void forwardPacked(const T* in, T* out);
    template <typename T> void forwardSplit(const T* in, T* re, T* im);
    template <typename T> void inversePacked(const T* in, T* out);
    template <typename T> void inverseSplit(T* out, const T* re, const T* im);
    void release();

    std::size_t size = 0;
    const Plans* plans = nullptr;
    double* signal = nullptr;   // n real values
    double* spectrum = nullptr; // n/2 + 1 complex values, real and imaginary interleaved
    double scale = 0.0;         // 1/n: FFTW's inverse is unnormalised
};

} // namespace Pyrane
