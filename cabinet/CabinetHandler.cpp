/*
 * Loads the microphone-position response set from the compiled-in archive, registers the built-in
 * cabinets under keys from "Cab 1" on, and derives for each the correction that gives the set's
 * blend at one reference position that cabinet's magnitudes. The constructor's order matters,
 * since the corrections need both the set and the registered responses. The maps hold raw pointers
 * that the destructor frees.
 */
#include "cabinet/CabinetHandler.h"

#include "cabinet/BuiltInCabinetData.h"
#include "cabinet/MinimumPhaseCorrection.h"
#include "cabinet/RadialGridPosition.h"
#include "core/ZipFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pyrane
{

namespace
{
// The reference microphone position of the corrections, as the engine's normalised pad values
// x 0.3, y 0.5 map it.
constexpr float referenceX = -0.4f, referenceY = 0.0f;
const char* const customCategory = "Custom Tones";
} // namespace

// samples is declared before count and so initialised first; its size is therefore clamped from
// count_ again, not read from the member.
BuiltInIR::BuiltInIR(const String& name_, const String& category_, const float* source, int count_, float rate_,
                     bool normalise)
    : name(name_), category(category_), samples(new float[static_cast<std::size_t>(std::max(0, count_))]),
      count(std::max(0, count_)), rate(rate_)
{
    std::copy(source, source + count, samples.get());
    if (!normalise || count == 0)
        return;
    const auto [lo, hi] = std::minmax_element(samples.get(), samples.get() + count);
    const float peak = std::max(std::fabs(*lo), std::fabs(*hi));
    // A silent response stays as it is, which avoids a division by zero; a peak of 0.5 doubles
    // every sample.
    if (peak > 0.0f)
        for (int i = 0; i < count; ++i)
            samples[static_cast<std::size_t>(i)] *= 1.0f / peak;
}

CabinetHandler::CabinetHandler()
{
    ZipFile archive(BuiltInCabinetData::archive(), BuiltInCabinetData::archiveSize());
    irSetLoader = std::make_unique<Veskar4CabinetHandler>(archive);

    categories.add(customCategory);
    for (int i = 0; i < BuiltInCabinetData::responseCount; ++i)
    {
        const BuiltInCabinetData::Response r = BuiltInCabinetData::response(i);
        const bool matching = i < 3;
        builtInIRs.put(String("Cab ") + (i + 1), new BuiltInIR(r.name, matching ? String("") : String(customCategory),
                                                               r.samples, r.length, 44100.0f, matching));
    }

    const RadialIRSet* set = irSetLoader->getIRSet();
    // Without a set the cabinets stay listed but have no corrections, so getCorrectionTable
    // returns null for every key.
    if (set == nullptr)
        return;
    const auto ns = static_cast<std::size_t>(set->ns);
    RadialGridPosition reference;
    reference.update(*set, referenceX, referenceY, 0.0f, 0.0f);
    std::vector<float> rendered(ns), target(ns);
    reference.blend(*set, rendered.data());
    for (const auto& entry : builtInIRs)
    {
        const BuiltInIR& ir = *entry.value;
        // target is reused, so it is cleared first: a response shorter than ns must not keep the
        // previous cabinet's tail. A longer one is cut at ns.
        std::fill(target.begin(), target.end(), 0.0f);
        std::copy(ir.samples.get(), ir.samples.get() + std::min<std::size_t>(ns, static_cast<std::size_t>(ir.count)),
                  target.begin());
        auto* table = new float[ns]();
        computeMinimumPhaseCorrection(table, rendered.data(), target.data(), set->ns);
        correctionTables.put(entry.key, table);
    }
}

CabinetHandler::~CabinetHandler()
{
    for (const auto& entry : builtInIRs)
        delete entry.value;
    for (const auto& entry : correctionTables)
        delete[] entry.value;
}

const float* CabinetHandler::getCorrectionTable(const String& key) const noexcept
{
    const auto* e = correctionTables.findEntry(key);
    return e != nullptr ? e->value : nullptr;
}

} // namespace Pyrane
