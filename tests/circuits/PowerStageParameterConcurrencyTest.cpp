#include "circuits/ParametricPushPullPentodeCoupledStages.h"
#include "circuits/PowerTubeCurves.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace PyraneLib;

// The amplifier's knobs move the bias and the tube type from their own thread while the audio
// thread processes: every value the audio thread sees is one that was set, and the output stays
// finite.
TEST(PowerStageParameterConcurrency, ControlsMoveWhileProcessing)
{
    ParametricPushPullPentodeCoupledStages stage(pushPullComponents(evh5150IIIPowerTube), 1, -49.0, -1.06, 176400.0,
                                                 false, false);
    loadPowerTubeCurves(stage, evh5150IIIPowerTubeCurves());
    stage.setSupply(0.0);

    std::atomic<bool> done{false};
    std::thread knobs([&] {
        for (int n = 0; n < 20000; ++n)
        {
            const double v = (n % 101) / 100.0;
            stage.setParameter(n % 3, v);
            stage.setPentodeType(n % 3);
        }
        done.store(true);
    });
    bool finite = true;
    long samples = 0;
    while (!done.load() || samples < 20000)
    {
        finite = finite && std::isfinite(stage.processSample(10.0 * std::sin(0.01 * static_cast<double>(samples))));
        const int type = stage.getPentodeType();
        finite = finite && type >= 0 && type <= 2;
        const double main = stage.getBiasMain();
        finite = finite && main >= -60.0 && main <= -30.0;
        ++samples;
    }
    knobs.join();
    EXPECT_TRUE(finite);
}
