/*
 * Times one amplifier model at lead gain 0 and 1 through a shared helper. Circuit mode is set to 0
 * in both cases, so a difference between the two figures comes from the gain alone.
 */
#include "bench/AmpModelBench.h"
#include "models/EVH5150III.h"

// The EVH 5150 III model, full chain, clean and at full gain.

namespace
{

using PyraneLib::EVH5150III;

void runEVH(benchmark::State& state, float gain)
{
    AmpModelBench::run<EVH5150III>(state,
                                   [gain](EVH5150III& model)
                                   {
                                       model.setParameter(EVH5150III::circuitModeParameter, 0.0f);
                                       model.setParameter(EVH5150III::leadGain, gain);
                                   });
}

void BM_EVH5150IIIClean48kX4(benchmark::State& s)
{
    runEVH(s, 0.0f);
}
BENCHMARK(BM_EVH5150IIIClean48kX4);

void BM_EVH5150IIIHighGain48kX4(benchmark::State& s)
{
    runEVH(s, 1.0f);
}
BENCHMARK(BM_EVH5150IIIHighGain48kX4);

} // namespace
