/*
 * Converts marker offsets, given in a place's local coordinates, into longitude, latitude
 * (degrees) and height. It then moves the scene's marker geometries into the cultivation. A
 * marker_frame holds the place's coordinate system, the origin taken from the first object, and
 * per-axis scales (sx, sy). marker_position applies these scales to the offset, converts the
 * result to an earth-centred position and reads back longitude, latitude and height.
 * place_marker_objects classifies each virtual geometry by name: non-markers are put back into the
 * scene, and markers go to the cultivation.
 */
#include "place/marker_objects.h"

#include <cmath>
#include <utility>

#include "jx/content/cultivation.h"
#include "jx/foundation/geodesy.h"
#include "jx/scene/mercator.h"
#include "jx/content/place.h"
#include "place/marker_names.h"
#include "jx/scene/scene.h"

namespace jx {

namespace {

constexpr float64 kPi = 3.14159265358979323846;
constexpr float64 kEarthRadius = 6371005.0;
// Mercator world units per metre on the equator: 2^17 / (2 pi 6378137).
constexpr float64 kMercatorUnitsPerMetre = 0.0032706661366698306;

vector3_float64 to_earth(const marker_frame& frame, const vector3_float64& offset)
{
    vector3_float64 p;
    // A code outside the four listed cases leaves p at its default value.
    switch (frame.code) {
    case marker_frame_code::swiss:
        jxswissgrid_add_to_ecef(p, frame.origin, offset);
        break;
    case marker_frame_code::web_mercator:
        p = jxxgl_mercator_to_lonlat_sincos(frame.origin, offset);
        break;
    case marker_frame_code::lonlat:
        jxwgs84_lonlat_add_to_ecef(p, frame.origin, offset);
        break;
    case marker_frame_code::ecef_local:
        jxwgs84_ecef_add_local(p, frame.origin, offset);
        break;
    }
    return p;
}

}  // namespace

marker_frame marker_frame_for(marker_frame_code code, const vector3_float64& origin)
{
    marker_frame frame;
    frame.code = code;
    frame.origin = origin;
    switch (code) {
    case marker_frame_code::swiss:
    case marker_frame_code::ecef_local:
        break;
    case marker_frame_code::web_mercator: {
        // f0 is the latitude of origin.y by the inverse Mercator formula. Since (e*e + 1) / (2e) =
        // 1 / cos f0, sx and sy have the same magnitude, which grows toward the poles, and sy has
        // the opposite sign because of the flipped y axis.
        const float64 e = std::exp((65536.0 - origin.y) * kPi / 65536.0);
        const float64 f0 = 2.0 * std::atan(e) - kPi / 2.0;
        frame.sx = kMercatorUnitsPerMetre / std::cos(f0);
        frame.sy = -(kMercatorUnitsPerMetre / 2.0) * (e * e + 1.0) / e;
        break;
    }
    case marker_frame_code::lonlat:
        // The origin is converted to radians. sx and sy then turn metres into radians of longitude
        // and latitude on a sphere of kEarthRadius, with longitude narrowing by cos of the
        // latitude.
        frame.origin.x = origin.x * kPi / 180.0;
        frame.origin.y = origin.y * kPi / 180.0;
        frame.sx = 1.0 / (kEarthRadius * std::cos(frame.origin.y));
        frame.sy = 1.0 / kEarthRadius;
        break;
    }
    return frame;
}

marker_frame marker_frame_of(const jxsimulator_scenery_place& place)
{
    // The origin is the first object's position, or zero when the place has none.
    const vector3_float64 origin = place.objects.IsEmpty() ? vector3_float64{} : place.objects[0].position;
    return marker_frame_for(static_cast<marker_frame_code>(place.GetCoordinateSystem()), origin);
}

vector3_float64 marker_position(const marker_frame& frame, const vector3_float64& offset)
{
    // Only x and y are scaled; z passes through unchanged as height.
    const vector3_float64 scaled{frame.sx * offset.x, frame.sy * offset.y, offset.z};
    const vector3_float64 p = to_earth(frame, scaled);
    vector2_float64 lonlat;
    jxwgs84_ecef_to_lonlat(lonlat, p);
    return {lonlat.x * 180.0 / kPi, lonlat.y * 180.0 / kPi, jxwgs84_ecef_height(p)};
}

void place_marker_objects(jxxglscene& scene, const jxsimulator_scenery_place& place, cultivation* cult,
                          place_geometry_kind kind)
{
    if (place.objects.IsEmpty())
        return;
    const marker_frame frame = marker_frame_of(place);
    // The list is moved out and non-markers are appended back, which keeps their order. Markers
    // leave the scene whether or not a cultivation receives them.
    jxlist<jxxglgeometry_virtual> taken = std::move(scene.virtual_geometry_list);
    for (jxxglgeometry_virtual& marker : taken) {
        const marker_type type = marker_type_of(marker.name, kind);
        if (type == marker_type::none) {
            scene.virtual_geometry_list.Append(std::move(marker));
            continue;
        }
        // Without a cultivation, markers are dropped silently.
        if (cult == nullptr)
            continue;
        const float64* m = marker.matrix.m;
        // Elements 12 to 14 of the matrix hold the marker's translation.
        const vector3_float64 position = marker_position(frame, {m[12], m[13], m[14]});
        switch (type) {
        case marker_type::light: {
            const light_marker light = read_light_marker(marker.name);
            // The flash rate goes in the first of the four light parameters.
            cult->AddLight(position, light.colour, light.intensity, 0, {light.flash, 0.0f, 1.0f, 0.0f});
            break;
        }
        case marker_type::airport_light: {
            const airport_light_marker light = read_airport_light_marker(marker.name);
            const float32 heading = static_cast<float32>(airport_light_heading(m[4], m[5]));
            cult->AddAirportLight(light.type_name, light.configuration, position, heading, light.group_index);
            break;
        }
        case marker_type::plant: {
            const plant_marker plant = read_plant_marker(marker.name);
            // Plants receive longitude and latitude as a 2D position, with the height as a
            // separate float.
            cult->AddPlant({position.x, position.y}, static_cast<float32>(position.z), plant.height_range,
                           plant.group, plant.species);
            break;
        }
        case marker_type::none:
            break;
        }
    }
}

}  // namespace jx
