// marker_objects.h: the marker objects of a place geometry (virtual
// geometries named as lights, airport lights or plants, marker_names.h)
// become entries of the place's cultivation, placed on the earth through the
// place's coordinate system, and leave the scene; other virtual geometries
// stay. Uses the scene model, the place and cultivation types and geodesy.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "place/place_geometry_kind.h"

namespace jx {

class cultivation;
class jxxglscene;
struct jxsimulator_scenery_place;

// Coordinate systems of the markers' local offsets.
enum class marker_frame_code : int32 {
    swiss = 0,        // Swiss grid metres around the origin
    web_mercator = 1, // Mercator world units (2^17 around the earth)
    lonlat = 2,       // degrees
    ecef_local = 3,   // east, north, up metres from an earth-centred origin
};

// Where local offsets are measured from, and how metres scale to the
// system's units on each axis.
struct marker_frame {
    marker_frame_code code = marker_frame_code::web_mercator;
    vector3_float64 origin;  // lonlat: x and y in radians
    float64 sx = 1.0;
    float64 sy = 1.0;
};

// The frame of a code around an origin as stored in a place definition.
marker_frame marker_frame_for(marker_frame_code code, const vector3_float64& origin);

// The frame of the place: its coordinate system (GetCoordinateSystem) around
// the position of its first object. The place has at least one object.
marker_frame marker_frame_of(const jxsimulator_scenery_place& place);

// (longitude in degrees, 0 to 360; latitude in degrees; height in metres) of
// a marker whose matrix translation is offset.
vector3_float64 marker_position(const marker_frame& frame, const vector3_float64& offset);

// For a place with at least one object: every virtual geometry of the scene
// that is a marker in a geometry of that kind is taken out and, when cult is
// not null, added to it (lights and airport lights with their position, plants
// with their longitude, latitude and height); the other virtual geometries
// stay in their order. A place without objects leaves the scene as it is.
// Logs nothing and cannot fail.
void place_marker_objects(jxxglscene& scene, const jxsimulator_scenery_place& place, cultivation* cult,
                          place_geometry_kind kind);

}  // namespace jx
