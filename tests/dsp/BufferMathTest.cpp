/*
 * Checks sample-buffer arithmetic, the cleaning of blocks that cannot be played, aligned
 * allocation and a holder of growable scratch buffers. The arithmetic tests run over a list of
 * lengths and compare exactly with the plain scalar expression, so a vectorised loop must round as
 * the scalar one does. Overlapping and identical pointers, counts of zero or less and refused
 * allocations are covered as part of the contract.
 */
#include "dsp/BufferMath.h"
#include "dsp/TemporaryBufferHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <malloc.h>
#include <vector>

namespace BufferMath = Pyrane::BufferMath;

namespace
{

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Computes each value from its index instead of adding up steps, so rounding errors do not build
// up along the buffer.
std::vector<float> ramp(int n, float start, float step)
{
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = start + step * static_cast<float>(i);
    return v;
}

// Lengths around the widths a vectorised loop uses, so the scalar tails are covered too.
class BufferArithmetic : public testing::TestWithParam<int>
{
};

// The destination may be a separate buffer, either source, or both at once. An implementation that
// assumes its pointers do not alias could pass the first arrangement and fail the others.
TEST_P(BufferArithmetic, AddMatchesThePlainLoopInEveryArrangement)
{
    const int n = GetParam();
    const std::vector<float> a = ramp(n, 0.5f, 0.25f);
    const std::vector<float> b = ramp(n, -3.0f, 1.5f);

    std::vector<float> separate(a.size());
    BufferMath::addFloat(separate.data(), a.data(), b.data(), n);
    std::vector<float> intoA = a;
    BufferMath::addFloat(intoA.data(), intoA.data(), b.data(), n);
    std::vector<float> intoB = b;
    BufferMath::addFloat(intoB.data(), a.data(), intoB.data(), n);
    std::vector<float> doubled = a;
    BufferMath::addFloat(doubled.data(), doubled.data(), doubled.data(), n);

    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(separate[i], a[i] + b[i]);
        EXPECT_EQ(intoA[i], a[i] + b[i]);
        EXPECT_EQ(intoB[i], a[i] + b[i]);
        EXPECT_EQ(doubled[i], a[i] + a[i]);
    }
}

// A destination that starts one element into its source sees the sums already written, as the
// plain loop does: x[i + 1] = x[i] + 1 builds a ramp.
TEST_P(BufferArithmetic, ShiftedOverlapFollowsElementOrder)
{
    const int n = GetParam();
    // For n = 3 the result must be 0, 1, 2, 3. A loop that loaded several sources before storing
    // would read the old zeros and give 0, 1, 1, 1. The extra element makes room for the shifted
    // destination.
    std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0);
    const std::vector<double> ones(static_cast<std::size_t>(n), 1.0);
    BufferMath::addDouble(x.data() + 1, x.data(), ones.data(), n);
    for (int i = 0; i <= n; ++i)
        EXPECT_EQ(x[static_cast<std::size_t>(i)], static_cast<double>(i));
}

TEST_P(BufferArithmetic, ConversionsAndGain)
{
    const int n = GetParam();
    const std::vector<float> source = ramp(n, 0.1f, 0.37f);
    std::vector<double> wide(source.size());
    BufferMath::floatToDouble(wide.data(), source.data(), n);
    std::vector<float> narrow(source.size());
    BufferMath::doubleToFloat(narrow.data(), wide.data(), n);
    std::vector<float> scaled = source;
    BufferMath::scaleFloat(-0.5f, scaled.data(), n);
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        EXPECT_EQ(wide[i], static_cast<double>(source[i]));
        EXPECT_EQ(narrow[i], source[i]); // float -> double -> float is lossless
        EXPECT_EQ(scaled[i], source[i] * -0.5f);
    }
}

// The factors -0.25 and 0.5 are powers of two, so those products are exact and the sums round the
// same way whether or not the compiler fuses the multiply and add. Other factors could make the
// exact comparisons depend on that.
TEST_P(BufferArithmetic, DoubleGainAndScaledAdd)
{
    const int n = GetParam();
    std::vector<double> a(static_cast<std::size_t>(n));
    std::vector<double> b(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        a[i] = 0.3 * static_cast<double>(i) - 1.0;
        b[i] = 2.0 - 0.7 * static_cast<double>(i);
    }
    std::vector<double> scaled = a;
    BufferMath::scaleDouble(1.5, scaled.data(), n);
    std::vector<double> mixed = b;
    BufferMath::addScaledDouble(-0.25, a.data(), mixed.data(), n);
    // The plate reverb adds a dry copy onto its own output: the source may be the destination.
    std::vector<double> self = a;
    BufferMath::addScaledDouble(0.5, self.data(), self.data(), n);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(scaled[i], a[i] * 1.5);
        EXPECT_EQ(mixed[i], b[i] + -0.25 * a[i]);
        EXPECT_EQ(self[i], a[i] + 0.5 * a[i]);
    }
}

// 1 and 3 are shorter than a four-wide vector, 4, 8 and 64 fill whole vectors, and the rest leave
// a tail: 1029 is 128 * 8 + 5.
INSTANTIATE_TEST_SUITE_P(BufferMath, BufferArithmetic, testing::Values(1, 3, 4, 7, 8, 9, 31, 64, 1029));

// The null pointers show that the count is checked before any access. A negative count must not be
// turned into a huge unsigned length either.
TEST(BufferMath, NonPositiveCountsTouchNothing)
{
    float guard[2] = {7.0f, 8.0f};
    for (int32_t n : {0, -5})
    {
        BufferMath::addFloat(guard, nullptr, nullptr, n);
        BufferMath::scaleFloat(0.0f, guard, n);
        BufferMath::scaleDouble(0.0, nullptr, n);
        BufferMath::addScaledDouble(1.0, nullptr, nullptr, n);
        BufferMath::doubleToFloat(guard, nullptr, n);
        EXPECT_FALSE(BufferMath::sanitizeNonFinite(guard, n));
    }
    EXPECT_EQ(guard[0], 7.0f);
    EXPECT_EQ(guard[1], 8.0f);
}

// 1e300 is far above the largest float, about 3.4e38, so it becomes an infinity of the same sign
// and is not clamped to the largest finite value.
TEST(BufferMath, DoubleToFloatRoundsToNearestAndOverflowsToInfinity)
{
    const double source[3] = {0.1, 1e300, -1e300};
    float out[3] = {};
    BufferMath::doubleToFloat(out, source, 3);
    EXPECT_EQ(out[0], 0.1f);
    EXPECT_EQ(out[1], inf);
    EXPECT_EQ(out[2], -inf);
}

// A block, the block expected after cleaning in place, and whether the call must report that it
// changed something.
struct SanitizeCase
{
    const char* name;
    std::vector<float> input;
    bool reported;
    std::vector<float> output;
};

class Sanitize : public testing::TestWithParam<SanitizeCase>
{
};

TEST_P(Sanitize, ZeroesWhatCannotBePlayed)
{
    const SanitizeCase& c = GetParam();
    std::vector<float> buffer = c.input;
    EXPECT_EQ(BufferMath::sanitizeNonFinite(buffer.data(), static_cast<int32_t>(buffer.size())), c.reported);
    ASSERT_EQ(buffer.size(), c.output.size());
    // NaN compares unequal to everything, so one left in the buffer fails here. Negative zero
    // would pass as zero.
    for (std::size_t i = 0; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], c.output[i]) << "sample " << i;
}

// The largest float is about 3.4e38. Two samples of 3e38 sum to infinity although each is finite,
// while 3e38 - 3e38 + 3e38 stays finite when added in order. Adding the first and third samples
// together first would overflow and turn the last case into a reported one. GoogleTest builds test
// names from the case names, so these must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    BufferMath, Sanitize,
    testing::Values(SanitizeCase{"finite", {1.0f, 2.0f, 3.0f}, false, {1.0f, 2.0f, 3.0f}},
                    SanitizeCase{"nanAmongFinite", {1.0f, nan, 2.0f}, true, {1.0f, 0.0f, 2.0f}},
                    SanitizeCase{"infinities", {inf, -inf}, true, {0.0f, 0.0f}},
                    SanitizeCase{"infAmongFinite", {-0.5f, inf, 0.25f, 0.75f}, true, {-0.5f, 0.0f, 0.25f, 0.75f}},
                    // Finite samples whose sum overflows are a blown-up stage: the whole block is
                    // zeroed rather than handed on at full scale.
                    SanitizeCase{"overflowingSum", {3e38f, 3e38f}, true, {0.0f, 0.0f}},
                    // Large samples whose sum stays finite are left to the caller.
                    SanitizeCase{"largeButSummable", {3e38f, -3e38f, 3e38f}, false, {3e38f, -3e38f, 3e38f}}),
    [](const testing::TestParamInfo<SanitizeCase>& info) { return std::string(info.param.name); });

// The bytes field is the count times the element size, rounded up to a multiple of 16: 5 floats
// need 20 bytes and get 32, 3 doubles need 24 and get 32, and 1000 doubles are already a multiple
// at 8000.
struct AlignedCase
{
    int32_t count;
    bool isDouble;
    std::size_t bytes;
};

class AlignedAllocation : public testing::TestWithParam<AlignedCase>
{
};

TEST_P(AlignedAllocation, RoundsToSixteenBytesAndZeroes)
{
    const AlignedCase c = GetParam();
    // Both branches are cast because float* and double* have no common type for the conditional
    // operator.
    void* buffer = c.isDouble ? static_cast<void*>(BufferMath::allocateAligned<double>(c.count))
                              : static_cast<void*>(BufferMath::allocateAligned<float>(c.count));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 16, 0u);
    // The heap may hand out more than asked; it never hands out less.
    EXPECT_GE(malloc_usable_size(buffer), c.bytes);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // Checks the requested elements and leaves out the padding that rounding adds.
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.count) * (c.isDouble ? 8u : 4u); ++i)
        ASSERT_EQ(bytes[i], 0u);
    BufferMath::freeAligned(buffer);
}

INSTANTIATE_TEST_SUITE_P(BufferMath, AlignedAllocation,
                         testing::Values(AlignedCase{3, false, 16}, AlignedCase{4, false, 16},
                                         AlignedCase{5, false, 32}, AlignedCase{3, true, 32},
                                         AlignedCase{1000, true, 8000}));

// A count of zero or less gives null instead of a zero-sized block, and freeAligned accepts that
// null, so a caller can free without testing first.
TEST(BufferMath, NothingToAllocateGivesNull)
{
    EXPECT_EQ(BufferMath::allocateAligned<float>(0), nullptr);
    EXPECT_EQ(BufferMath::allocateAligned<double>(-3), nullptr);
    BufferMath::freeAligned(nullptr);
}

TEST(TemporaryBufferHolder, StartsWithZeroedBuffersOf512)
{
    Pyrane::TemporaryBufferHolder<float, 2> holder;
    EXPECT_EQ(holder.getSize(), 512);
    EXPECT_EQ(holder.getCapacity(), 512);
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(holder.getBuffer(k)[i], 0.0f);
}

TEST(TemporaryBufferHolder, GrowsKeepingContentsAndNeverShrinks)
{
    Pyrane::TemporaryBufferHolder<float, 2> holder;
    // Buffer 0 holds 0 to 511 and buffer 1 holds 1000 to 1511, so buffers swapped or mixed up
    // while growing would be noticed.
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 512; ++i)
            holder.getBuffer(k)[i] = static_cast<float>(k * 1000 + i);
    const float* before = holder.getBuffer(0);

    holder.resize(256);
    EXPECT_EQ(holder.getSize(), 256);
    EXPECT_EQ(holder.getCapacity(), 512);
    // A smaller size changes just the reported size; the storage stays where it was and pointers
    // to it remain usable.
    EXPECT_EQ(holder.getBuffer(0), before);

    // Growing may move the storage, so the pointer saved earlier is not used after this call.
    holder.resize(1024);
    EXPECT_EQ(holder.getSize(), 1024);
    EXPECT_EQ(holder.getCapacity(), 1024);
    for (int k = 0; k < 2; ++k)
    {
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(holder.getBuffer(k)[i], static_cast<float>(k * 1000 + i));
        holder.getBuffer(k)[1023] = 1.0f; // the whole capacity is writable
    }

    // 600 is above the starting 512 but below the grown capacity, so the capacity must stay at
    // 1024.
    holder.resize(600);
    EXPECT_EQ(holder.getSize(), 600);
    EXPECT_EQ(holder.getCapacity(), 1024);
}

// A heap that refuses shows up as std::bad_alloc with the holder still consistent.
struct RefusingAllocator
{
    // The allocation functions are static, so this flag is shared by every holder that uses the
    // allocator, and a test that sets it must clear it again.
    static inline bool refuse = false;
    static void* allocateZeroed(std::size_t bytes) { return refuse ? nullptr : std::calloc(bytes, 1); }
    // A refusal leaves the old block untouched and still owned by the caller, as a failing
    // std::realloc does.
    static void* reallocate(void* buffer, std::size_t bytes) { return refuse ? nullptr : std::realloc(buffer, bytes); }
    static void release(void* buffer) { std::free(buffer); }
};

TEST(TemporaryBufferHolder, FailedGrowthKeepsTheOldCapacity)
{
    // Constructed before refusal is switched on, so the starting buffers can be obtained.
    Pyrane::TemporaryBufferHolder<double, 2, RefusingAllocator> holder;
    RefusingAllocator::refuse = true;
    EXPECT_THROW(holder.resize(4096), std::bad_alloc);
    // EXPECT_THROW does not end the test when it fails, so the flag is cleared even if the
    // expected exception did not come.
    RefusingAllocator::refuse = false;
    EXPECT_EQ(holder.getCapacity(), 512);
    // Writes the last element of the second buffer, which must still be owned by the holder and
    // 512 long after the failed growth.
    holder.getBuffer(1)[511] = 1.0;
}

} // namespace
