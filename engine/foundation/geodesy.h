// geodesy.h: conversions between WGS84 geographic coordinates, Swiss grid
// coordinates (LV03/LV95) and earth-centred Cartesian coordinates.
// Pure double-precision maths: angles in radians, lengths in metres.
//
// Earth-centred (ECEF): X toward longitude 0 on the equator, Y toward
// longitude pi/2 east, Z toward the north pole. Geographic: (longitude,
// latitude[, height above the ellipsoid]). Swiss grid: (easting, northing,
// height); an easting above 2,000,000 marks LV95, anything else LV03.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// The angle of (x, y) from the +x axis, in [0, 2pi). x = 0 gives pi/2 when
// y > 0, else 3pi/2 (also for the origin).
double jxpolar_angle(double x, double y);

// (longitude, latitude) on the ellipsoid surface to ECEF.
void jxwgs84_lonlat_to_ecef(vector3_float64& out, const vector2_float64& lonlat);

// (longitude, latitude, height) to ECEF.
void jxwgs84_lonlatheight_to_ecef(vector3_float64& out, const vector3_float64& lon_lat_height);

// base + offset, both (longitude, latitude, height), added component by
// component, to ECEF.
void jxwgs84_lonlat_add_to_ecef(vector3_float64& out, const vector3_float64& base,
                                const vector3_float64& offset);

// Swiss grid (easting, northing, height) to ECEF with the approximate
// formulas of the Swiss federal survey; the height is taken as the height
// above the ellipsoid.
void jxswissgrid_to_ecef(vector3_float64& out, const vector3_float64& easting_northing_height);

// base + offset in Swiss grid coordinates to ECEF; the frame (LV95 or LV03)
// is chosen by the base's easting alone.
void jxswissgrid_add_to_ecef(vector3_float64& out, const vector3_float64& base,
                             const vector3_float64& offset);

// base_ecef moved by offset = (east, north, up) in the local frame at base
// (up = the ellipsoid normal). On the polar axis, where east is undefined,
// east is taken as +Y (the east direction at longitude 0) and north as
// up x east. The earth's centre has no local frame (the result is NaN).
void jxwgs84_ecef_add_local(vector3_float64& out, const vector3_float64& base_ecef,
                            const vector3_float64& offset);

// ECEF to (longitude in [0, 2pi), geodetic latitude). On the polar axis the
// longitude is 3pi/2 and the latitude +-pi/2; the earth's centre has no
// latitude (NaN).
void jxwgs84_ecef_to_lonlat(vector2_float64& out, const vector3_float64& ecef);

// Height of an ECEF position above the ellipsoid.
double jxwgs84_ecef_height(const vector3_float64& ecef);

}  // namespace jx
