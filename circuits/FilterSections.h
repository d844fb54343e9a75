#pragma once

#include "circuits/PolynomialRoots.h"
#include "core/PyraneLib.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace PyraneLib
{

// Coefficients of one low-order piece (order 0..2) of a factorised transfer function: analog
// arrays in ascending powers of s, digital ones in powers of z^-1, denominator before numerator.
// Storage is fixed at the largest section order, so unused high coefficients stay zero and a
// section never allocates.
template <typename T> class TFilterCoefficients
{
public:
    static constexpr int maxOrder = 2;
    using Coefficients = std::array<T, maxOrder + 1>;

    explicit TFilterCoefficients(int sectionOrder) : order(sectionOrder) {}
    virtual ~TFilterCoefficients() = default;

    virtual void clearCoefficients()
    {
        analogDenominator = {};
        analogNumerator = {};
        digitalDenominator = {};
        digitalNumerator = {};
    }

    virtual String getDigitalTransferFunctionText() const
    {
        return transferFunctionText("Digital Filter TF = ", digitalTerms(digitalNumerator),
                                    digitalTerms(digitalDenominator), {});
    }

    virtual String getAnalogTransferFunctionText(const String& gainText) const
    {
        const char* gain = gainText.toUTF8();
        return transferFunctionText("Analog Filter TF = ", analogTerms(analogNumerator), analogTerms(analogDenominator),
                                    gain != nullptr ? gain : "");
    }

    virtual String getDescription() const { return getAnalogTransferFunctionText(String::emptyString); }

    int getOrder() const { return order; }

    Coefficients analogDenominator{};
    Coefficients analogNumerator{};
    Coefficients digitalDenominator{};
    Coefficients digitalNumerator{};

protected:
    // "%f" (zero too, as 0.000000, so the terms line up) without the process locale: hosts may
    // set one with a decimal comma.
    static std::string formatFixed(double value)
    {
        std::array<char, 400> text{};
        const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
        return std::string(text.data(), result.ptr);
    }

private:
    std::string analogTerms(const Coefficients& c) const
    {
        std::string line;
        for (int k = 0; k <= order; ++k)
        {
            if (k > 0)
                line += " + ";
            line += formatFixed(c[static_cast<size_t>(k)]);
            if (k == 1)
                line += "*s";
            else if (k >= 2)
                line += "*s^" + std::to_string(k);
        }
        return line;
    }

    std::string digitalTerms(const Coefficients& c) const
    {
        std::string line;
        for (int k = 0; k <= order; ++k)
        {
            if (k > 0)
                line += " + ";
            line += formatFixed(c[static_cast<size_t>(k)]);
            if (k >= 1)
                line += "*z^-" + std::to_string(k);
        }
        return line;
    }

    static String transferFunctionText(const std::string& title, const std::string& numerator,
                                       const std::string& denominator, const std::string& gainText)
    {
        std::string rule(std::max(numerator.size(), denominator.size()), '-');
        if (!gainText.empty())
            rule += " Gain = " + gainText;
        const std::string indent(title.size(), ' ');
        return String("\n" + indent + numerator + "\n" + title + rule + "\n" + indent + denominator + "\n");
    }

    int order;
};

// A section with its sample history: element k of each history holds the value k samples ago
// (element 0 unused). Every section keeps two past values, so first- and second-order sections
// can hand their state to each other.
template <typename T> class TBaseFilter : public TFilterCoefficients<T>
{
public:
    TBaseFilter(int sectionOrder, int historyOrder)
        : TFilterCoefficients<T>(sectionOrder), stateOrder(historyOrder < 0 ? sectionOrder : historyOrder)
    {
    }

    String getDescription() const override
    {
        return this->getAnalogTransferFunctionText(String(this->formatFixed(getNormalisationGain())));
    }

    virtual void resetHistories()
    {
        xHistory = {};
        yHistory = {};
    }

    virtual void copyHistoriesFrom(const TBaseFilter& other)
    {
        std::copy_n(other.xHistory.begin(), stateOrder + 1, xHistory.begin());
        std::copy_n(other.yHistory.begin(), stateOrder + 1, yHistory.begin());
    }

    // The figure the section's analog numerator is divided by before the cascade's residual gain
    // is spread over the sections.
    virtual T getNormalisationGain() const = 0;

    // |H(e^jw)| for w in radians per sample, or in decibels.
    virtual T getMagnitudeResponse(T /*w*/, bool /*inDecibels*/) const { return T(0); }

    virtual void processBlock(const T* in, T* out, int count)
    {
        for (int i = 0; i < count; ++i)
            out[i] = processSample(in[i]);
    }

    virtual T processSample(T x) = 0;

    // Direct form I up to second order, not virtual: the cascade's per-sample kernel. Coefficients
    // above the section's order are zero, so this serves every kind of section.
    T processDirect(T x) noexcept
    {
        const auto& b = this->digitalNumerator;
        const auto& a = this->digitalDenominator;
        return directStep(b[0], b[1], b[2], a[1], a[2], x, xHistory[1], xHistory[2], yHistory[1], yHistory[2]);
    }

    // One sample of processDirect on loose coefficients and histories, so a block loop can keep a
    // cascade's state in registers and still compute exactly what processDirect does.
    static T directStep(T b0, T b1, T b2, T a1, T a2, T x, T& x1, T& x2, T& y1, T& y2) noexcept
    {
        // The past terms first, so a cascade's sample waits on one multiply-add per section, and the
        // section's own recursion (through y[n-1]) on as few operations as possible.
        const T past = (b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
        const T y = b0 * x + past;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    int getStateOrder() const { return stateOrder; }

    std::array<T, 3> xHistory{};
    std::array<T, 3> yHistory{};

private:
    int stateOrder;
};

// A plain gain.
template <typename T> class TZeroOrderFilter final : public TBaseFilter<T>
{
public:
    TZeroOrderFilter() : TBaseFilter<T>(0, 0) {}

    T getNormalisationGain() const override { return this->digitalNumerator[0]; }
    T processSample(T x) override { return this->digitalNumerator[0] * x; }
};

template <typename T> class TBilinearFilter : public TBaseFilter<T>
{
public:
    TBilinearFilter() : TBaseFilter<T>(1, 2) {}
};

// First-order section.
template <typename T> class TBilinearFilterExtended final : public TBilinearFilter<T>
{
public:
    // The ratio numerator/denominator of largest magnitude over the coefficients; NaN never wins.
    T getNormalisationGain() const override
    {
        T best = T(0);
        for (size_t k = 0; k <= 1; ++k)
        {
            const T ratio = this->analogNumerator[k] / this->analogDenominator[k];
            if (std::abs(ratio) > std::abs(best))
                best = ratio;
        }
        return best;
    }

    T getMagnitudeResponse(T w, bool inDecibels) const override
    {
        const T a0 = this->digitalDenominator[0];
        const T b0 = this->digitalNumerator[0] / a0;
        const T b1 = this->digitalNumerator[1] / a0;
        const T a1 = this->digitalDenominator[1] / a0;
        const T c = std::cos(w);
        const T m = (b1 * b1 + b0 * b0 + 2 * b0 * b1 * c) / (2 * a1 * c + a1 * a1 + 1);
        const T g = std::copysign(std::sqrt(std::abs(m)), m);
        return inDecibels ? 20 * std::log10(g) : g;
    }

    T processSample(T x) override { return this->processDirect(x); }
};

// Second-order section.
template <typename T> class TBiquadraticFilter final : public TBaseFilter<T>
{
public:
    TBiquadraticFilter() : TBaseFilter<T>(2, 2) {}

    // A bound from the moduli of zeros over poles, so that a normalised section neither boosts a
    // resonance out of range nor loses the gain of a constant numerator.
    T getNormalisationGain() const override
    {
        const auto& num = this->analogNumerator;
        if (num[2] == T(0) && num[1] == T(0))
            return num[0] / this->analogDenominator[0];
        const int numeratorDegree = num[2] == T(0) ? 1 : 2;

        // Degree-2 roots are solved in closed form: the generator is never drawn from.
        RootFinderRandom random;
        std::array<double, 3> numCopy{num[0], num[1], num[2]};
        std::array<double, 3> denCopy{this->analogDenominator[0], this->analogDenominator[1],
                                      this->analogDenominator[2]};
        std::array<std::complex<double>, 2> zeros{};
        std::array<std::complex<double>, 2> poles{};
        findRoots(numCopy.data(), zeros.data(), numeratorDegree, random);
        findRoots(denCopy.data(), poles.data(), 2, random);

        const T g1 = std::max(T(1), T(std::abs(zeros[0]) / std::abs(poles[0])));
        const T g2 = numeratorDegree == 2 ? std::max(T(1), T(std::abs(zeros[1]) / std::abs(poles[1]))) : T(1);
        return num[2] == T(0) ? g1 * g2 : g1 * g2 * num[2];
    }

    T getMagnitudeResponse(T w, bool inDecibels) const override
    {
        const T a0 = this->digitalDenominator[0];
        const T b0 = this->digitalNumerator[0] / a0;
        const T b1 = this->digitalNumerator[1] / a0;
        const T b2 = this->digitalNumerator[2] / a0;
        const T a1 = this->digitalDenominator[1] / a0;
        const T a2 = this->digitalDenominator[2] / a0;
        const T s = std::sin(w / 2);
        const T h = 4 * s * s;
        const T n = (b0 * b2 * h - ((b0 + b2) * b1 + 4 * b0 * b2)) * h + (b0 + b1 + b2) * (b0 + b1 + b2);
        const T d = (a2 * h - ((a2 + 1) * a1 + 4 * a2)) * h + (1 + a1 + a2) * (1 + a1 + a2);
        const T level = 10 * std::log10(n) - 10 * std::log10(d);
        return inDecibels ? level : std::pow(T(10), level * T(0.05));
    }

    T processSample(T x) override { return this->processDirect(x); }
};

} // namespace PyraneLib
