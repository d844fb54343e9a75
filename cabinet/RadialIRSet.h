#pragma once

#include <cstddef>
#include <memory>

namespace Pyrane
{

// A four-dimensional grid of measured cabinet responses with its render settings, shared by
// every microphone-position renderer of the process. Axes: radius from the speaker centre
// (nc steps, index 0 the centre), angle around the centre (na steps from the positive X side),
// distance Z (nd steps) and a fourth axis W (nr steps). The slots point at responses owned by
// whoever loaded the set, each at least ns samples at rate sr.
class RadialIRSet
{
public:
    RadialIRSet(int nc, int na, int nd, int nr, int ns, float sr);
    virtual ~RadialIRSet() = default;

    RadialIRSet(const RadialIRSet&) = delete;
    RadialIRSet& operator=(const RadialIRSet&) = delete;

    int slotIndex(int radius, int angle, int distance, int fourth) const noexcept
    {
        return ((radius * na + angle) * nd + distance) * nr + fourth;
    }
    int slotCount() const noexcept { return slots; }
    const float*& slot(int index) noexcept { return table[static_cast<std::size_t>(index)]; }
    const float* slot(int index) const noexcept { return table[static_cast<std::size_t>(index)]; }
    const float* response(int radius, int angle, int distance, int fourth) const noexcept
    {
        return slot(slotIndex(radius, angle, distance, fourth));
    }

    const int nc, na, nd, nr, ns;
    const float sr;

    bool distanceDelay = false;
    float zmin = 0.0f, zmax = 0.0f;           // metres added at Z = 0 and Z = 1
    float rgl = 0.0f, zgl = 0.0f, wgl = 0.0f; // level losses in dB at radius 1, Z = 1, W = 1

private:
    int slots;
    std::unique_ptr<const float*[]> table;
};

} // namespace Pyrane
