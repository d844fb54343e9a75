/*
 * Checks the design step that turns a prototype row of transition, attenuation and section count
 * into the coefficients of two allpass chains. A nonzero count is used as given; a count of 0 asks
 * for one derived from the attenuation. Results are compared with fixed reference values and with
 * an independent elliptic computation, which numbers the coefficients in one rising sequence
 * shared out alternately between chain A and chain B. Rows that cannot be realised must throw.
 */
#include "dsp/PolyphaseIIRHalfBandDesign.h"
#include "dsp/PolyphaseIIRPrototype.h"
#include "tests/dsp/EllipticReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Pyrane;

namespace
{
// Sections are counted per chain, so n sections mean 2n coefficients and a filter of order 2 * 2n
// + 1; 8 sections give order 33.
int orderOf(int sections)
{
    return 4 * sections + 1;
}
} // namespace

TEST(PolyphaseIIRHalfBandDesign, BuiltInRowsAreTheThreeStagesSharpestFirst)
{
    const auto rows = builtInPolyphaseIIRPrototypes();
    ASSERT_EQ(rows.size(), 3u);
    // The order matters as well as the contents, since callers pick rows by index.
    const double transitions[] = {0.01, 0.025, 0.05};
    const int counts[] = {8, 4, 2};
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(rows[i].transition, transitions[i]);
        EXPECT_EQ(rows[i].count, counts[i]);
    }
}

// Published values of the three built-in designs.
TEST(PolyphaseIIRHalfBandDesign, BuiltInRowsGiveTheReferenceCoefficients)
{
    struct Case
    {
        PolyphaseIIRPrototype<double> row;
        char chain;
        int index;
        double expected;
    };
    const Case cases[] = {
        {{0.05, 0, 2}, 'A', 0, 0.1207321175},  {{0.05, 0, 2}, 'A', 1, 0.6632020224},
        {{0.05, 0, 2}, 'B', 0, 0.3903621872},  {{0.05, 0, 2}, 'B', 1, 0.8907868327},
        {{0.01, 0, 8}, 'A', 0, 0.0212748019},  {{0.01, 0, 8}, 'B', 7, 0.9907807662},
        {{0.025, 0, 4}, 'A', 0, 0.0517696526}, {{0.025, 0, 4}, 'B', 3, 0.9640070717},
    };
    for (const Case& c : cases)
    {
        const auto chains = designPolyphaseHalfBand(c.row);
        const auto& chain = c.chain == 'A' ? chains.chainA : chains.chainB;
        // The checked access makes a chain that is too short throw instead of reading past its
        // end.
        EXPECT_NEAR(chain.at(static_cast<std::size_t>(c.index)), c.expected, 1e-10)
            << "t " << c.row.transition << " chain " << c.chain << " index " << c.index;
    }
}

// Every coefficient against the same design computed from Jacobi functions by the AGM. The
// design's nome is a four-term series, good to about 1e-11 for transitions from 0.005 up.
TEST(PolyphaseIIRHalfBandDesign, CoefficientsMatchTheEllipticClosedForm)
{
    const PolyphaseIIRPrototype<double> rows[] = {
        {0.01, 0, 8}, {0.025, 0, 4}, {0.05, 0, 2}, {0.1, 0, 6}, {0.2, 0, 3}, {0.005, 0, 12}, {0.45, 0, 1},
    };
    for (const auto& row : rows)
    {
        const auto chains = designPolyphaseHalfBand(row);
        ASSERT_EQ(chains.chainA.size(), static_cast<std::size_t>(row.count));
        ASSERT_EQ(chains.chainB.size(), static_cast<std::size_t>(row.count));
        for (int i = 0; i < 2 * row.count; ++i)
        {
            // Even i belongs to chain A and odd i to chain B, both at position i / 2, so i = 5 is
            // chainB[2].
            const double actual = (i % 2 == 0 ? chains.chainA : chains.chainB)[static_cast<std::size_t>(i / 2)];
            EXPECT_NEAR(actual, EllipticReference::allpassCoefficient(i, row.transition, orderOf(row.count)), 1e-9)
                << "t " << row.transition << " coefficient " << i;
        }
        // A stable, ordered design: coefficients rise strictly inside (0, 1), alternating chains.
        for (int i = 0; i < 2 * row.count; ++i)
        {
            const double c = (i % 2 == 0 ? chains.chainA : chains.chainB)[static_cast<std::size_t>(i / 2)];
            EXPECT_GT(c, 0.0);
            EXPECT_LT(c, 1.0);
            if (i > 0)
            {
                // The preceding coefficient sits in the other chain at (i - 1) / 2. For i = 4 that
                // compares chainA[2] with chainB[1], so a swap of the chains would break the rise.
                EXPECT_GT(c, (i % 2 == 1 ? chains.chainA : chains.chainB)[static_cast<std::size_t>((i - 1) / 2)]);
            }
        }
    }
}

TEST(PolyphaseIIRHalfBandDesign, DerivedCountIsTheSmallestEvenCountThatReachesTheAttenuation)
{
    struct Case
    {
        double transition;
        double attenuation;
        int expected;
    };
    // Three sections would give the order 13 that the first case needs, but derived counts are
    // even, so it expects 4.
    const Case cases[] = {
        {0.05, 80.0, 4},                  // order 13 needed
        {0.05, 53.0, 2},                  // just below what two sections give (53.6 dB)
        {0.05, 54.0, 4},                  // just above it
        {0.01, 139.0, 8},                 // the sharpest built-in row
        {0.01, 141.0, 10}, {0.1, 1.0, 2}, // almost nothing asked: the smallest design
        {0.3, 0.01, 2},    {0.002, 150.0, 12},
    };
    for (const Case& c : cases)
    {
        const int sections = computePolyphaseSectionCount({c.transition, c.attenuation, 0});
        EXPECT_EQ(sections, c.expected) << "t " << c.transition << " attenuation " << c.attenuation;
        EXPECT_EQ(sections % 2, 0);
        EXPECT_GE(EllipticReference::attenuationDb(c.transition, orderOf(sections)), c.attenuation);
        // Two sections are the smallest derived design, so there is no smaller even count to
        // compare with. Above that, two sections fewer must miss the requested attenuation, which
        // proves the count is minimal.
        if (sections > 2)
        {
            EXPECT_LT(EllipticReference::attenuationDb(c.transition, orderOf(sections - 2)), c.attenuation);
        }
    }
}

TEST(PolyphaseIIRHalfBandDesign, GivenCountIsKept)
{
    // A given count overrides the attenuation, even when 3 sections cannot reach 300 dB, and it
    // may be odd. In the second row an attenuation of 0 is accepted, though it is refused when the
    // count has to be derived.
    EXPECT_EQ(computePolyphaseSectionCount({0.05, 300.0, 3}), 3);
    EXPECT_EQ(computePolyphaseSectionCount({0.05, 0.0, 1}), 1);
}

TEST(PolyphaseIIRHalfBandDesign, RowsWithoutARealisableDesignAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row breaks one rule. The transition must lie strictly between 0 and 0.5, and the
    // attenuation matters only where the count is 0. NaN needs care because every ordered
    // comparison with it is false, so a test for values out of range would let it through. The
    // last row has acceptable fields and fails only on the count derived from them.
    const PolyphaseIIRPrototype<double> rows[] = {
        {0.0, 0, 4},        {0.5, 0, 4},
        {-0.1, 0, 4},       {nan, 0, 4},                             // transition
        {0.05, 0, -1},      {0.05, 0, maximumPolyphaseSections + 1}, // count
        {0.05, 0.0, 0},     {0.05, -20.0, 0},
        {0.05, nan, 0},     {0.05, inf, 0}, // attenuation
        {0.001, 5000.0, 0},                 // far too many sections
    };
    for (const auto& row : rows)
        EXPECT_THROW(designPolyphaseHalfBand(row), std::invalid_argument)
            << "t " << row.transition << " attenuation " << row.attenuation << " count " << row.count;
}
