/*
 * Checks a play head whose position carries a tempo, 120 bpm until setTempo changes it, and leaves
 * every other optional field empty.
 */
#include <gtest/gtest.h>

#include "framework/juce_ext/StandaloneBasicAudioPlayHead.h"

using Pyrane::juce_ext::StandaloneBasicAudioPlayHead;

TEST(StandaloneBasicAudioPlayHead, ReportsOnlyItsTempo)
{
    const StandaloneBasicAudioPlayHead head;
    const auto position = head.getPosition();
    ASSERT_TRUE(position.hasValue());
    // The next line dereferences the tempo, so a missing one has to end the test here.
    ASSERT_TRUE(position->getBpm().hasValue());
    EXPECT_DOUBLE_EQ(*position->getBpm(), 120.0);
    EXPECT_FALSE(position->getTimeInSamples().hasValue());
    EXPECT_FALSE(position->getTimeInSeconds().hasValue());
    EXPECT_FALSE(position->getPpqPosition().hasValue());
    EXPECT_FALSE(position->getPpqPositionOfLastBarStart().hasValue());
    EXPECT_FALSE(position->getBarCount().hasValue());
    EXPECT_FALSE(position->getTimeSignature().hasValue());
    EXPECT_FALSE(position->getLoopPoints().hasValue());
    EXPECT_FALSE(position->getFrameRate().hasValue());
    EXPECT_FALSE(position->getHostTimeNs().hasValue());
    EXPECT_FALSE(position->getEditOriginTime().hasValue());
    EXPECT_FALSE(position->getIsPlaying());
    EXPECT_FALSE(position->getIsRecording());
    EXPECT_FALSE(position->getIsLooping());
}

TEST(StandaloneBasicAudioPlayHead, EachKeepsItsOwnTempoThatFollowsTheSetter)
{
    StandaloneBasicAudioPlayHead head, other;
    head.setTempo(90.0);
    EXPECT_DOUBLE_EQ(*head.getPosition()->getBpm(), 90.0);
    // Still at 120 after the other head went to 90, so the tempo is not shared between instances.
    EXPECT_DOUBLE_EQ(*other.getPosition()->getBpm(), 120.0);
    EXPECT_FALSE(head.canControlTransport());
    // The head reports that it cannot control the transport, so a play request must leave the next
    // position stopped.
    head.transportPlay(true);
    EXPECT_FALSE(head.getPosition()->getIsPlaying());
}
