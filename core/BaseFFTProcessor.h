#pragma once

#include <cstddef>

namespace Pyrane
{

// A real-input discrete Fourier transform of power-of-two size n, in two spectrum layouts.
//
// With R[k] = sum x[j] cos(2 pi j k / n) and S[k] = sum x[j] sin(2 pi j k / n), k = 0..n/2:
// - packed: n + 2 values, entry 2k = R[k] and entry 2k + 1 = S[k] (the complex conjugate of the
//   conventional spectrum; entries 1 and n + 1 are 0);
// - split: re[k] = R[k] and im[k] = -S[k] (the conventional spectrum), n/2 + 1 values each.
// The inverse transforms are scaled so that forward then inverse of one layout gives the input.
class BaseFFTProcessor
{
public:
    virtual ~BaseFFTProcessor() = default;

    virtual void setSize(std::size_t n) = 0;

    virtual void performRealForward(const double* in, double* re, double* im) = 0;
    virtual void performRealForward(const double* in, double* out) = 0;
    virtual void performRealForward(double* data) = 0;
    virtual void performRealForward(const float* in, float* re, float* im) = 0;
    virtual void performRealForward(const float* in, float* out) = 0;
    virtual void performRealForward(float* data) = 0;

    virtual void performRealInverse(double* out, const double* re, const double* im) = 0;
    virtual void performRealInverse(float* out, const float* re, const float* im) = 0;
};

} // namespace Pyrane
