/*
 * Turns a ZIP archive into a grid of pointers to decoded responses. The configuration is read
 * first, because its grid sizes decide how many slots exist, which file names are valid and how
 * many samples each response needs. Each matching WAV is then decoded into an object the handler
 * owns, and its samples are entered in the slot its name gives. The set becomes available only
 * after every slot is filled and the render settings are copied.
 */
#include "cabinet/Veskar4CabinetHandler.h"

#include "core/JSON.h"
#include "core/Variant.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Pyrane
{

namespace
{
// Far beyond any measured set, small enough that a crafted header cannot ask for a huge table.
constexpr int maxSlots = 1 << 16;
constexpr int maxSamples = 1 << 16;
constexpr std::size_t nameLength = 18; // "P_Z00_XL01_W02.wav"

// Needs two readable characters. "07" gives 7, while "+3" or "1a" gives -1, which callers treat as
// a bad name.
int parseTwoDigits(const char* text) noexcept
{
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

bool readInt(const Variant& object, const char* name, int& out)
{
    const Variant& v = object.getProperty(name);
    if (!v.isInt())
        return false;
    out = v.getInt();
    return true;
}

bool readFloat(const Variant& object, const char* name, float& out)
{
    const Variant& v = object.getProperty(name);
    if (!v.isNumber())
        return false;
    out = v.toFloat();
    return true;
}

bool isPowerOfTwo(int n) noexcept
{
    // A power of two shares no bit with the number below it: 1024 & 1023 is 0, but 1000 & 999 is
    // not. Zero and negative values are ruled out first.
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

// The result of the load cannot be returned from here, so the owner must check getIRSet for null
// before using the set.
Veskar4CabinetHandler::Veskar4CabinetHandler(ZipFile& archive)
{
    load(archive);
}

Result Veskar4CabinetHandler::fail(const char* text)
{
    status = Result(false, text);
    return status;
}

Result Veskar4CabinetHandler::load(ZipFile& archive)
{
    // Cleared first so that every early return below leaves getIRSet returning null, even after an
    // earlier successful load.
    complete = false;
    ZipFile::Entry* config = archive.getEntry(String("Config.json"));
    if (config == nullptr)
        return fail("Error retrieving Cabinet config file, content may be corrupted");

    std::vector<std::uint8_t> bytes;
    Result extracted = archive.extract(static_cast<int>(config->index), bytes);
    if (!extracted.ok)
        return extracted;

    Variant root;
    // The extracted bytes carry no terminator, so the length is passed explicitly.
    const String text(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!JSON::parse(text, root).ok || !root.isObject())
        return fail("Error parsing Cabinet config file");
    if (!root.hasProperty("IRs") || !root.hasProperty("Load") || !root.hasProperty("Render"))
        return fail("Cabinet config file is missing mandatory data");

    const Variant& irs = root.getProperty("IRs");
    const Variant& render = root.getProperty("Render");
    int nc = 0, na = 0, nd = 0, nr = 0, ns = 0;
    float sr = 0.0f, zmin = 0.0f, zmax = 0.0f, rgl = 0.0f, zgl = 0.0f, wgl = 0.0f;
    if (!irs.isObject() || !render.isObject() || !readInt(irs, "nc", nc) || !readInt(irs, "na", na) ||
        !readInt(irs, "nd", nd) || !readInt(irs, "nr", nr) || !readInt(irs, "ns", ns) || !readFloat(irs, "sr", sr) ||
        !render.getProperty("sdd").isBool() || !readFloat(render, "zmin", zmin) || !readFloat(render, "zmax", zmax) ||
        !readFloat(render, "rgl", rgl) || !readFloat(render, "zgl", zgl) || !readFloat(render, "wgl", wgl))
        return fail("Cabinet config file has invalid data");

    // The renderer divides by nc - 1, nd - 1 and nr - 1 and transforms ns samples at a time.
    const long long product = static_cast<long long>(nc) * na * nd * nr;
    // File names can tell only two angles apart, hence na of 1 or 2. Writing the rate test as !(sr
    // > 0) also rejects NaN.
    if (nc < 2 || na < 1 || na > 2 || nd < 2 || nr < 2 || product > maxSlots || !isPowerOfTwo(ns) || ns > maxSamples ||
        !(sr > 0.0f))
        return fail("Cabinet config file has an invalid IR grid");

    irSet = std::make_unique<RadialIRSet>(nc, na, nd, nr, ns, sr);

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const ZipFile::Entry* entry = archive.getEntry(i);
        const std::string name = entry->name.toStdString();
        // Other entries, such as the configuration itself, are skipped, but a name that passes
        // here must fit the grid or the whole load fails. The length is tested before size() - 4,
        // which would wrap around for shorter names.
        if (name.empty() || name.front() != 'P' || name.size() < 4 || name.compare(name.size() - 4, 4, ".wav") != 0)
            continue;

        // The fixed offsets are read only when the length is exact. "P_Z03_XL02_W01.wav" gives zz
        // = 3, xx = 2, ww = 1 and, because of the L, angle 1.
        const int zz = name.size() == nameLength ? parseTwoDigits(name.c_str() + 3) : -1;
        const int xx = name.size() == nameLength ? parseTwoDigits(name.c_str() + 8) : -1;
        const int ww = name.size() == nameLength ? parseTwoDigits(name.c_str() + 12) : -1;
        const int angle = name.size() == nameLength && (name[7] == 'R' || name[7] == 'C') ? 0 : 1;
        if (zz < 0 || xx < 0 || ww < 0 || zz >= nd || xx >= nc || ww >= nr || (xx > 0 && angle >= na) ||
            name.compare(0, 3, "P_Z") != 0 || name.compare(5, 2, "_X") != 0 || name.compare(10, 2, "_W") != 0)
            return fail("Error placing IR, its name does not fit the cabinet grid");

        std::vector<std::uint8_t> block;
        if (!archive.extract(i, block).ok)
            return fail("Error extracting IR, data may be corrupted");

        auto* file = new AudioFile();
        // Ownership passes to the handler before the file is opened, so the failure returns below
        // need no cleanup.
        responses.add(file);
        // Only the first ns samples are ever used, so no more are decoded.
        if (block.empty() || file->openMemory(block.data(), static_cast<std::uint32_t>(block.size()), 0,
                                              static_cast<std::uint32_t>(ns), false) != 0)
            return fail("Error loading IR, data may be corrupted");
        const float* samples = file->getChannelData(0, false);
        // Slots hold bare pointers without a length, so each response must supply all ns samples.
        if (samples == nullptr || file->getNumFrames() < static_cast<std::uint32_t>(ns))
            return fail("Error loading IR, it is shorter than the cabinet grid needs");

        // At radius 0 the angle makes no difference, so with na = 2 both angle slots share one
        // pointer. If two entries name the same point, the later one replaces the earlier.
        if (xx == 0)
            for (int a = 0; a < na; ++a)
                irSet->slot(irSet->slotIndex(0, a, zz, ww)) = samples;
        else
            irSet->slot(irSet->slotIndex(xx, angle, zz, ww)) = samples;
    }

    // A grid point without a file shows up as a slot that is still null.
    for (int s = 0; s < irSet->slotCount(); ++s)
        if (irSet->slot(s) == nullptr)
            return fail("Cabinet IR set is incomplete, data may be corrupted");

    irSet->distanceDelay = render.getProperty("sdd").getBool();
    irSet->zmin = zmin;
    irSet->zmax = zmax;
    irSet->rgl = rgl;
    irSet->zgl = zgl;
    irSet->wgl = wgl;
    complete = true;
    return status;
}

} // namespace Pyrane
