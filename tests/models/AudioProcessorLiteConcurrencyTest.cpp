/*
 * Checks that a model can be reconfigured from one thread while another processes audio, with each
 * block run entirely in a single state and mode. All gains are 1 and the input is constant 1, so
 * the output names the path taken: 1 for bypass, -2 for the full chain, 2 for the preamp alone and
 * -1 for the power amp alone. A block that mixes values was torn.
 */
#include "models/AmpSimulatorProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace
{

// Doubles in the preamp, negates in the power amp: each block shows which entry and mode it ran.
class Doubler : public PyraneLib::AmpSimulatorProcessor<double>
{
public:
    Doubler() : AmpSimulatorProcessor<double>(48000.0f, 1)
    {
        preampGain = 1.0;
        powerAmpGain = 1.0;
        fullChainGain = 1.0;
    }
    // The index is ignored, so any parameter acts as the status.
    void setParameter(int, float value) override { applyStatus(value); }
    void processPreamp(const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = 2.0 * in[i];
    }
    void processPowerAmp(const double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = -in[i];
    }
};

TEST(AudioProcessorLiteConcurrency, StateAndModeChangesNeverTearABlock)
{
    Doubler model;
    std::atomic<bool> done{false};
    std::thread control(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
            {
                model.setState(i % 3 == 0 ? 11 : 10);
                model.setParameter(0, i % 5 == 0 ? 0.0f : 1.0f);
                model.setCircuitMode(i % 3);
            }
            done.store(true);
        });

    std::array<double, 32> in{}, out{};
    in.fill(1.0);
    int blocks = 0;
    // Runs at least 100 blocks even if the control thread finishes early.
    while (!done.load() || blocks < 100)
    {
        model.process(in.data(), out.data(), static_cast<int>(in.size()));
        ++blocks;
        const double first = out[0];
        ASSERT_TRUE(first == 1.0 || first == 2.0 || first == -1.0 || first == -2.0) << first;
        for (const double v : out)
            ASSERT_EQ(v, first);
    }
    control.join();
}

} // namespace
