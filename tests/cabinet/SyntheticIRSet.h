#pragma once

// A response set of the built-in grid's shape with responses made here: each slot a decaying
// resonance of its own pitch and decay behind a unit first sample.

#include "cabinet/RadialIRSet.h"

#include <cmath>
#include <memory>
#include <vector>

namespace PyraneTest
{

struct SyntheticIRSet
{
    explicit SyntheticIRSet(int ns = 2048, float sr = 44100.0f, int nc = 7, int na = 2, int nd = 3, int nr = 3)
        : set(std::make_unique<Pyrane::RadialIRSet>(nc, na, nd, nr, ns, sr))
    {
        responses.resize(static_cast<std::size_t>(set->slotCount()));
        for (int s = 0; s < set->slotCount(); ++s)
        {
            auto& r = responses[static_cast<std::size_t>(s)];
            r.resize(static_cast<std::size_t>(ns));
            for (int i = 0; i < ns; ++i)
                r[static_cast<std::size_t>(i)] =
                    i == 0 ? 1.0f
                           : 0.5f * std::exp(-static_cast<float>(i) / (12.0f + static_cast<float>(s))) *
                                 std::cos(0.2f * static_cast<float>(i) * (1.0f + 0.05f * static_cast<float>(s % 7)));
            set->slot(s) = r.data();
        }
    }

    std::unique_ptr<Pyrane::RadialIRSet> set;
    std::vector<std::vector<float>> responses;
};

} // namespace PyraneTest
