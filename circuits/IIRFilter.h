#pragma once

#include "circuits/BilinearTransform.h"
#include "circuits/IIRRealisations.h"
#include "core/PyraneLib.h"

#include <array>

namespace PyraneLib
{

// Base of every linear circuit-model filter: a sample rate, per-sample processing and the
// listeners told about coefficient changes (the filter does not own them).
template <typename T> class BaseIIRFilter
{
public:
    class CoefficentsChangeListener
    {
    public:
        virtual ~CoefficentsChangeListener() = default;
        virtual void coefficientsChanged(BaseIIRFilter& filter, const T* analogDenominator, const T* analogNumerator,
                                         const T* digitalDenominator, const T* digitalNumerator, int order) = 0;
    };

    explicit BaseIIRFilter(float rate) : sampleRate(rate) {}
    virtual ~BaseIIRFilter() = default;

    virtual float getSampleRate() const { return sampleRate; }
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void reset() = 0;
    virtual void processBlock(const T* in, T* out, int count)
    {
        for (int i = 0; i < count; ++i)
            out[i] = processSample(in[i]);
    }
    virtual T processSample(T x) = 0;
    // Design-time: the first length samples of the impulse response at rate (length >= 1).
    virtual void getImpulseResponse(T* out, int length, float rate) = 0;

    // Listeners are registered before processing starts; notification does not allocate.
    void addListener(CoefficentsChangeListener* listener) { listeners.add(listener); }
    void removeListener(CoefficentsChangeListener* listener) { listeners.removeAllOccurrences(listener); }

protected:
    PointersArray<CoefficentsChangeListener> listeners; // room for 16 from the start
    float sampleRate;
};

// A fixed-order filter kept as an analog prototype (ascending powers of s, s in rad/s) beside the
// digital coefficients the bilinear transform derives from it. The owner writes the analog arrays
// and calls updateCoefficients; a sample-rate change re-derives the digital ones.
template <typename T, int N, template <typename, int> class Realisation = TDFII>
class IIRFilter : public BaseIIRFilter<T>
{
public:
    static_assert(N >= 1 && N <= maxBilinearOrder, "orders 1..16");
    static constexpr int order = N;
    using Coefficients = std::array<T, N + 1>;

    explicit IIRFilter(float rate) : BaseIIRFilter<T>(rate) {}

    void updateCoefficients()
    {
        bilinearTransform(this->getSampleRate(), analogDenominator.data(), analogNumerator.data(),
                          digitalDenominator.data(), digitalNumerator.data(), N);
        for (int i = 0; i < this->listeners.size(); ++i)
            this->listeners[i]->coefficientsChanged(*this, analogDenominator.data(), analogNumerator.data(),
                                                    digitalDenominator.data(), digitalNumerator.data(), N);
    }

    void setSampleRate(float rate) override
    {
        // Written so that a NaN on either side counts as a change.
        if (rate == this->getSampleRate())
            return;
        BaseIIRFilter<T>::setSampleRate(rate);
        updateCoefficients();
    }

    void reset() override { realisation.reset(); }

    T processSample(T x) override
    {
        return realisation.processSample(x, digitalDenominator.data(), digitalNumerator.data());
    }

    void processBlock(const T* in, T* out, int count) override
    {
        realisation.processBlock(in, out, count, digitalDenominator.data(), digitalNumerator.data());
    }

    void getImpulseResponse(T* out, int length, float rate) override
    {
        Coefficients den = digitalDenominator;
        Coefficients num = digitalNumerator;
        if (!(rate == this->getSampleRate()))
            bilinearTransform(rate, analogDenominator.data(), analogNumerator.data(), den.data(), num.data(), N);
        Realisation<T, N> fresh;
        out[0] = fresh.processSample(T(1), den.data(), num.data());
        for (int i = 1; i < length; ++i)
            out[i] = fresh.processSample(T(0), den.data(), num.data());
    }

    // For kernels that run several filters side by side on the digital coefficients.
    Realisation<T, N>& getRealisation() noexcept { return realisation; }

    Coefficients analogDenominator{};
    Coefficients analogNumerator{};
    Coefficients digitalDenominator{};
    Coefficients digitalNumerator{};

private:
    Realisation<T, N> realisation;
};

// An IIRFilter whose analog prototype follows M knob values in 0..1. Each model derives from it
// and supplies computeCoefficients: fill both analog arrays from the knobs, then updateCoefficients.
template <typename T, int N, int M, template <typename, int> class Realisation = TDFII>
class ParametricIIRFilter : public IIRFilter<T, N, Realisation>
{
public:
    static_assert(M >= 1, "a parametric filter has at least one knob");
    static constexpr int numParameters = M;

    explicit ParametricIIRFilter(float rate) : IIRFilter<T, N, Realisation>(rate) { parameters.fill(0.5f); }

    // With update false only the value is stored; the coefficients follow at the next
    // computeCoefficients. index must lie in 0..M-1.
    virtual void setParameter(int index, float value, bool update)
    {
        if (!update)
        {
            parameters[static_cast<size_t>(index)] = value;
            return;
        }
        parameterChanged(index, value, update);
        parameters[static_cast<size_t>(index)] = value;
        computeCoefficients();
    }

    float getParameter(int index) const { return parameters[static_cast<size_t>(index)]; }

    virtual void parameterChanged(int /*index*/, float /*value*/, bool /*update*/) {}
    virtual void computeCoefficients() {}

protected:
    std::array<float, M> parameters{};
};

} // namespace PyraneLib

// The cabinet simulation names the same templates in its own namespace.
namespace Pyrane
{
using PyraneLib::BaseIIRFilter;
using PyraneLib::DFI;
using PyraneLib::IIRFilter;
using PyraneLib::TDFII;
} // namespace Pyrane
