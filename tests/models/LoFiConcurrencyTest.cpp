#include "models/LoFi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using PyraneLib::LoFi;

// Knob sweeps on a control thread while the audio thread processes: every block runs one whole
// design, so the output stays finite and bounded (a torn set of coefficients can go unstable).
TEST(LoFiConcurrency, KnobSweepsWhileProcessing)
{
    LoFi model(96000.0f);
    model.prepare(96000.0f);
    std::atomic<bool> done{false};
    std::thread control(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
            {
                model.setParameter(LoFi::frequency, static_cast<float>(i % 101) / 100.0f);
                model.setParameter(LoFi::gain, static_cast<float>(i % 37) / 36.0f);
            }
            done = true;
        });
    std::vector<double> buffer(64);
    double phase = 0.0;
    while (!done)
    {
        for (double& v : buffer)
        {
            v = std::sin(phase);
            phase += 0.03;
        }
        model.process(buffer.data(), buffer.data(), 64);
        for (double v : buffer)
            ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0);
    }
    control.join();
}
