#pragma once

#include "cabinet/RadialIRSet.h"
#include "core/AudioFile.h"
#include "core/PointersArray.h"
#include "core/Result.h"
#include "core/Uncopyable.h"
#include "core/ZipFile.h"

#include <memory>

namespace Pyrane
{

// Reads a microphone-position response set from a ZIP archive: "Config.json" with the grid
// ("IRs"), the render settings ("Render") and the loudspeaker's load ("Load", only required to
// be present), and one WAV per grid point named "P_Z{zz}_X{s}{xx}_W{ww}.wav" (s "C" or "R" for
// angle 0, any other letter for angle 1; radius 00 fills every angle). The decoded responses live
// as long as the handler. Archives come from outside the program's control, so the grid, every
// name and every response is checked before use; a set is complete or not handed out at all.
class Veskar4CabinetHandler : private Uncopyable
{
public:
    explicit Veskar4CabinetHandler(ZipFile& archive);
    virtual ~Veskar4CabinetHandler() = default;

    // {ok, 0, "Not initialized"} after a successful load; the first failure's text otherwise
    // (a failed extraction of "Config.json" leaves the status as it was and returns its own).
    Result load(ZipFile& archive);

    const Result& getStatus() const noexcept { return status; }
    // The loaded set, or null unless the whole archive loaded.
    const RadialIRSet* getIRSet() const noexcept { return complete ? irSet.get() : nullptr; }

private:
    Result fail(const char* text);

    OwnedPointersArray<AudioFile> responses{16};
    std::unique_ptr<RadialIRSet> irSet;
    Result status{true, "Not initialized"};
    bool complete = false;
};

} // namespace Pyrane
