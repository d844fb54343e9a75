#include "bench/AmpModelBench.h"
#include "models/Malvorn.h"

// The distortion pedal at its lowest and highest gain, and at full gain with the boost in front.

namespace
{

using PyraneLib::Malvorn;

void runMalvorn(benchmark::State& state, float gain, float focus)
{
    AmpModelBench::run<Malvorn>(state,
                                [=](Malvorn& pedal)
                                {
                                    pedal.setParameter(Malvorn::gain, gain);
                                    pedal.setParameter(Malvorn::focus, focus);
                                });
}

void BM_MalvornGain0At48kX4(benchmark::State& s)
{
    runMalvorn(s, 0.0f, 0.0f);
}
BENCHMARK(BM_MalvornGain0At48kX4);

void BM_MalvornGain1At48kX4(benchmark::State& s)
{
    runMalvorn(s, 1.0f, 0.0f);
}
BENCHMARK(BM_MalvornGain1At48kX4);

void BM_MalvornGain1FocusAt48kX4(benchmark::State& s)
{
    runMalvorn(s, 1.0f, 1.0f);
}
BENCHMARK(BM_MalvornGain1FocusAt48kX4);

} // namespace
