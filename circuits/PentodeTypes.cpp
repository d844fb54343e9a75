/*
 * Builds one tube's three current models from its type's row of constants, scaled by a spread
 * factor, and bundles them with the small-signal values.
 */
#include "circuits/PentodeTypes.h"

#include <algorithm>
#include <cstddef>

namespace PyraneLib
{
namespace
{

// A type outside the table takes the nearest one rather than reading past it.
const PentodeTypeConstants& typeConstants(int type) noexcept
{
    return pentodeTypes[static_cast<std::size_t>(std::clamp(type, 0, pentodeTypeCount - 1))];
}

} // namespace

// set refers to this object's own models, so a copied set still depends on this tube staying
// alive. For type 0 and f = 1.025, mu becomes 11.275 and ex 1.38375; ig0 is not scaled.
PentodeTube::PentodeTube(int type, double f) noexcept
    : grid({pentodeGridParameters.gg * f, pentodeGridParameters.cg * f, pentodeGridParameters.xi * f,
            pentodeGridParameters.ig0}),
      screen({typeConstants(type).mu * f, typeConstants(type).ex * f, typeConstants(type).kg2 * f}),
      plate({typeConstants(type).mu * f, typeConstants(type).ex * f, typeConstants(type).kg1 * f,
             typeConstants(type).kg2 * f, typeConstants(type).kp * f, typeConstants(type).kvb * f, 0.0}),
      set{grid,
          screen,
          plate,
          typeConstants(type).rp * f,
          typeConstants(type).cgk * f,
          typeConstants(type).cgp * f,
          typeConstants(type).cpk * f}
{
}

} // namespace PyraneLib
