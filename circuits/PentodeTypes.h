#pragma once

#include "circuits/PentodeCurrentModels.h"

#include <array>

namespace PyraneLib
{

// The power-pentode types the push-pull stage can be switched between. Types 0, 1 and 2 are Koren's
// published EL34, 6L6GC and KT88 sets; the amplifiers use types 0 to 2 and type 4.
struct PentodeTypeConstants
{
    double mu, ex, kg1, kg2, kp, kvb;
    double rp, cgk, cgp, cpk;
};

inline constexpr int pentodeTypeCount = 7;

inline constexpr std::array<PentodeTypeConstants, pentodeTypeCount> pentodeTypes{{
    {11.0, 1.35, 650.0, 4200.0, 60.0, 24.0, 4700.0, 2.3e-12, 2.4e-12, 9e-13},
    {8.7, 1.35, 1460.0, 4500.0, 48.0, 12.0, 4700.0, 2.3e-12, 2.4e-12, 9e-13},
    {8.8, 1.35, 730.0, 4200.0, 32.0, 16.0, 4700.0, 2.3e-12, 2.4e-12, 9e-13},
    {12.49, 1.487, 1058.5, 4500.0, 56.64, 19.4, 4700.0, 1.65e-11, 1e-12, 9e-12},
    {21.29, 1.24, 401.7, 4500.0, 111.04, 17.9, 4700.0, 1e-11, 6e-13, 5.1e-12},
    {12.67, 1.198, 915.0, 4500.0, 38.07, 30.2, 1000.0, 1.4e-11, 8.5e-13, 1.2e-11},
    {8.45, 1.247, 642.5, 4500.0, 48.92, 20.9, 16000.0, 1.5e-11, 1e-11, 1.3e-12},
}};

// Every type shares one control-grid law.
inline constexpr ZoelzerPentodeGridCurrentModel::Parameters pentodeGridParameters{3.263e-4, 11.99, 1.156, 0.0};

// The two tubes of a push-pull pair are not matched: every parameter of the push tube is 2.5 % above
// the type's value, every parameter of the pull tube 2.5 % below.
inline constexpr double pushTubeSpread = 1.025;
inline constexpr double pullTubeSpread = 0.975;

// One tube's three current models with the small-signal constants the power stage's estimates use.
// The models are owned by whoever owns the set (see PentodeTube).
struct PentodeModelSet
{
    const PentodeGridCurrentModel& grid;
    const PentodeScreenCurrentModel& screen;
    const PentodePlateCurrentModel& plate;
    double rp, cgk, cgp, cpk;
};

// One tube of a given type (0..6; others take the nearest) with a parameter spread applied: owns its
// models and exposes them as a set.
class PentodeTube
{
public:
    PentodeTube(int type, double spread) noexcept;
    PentodeTube(const PentodeTube&) = delete;
    PentodeTube& operator=(const PentodeTube&) = delete;

    const PentodeModelSet& models() const noexcept { return set; }

private:
    ZoelzerPentodeGridCurrentModel grid;
    KorenPentodeScreenCurrentModel screen;
    KorenPentodePlateCurrentModel plate;
    PentodeModelSet set;
};

} // namespace PyraneLib
