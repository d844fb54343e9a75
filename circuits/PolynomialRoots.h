#pragma once

#include <array>
#include <complex>
#include <cstdint>

namespace PyraneLib
{

// N + 1 coefficients in ascending powers of s, all zero at first.
template <typename T, int N> class FixedOrderPolynomial
{
public:
    static constexpr int order = N;

    T& operator[](int i) { return coefficients[static_cast<size_t>(i)]; }
    const T& operator[](int i) const { return coefficients[static_cast<size_t>(i)]; }
    T* data() { return coefficients.data(); }
    const T* data() const { return coefficients.data(); }

    std::array<T, N + 1> coefficients{};
};

// Pseudo-random integers 0..32767 for the root finder's restarts. Each owner keeps its own, so
// audio threads share no generator state and a render repeats bit for bit; it needs no seed.
class RootFinderRandom
{
public:
    int next() noexcept
    {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) & 0x7fffu);
    }

private:
    std::uint32_t state = 1;
};

// Roots of coefficients[0..degree] (ascending powers) by Laguerre's method with deflation,
// written to roots in the order found: zero roots first, a complex root followed by its exact
// conjugate, real roots with imaginary part exactly 0. Returns the effective degree (trailing
// zero coefficients dropped), or -1 once the budget of 1000 * degree Laguerre steps is spent;
// roots not found are then left as they were. coefficients is used as working storage: only its
// highest non-zero element (and the zeros above it) survive. Allocates nothing.
int findRoots(double* coefficients, std::complex<double>* roots, int degree, RootFinderRandom& random);

// Bubble sort by modulus, stable, so conjugate pairs stay adjacent and in order.
void sortRootsByMagnitude(std::complex<double>* roots, int count, bool ascending);

// Index of the last exact conjugate of root (non-zero imaginary part) in roots, or -1.
int findConjugate(std::complex<double> root, const std::complex<double>* roots, int count);

// Expands prod (s - roots[k]) (count <= 16) into count + 1 coefficients, ascending powers, split
// into real and imaginary parts.
void polynomialFromRoots(double* realOut, double* imagOut, const std::complex<double>* roots, int count);

void scaleBuffer(double gain, double* values, int count);

} // namespace PyraneLib
