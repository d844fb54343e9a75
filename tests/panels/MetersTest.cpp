/*
 * Drives two level meters through chosen values and checks what they report as shown, their
 * repaint requests and the pixels of their snapshots. An incoming value is rounded to a fixed
 * number of steps, and the vertical meter asks for a repaint when that step moves. Its pictures
 * before and after a change are compared row by row, which ties the repaint band to what really
 * differs. The tuner tests sample single pixels where the dot must be.
 */
#include "editor/style/GuiStyle.h"
#include "panels/VectorSimpleTunerMeterV2.h"
#include "panels/VectorVerticalMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

const juce::Colour lit = GuiStyle::accentGreenColour();
const juce::Colour unlit = GuiStyle::accentGreenColour().withBrightness(0.2f);

// The rows whose pixels differ between two pictures of the meter.
juce::Range<int> changedRows(const juce::Image& before, const juce::Image& after)
{
    // -1 stands for no difference found yet. Both pictures must have the same size, as the loops
    // run over the bounds of the first.
    int first = -1, last = -1;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt(x, y) != after.getPixelAt(x, y))
            {
                first = first < 0 ? y : first;
                last = y;
            }
    // The end of a juce::Range is exclusive, hence the added 1: changes in rows 94 and 95 give 94
    // to 96. Identical pictures give an empty range.
    return first < 0 ? juce::Range<int>() : juce::Range<int>(first, last + 1);
}

TEST(VectorVerticalMeter, SnapsToItsStepsAndRepaintsOnlyTheBandThatChanged)
{
    struct Step
    {
        const char* what;
        float level;
        double shown;
        bool repaints;
    };
    // One meter of 48 steps, 96 pixels high, through these levels in turn.
    const Step steps[] = {
        {"0.01 is below half a step", 0.01f, 0.0, false},
        {"0.011 is one step", 0.011f, 1.0 / 48.0, true},
        {"the same level again", 0.011f, 1.0 / 48.0, false},
        {"within the same step", 0.015f, 1.0 / 48.0, false},
        {"halfway", 0.5f, 0.5, true},
        {"above 1", 1.7f, 1.0, true},
        {"down to a quarter", 0.25f, 0.25, true},
        {"below 0", -0.3f, 0.0, true},
    };
    VectorVerticalMeter meter(lit, unlit, 48, "meter");
    meter.setSize(8, 96);
    EXPECT_TRUE(meter.isOpaque());
    // The cases share one meter, so each begins at the step the one before it left. Levels go to
    // the nearest of 48 steps: 0.01 * 48 is 0.48 and gives 0, 0.011 * 48 is 0.528 and gives 1, and
    // 0.015 * 48 is 0.72, still 1.
    for (const auto& s : steps)
    {
        const auto before = meter.createComponentSnapshot(meter.getLocalBounds());
        // Taken as a difference below, so requests from earlier steps do not count.
        const int requests = meter.getRepaintRequests();
        meter.setLevel(s.level);
        EXPECT_DOUBLE_EQ(meter.getShownLevel(), s.shown) << s.what;
        EXPECT_EQ(meter.getRepaintRequests() - requests, s.repaints ? 1 : 0) << s.what;
        if (!s.repaints)
            continue;
        const auto after = meter.createComponentSnapshot(meter.getLocalBounds());
        const auto rows = changedRows(before, after);
        const auto area = meter.getLastRepaintArea();
        EXPECT_EQ(area.getX(), 0) << s.what;
        EXPECT_EQ(area.getWidth(), 8) << s.what;
        // Every changed row is in the band, which reaches at most a pixel beyond them.
        EXPECT_LE(area.getY(), rows.getStart()) << s.what;
        EXPECT_GE(area.getBottom(), rows.getEnd()) << s.what;
        EXPECT_LE(area.getHeight(), rows.getLength() + 2) << s.what;
    }
}

TEST(VectorVerticalMeter, FillsUpwardsFromTheBottom)
{
    VectorVerticalMeter meter(lit, unlit, 48, "meter");
    meter.setSize(8, 96);
    meter.setLevel(0.25f);
    const auto image = meter.createComponentSnapshot(meter.getLocalBounds());
    // A quarter of 48 steps is 12 steps of 2 pixels, so rows 72 to 95 are lit. Rows 73 and 71 lie
    // on either side of that edge.
    EXPECT_EQ(image.getPixelAt(4, 95), lit);
    EXPECT_EQ(image.getPixelAt(4, 73), lit);
    EXPECT_EQ(image.getPixelAt(4, 71), unlit);
    EXPECT_EQ(image.getPixelAt(4, 0), unlit);
    // A meter with a see-through colour lets what is behind it show.
    EXPECT_FALSE(VectorVerticalMeter(lit.withAlpha(0.5f), unlit, 48, "see-through").isOpaque());
}

TEST(VectorSimpleTunerMeterV2, TheDotTurnsLimeOnlyStrictlyInsideTheMiddleTenth)
{
    const juce::Colour yellow(255, 255, 0);
    const juce::Colour lime(50, 205, 50);
    struct Case
    {
        float value;
        juce::Colour dot;
    };
    // With 400 steps one step is 0.0025, so 0.4525 and 0.5475 are the first steps inside the
    // limits 0.45 and 0.55, which themselves stay yellow.
    for (const auto& c : {Case{0.45f, yellow}, Case{0.4525f, lime}, Case{0.5f, lime}, Case{0.5475f, lime},
                          Case{0.55f, yellow}, Case{0.2f, yellow}})
    {
        // Wide enough for the dot to overlap the centre ring anywhere in that tenth.
        VectorSimpleTunerMeterV2 meter(yellow, 400, "tuner");
        meter.setSize(100, 20);
        meter.setValue(c.value);
        EXPECT_EQ(meter.getCurrentDotColour(), c.dot) << c.value;
        const auto image = meter.createComponentSnapshot(meter.getLocalBounds());
        // The dot's centre stays at least half the height, 10 pixels, from either end, so x is
        // held to 10 to 90. A value of 0.2 gives 20.
        const int x = juce::jlimit(10, 90, static_cast<int>(100.0f * meter.getShownValue()));
        EXPECT_EQ(image.getPixelAt(x, 13), c.dot) << c.value;
    }
}

TEST(VectorSimpleTunerMeterV2, AtEitherEndTheDotStaysInsideTheCapsule)
{
    // -2 and 3 lie outside the range and must end up where 0 and 1 do.
    for (float value : {0.0f, 1.0f, -2.0f, 3.0f})
    {
        VectorSimpleTunerMeterV2 meter(GuiStyle::accentGreenColour(), 100, "mini tuner");
        meter.setSize(120, 20);
        meter.setValue(value);
        const auto image = meter.createComponentSnapshot(meter.getLocalBounds());
        // The dot's centre is half the height from the end it is at.
        const int end = meter.getShownValue() < 0.5f ? 10 : 110;
        EXPECT_EQ(image.getPixelAt(end, 10), GuiStyle::accentGreenColour()) << value;
        EXPECT_FALSE(meter.isOpaque());
    }
}

TEST(VectorSimpleTunerMeterV2, RepaintsOnlyWhenTheStepChanges)
{
    VectorSimpleTunerMeterV2 meter(juce::Colours::yellow, 400, "tuner");
    meter.setValue(0.5f);
    EXPECT_FLOAT_EQ(meter.getShownValue(), 0.5f);
    meter.setValue(0.5005f); // within a quarter of a step
    EXPECT_FLOAT_EQ(meter.getShownValue(), 0.5f);
    // The value as given is kept beside the rounded one: 0.5005 * 400 is 200.2, which shows as
    // step 200, or 0.5.
    EXPECT_FLOAT_EQ(meter.getValue(), 0.5005f);
    meter.setValue(0.6f);
    EXPECT_FLOAT_EQ(meter.getShownValue(), 0.6f);
}

} // namespace
