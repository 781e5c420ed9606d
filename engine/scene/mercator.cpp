/*
 * Converts a Mercator world position plus an offset to earth-centred WGS84 coordinates. x maps
 * linearly to longitude, y goes through the inverse Mercator formula to latitude, and z passes
 * through as height.
 */
#include "jx/scene/mercator.h"

#include <cmath>

#include "jx/foundation/geodesy.h"

namespace jx {

namespace {

constexpr float64 kPi = 3.14159265358979323846;
// Radians per Mercator unit: 2 pi / 2^17.
constexpr float64 kRadiansPerUnit = 4.7936899621426287e-05;
// The equator's y.
constexpr float64 kEquator = 65536.0;

}  // namespace

vector3_float64 jxxgl_mercator_to_ecef(const vector3_float64& position, const vector3_float64& offset)
{
    const float64 x = position.x + offset.x;
    const float64 y = position.y + offset.y;
    const float64 h = position.z + offset.z;
    // Example: x = 65536 gives 65536 * 2π / 2^17 - π = 0.
    const float64 longitude = x * kRadiansPerUnit - kPi;
    const float64 t = std::atan(std::exp(-(y - kEquator) * kRadiansPerUnit));
    // This is 2·atan(e^k) - π/2. y = 65536 gives t = π/4 and latitude 0; smaller y makes k
    // positive, so the latitude lies north.
    const float64 latitude = (t - kPi / 4) + (t - kPi / 4);
    vector3_float64 out;
    jxwgs84_lonlatheight_to_ecef(out, {longitude, latitude, h});
    return out;
}

}  // namespace jx
