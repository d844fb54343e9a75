#pragma once

#include "circuits/IIRFilter.h"
#include "tests/circuits/FilterResponse.h"

#include <array>
#include <complex>
#include <vector>

// A parametric filter written down by its zeros, poles and gain as functions of the knobs, so the
// tests know its factorisation. Layout supplies
//   static void place(const float* knobs, std::vector<Complex>& zeros, std::vector<Complex>& poles, double& gain).
template <int N, int M, typename Layout> class RootPlacedFilter : public PyraneLib::ParametricIIRFilter<double, N, M>
{
public:
    explicit RootPlacedFilter(float rate) : PyraneLib::ParametricIIRFilter<double, N, M>(rate)
    {
        this->computeCoefficients();
    }

    RootPlacedFilter(float rate, std::array<float, M> knobs) : PyraneLib::ParametricIIRFilter<double, N, M>(rate)
    {
        for (int i = 0; i < M; ++i)
            this->parameters[static_cast<size_t>(i)] = knobs[static_cast<size_t>(i)];
        this->computeCoefficients();
    }

    void computeCoefficients() override
    {
        std::vector<FilterResponse::Complex> zeros, poles;
        double gain = 1.0;
        Layout::place(this->parameters.data(), zeros, poles, gain);
        const auto numerator = FilterResponse::fromRoots(zeros, gain);
        const auto denominator = FilterResponse::fromRoots(poles);
        this->analogNumerator = {};
        this->analogDenominator = {};
        for (size_t k = 0; k < numerator.size(); ++k)
            this->analogNumerator[k] = numerator[k];
        for (size_t k = 0; k < denominator.size(); ++k)
            this->analogDenominator[k] = denominator[k];
        this->updateCoefficients();
    }
};
