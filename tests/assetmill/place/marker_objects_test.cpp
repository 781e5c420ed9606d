// Marker objects of a place geometry: placed on the earth by the place's
// coordinate system and added to its cultivation; other virtual geometries
// stay.
#include "place/marker_objects.h"

#include <cmath>

#include "jx/content/cultivation.h"
#include "jx/foundation/geodesy.h"
#include "jx/content/place.h"
#include "place_test_support.h"

using namespace jx;

namespace {

using namespace place_test;

// Converts between degrees and radians in the expected values below.
constexpr float64 kPi = 3.14159265358979323846;

// Builds a std::string from only the first length characters of a fixed-capacity string, so a
// comparison ignores the rest of its buffer.
template <size_t N>
std::string fixed(const jxstringt8c<N>& s)
{
    return std::string(s.chars, s.length);
}

// The frame origin is taken from the place's first object, as the last case of
// positions_in_each_coordinate_system shows, so every place built here has exactly one object,
// standing at origin.
jxsimulator_scenery_place make_place(const char* coordinate_system, vector3_float64 origin)
{
    jxsimulator_scenery_place place;
    place.coordinate_system = string8u(coordinate_system);
    jxsimulator_scenery_object* object = place.objects.AppendDefault();
    object->position = origin;
    object->type = string8u("object");
    return place;
}

// Writes the offset into m[12], m[13] and m[14] and leaves the rest of the matrix at its default
// except m[4] and m[5], which default to 1 and 0; the airport light marker passes -1 and 0 there,
// and its expected orientation is 0.
void add_marker(jxxglscene& scene, const std::string& name, vector3_float64 at, float64 m4 = 1, float64 m5 = 0)
{
    jxxglgeometry_virtual* v = scene.virtual_geometry_list.AppendDefault();
    v->name = u8(name);
    v->matrix.m[4] = m4;
    v->matrix.m[5] = m5;
    v->matrix.m[12] = at.x;
    v->matrix.m[13] = at.y;
    v->matrix.m[14] = at.z;
}

// Of five markers, the light, airport light and plant ones are taken out of the scene and become
// one entry each, while door_virtual and window_virtual keep their order.
TEST(marker_objects, markers_become_cultivation_entries_and_leave_the_scene)
{
    const jxsimulator_scenery_place place = make_place("lonlat", {8.5, 47.25, 400});
    jxxglscene scene;
    // A marker 5 m up from an origin at 400 m is expected at 405 m in the lonlat frame.
    add_marker(scene, "light_red_dummy_virtual", {0, 0, 5});
    add_marker(scene, "door_virtual", {0, 0, 0});
    // The expected fields come from the name: type_name "edge_blue", configuration "std" and
    // group_index 3 from "gid3".
    add_marker(scene, "airport_light_edge_blue__std__gid3__dummy_virtual", {0, 0, 0}, -1, 0);
    // The expected group is "conifer" and the species "picea" for the name parts "fir" and
    // "tpicea"; the height range starts at 14.25.
    add_marker(scene, "plant_type_fir_tpicea_s1500_virtual", {0, 0, 0});
    add_marker(scene, "window_virtual", {0, 0, 0});
    cultivation cult;
    place_marker_objects(scene, place, &cult, place_geometry_kind::object);

    EXPECT_EQ(virtual_names(scene), (std::vector<std::string>{"door_virtual", "window_virtual"}));
    ASSERT_EQ(cult.light_list.count, 1u);
    const light& l = cult.light_list[0];
    EXPECT_NEAR(l.position.x, 8.5, 1e-9);
    EXPECT_NEAR(l.position.y, 47.25, 1e-9);
    EXPECT_NEAR(l.position.z, 405, 1e-6);
    EXPECT_EQ(l.color.x, 1.0f);
    EXPECT_EQ(l.color.y, 0.0f);
    EXPECT_EQ(l.color.z, 0.0f);
    EXPECT_EQ(l.intensity, 1.0f);
    EXPECT_EQ(l.group_index, 0u);
    // The red light's flashing is expected to have x 0 and z 1.
    EXPECT_EQ(l.flashing.x, 0.0f);
    EXPECT_EQ(l.flashing.z, 1.0f);

    ASSERT_EQ(cult.airport_light_list.count, 1u);
    const airport_light& a = cult.airport_light_list[0];
    EXPECT_EQ(str(a.type_name), "edge_blue");
    EXPECT_EQ(str(a.configuration), "std");
    EXPECT_EQ(a.group_index, 3u);
    EXPECT_EQ(a.orientation, 0.0);
    EXPECT_NEAR(a.position.y, 47.25, 1e-9);

    ASSERT_EQ(cult.plant_list.count, 1u);
    const plant& p = cult.plant_list[0];
    EXPECT_NEAR(p.position.x, 8.5, 1e-9);
    EXPECT_NEAR(p.position.y, 47.25, 1e-9);
    // Plant altitude is checked with a float tolerance of 1e-3 at the origin height of 400.
    EXPECT_NEAR(p.altitude, 400.0f, 1e-3);
    EXPECT_EQ(fixed(p.group), "conifer");
    EXPECT_EQ(fixed(p.species), "picea");
    EXPECT_FLOAT_EQ(p.height_range.x, 14.25f);
}

// With ground geometry the light marker stays in the scene and only the plant is taken; with no
// cultivation, a light marker on object geometry still leaves the scene and the lamp stays.
TEST(marker_objects, lights_mark_only_object_geometry_and_markers_go_without_a_cultivation)
{
    const jxsimulator_scenery_place place = make_place("lonlat", {0, 0, 0});
    {
        jxxglscene scene;
        add_marker(scene, "light_red_dummy_virtual", {0, 0, 0});
        add_marker(scene, "plant_type_oak_virtual", {0, 0, 0});
        cultivation cult;
        // Only kind differs from the first test, and the light_list stays empty.
        place_marker_objects(scene, place, &cult, place_geometry_kind::ground);
        EXPECT_EQ(virtual_names(scene), (std::vector<std::string>{"light_red_dummy_virtual"}));
        EXPECT_EQ(cult.plant_list.count, 1u);
        EXPECT_TRUE(cult.light_list.IsEmpty());
    }
    {
        jxxglscene scene;
        add_marker(scene, "light_red_dummy_virtual", {0, 0, 0});
        add_marker(scene, "lamp_virtual", {0, 0, 0});
        // A null cultivation pointer is accepted: matching markers are dropped with nowhere to go.
        place_marker_objects(scene, place, nullptr, place_geometry_kind::object);
        EXPECT_EQ(virtual_names(scene), (std::vector<std::string>{"lamp_virtual"}));
    }
}

TEST(marker_objects, a_place_without_objects_keeps_every_virtual_geometry)
{
    // A default place has no objects, so there is no origin; every virtual geometry stays and the
    // cultivation gets nothing.
    jxsimulator_scenery_place place;
    jxxglscene scene;
    add_marker(scene, "light_red_dummy_virtual", {0, 0, 0});
    add_marker(scene, "plant_type_oak_virtual", {0, 0, 0});
    cultivation cult;
    place_marker_objects(scene, place, &cult, place_geometry_kind::object);
    EXPECT_EQ(virtual_names(scene), (std::vector<std::string>{"light_red_dummy_virtual", "plant_type_oak_virtual"}));
    EXPECT_FALSE(cult.HasObjects());
}

TEST(marker_objects, positions_in_each_coordinate_system)
{
    // lonlat: 111 m north is about 0.001 degrees.
    {
        // A place named "flat" is expected to get the lonlat frame code.
        const marker_frame frame = marker_frame_of(make_place("flat", {8.5, 47.25, 400}));
        EXPECT_EQ(frame.code, marker_frame_code::lonlat);
        const vector3_float64 p = marker_position(frame, {0, 111, 0});
        // On a 6371005 m sphere, 111 m of arc is 111 / 6371005 rad, or about 0.000998 degrees,
        // which is within 2e-6 of 0.001.
        EXPECT_NEAR(p.y - 47.25, 111.0 / 6371005.0 * 180.0 / kPi, 1e-9);
        EXPECT_NEAR(p.y - 47.25, 0.001, 2e-6);
        EXPECT_NEAR(p.x, 8.5, 1e-9);
        const vector3_float64 east = marker_position(frame, {111, 0, 0});
        // Degrees of longitude shrink with the cosine of latitude, so the east step times
        // cos(47.25°) should again be about 0.001.
        EXPECT_NEAR((east.x - 8.5) * std::cos(47.25 * kPi / 180.0), 0.001, 2e-6);
    }
    // Mercator on the equator: sx = K, sy = -K.
    {
        // The origin 65536, 65536 is expected to map to longitude 0 and latitude 0, and the two
        // scales share one magnitude with opposite signs.
        const marker_frame frame = marker_frame_of(make_place("web_mercator", {65536, 65536, 0}));
        EXPECT_EQ(frame.code, marker_frame_code::web_mercator);
        EXPECT_NEAR(frame.sx, 0.0032706661366698306, 1e-18);
        EXPECT_NEAR(frame.sy, -0.0032706661366698306, 1e-18);
        const vector3_float64 origin = marker_position(frame, {0, 0, 0});
        EXPECT_NEAR(origin.x, 0, 1e-9);
        EXPECT_NEAR(origin.y, 0, 1e-9);
        EXPECT_NEAR(origin.z, 0, 1e-6);
        const vector3_float64 p = marker_position(frame, {1000, 1000, 20});
        // 1000 m on the 6378137 m equatorial radius is about 0.008983 degrees, expected on both
        // axes at the equator.
        const float64 degrees = 1000.0 / 6378137.0 * 180.0 / kPi;
        EXPECT_NEAR(p.x, degrees, 1e-9);
        EXPECT_NEAR(p.y, degrees, 1e-6);  // north, at the equator's scale
        EXPECT_NEAR(p.z, 20, 1e-6);
    }
    // Swiss grid: offsets in metres on the grid.
    {
        // Offsets are added straight to the grid easting, northing and height: 2600100, 1200200
        // and 503 give the expected longitude, latitude and height.
        const marker_frame frame = marker_frame_of(make_place("swiss", {2600000, 1200000, 500}));
        EXPECT_EQ(frame.code, marker_frame_code::swiss);
        const vector3_float64 p = marker_position(frame, {100, 200, 3});
        vector3_float64 ecef;
        jxswissgrid_to_ecef(ecef, {2600100, 1200200, 503});
        vector2_float64 lonlat;
        jxwgs84_ecef_to_lonlat(lonlat, ecef);
        EXPECT_NEAR(p.x, lonlat.x * 180.0 / kPi, 1e-9);
        EXPECT_NEAR(p.y, lonlat.y * 180.0 / kPi, 1e-9);
        EXPECT_NEAR(p.z, jxwgs84_ecef_height(ecef), 1e-6);
    }
    // East, north and up metres from an earth-centred origin (no place name
    // selects this frame).
    {
        vector3_float64 origin;
        jxwgs84_lonlatheight_to_ecef(origin, {0, 0, 0});
        // The frame is built from the code and an earth-centred origin at longitude 0, latitude 0
        // and height 0, where 10 m up is a height of 10.
        const marker_frame frame = marker_frame_for(marker_frame_code::ecef_local, origin);
        const vector3_float64 p = marker_position(frame, {0, 0, 10});
        EXPECT_NEAR(p.x, 0, 1e-9);
        EXPECT_NEAR(p.y, 0, 1e-9);
        EXPECT_NEAR(p.z, 10, 1e-6);
    }
    // The origin is the first object's position.
    {
        jxsimulator_scenery_place place = make_place("lonlat", {1, 2, 3});
        // A second object at 50, 60, 70 is ignored: offset zero still lands on the first object's
        // 1, 2, 3.
        place.objects.AppendDefault()->position = {50, 60, 70};
        const vector3_float64 p = marker_position(marker_frame_of(place), {0, 0, 0});
        EXPECT_NEAR(p.x, 1, 1e-9);
        EXPECT_NEAR(p.y, 2, 1e-9);
        EXPECT_NEAR(p.z, 3, 1e-6);
    }
}

}  // namespace
