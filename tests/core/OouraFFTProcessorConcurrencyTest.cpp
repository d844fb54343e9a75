/*
 * Eight threads each run 20 rounds of building a transform, sending a unit impulse forward and
 * back in place, and counting wrong values in a shared atomic that is read after the join.
 */
#include "core/OouraFFTProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Many threads sizing their own transforms at once share the process-wide plans; each must get
// working plans and transform independently of the others.
TEST(OouraFFTProcessorConcurrency, ThreadsSizingAtOnceGetWorkingPlans)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [t, &failures]
            {
                for (int round = 0; round < 20; ++round)
                {
                    // Sizes run from 2 to 4096. Thread 7 in round 5 has 12 % 12 = 0 and wraps to
                    // size 2.
                    const std::size_t n = std::size_t{2} << ((t + round) % 12);
                    Pyrane::OouraFFTProcessor fft(n);
                    std::vector<double> data(n + 2, 0.0);
                    data[0] = 1.0;
                    fft.performRealForward(data.data());
                    // An impulse at sample 0 has R[k] = 1 and S[k] = 0 in every bin, so exact
                    // comparison works.
                    for (std::size_t k = 0; k <= n / 2; ++k)
                        if (data[2 * k] != 1.0 || data[2 * k + 1] != 0.0)
                            ++failures;
                    fft.performRealInverse(data.data());
                    if (data[0] != 1.0)
                        ++failures;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
