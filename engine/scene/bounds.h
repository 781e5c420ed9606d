// bounds.h: the bounding box and sphere of the scene model, with the values
// that mark a cache as not computed.
// Uses nothing but the basic types.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// The largest finite float64: a box from +it to -it is empty.
constexpr float64 kBoundsLargest = 1.7976931348623157e308;

// The not-computed values of the cached bounds fields.
constexpr vector3_float64 kBoxMinInvalid{kBoundsLargest, kBoundsLargest, kBoundsLargest};
constexpr vector3_float64 kBoxMaxInvalid{-kBoundsLargest, -kBoundsLargest, -kBoundsLargest};

// An axis-aligned box; valid when max >= min on all three axes.
struct jxxglbox {
    vector3_float64 min = kBoxMinInvalid;
    vector3_float64 max = kBoxMaxInvalid;

    bool IsValid() const { return max.x >= min.x && max.y >= min.y && max.z >= min.z; }
};

// A sphere; valid when the radius is above 0 (-1 marks one not computed).
struct jxxglsphere {
    vector3_float64 centre;
    float64 radius = -1.0;

    bool IsValid() const { return radius > 0; }
};

}  // namespace jx
