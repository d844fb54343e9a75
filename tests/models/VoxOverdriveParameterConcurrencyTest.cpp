/*
 * Runs a model's process() on the test thread while a second thread keeps calling setParameter()
 * on the same object. Both threads share the model and one atomic flag, which ends the knob loop
 * once 200 blocks are done.
 */
#include "models/MaxonOD808Lite.h"
#include "models/VoxAC30.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using PyraneLib::MaxonOD808Lite;
using PyraneLib::VoxAC30;

// A control thread turns every knob while the audio thread processes: under ThreadSanitizer no
// access may race, and the output stays finite.
template <typename Model> void turnKnobsWhileProcessing(Model& model, int parameterCount)
{
    std::atomic<bool> done{false};
    std::thread control(
        [&]
        {
            int round = 0;
            while (!done.load(std::memory_order_acquire))
            {
                // Starts at 1, so parameter 0 keeps its constructed value. The steps of 7 modulo
                // 11 take each knob through 0.0 to 1.0 in jumps: knob 1 gets 0.1, 0.8, 0.4.
                for (int index = 1; index < parameterCount; ++index)
                    model.setParameter(index, static_cast<float>((round * 7 + index) % 11) / 10.0f);
                ++round;
            }
        });
    std::vector<double> x(256), y(256);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5 * std::sin(0.03 * static_cast<double>(i));
    bool finite = true;
    for (int block = 0; block < 200; ++block)
    {
        model.process(x.data(), y.data(), static_cast<int>(x.size()));
        for (const double v : y)
            finite = finite && std::isfinite(v);
    }
    // Must come before join(), or the knob loop would never end.
    done.store(true, std::memory_order_release);
    control.join();
    EXPECT_TRUE(finite);
}

TEST(VoxOverdriveParameterConcurrency, KnobsMoveWhileProcessing)
{
    auto pedal = std::make_unique<MaxonOD808Lite>(96000.0f);
    turnKnobsWhileProcessing(*pedal, MaxonOD808Lite::parameterTotal);
    auto amplifier = std::make_unique<VoxAC30>(96000.0f);
    turnKnobsWhileProcessing(*amplifier, VoxAC30::parameterTotal);
}

} // namespace
