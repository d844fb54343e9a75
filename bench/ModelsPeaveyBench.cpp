/*
 * Runs the same measurement on this model at both ends of its lead gain, 0 and 1. The lambda
 * captures the gain by value and fixes circuit mode at 0, leaving gain as the only difference
 * between cases.
 */
#include "bench/AmpModelBench.h"
#include "models/Peavey5150.h"

// The Peavey 5150 model, full chain, clean and at full gain.

namespace
{

using PyraneLib::Peavey5150;

void runPeavey(benchmark::State& state, float gain)
{
    AmpModelBench::run<Peavey5150>(state,
                                   [gain](Peavey5150& model)
                                   {
                                       model.setParameter(Peavey5150::circuitModeParameter, 0.0f);
                                       model.setParameter(Peavey5150::leadGain, gain);
                                   });
}

void BM_Peavey5150Clean48kX4(benchmark::State& s)
{
    runPeavey(s, 0.0f);
}
BENCHMARK(BM_Peavey5150Clean48kX4);

void BM_Peavey5150HighGain48kX4(benchmark::State& s)
{
    runPeavey(s, 1.0f);
}
BENCHMARK(BM_Peavey5150HighGain48kX4);

} // namespace
