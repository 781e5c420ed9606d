// mercator.h: positions in the engine's Mercator world (a square of 2^17
// units: x = 0 is longitude -180 degrees, x = 2^17 is +180 degrees; y = 2^16
// is the equator, smaller y lie to the north; z is the height) converted to
// earth-centred WGS84 coordinates. Uses foundation geodesy.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// The earth-centred position of position + offset (added per component).
vector3_float64 jxxgl_mercator_to_ecef(const vector3_float64& position, const vector3_float64& offset);

// The same conversion under the name the converters know it by.
inline vector3_float64 jxxgl_mercator_to_lonlat_sincos(const vector3_float64& base, const vector3_float64& offset)
{
    return jxxgl_mercator_to_ecef(base, offset);
}

}  // namespace jx
