#include "dsp/DelayLine.h"
#include "dsp/FractionalTappedDelayLine.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using Pyrane::DelayLine;

namespace
{

// One sample through a line as the delay mixer runs it: write, read, advance.
template <typename T> T step(DelayLine<T>& line, T x)
{
    line.write(x);
    const T y = line.read();
    line.advance();
    return y;
}

template <typename T> void expectInvariant(const DelayLine<T>& line)
{
    EXPECT_GT(line.getCapacity(), line.getDelay());
    const int32_t c = line.getCapacity();
    EXPECT_EQ(((line.getWriteIndex() - line.getDelay()) % c + c) % c, line.getReadIndex());
}

template <typename T> class DelayLineTyped : public testing::Test
{
};

using SampleTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(DelayLineTyped, SampleTypes);

TYPED_TEST(DelayLineTyped, ConstructionPlacesWriteOneDelayAheadOfRead)
{
    DelayLine<TypeParam> line(441, 44100.0f);
    EXPECT_EQ(line.getCapacity(), 882);
    EXPECT_EQ(line.getDelay(), 441);
    EXPECT_EQ(line.getReadIndex(), 0);
    EXPECT_EQ(line.getWriteIndex(), 441);

    DelayLine<TypeParam> standard;
    EXPECT_EQ(standard.getCapacity(), 88200);
    EXPECT_EQ(standard.getDelay(), 44100);
    EXPECT_EQ(standard.getSampleRate(), 44100.0f);
}

TYPED_TEST(DelayLineTyped, AnImpulseComesBackAfterExactlyTheDelay)
{
    for (int32_t delay : {1, 5, 64, 441})
    {
        DelayLine<TypeParam> line(delay, 44100.0f);
        // Run past a few wraps of the ring before the impulse.
        for (int i = 0; i < 3 * line.getCapacity() + 7; ++i)
            step(line, TypeParam(0));
        std::vector<TypeParam> out;
        out.push_back(step(line, TypeParam(1)));
        for (int i = 0; i < 2 * delay; ++i)
            out.push_back(step(line, TypeParam(0)));
        for (int i = 0; i < static_cast<int>(out.size()); ++i)
            EXPECT_EQ(out[static_cast<std::size_t>(i)], i == delay ? TypeParam(1) : TypeParam(0))
                << "delay " << delay << ", sample " << i;
    }
}

// A delay change that fits only moves the read index: echoes already stored are heard at the new
// distance.
TYPED_TEST(DelayLineTyped, ShorterDelayKeepsStoredEchoes)
{
    DelayLine<TypeParam> line(100, 44100.0f);
    step(line, TypeParam(1));
    for (int i = 0; i < 9; ++i)
        step(line, TypeParam(0));
    // The impulse is 10 samples old; with a delay of 30 it plays 20 samples from now.
    line.setDelay(30);
    EXPECT_EQ(line.getCapacity(), 200);
    expectInvariant(line);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(step(line, TypeParam(0)), i == 20 ? TypeParam(1) : TypeParam(0)) << "sample " << i;
}

TYPED_TEST(DelayLineTyped, GrowthDoublesPastTheDelayAndStartsSilent)
{
    DelayLine<TypeParam> line(100, 44100.0f);
    for (int i = 0; i < 300; ++i)
        step(line, TypeParam(1));
    line.setDelay(1000);
    // 200 doubled until it exceeds 1000: 1600.
    EXPECT_EQ(line.getCapacity(), 1600);
    EXPECT_EQ(line.getDelay(), 1000);
    expectInvariant(line);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(step(line, TypeParam(0.5)), TypeParam(0)) << "sample " << i;
    EXPECT_EQ(step(line, TypeParam(0)), TypeParam(0.5));

    // A delay equal to the capacity must grow too: the capacity stays above the delay.
    line.setDelay(1600);
    EXPECT_EQ(line.getCapacity(), 3200);
    expectInvariant(line);
}

// The owner reserves its longest delay where it may allocate; afterwards no delay change up to
// that length touches the memory the audio thread reads.
TYPED_TEST(DelayLineTyped, ReservedLineNeverReallocatesOnDelayChanges)
{
    DelayLine<TypeParam> line(10, 48000.0f);
    line.reserve(9600);
    EXPECT_GT(line.getCapacity(), 9600);
    EXPECT_EQ(line.getDelay(), 10);
    expectInvariant(line);
    const TypeParam* memory = line.getBuffer();
    for (int32_t delay : {9600, 1, 4800, 9599, 0, 9600})
    {
        line.setDelay(delay);
        EXPECT_EQ(line.getBuffer(), memory);
        expectInvariant(line);
    }
    line.reserve(5000);
    EXPECT_EQ(line.getBuffer(), memory);
}

TYPED_TEST(DelayLineTyped, RateChangeKeepsMilliseconds)
{
    DelayLine<TypeParam> line;
    line.setSampleRate(48000.0f);
    EXPECT_EQ(line.getDelay(), 48000);
    EXPECT_EQ(line.getCapacity(), 88200);
    EXPECT_EQ(line.getSampleRate(), 48000.0f);
    expectInvariant(line);

    // 441 samples at 44.1 kHz are 10 ms: 1920 samples at 192 kHz, beyond the old capacity.
    DelayLine<TypeParam> shortLine(441, 44100.0f);
    shortLine.setSampleRate(192000.0f);
    EXPECT_EQ(shortLine.getDelay(), 1920);
    EXPECT_EQ(shortLine.getCapacity(), 3528);
    expectInvariant(shortLine);
}

TYPED_TEST(DelayLineTyped, UnchangedDelayOrRateChangesNothing)
{
    DelayLine<TypeParam> line(50, 44100.0f);
    for (int i = 0; i < 17; ++i)
        step(line, TypeParam(i));
    const int32_t read = line.getReadIndex();
    const int32_t write = line.getWriteIndex();
    line.setDelay(50);
    line.setSampleRate(44100.0f);
    EXPECT_EQ(line.getReadIndex(), read);
    EXPECT_EQ(line.getWriteIndex(), write);
    EXPECT_EQ(line.getBuffer()[50 + 16], TypeParam(16)); // writing started at index 50
}

// A clear leaves the old samples in the ring, so every way of reading must hide them: the line's
// own read, reads at any distance (fractional ones too), the block loop, and a delay made longer
// after the clear. Samples written since come back exactly, and once a whole ring has been written
// nothing is hidden any more.
TYPED_TEST(DelayLineTyped, ClearSilencesEveryReadAndRestartsThePositions)
{
    const TypeParam poison = std::numeric_limits<TypeParam>::quiet_NaN();
    struct Case
    {
        const char* name;
        int32_t delay;  // set after the clear
        bool blockLoop; // processBlock rather than write, read, advance
    };
    const Case cases[] = {{"step", 20, false},
                          {"block loop", 20, true},
                          {"longer after clear", 35, false},
                          {"shorter after clear", 3, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelayLine<TypeParam> line(20, 44100.0f);
        const int32_t capacity = line.getCapacity();
        for (int i = 0; i < 33; ++i)
            step(line, poison);
        line.clear();
        EXPECT_EQ(line.getWriteIndex(), 20);
        EXPECT_EQ(line.getReadIndex(), 0);
        EXPECT_EQ(line.getStepsSinceClear(), 0);
        for (int32_t d = 0; d <= capacity; ++d)
            ASSERT_EQ(line.behind(d), TypeParam(0)) << "distance " << d;
        EXPECT_EQ(Pyrane::readBehindWrite(line, 7.25), TypeParam(0));
        line.setDelay(c.delay);
        ASSERT_EQ(line.getCapacity(), capacity);

        // A ramp of distinct values through two whole rings.
        const auto x = [](int i) { return TypeParam(i + 1); };
        for (int i = 0; i < 2 * capacity; ++i)
        {
            TypeParam y;
            const TypeParam in = x(i);
            if (c.blockLoop)
                line.processBlock(&in, &y, 1, [](TypeParam, TypeParam delayed) { return delayed; });
            else
                y = step(line, in);
            ASSERT_EQ(y, i >= c.delay ? x(i - c.delay) : TypeParam(0)) << "sample " << i;
            // After this step, distance d holds the sample of step i + 1 - d (distance 0: a ring ago).
            for (int32_t d = 0; d <= capacity; ++d)
            {
                const int age = d > 0 ? d : capacity;
                const TypeParam expected = age <= i + 1 ? x(i + 1 - age) : TypeParam(0);
                ASSERT_EQ(line.behind(d), expected) << "sample " << i << ", distance " << d;
            }
        }
        EXPECT_EQ(line.getStepsSinceClear(), capacity);
    }
}

TYPED_TEST(DelayLineTyped, CopiedStateProducesTheSameOutput)
{
    DelayLine<TypeParam> a(37, 44100.0f);
    DelayLine<TypeParam> b(37, 44100.0f);
    for (int i = 0; i < 101; ++i)
        step(a, TypeParam(i % 13) - TypeParam(6));
    b.copyStateFrom(a);
    for (int i = 0; i < 200; ++i)
    {
        const TypeParam x = TypeParam((i * 7) % 11);
        ASSERT_EQ(step(a, x), step(b, x)) << "sample " << i;
    }
}

// Positions of a line of another capacity would point outside this one's buffer.
TYPED_TEST(DelayLineTyped, CopyFromAnotherCapacityIsRefused)
{
    DelayLine<TypeParam> big(1000, 44100.0f);
    DelayLine<TypeParam> small(10, 44100.0f);
    for (int i = 0; i < 1500; ++i)
        step(big, TypeParam(1));
    small.copyStateFrom(big);
    EXPECT_EQ(small.getReadIndex(), 0);
    EXPECT_EQ(small.getWriteIndex(), 10);
    EXPECT_EQ(step(small, TypeParam(0)), TypeParam(0));
}

TYPED_TEST(DelayLineTyped, EmptyLineGrowsFromOneElement)
{
    DelayLine<TypeParam> line(0, 44100.0f);
    EXPECT_EQ(line.getCapacity(), 0);
    line.setDelay(3);
    EXPECT_EQ(line.getCapacity(), 4);
    expectInvariant(line);
    EXPECT_EQ(step(line, TypeParam(1)), TypeParam(0));

    DelayLine<TypeParam> reserved(0, 44100.0f);
    reserved.reserve(0);
    EXPECT_EQ(reserved.getCapacity(), 2);
    EXPECT_EQ(step(reserved, TypeParam(2)), TypeParam(2)); // delay 0 passes the input through
}

struct ToSamplesCase
{
    int32_t amount;
    int32_t unit;
    float rate;
    int32_t expected;
};

class DelayLineToSamples : public testing::TestWithParam<ToSamplesCase>
{
};

TEST_P(DelayLineToSamples, ConvertsAndClamps)
{
    const ToSamplesCase c = GetParam();
    EXPECT_EQ(DelayLine<float>::toSamples(c.amount, c.unit, c.rate), c.expected);
}

INSTANTIATE_TEST_SUITE_P(DelayLine, DelayLineToSamples,
                         testing::Values(ToSamplesCase{1000, 1, 44100.0f, 44100}, ToSamplesCase{10, 1, 44100.0f, 441},
                                         ToSamplesCase{1, 1, 44100.0f, 45}, // ceil(44.1)
                                         ToSamplesCase{2, 2, 48000.0f, 96000}, ToSamplesCase{123, 0, 44100.0f, 123},
                                         ToSamplesCase{5, 3, 44100.0f, 0}, ToSamplesCase{-5, 0, 44100.0f, 0},
                                         ToSamplesCase{-5, 1, 44100.0f, 0}, ToSamplesCase{1000000, 2, 192000.0f, 0}));

TEST(DelayLine, MillisecondLengthsRoundUpInSinglePrecision)
{
    EXPECT_EQ(DelayLine<double>::millisecondsToSamples(10.0f, 44100.0f), 441);
    EXPECT_EQ(DelayLine<double>::millisecondsToSamples(0.0907f, 44100.0f), 4);
    EXPECT_EQ(DelayLine<double>::millisecondsToSamples(-1.0f, 44100.0f), 0);
    EXPECT_EQ(DelayLine<double>::millisecondsToSamples(std::numeric_limits<float>::quiet_NaN(), 44100.0f), 0);
}

} // namespace
