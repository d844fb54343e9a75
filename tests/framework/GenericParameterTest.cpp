/*
 * Checks the mapping between a normalized value from 0 to 1 and its text, for label slices, for
 * one numeric range with a unit and for a hand-built list of numeric slices. Each test builds its
 * own mapper, so nothing is shared between them. Before text goes to textToValue the output is
 * preset to -1, which no successful conversion here gives, so a refusal can be seen to leave it
 * untouched.
 */
#include <gtest/gtest.h>

#include "framework/GenericParameter.h"

using Pyrane::GenericParameter;
using Pyrane::ParameterRange;
using Pyrane::ParameterTextToValueMapper;
using Pyrane::String;

TEST(GenericParameter, TwoLabelsSplitTheRangeInHalves)
{
    ParameterTextToValueMapper mapper({String("Off"), String("On")});
    EXPECT_EQ(mapper.toText(0.0f).toStdString(), "Off");
    EXPECT_EQ(mapper.toText(0.5f).toStdString(), "On");
    EXPECT_EQ(mapper.toText(1.0f).toStdString(), "On");
    float value = -1.0f;
    EXPECT_TRUE(mapper.textToValue(String("  ON "), value));
    // Case and outer blanks were ignored, and a label names a whole slice, so its text gives the
    // middle: On covers 0.5 to 1.0, hence 0.75.
    EXPECT_EQ(value, 0.75f);
    value = -1.0f;
    EXPECT_FALSE(mapper.textToValue(String("maybe"), value));
    EXPECT_EQ(value, -1.0f);
}

TEST(GenericParameter, ThreeLabelsEndAtFloatSumsAndExactlyOne)
{
    ParameterTextToValueMapper mapper({String("A"), String("B"), String("C")});
    const auto& slices = mapper.getSlices();
    ASSERT_EQ(slices.size(), 3u);
    const float third = 1.0f / 3.0f;
    EXPECT_EQ(slices[0]->end, third);
    // The comparison is exact, so the end must be the float sum itself. The last end must be 1 and
    // closed, or 1.0 would belong to no slice.
    EXPECT_EQ(slices[1]->end, third + third);
    EXPECT_EQ(slices[2]->end, 1.0f);
    EXPECT_TRUE(slices[2]->closedEnd);
    EXPECT_FALSE(slices[1]->closedEnd);
    EXPECT_EQ(mapper.toText(third).toStdString(), "B"); // an open end belongs to the next slice
}

TEST(GenericParameter, NumericMapperReadsAndWritesItsUnit)
{
    ParameterTextToValueMapper mapper(0.0f, 100.0f, 0, 1, "%");
    EXPECT_EQ(mapper.toTextWithUnit(0.5f).toStdString(), "50.0 %");
    // Numbers outside 0 to 100 are clamped, so 150 gives 1 and -3 gives 0, while 1e1 reads as 10
    // and gives 0.1. A wrong unit or a lone unit is refused.
    const struct
    {
        const char* text;
        bool accepted;
        float value;
    } cases[] = {
        {"25 %", true, 0.25f}, {"150", true, 1.0f},     {"-3", true, 0.0f}, {"1e1", true, 0.1f},
        {"abc", false, -1.0f}, {"12 dB", false, -1.0f}, {"", false, -1.0f}, {"%", false, -1.0f},
    };
    for (const auto& c : cases)
    {
        float value = -1.0f;
        EXPECT_EQ(mapper.textToValue(String(c.text), value), c.accepted) << c.text;
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
}

TEST(GenericParameter, EmptyUnitLeavesNoSpaceAndStripsNothing)
{
    ParameterTextToValueMapper mapper(0.0f, 10.0f, 0, 2, "");
    EXPECT_EQ(mapper.toTextWithUnit(0.5f).toStdString(), "5.00");
    float value = -1.0f;
    EXPECT_TRUE(mapper.textToValue(String("2.5"), value));
    EXPECT_FLOAT_EQ(value, 0.25f);
}

TEST(GenericParameter, NumberBetweenTwoSlicesIsRefused)
{
    // Two slices whose real ranges leave a gap (10..20 is nobody's).
    std::vector<std::unique_ptr<GenericParameter<float>::Slice>> slices;
    slices.push_back(std::make_unique<Pyrane::NumericParameterRangeSlice<float>>(
        0.0f, 0.5f, ParameterRange(0.0f, 10.0f, 0), String("ms"), String("%.0f")));
    slices.push_back(std::make_unique<Pyrane::NumericParameterRangeSlice<float>>(
        0.5f, 1.0f, ParameterRange(20.0f, 30.0f, 0), String("ms"), String("%.0f")));
    ParameterTextToValueMapper mapper(std::move(slices));
    float value = -1.0f;
    EXPECT_FALSE(mapper.textToValue(String("15"), value));
    EXPECT_EQ(value, -1.0f);
    EXPECT_TRUE(mapper.textToValue(String("25"), value));
    // 25 is halfway through 20 to 30, so it lands halfway through that slice: 0.5 + 0.5 * 0.5 =
    // 0.75.
    EXPECT_FLOAT_EQ(value, 0.75f);
    // 40 lies above both ranges and is clamped to the top; only the gap between slices is refused.
    EXPECT_TRUE(mapper.textToValue(String("40"), value));
    EXPECT_EQ(value, 1.0f);
    float real = 0.0f;
    EXPECT_FALSE(mapper.textToRealValue(String("15"), real));
    EXPECT_TRUE(mapper.textToRealValue(String("25"), real));
    EXPECT_EQ(real, 25.0f);
    EXPECT_EQ(mapper.toText(0.75f).toStdString(), "25");
}
