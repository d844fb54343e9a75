#pragma once

#include "cabinet/RadialIRSet.h"
#include "cabinet/Veskar4CabinetHandler.h"
#include "core/LinkedHashMap.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Uncopyable.h"

#include <memory>

namespace Pyrane
{

// One of the twenty built-in cabinet responses.
class BuiltInIR
{
public:
    // Copies count samples; with normalise the peak magnitude becomes 1.
    BuiltInIR(const String& name, const String& category, const float* samples, int count, float rate, bool normalise);
    virtual ~BuiltInIR() = default;

    BuiltInIR(const BuiltInIR&) = delete;
    BuiltInIR& operator=(const BuiltInIR&) = delete;

    const String name;
    const String category; // empty: no group
    const std::unique_ptr<float[]> samples;
    const int count;
    const float rate;
};

// The process-wide store of the built-in cabinets: the microphone-position response set loaded
// from the compiled-in archive, "Cab 1" to "Cab 20" with their names and categories, and for each
// a minimum-phase correction response that gives the microphone-position engine that cabinet's
// magnitude response at the reference position (X -0.4, Y 0, Z 0, W 0). Built on first use (the
// first processor of the process), read-only afterwards, so audio threads share it without locks.
class CabinetHandler : public Singleton<CabinetHandler>, private Uncopyable
{
public:
    ~CabinetHandler();

    const LinkedHashMap<String, BuiltInIR*>& getBuiltInIRs() const noexcept { return builtInIRs; }
    const Set<String>& getCategories() const noexcept { return categories; }
    // The response set, or null if the compiled-in archive failed to load (it never does).
    const RadialIRSet* getIRSet() const noexcept { return irSetLoader->getIRSet(); }
    // ns samples for a built-in key, or null for any other key.
    const float* getCorrectionTable(const String& key) const noexcept;

private:
    friend class Singleton<CabinetHandler>;
    CabinetHandler();

    std::unique_ptr<Veskar4CabinetHandler> irSetLoader;
    LinkedHashMap<String, BuiltInIR*> builtInIRs{16, 0.75f};
    LinkedHashMap<String, float*> correctionTables{16, 0.75f};
    Set<String> categories{16};
};

} // namespace Pyrane
