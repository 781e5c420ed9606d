// bounding_sphere.h: the smallest sphere enclosing a point set, by the
// Miniball algorithm (move-to-front with pivoting) in three dimensions.
// A plain function over an array; uses nothing but the basic types.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// Centre and squared radius of the smallest sphere enclosing the count
// points. False (outputs untouched) for no points. All points equal give a
// squared radius of 0.
bool jxsphere_enclose(const vector3_float64* points, uint64 count, vector3_float64& centre,
                      float64& squared_radius);

}  // namespace jx
