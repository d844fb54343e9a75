/*
 * Times an amplifier at gain 0 and 1 and a pedal at one fixed overdrive setting. The amplifier
 * cases also publish solver iteration counts beside the time, which helps tell whether a slower
 * case is iterating more.
 */
#include "bench/AmpModelBench.h"
#include "models/MaxonOD808Lite.h"
#include "models/VoxAC30.h"

#include <memory>

// The class-A amplifier, full chain, clean and at full gain, with both triode stages' Newton
// iterations (and the most any sample took); the overdrive pedal, which solves nothing.

namespace
{

using PyraneLib::MaxonOD808Lite;
using PyraneLib::VoxAC30;

void runVox(benchmark::State& state, float gain)
{
    auto model = std::make_unique<VoxAC30>(static_cast<float>(AmpModelBench::modelRate));
    model->setParameter(VoxAC30::circuitModeParameter, 0.0f);
    model->setParameter(VoxAC30::gain, gain);
    model->setParameter(VoxAC30::tremoloDepth, 0.5f);
    // Cleared after the parameters are set and before any block runs, so the counts read below
    // cover only the processing.
    model->clearIterationStatistics();
    AmpModelBench::processBlocks(state, *model);
    const VoxAC30::IterationStatistics& first = model->getFirstStageIterations();
    const VoxAC30::IterationStatistics& second = model->getSecondStageIterations();
    // The prefixes keep the two stages' counters apart, as both go into the same state.
    AmpModelBench::reportIterations(state, first.histogram, "first_");
    AmpModelBench::reportIterations(state, second.histogram, "second_");
    state.counters["first_newton_max"] = first.maximum;
    state.counters["second_newton_max"] = second.maximum;
}

void BM_VoxAC30Clean48kX4(benchmark::State& s)
{
    runVox(s, 0.0f);
}
BENCHMARK(BM_VoxAC30Clean48kX4);

void BM_VoxAC30FullGain48kX4(benchmark::State& s)
{
    runVox(s, 1.0f);
}
BENCHMARK(BM_VoxAC30FullGain48kX4);

void BM_MaxonOD808Lite48kX4(benchmark::State& s)
{
    auto model = std::make_unique<MaxonOD808Lite>(static_cast<float>(AmpModelBench::modelRate));
    model->setParameter(MaxonOD808Lite::overdrive, 0.7f);
    AmpModelBench::processBlocks(s, *model);
}
BENCHMARK(BM_MaxonOD808Lite48kX4);

} // namespace
