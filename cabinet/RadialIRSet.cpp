/*
 * Allocates the table of null response pointers from the four axis sizes; a product outside 1 to
 * 1048576 leaves no slots.
 */
#include "cabinet/RadialIRSet.h"

namespace Pyrane
{

RadialIRSet::RadialIRSet(int nc_, int na_, int nd_, int nr_, int ns_, float sr_)
    : nc(nc_), na(na_), nd(nd_), nr(nr_), ns(ns_), sr(sr_)
{
    const long long product = static_cast<long long>(nc) * na * nd * nr;
    slots = product > 0 && product <= 1 << 20 ? static_cast<int>(product) : 0;
    if (slots > 0)
        table.reset(new const float*[static_cast<std::size_t>(slots)]());
}

} // namespace Pyrane
