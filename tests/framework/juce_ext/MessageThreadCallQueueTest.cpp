/*
 * Checks that calls posted to a bounded queue run on the message thread, either by its timer while
 * messages are pumped or through runPending, and that post answers false once the queue is full or
 * shut down. The calls capture locals of the test by reference, so those must outlive any call
 * still waiting.
 */
#include <gtest/gtest.h>

#include "framework/juce_ext/MessageThreadCallQueue.h"
#include "tests/framework/juce_ext/TestApplication.h"

#include <atomic>
#include <thread>

using Pyrane::juce_ext::MessageThreadCallQueue;
using PyraneTest::pumpMessages;
using PyraneTest::TestApplication;

TEST(MessageThreadCallQueue, CallsPostedOnAnotherThreadRunOnTheMessageThreadByItsTimer)
{
    MessageThreadCallQueue queue(16);
    std::atomic<int> ran{0};
    juce::Thread::ThreadID where = nullptr;
    std::thread audio(
        [&]
        {
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(queue.post(
                    [&]
                    {
                        ++ran;
                        where = juce::Thread::getCurrentThreadId();
                    }));
        });
    audio.join();
    // Posting only queues: nothing ran on the posting thread, and no messages have been pumped
    // yet.
    EXPECT_EQ(ran.load(), 0);
    pumpMessages();
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(where, juce::Thread::getCurrentThreadId());
}

TEST(MessageThreadCallQueue, ShutdownDropsWaitingCallsAndRefusesNewOnes)
{
    MessageThreadCallQueue queue(16);
    int ran = 0;
    queue.post([&ran] { ++ran; });
    queue.shutdown();
    EXPECT_FALSE(queue.post([&ran] { ++ran; }));
    queue.runPending();
    pumpMessages(30);
    EXPECT_EQ(ran, 0);
    queue.shutdown(); // twice is harmless
}

TEST(MessageThreadCallQueue, ACallMayShutItsQueueDown)
{
    MessageThreadCallQueue queue(16);
    int ran = 0;
    queue.post(
        [&]
        {
            ++ran;
            queue.shutdown();
        });
    // Adding 10 makes a wrong run visible: 11 would mean this call survived the shutdown made by
    // the one before it.
    queue.post([&ran] { ran += 10; });
    queue.runPending();
    EXPECT_EQ(ran, 1);
}

TEST(MessageThreadCallQueue, AFullQueueRefuses)
{
    MessageThreadCallQueue queue(2);
    int ran = 0;
    EXPECT_TRUE(queue.post([&ran] { ++ran; }));
    EXPECT_TRUE(queue.post([&ran] { ++ran; }));
    EXPECT_FALSE(queue.post([&ran] { ++ran; }));
    queue.runPending();
    EXPECT_EQ(ran, 2);
}
