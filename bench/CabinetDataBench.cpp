// Start-up cost of the built-in cabinets: loading the response-set archive, one correction
// response, and the whole first construction of the process-wide handler.
#include "cabinet/BuiltInCabinetData.h"
#include "cabinet/CabinetHandler.h"
#include "cabinet/MinimumPhaseCorrection.h"
#include "cabinet/RadialGridPosition.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Pyrane;

static void BM_CabinetArchiveLoad(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Built inside the loop so that opening the archive counts too, and declared before the
        // handler so that it outlives the handler that was given it.
        ZipFile archive(BuiltInCabinetData::archive(), BuiltInCabinetData::archiveSize());
        Veskar4CabinetHandler handler(archive);
        benchmark::DoNotOptimize(handler.getIRSet());
    }
}
BENCHMARK(BM_CabinetArchiveLoad)->Unit(benchmark::kMillisecond);

static void BM_CabinetCorrection(benchmark::State& state)
{
    ZipFile archive(BuiltInCabinetData::archive(), BuiltInCabinetData::archiveSize());
    Veskar4CabinetHandler handler(archive);
    // A reference into the handler's set, so the handler has to stay alive for the whole run.
    const RadialIRSet& set = *handler.getIRSet();
    RadialGridPosition reference;
    reference.update(set, -0.4f, 0.0f, 0.0f, 0.0f);
    std::vector<float> rendered(static_cast<std::size_t>(set.ns)), target(rendered.size()), out(rendered.size());
    reference.blend(set, rendered.data());
    const auto cab = BuiltInCabinetData::response(4);
    // The copy has no bound of its own: cab.length must not exceed set.ns, the size of target. A
    // shorter response leaves the zeros from the vector's construction behind it.
    std::copy(cab.samples, cab.samples + cab.length, target.begin());
    for (auto _ : state)
    {
        computeMinimumPhaseCorrection(out.data(), rendered.data(), target.data(), set.ns);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CabinetCorrection)->Unit(benchmark::kMicrosecond);

// Once per process: the figure is the first construction.
static void BM_CabinetHandlerFirstUse(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(&CabinetHandler::getInstance());
}
// One iteration is forced because Google Benchmark would otherwise repeat the loop and average the
// construction with calls that return the existing object.
BENCHMARK(BM_CabinetHandlerFirstUse)->Unit(benchmark::kMillisecond)->Iterations(1);
