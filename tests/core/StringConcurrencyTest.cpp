#include "core/Array.h"
#include "core/String.h"

#include <gtest/gtest.h>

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

TEST(StringConcurrency, LastHolderOnAnyThreadFreesTheBuffer)
{
    for (int round = 0; round < 200; ++round)
    {
        String* a = new String(String("round ") + round);
        String* b = new String(*a);
        std::thread first([a] { delete a; });
        std::thread second([b] { delete b; });
        first.join();
        second.join();
    }
    SUCCEED(); // the sanitizers report a double free or a leak
}
