#pragma once

#include <complex>
#include <cstdint>
#include <utility>
#include <vector>

namespace Pyrane
{

// A polynomial in z^-1 (coefficient index = power), used to expand filter products at
// construction time, never on the audio thread.
template <typename T> class Polynomial
{
public:
    // A copy of one().
    Polynomial() : Polynomial(one()) {}

    explicit Polynomial(std::vector<T> coefficientsByPower) : coefficients(std::move(coefficientsByPower))
    {
        if (coefficients.empty())
            coefficients.push_back(T(0));
    }

    // The constant 1, shared by the whole process.
    static const Polynomial& one()
    {
        static const Polynomial unit(std::vector<T>{T(1)});
        return unit;
    }

    std::int32_t getDegree() const { return static_cast<std::int32_t>(coefficients.size()) - 1; }
    const std::vector<T>& getCoefficients() const { return coefficients; }

    // The product, of degree getDegree() + other.getDegree().
    Polynomial multiply(const Polynomial& other) const
    {
        std::vector<T> product(coefficients.size() + other.coefficients.size() - 1, T(0));
        for (std::size_t i = 0; i < coefficients.size(); ++i)
            for (std::size_t j = 0; j < other.coefficients.size(); ++j)
                product[i + j] += coefficients[i] * other.coefficients[j];
        return Polynomial(std::move(product));
    }

    // The value at the given z^-1.
    std::complex<T> evaluate(std::complex<T> zInverse) const
    {
        std::complex<T> value(0);
        for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c)
            value = value * zInverse + *c;
        return value;
    }

private:
    std::vector<T> coefficients;
};

} // namespace Pyrane
