#include "core/Array.h"
#include "core/String.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

using Pyrane::String;

// Strings sharing one buffer are copied and destroyed on the audio, message and report threads
// at once; the count must come back exactly and the buffer be freed once.
TEST(StringConcurrency, SharedBufferSurvivesCopiesOnManyThreads)
{
    const String shared("a text shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(
            [&shared]
            {
                Pyrane::Array<String> held;
                for (int i = 0; i < 5000; ++i)
                {
                    held.add(shared);
                    String copy = held[held.size() - 1];
                    if (held.size() > 16)
                        held.removeRange(0, 8, false);
                    ASSERT_TRUE(copy.equals(shared));
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared.getCharPointer()->getReferenceCount(), 1);
}

// Two holders of one buffer let go on two threads at once. Each thread reads the whole text
// first; in every other round a third holder looks on and must find the count back at its own
// one (no decrement lost) and the text whole. Without it the last to let go frees the buffer,
// whichever thread that is (the sanitizers report a double free or a leak).
TEST(StringConcurrency, HoldersLettingGoOnTwoThreadsLeaveTheCountExact)
{
    for (int round = 0; round < 400; ++round)
    {
        SCOPED_TRACE(round);
        String* a = new String(String("round ") + round);
        String* b = new String(*a);
        const std::string expected = "round " + std::to_string(round);
        std::optional<String> onlooker;
        if (round % 2 == 0)
            onlooker.emplace(*a);
        std::string seenA, seenB;
        std::thread first(
            [a, &seenA]
            {
                seenA = a->toStdString();
                delete a;
            });
        std::thread second(
            [b, &seenB]
            {
                seenB = b->toStdString();
                delete b;
            });
        first.join();
        second.join();
        EXPECT_EQ(seenA, expected);
        EXPECT_EQ(seenB, expected);
        if (onlooker)
        {
            EXPECT_EQ(onlooker->getCharPointer()->getReferenceCount(), 1);
            EXPECT_EQ(onlooker->toStdString(), expected);
        }
    }
}
