/*
 * Pins down the parts a usage record is built from: fixed-capacity text that shortens long input,
 * a bounded queue that refuses when full, and the conversion of a sample rate to its integer
 * field. Everything runs on one thread, so the queue's results here are exact.
 */
#include <gtest/gtest.h>

#include "online/PluginProcReport.h"

#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace
{

struct TextCase
{
    const char* name;
    std::string text;
    // What must remain after the cut. "abcdefgé" has nine bytes, and cutting at eight would split
    // the é, so seven remain.
    std::string kept;
};

} // namespace

TEST(FixedText, KeepsWhatFitsAndCutsOnlyBetweenCharacters)
{
    // Capacity 8; "é" is two bytes and "€" three.
    const TextCase cases[] = {
        {"empty", "", ""},
        {"fits", "abc", "abc"},
        {"exactly full", "abcdefgh", "abcdefgh"},
        {"one byte too long", "abcdefghi", "abcdefgh"},
        {"two-byte character across the end", "abcdefgé", "abcdefg"},
        {"three-byte character across the end", "abcdef€", "abcdef"},
        {"multi-byte character that fits", "abcde€", "abcde€"},
    };
    for (const TextCase& c : cases)
    {
        const FixedText<8> text(c.text);
        EXPECT_EQ(text.view(), c.kept) << c.name;
        EXPECT_EQ(text.size(), c.kept.size()) << c.name;
    }
    // Assigning shorter text must also shorten the size, or the old tail "cdefgh" would still
    // show.
    FixedText<8> reused("abcdefgh");
    reused.assign("xy");
    EXPECT_EQ(reused.view(), "xy");
}

TEST(PluginProcReportQueue, TakesUpToItsCapacityInOrderAndRefusesTheRest)
{
    PluginProcReportQueue queue(5); // rounded up to 8
    ASSERT_EQ(queue.getCapacity(), 8);
    PluginProcReport record;
    for (int i = 0; i < 8; ++i)
    {
        record.mTotalNumSamples = i;
        record.mUserEmail.assign(std::to_string(i) + "@example.com");
        EXPECT_TRUE(queue.push(record)) << i;
    }
    // The refused record keeps its 99 and is pushed again below, where it must come out unchanged.
    record.mTotalNumSamples = 99;
    EXPECT_FALSE(queue.push(record)) << "a full queue must refuse, not grow";

    PluginProcReport taken;
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE(queue.pop(taken)) << i;
        EXPECT_EQ(taken.mTotalNumSamples, i);
        EXPECT_EQ(taken.mUserEmail.view(), std::to_string(i) + "@example.com");
    }
    EXPECT_FALSE(queue.pop(taken));
    // Freed cells take records again.
    EXPECT_TRUE(queue.push(record));
    ASSERT_TRUE(queue.pop(taken));
    EXPECT_EQ(taken.mTotalNumSamples, 99);
}

TEST(PluginProcReport, TheSampleRateFieldIsWholeHertzOrZero)
{
    // Fractions are cut off, not rounded: 44100.9 gives 44100. Negative, non-finite and too large
    // rates give 0; 4294967296 is 2^32, beyond the signed 32-bit field.
    const std::pair<double, std::int32_t> cases[] = {
        {48000.0, 48000},
        {44100.9, 44100},
        {0.0, 0},
        {2147483000.0, 2147483000},
        {-1.0, 0},
        {4294967296.0, 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [rate, field] : cases)
        EXPECT_EQ(PluginProcReport::sampleRateField(rate), field) << rate;
}
