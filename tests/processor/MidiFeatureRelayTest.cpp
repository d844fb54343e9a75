/*
 * Follows MIDI features from `post`, which only queues them, to `drain`, which hands them to a
 * target. Tap times go through a TapTempo kept by the caller, so they add up over several drains.
 * The constructor flag tells the standalone program from the plug-in, and `post` returns whether
 * the feature was taken.
 */
#include <gtest/gtest.h>

#include "framework/TapTempo.h"
#include "processor/MidiFeatureRelay.h"
#include "tests/support/AllocationCounter.h"

#include <vector>

namespace
{

struct Recorder : MidiFeatureRelay::Target
{
    void toggleTunerPopup() override
    {
        shown = !shown;
        ++toggles;
    }
    void setPresetTempo(double bpm) override { tempi.push_back(bpm); }

    bool shown = false;
    int toggles = 0;
    std::vector<double> tempi;
};

} // namespace

TEST(MidiFeatureRelay, ThreeTapsHalfASecondApartSetTheTempoInTheStandaloneProgram)
{
    MidiFeatureRelay relay(true);
    Pyrane::TapTempo taps = Pyrane::TapTempo::makeDefault();
    Recorder target;
    // Times are in milliseconds. Taps 500 apart give 60000 / 500 = 120 beats per minute, and the
    // first two taps yield no tempo yet.
    EXPECT_TRUE(relay.post(MidiFeatureRelay::tapTempoFeature, 10000));
    relay.drain(target, taps);
    EXPECT_TRUE(relay.post(MidiFeatureRelay::tapTempoFeature, 10500));
    relay.drain(target, taps);
    EXPECT_TRUE(target.tempi.empty());
    EXPECT_TRUE(relay.post(MidiFeatureRelay::tapTempoFeature, 11000));
    relay.drain(target, taps);
    ASSERT_EQ(target.tempi.size(), 1u);
    EXPECT_DOUBLE_EQ(target.tempi[0], 120.0);
}

TEST(MidiFeatureRelay, TapsDoNothingInThePlugIn)
{
    MidiFeatureRelay relay(false);
    Pyrane::TapTempo taps = Pyrane::TapTempo::makeDefault();
    Recorder target;
    for (int64_t t : {10000, 10500, 11000})
        EXPECT_FALSE(relay.post(MidiFeatureRelay::tapTempoFeature, t));
    // Draining after the refusals proves that nothing was queued despite the false results.
    relay.drain(target, taps);
    EXPECT_TRUE(target.tempi.empty());
}

TEST(MidiFeatureRelay, TunerTogglesShowThenHide)
{
    MidiFeatureRelay relay(false);
    Pyrane::TapTempo taps = Pyrane::TapTempo::makeDefault();
    Recorder target;
    EXPECT_TRUE(relay.post(MidiFeatureRelay::tunerToggleFeature, 0));
    relay.drain(target, taps);
    EXPECT_TRUE(target.shown);
    EXPECT_TRUE(relay.post(MidiFeatureRelay::tunerToggleFeature, 0));
    relay.drain(target, taps);
    EXPECT_FALSE(target.shown);
    EXPECT_EQ(target.toggles, 2);
    EXPECT_FALSE(relay.post(0x10000, 0)); // a preset feature is the framework's
}

TEST(MidiFeatureRelay, TapsQueuedWhileTheMessageThreadIsBusyArriveInOrder)
{
    MidiFeatureRelay relay(true);
    Pyrane::TapTempo taps = Pyrane::TapTempo::makeDefault();
    Recorder target;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(relay.post(MidiFeatureRelay::tapTempoFeature, 20000 + 400 * i));
    // One drain handles all five taps. Their spacing of 400 gives 60000 / 400 = 150, so the times
    // given to `post` count, not the time of draining.
    relay.drain(target, taps);
    ASSERT_FALSE(target.tempi.empty());
    EXPECT_DOUBLE_EQ(target.tempi.back(), 150.0);
    // A full ring drops further taps instead of waiting or allocating.
    int taken = 0;
    for (int i = 0; i < 40; ++i)
        taken += relay.post(MidiFeatureRelay::tapTempoFeature, 30000 + i) ? 1 : 0;
    // The drain above emptied the ring, so it takes 16 of the 40 taps and refuses the other 24.
    EXPECT_EQ(taken, 16);
}

TEST(MidiFeatureRelay, PostingAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    MidiFeatureRelay relay(true);
    // Starts after the relay is built, so only the two posts are counted.
    const AllocationCounter counter;
    relay.post(MidiFeatureRelay::tunerToggleFeature, 0);
    relay.post(MidiFeatureRelay::tapTempoFeature, 1000);
    EXPECT_EQ(counter.count(), 0);
}
