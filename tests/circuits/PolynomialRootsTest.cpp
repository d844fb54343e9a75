/*
 * Checks the root finder and its helpers against polynomials whose roots are known beforehand.
 * Coefficients are stored lowest power first, and findRoots fills an array of roots and returns
 * how many it found, or -1 when it gives up. The parameterised test goes round in a circle: known
 * roots to coefficients, coefficients to found roots, found roots back to coefficients. The single
 * tests then pin down the order of the roots, the special cases for zeros and low degrees, and
 * repeatability. Tests that call findRoots create their own RootFinderRandom, so no random state
 * passes from one to another.
 */
#include "circuits/PolynomialRoots.h"
#include "tests/circuits/FilterResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace PyraneLib;
using Complex = std::complex<double>;

namespace
{

// One polynomial given by its roots. The gain multiplies the product of the (s - root) factors, so
// it is also the coefficient of the highest power.
struct RootCase
{
    const char* name;
    std::vector<Complex> roots; // conjugates adjacent
    double gain;
};

class RootsMultiplyBack : public ::testing::TestWithParam<RootCase>
{
};

// Every root found, multiplied back, gives the polynomial again; the roots themselves match the
// known ones as a set.
TEST_P(RootsMultiplyBack, ReproducesThePolynomial)
{
    const RootCase& c = GetParam();
    const auto polynomial = FilterResponse::fromRoots(c.roots, c.gain);
    const int degree = static_cast<int>(c.roots.size());
    // The finder works on a copy, because the original coefficients are needed below as the
    // reference.
    std::vector<double> work(polynomial);
    std::vector<Complex> found(c.roots.size());
    RootFinderRandom random;
    ASSERT_EQ(findRoots(work.data(), found.data(), degree, random), degree);
    // The highest coefficient has to come through the search unchanged, bit for bit.
    EXPECT_EQ(work[static_cast<size_t>(degree)], polynomial[static_cast<size_t>(degree)]);

    // A polynomial of degree n has n + 1 coefficients. They are rebuilt from complex roots, so
    // they have imaginary parts too, which must cancel to nearly zero.
    std::vector<double> realPart(c.roots.size() + 1), imagPart(c.roots.size() + 1);
    polynomialFromRoots(realPart.data(), imagPart.data(), found.data(), degree);
    // The comparison is by magnitude but the element itself is returned, so scale may be negative;
    // hence the std::abs where it is used.
    const double scale = *std::max_element(polynomial.begin(), polynomial.end(),
                                           [](double a, double b) { return std::abs(a) < std::abs(b); });
    for (int k = 0; k <= degree; ++k)
    {
        // The rebuilt product has no gain yet, so it is applied here. The tolerance follows the
        // largest coefficient, not the one compared: for "three real" that is 5e8, so each
        // coefficient may be off by 5e-4.
        EXPECT_NEAR(c.gain * realPart[static_cast<size_t>(k)], polynomial[static_cast<size_t>(k)],
                    1e-12 * std::abs(scale))
            << c.name << " coefficient " << k;
        // This part is not multiplied by the gain, so the tolerance is divided by it to stay
        // equally strict.
        EXPECT_NEAR(imagPart[static_cast<size_t>(k)], 0.0, 1e-12 * std::abs(scale / c.gain)) << c.name;
    }

    for (const Complex expected : c.roots)
    {
        double nearest = std::numeric_limits<double>::infinity();
        for (const Complex r : found)
            nearest = std::min(nearest, std::abs(r - expected));
        // Relative for roots larger than 1 and absolute below: -8.1e5 may be missed by 0.081,
        // -0.25 by 1e-7.
        EXPECT_LT(nearest, 1e-7 * std::max(1.0, std::abs(expected))) << c.name << " root " << expected;
    }
    for (int k = 0; k < degree; ++k)
        if (found[static_cast<size_t>(k)].imag() != 0.0)
        {
            // A complex root and its exact conjugate sit side by side.
            const Complex r = found[static_cast<size_t>(k)];
            const Complex partner = found[static_cast<size_t>(k + 1)];
            EXPECT_EQ(partner.real(), r.real());
            EXPECT_EQ(partner.imag(), -r.imag());
            // Steps over the partner as well, which would otherwise be compared with the root
            // after the pair.
            ++k;
        }
}

// The cases cover real roots only, pairs mixed with real roots, pairs only, two roots 0.1 % apart,
// roots in the right half plane and on the imaginary axis, and magnitudes from 1 to 8.1e5.
INSTANTIATE_TEST_SUITE_P(
    KnownRoots, RootsMultiplyBack,
    ::testing::Values(RootCase{"three real", {-100.0, -1000.0, -5000.0}, 1.0},
                      RootCase{"interstage", {-7.0, -100.0, {-300.0, 2000.0}, {-300.0, -2000.0}, -20000.0}, 2.5e-3},
                      RootCase{"tonestack",
                               {{-40.0, 90.0}, {-40.0, -90.0}, -700.0, {-5000.0, 8000.0}, {-5000.0, -8000.0}, -60000.0},
                               7.0},
                      RootCase{"two pairs", {{-1.0, 1.0}, {-1.0, -1.0}, {0.5, 3.0}, {0.5, -3.0}}, -2.0},
                      RootCase{"close pair", {-1000.0, -1001.0, -50000.0, -3.0}, 1.0},
                      RootCase{"mixed signs", {2.0, -3.0, 5.0, {0.0, 4.0}, {0.0, -4.0}, -0.25}, 1.0},
                      RootCase{"wide spread", {-1.0, -30.0, -900.0, -2.7e4, -8.1e5}, 1.0e-6}),
    [](const auto& info)
    {
        // GoogleTest allows only letters, digits and underscores in a parameter's name, so "three
        // real" becomes three_real.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(FindRoots, ThreeRealRootsInTheOrderFound)
{
    // (s + 100)(s + 1000)(s + 5000): the sum of the three is 6100, the sum of their pairwise
    // products 5.6e6 and their product 5e8.
    std::array<double, 4> c{500000000.0, 5600000.0, 6100.0, 1.0};
    std::array<Complex, 3> roots{};
    RootFinderRandom random;
    ASSERT_EQ(findRoots(c.data(), roots.data(), 3, random), 3);
    const std::array<double, 3> expected{-100.0, -1000.0, -5000.0};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(roots[static_cast<size_t>(k)].real(), expected[static_cast<size_t>(k)],
                    1e-9 * std::abs(expected[static_cast<size_t>(k)]));
        EXPECT_EQ(roots[static_cast<size_t>(k)].imag(), 0.0);
    }
    EXPECT_EQ(c[3], 1.0);
}

TEST(FindRoots, ZeroConstantTermsGiveZeroRootsFirst)
{
    // s^2 (s + 2)(s + 3)
    std::array<double, 5> c{0.0, 0.0, 6.0, 5.0, 1.0};
    std::array<Complex, 4> roots{};
    RootFinderRandom random;
    ASSERT_EQ(findRoots(c.data(), roots.data(), 4, random), 4);
    EXPECT_EQ(roots[0], Complex(0.0, 0.0));
    EXPECT_EQ(roots[1], Complex(0.0, 0.0));
    // With the two zeros taken out, s^2 + 5s + 6 is left, and its roots follow with the smaller
    // magnitude first.
    EXPECT_DOUBLE_EQ(roots[2].real(), -2.0);
    EXPECT_DOUBLE_EQ(roots[3].real(), -3.0);
}

TEST(FindRoots, ClosedFormsForDegreesOneAndTwo)
{
    RootFinderRandom random;
    std::array<double, 2> linear{6.0, -4.0};
    std::array<Complex, 1> one{};
    ASSERT_EQ(findRoots(linear.data(), one.data(), 1, random), 1);
    // 6 - 4s = 0 gives s = 1.5.
    EXPECT_EQ(one[0], Complex(-6.0 / -4.0, 0.0));

    // 2s^2 + 3s + 5: d = 9 - 40 < 0, f = -0.25
    std::array<double, 3> quadratic{5.0, 3.0, 2.0};
    std::array<Complex, 2> two{};
    ASSERT_EQ(findRoots(quadratic.data(), two.data(), 2, random), 2);
    // The root with the negative imaginary part comes first, since f is negative: about -0.75 -
    // 1.39i, then its conjugate. Exact equality is fair here because scaling by -0.25, a power of
    // two, adds no rounding.
    EXPECT_EQ(two[0], Complex(3.0 * -0.25, std::sqrt(31.0) * -0.25));
    EXPECT_EQ(two[1], Complex(3.0 * -0.25, -std::sqrt(31.0) * -0.25));
    EXPECT_EQ(findConjugate(two[0], two.data(), 2), 1);
}

TEST(FindRoots, TrailingZerosAreIgnored)
{
    std::array<double, 6> c{2.0, 3.0, 1.0, 0.0, 0.0, 0.0}; // (s + 1)(s + 2)
    std::array<Complex, 5> roots{};
    RootFinderRandom random;
    // The caller claims degree 5, but the three highest coefficients are zero, so two roots are
    // reported.
    EXPECT_EQ(findRoots(c.data(), roots.data(), 5, random), 2);
    EXPECT_DOUBLE_EQ(roots[0].real(), -1.0);
    EXPECT_DOUBLE_EQ(roots[1].real(), -2.0);

    std::array<double, 3> constant{4.0, 0.0, 0.0};
    // Only the constant is left, which has no roots; that is a count of 0, not the failure value
    // -1.
    EXPECT_EQ(findRoots(constant.data(), roots.data(), 2, random), 0);
}

TEST(FindRoots, SameInputAndSequenceGiveBitIdenticalRoots)
{
    const std::vector<double> polynomial =
        FilterResponse::fromRoots({{-3.0, 7.0}, {-3.0, -7.0}, -11.0, {-0.5, 0.25}, {-0.5, -0.25}, 13.0});
    std::array<std::vector<Complex>, 2> results;
    for (auto& result : results)
    {
        // A new generator for each run restarts the sequence; one shared by both runs would go on
        // from where the first run left it.
        RootFinderRandom random;
        std::vector<double> work(polynomial);
        result.resize(6);
        ASSERT_EQ(findRoots(work.data(), result.data(), 6, random), 6);
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(FindRoots, SpentBudgetReportsFailureInsteadOfRoots)
{
    // A non-finite coefficient never converges: the call must end within its budget.
    std::array<double, 5> c{1.0, std::numeric_limits<double>::quiet_NaN(), 2.0, 3.0, 1.0};
    std::array<Complex, 4> roots{};
    RootFinderRandom random;
    EXPECT_EQ(findRoots(c.data(), roots.data(), 4, random), -1);
}

TEST(RootFinderRandom, YieldsTheFifteenBitRangeWithoutSeeding)
{
    RootFinderRandom a, b;
    // Each bound starts at the opposite end, so it has to be reached by a value really drawn.
    // 100000 draws give about three for each of the 32768 values.
    int lowest = 32767, highest = 0;
    for (int i = 0; i < 100000; ++i)
    {
        const int value = a.next();
        ASSERT_EQ(value, b.next());
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

TEST(SortRootsByMagnitude, StableInBothDirections)
{
    // Three of these have magnitude 5: the pair -3 ± 4i and the real 5. Their order among
    // themselves shows whether the sort is stable.
    std::array<Complex, 5> roots{Complex(-50.0, 0.0), Complex(-3.0, 4.0), Complex(-3.0, -4.0), Complex(-1.0, 0.0),
                                 Complex(5.0, 0.0)};
    sortRootsByMagnitude(roots.data(), 5, true);
    EXPECT_EQ(roots, (std::array<Complex, 5>{Complex(-1.0, 0.0), Complex(-3.0, 4.0), Complex(-3.0, -4.0),
                                             Complex(5.0, 0.0), Complex(-50.0, 0.0)}));
    // Sorts the result of the first call. The three ties keep their order, where simply reversing
    // the array would have put 5 ahead of the pair and split the order of the conjugates.
    sortRootsByMagnitude(roots.data(), 5, false);
    EXPECT_EQ(roots, (std::array<Complex, 5>{Complex(-50.0, 0.0), Complex(-3.0, 4.0), Complex(-3.0, -4.0),
                                             Complex(5.0, 0.0), Complex(-1.0, 0.0)}));
}

TEST(FindConjugate, ExactPartnerOrNone)
{
    // The last entry misses being the conjugate of the first by 1e-15, so a search with a
    // tolerance could accept it.
    const std::array<Complex, 4> roots{Complex(-2.0, 1.0), Complex(-2.0, -1.0), Complex(-2.0, 0.0),
                                       Complex(-2.0, -1.0 + 1e-15)};
    EXPECT_EQ(findConjugate(roots[0], roots.data(), 4), 1);
    EXPECT_EQ(findConjugate(roots[1], roots.data(), 4), 0);
    // A real root equals its own conjugate, yet it must not be reported as its own partner.
    EXPECT_EQ(findConjugate(roots[2], roots.data(), 4), -1);
}

} // namespace
