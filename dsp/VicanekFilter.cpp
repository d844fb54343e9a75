#include "dsp/VicanekFilter.h"

#include "circuits/InstructionSet.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Pyrane
{
namespace
{

// Rounding can push the radicands of the numerator solutions slightly below zero (and extreme
// designs well below): the magnitude they stand for cannot be negative, so they clamp at 0 and a
// design never yields NaN coefficients.
double rootOfNonNegative(double x)
{
    return x > 0.0 ? std::sqrt(x) : 0.0;
}

// The working range of the design. Outside it the formulas divide by zero or overflow: a zero
// frequency, Q or gain, or a non-finite one, is designed at the nearest usable value.
constexpr float minimumRatio = 1.0e-7f;
constexpr float maximumRatio = 0.7f;
constexpr float minimumQ = 1.0e-4f;
constexpr float maximumQ = 1.0e4f;
constexpr float minimumGain = 1.0e-6f;
constexpr float maximumGain = 1.0e6f;

float limited(float value, float low, float high)
{
    if (!(value > low))
        return low;
    return std::min(value, high);
}

// The parameter u of a matched one-pole section gives its coefficient: the root of
// u a^2 + 2 (u + 1) a + u = 0 inside the unit circle.
double onePoleCoefficient(double u)
{
    return -u / (rootOfNonNegative(2.0 * u + 1.0) + u + 1.0);
}

} // namespace

template <typename T>
void VicanekFilter<T>::initPeak(float rate, float centreFrequency, float quality, float linearGain,
                                float outputGainFactor)
{
    sampleRate = rate;
    frequency = centreFrequency;
    Q = quality;
    gain = linearGain;
    outputGain = outputGainFactor;
    mix = 1.0f;
    type = peakGainScaledQ;
    design();
}

template <typename T> void VicanekFilter<T>::setGainDecibels(float decibels)
{
    gain = std::pow(10.0f, decibels / 20.0f);
}

template <typename T> void VicanekFilter<T>::design()
{
    const float r = limited(frequency / sampleRate, minimumRatio, maximumRatio);
    const double w = 2.0 * std::numbers::pi * static_cast<double>(r);
    const float g = limited(gain, minimumGain, maximumGain);
    const double G = g;

    float qUsed = Q;
    if (type == peakGainScaledQ)
        qUsed = g >= 1.0f ? qUsed / std::sqrt(g) : qUsed * std::sqrt(g);
    const double q = limited(qUsed, minimumQ, maximumQ);

    const bool isPeak = type == peak || type == peakGainScaledQ;
    flat = false;
    const double zeta = isPeak ? 1.0 / (2.0 * q * std::sqrt(G)) : 1.0 / (2.0 * q);

    a2 = std::exp(-2.0 * zeta * w);
    if (zeta <= 1.0)
    {
        a1 = -2.0 * std::exp(-zeta * w) * std::cos(w * std::sqrt(1.0 - zeta * zeta));
    }
    else
    {
        // 2 exp(-zeta w) cosh(kappa w) as two exponentials, which cannot overflow; zeta - kappa
        // written as 1 / (zeta + kappa) keeps the slow pole off 1 when zeta is large.
        const double kappa = std::sqrt(zeta * zeta - 1.0);
        a1 = -(std::exp(-w / (zeta + kappa)) + std::exp(-(zeta + kappa) * w));
    }

    const double p0 = 1.0 + a1 + a2;
    const double p1 = 1.0 - a1 + a2;
    const double A0 = p0 * p0;
    const double A1 = p1 * p1;
    const double A2 = -4.0 * a2;
    const double sinHalf = std::sin(w / 2.0);
    const double phi1 = sinHalf * sinHalf;
    const double phi0 = 1.0 - phi1;
    const double phi2 = 4.0 * phi0 * phi1;
    // The denominator's squared magnitude at w, and its slope with respect to phi1.
    const double R = A0 * phi0 + A1 * phi1 + A2 * phi2;
    const double V = 4.0 * (phi0 - phi1) * A2 + A1 - A0;
    const double D = w * w / (zeta * zeta) + (1.0 - w * w) * (1.0 - w * w);

    switch (type)
    {
    case lowPass:
        if (analogMagnitude != 0)
        {
            const double lift = p1 * w * w / rootOfNonNegative(D);
            b0 = (p0 + lift) / 2.0;
            b1 = p0 - b0;
        }
        else
        {
            const double B1 = (R * q * q - A0 * phi0) / phi1;
            b0 = (std::sqrt(A0) + rootOfNonNegative(B1)) / 2.0;
            b1 = std::sqrt(A0) - b0;
        }
        b2 = 0.0;
        break;
    case highPass:
        b0 = analogMagnitude != 0 ? p1 / (4.0 * rootOfNonNegative(D)) : rootOfNonNegative(R) * q / (4.0 * phi1);
        b1 = -2.0 * b0;
        b2 = b0;
        break;
    case bandPass:
        if (analogMagnitude != 0)
        {
            const double Dq = w * w / (q * q) + (1.0 - w * w) * (1.0 - w * w);
            b1 = -0.5 * (w / q) * p1 / rootOfNonNegative(Dq);
            b0 = (p0 / (w * std::numbers::pi * q) - b1) / 2.0;
        }
        else
        {
            const double B2 = (R - V * phi1) / (4.0 * phi1 * phi1);
            b1 = -0.5 * rootOfNonNegative(V + 4.0 * (phi1 - phi0) * B2);
            b0 = (rootOfNonNegative(b1 * b1 + B2) - b1) / 2.0;
        }
        b2 = -b0 - b1;
        break;
    case peak:
    case peakGainScaledQ:
    {
        const double G2 = G * G;
        const double B2 = (R * G2 - V * G2 * phi1 - A0) / (4.0 * phi1 * phi1);
        const double W = rootOfNonNegative(V * G2 + A0 + 4.0 * (phi1 - phi0) * B2);
        const double h = (W + std::sqrt(A0)) / 2.0;
        b0 = (h + rootOfNonNegative(h * h + B2)) / 2.0;
        b1 = (std::sqrt(A0) - W) / 2.0;
        b2 = -B2 / (4.0 * b0);
        break;
    }
    case highShelf:
    case lowShelf:
    {
        constexpr double k = 0.20264236728467555; // 2 / pi^2
        const double m = w * w;
        const double towardsNyquist = 1.0 / (G * m);
        const double towardsDC = G / m;
        const bool high = type == highShelf;
        const double alpha = onePoleCoefficient(((high ? towardsNyquist : towardsDC) + 1.0) * k - 0.5);
        const double beta = onePoleCoefficient(((high ? towardsDC : towardsNyquist) + 1.0) * k - 0.5);
        a1 = alpha;
        a2 = 0.0;
        b0 = (1.0 + alpha) / (1.0 + beta) * (high ? 1.0 : G);
        b1 = b0 * beta;
        b2 = 0.0;
        break;
    }
    default:
        // Unknown types keep their numerator; only the poles follow the parameters.
        return;
    }

    const double scale = outputGain;
    b0 *= scale;
    b1 *= scale;
    b2 *= scale;
    // At unity gain the peak's numerator is its denominator; the solved coefficients equal the
    // poles only up to rounding, so running them would merely add rounding noise.
    flat = isPeak && g == 1.0f && outputGain == 1.0f;
}

template <typename T>
template <typename Sample>
void VicanekFilter<T>::passFlat(VicanekFilter* const* filters, int32_t count, const Sample* in, Sample* out, int32_t n)
{
    if (n <= 0)
        return;
    if (in != out)
        std::copy_n(in, n, out);
    const T newest = static_cast<T>(in[n - 1]);
    for (int32_t k = 0; k < count; ++k)
    {
        VicanekFilter& f = *filters[k];
        const T previousInput = n >= 2 ? static_cast<T>(in[n - 2]) : f.x1;
        const T previousOutput = n >= 2 ? previousInput : f.y1;
        f.x2 = previousInput;
        f.x1 = newest;
        f.y2 = previousOutput;
        f.y1 = newest;
    }
}

template <typename T> template <typename Sample> void VicanekFilter<T>::run(const Sample* in, Sample* out, int32_t n)
{
    if (flat)
    {
        VicanekFilter* const self[] = {this};
        return passFlat(self, 1, in, out, n);
    }
    // Locals, because out may alias the record's own fields as far as the compiler knows, which
    // would force a reload of every coefficient and state word per sample.
    const T c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    const T wet = static_cast<T>(mix);
    T px1 = x1, px2 = x2, py1 = y1, py2 = y2;
    for (int32_t i = 0; i < n; ++i)
    {
        const T x = static_cast<T>(in[i]);
        const T y = c0 * x + c1 * px1 + c2 * px2 - d1 * py1 - d2 * py2;
        px2 = px1;
        px1 = x;
        py2 = py1;
        py1 = y;
        out[i] = static_cast<Sample>((T(1) - wet) * x + wet * y);
    }
    x1 = px1;
    x2 = px2;
    y1 = py1;
    y2 = py2;
}

template <typename T>
template <int K, typename Sample>
void VicanekFilter<T>::runGroup(VicanekFilter* const* filters, const Sample* in, Sample* out, int32_t n)
{
    T c0[K], c1[K], c2[K], d1[K], d2[K], wet[K], dry[K];
    T px1[K], px2[K], py1[K], py2[K];
    for (int k = 0; k < K; ++k)
    {
        const VicanekFilter& f = *filters[k];
        c0[k] = f.b0;
        c1[k] = f.b1;
        c2[k] = f.b2;
        d1[k] = f.a1;
        d2[k] = f.a2;
        wet[k] = static_cast<T>(f.mix);
        dry[k] = T(1) - wet[k];
        px1[k] = f.x1;
        px2[k] = f.x2;
        py1[k] = f.y1;
        py2[k] = f.y2;
    }
    for (int32_t i = 0; i < n; ++i)
    {
        Sample v = in[i];
        for (int k = 0; k < K; ++k)
        {
            const T x = static_cast<T>(v);
            const T y = c0[k] * x + c1[k] * px1[k] + c2[k] * px2[k] - d1[k] * py1[k] - d2[k] * py2[k];
            px2[k] = px1[k];
            px1[k] = x;
            py2[k] = py1[k];
            py1[k] = y;
            v = static_cast<Sample>(dry[k] * x + wet[k] * y);
        }
        out[i] = v;
    }
    for (int k = 0; k < K; ++k)
    {
        VicanekFilter& f = *filters[k];
        f.x1 = px1[k];
        f.x2 = px2[k];
        f.y1 = py1[k];
        f.y2 = py2[k];
    }
}

template <typename T>
template <typename Sample>
void VicanekFilter<T>::runSeries(VicanekFilter* const* filters, int32_t count, const Sample* in, Sample* out, int32_t n)
{
    if (count <= 0 && in != out)
        std::copy_n(in, std::max(n, int32_t(0)), out);
    // Runs of flat filters pass the signal on; groups of up to three others keep their
    // coefficients and states in registers.
    for (int32_t first = 0; first < count;)
    {
        const Sample* source = first == 0 ? in : out;
        int32_t run = 0;
        const bool flatRun = filters[first]->flat;
        while (first + run < count && filters[first + run]->flat == flatRun && (flatRun || run < 3))
            ++run;
        if (flatRun)
            passFlat(filters + first, run, source, out, n);
        else if (run == 3)
            runGroup<3>(filters + first, source, out, n);
        else if (run == 2)
            runGroup<2>(filters + first, source, out, n);
        else
            runGroup<1>(filters + first, source, out, n);
        first += run;
    }
}

template <typename T>
void VicanekFilter<T>::processSeries(VicanekFilter* const* filters, int32_t count, const T* in, T* out, int32_t n)
{
    PyraneLib::runKernel<&VicanekFilter::runSeries<T>>(filters, count, in, out, n);
}

template <typename T>
void VicanekFilter<T>::processSeriesFloat(VicanekFilter* const* filters, int32_t count, const float* in, float* out,
                                          int32_t n)
{
    PyraneLib::runKernel<&VicanekFilter::runSeries<float>>(filters, count, in, out, n);
}

template <typename T> void VicanekFilter<T>::process(const T* in, T* out, int32_t n)
{
    PyraneLib::runKernel<&VicanekFilter::run<T>>(*this, in, out, n);
}

template <typename T> void VicanekFilter<T>::processFloat(const float* in, float* out, int32_t n)
{
    PyraneLib::runKernel<&VicanekFilter::run<float>>(*this, in, out, n);
}

template struct VicanekFilter<double>;

} // namespace Pyrane
