// Marker object names: which names mark lights, airport lights and plants,
// and what each name says.
#include "place/marker_names.h"

#include "place_test_support.h"

using namespace jx;

namespace {

using namespace place_test;

// Prefixes match only in lower case. "light_..._dummy_virtual" counts for object kind but not for
// ground or xref. "airport_light_" needs "__dummy_virtual" with two underscores, and is rejected
// for decal kind. "plant_type_" needs no suffix and counts for ground, xref and object. Names like
// "lamp_dummy_virtual", or an empty name, are no marker.
TEST(marker_names, markers_by_prefix_suffix_and_kind)
{
    using k = place_geometry_kind;
    struct Case {
        const char* name;
        place_geometry_kind kind;
        marker_type type;
    };
    const Case kCases[] = {
        {"light_red_dummy_virtual", k::object, marker_type::light},
        {"light_red_dummy_virtual", k::ground, marker_type::none},
        {"light_red_dummy_virtual", k::xref, marker_type::none},
        {"Light_red_dummy_virtual", k::object, marker_type::none},
        {"light_red_dummy", k::object, marker_type::none},
        {"airport_light_edge__dummy_virtual", k::object, marker_type::airport_light},
        {"airport_light_edge_dummy_virtual", k::object, marker_type::none},
        {"airport_light_edge__dummy_virtual", k::decal, marker_type::none},
        {"plant_type_oak_virtual", k::ground, marker_type::plant},
        {"plant_type_oak", k::xref, marker_type::plant},
        {"Plant_type_oak", k::object, marker_type::none},
        {"lamp_dummy_virtual", k::object, marker_type::none},
        {"", k::object, marker_type::none},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marker_type_of(u8(c.name), c.kind), c.type);
    }
}

// Colour words are looked up in a fixed table, and the entry later in the table wins whatever
// their order in the name. A "_c" followed by six hex digits and '_' gives a custom colour, one
// byte pair per channel. Intensity is kept within 0.01..100 and is 1 without the word. Wherever
// "flash" appears the expected intensity is 10, and a number after it becomes the flash value.
TEST(marker_names, light_colour_intensity_and_flash)
{
    struct Case {
        const char* name;
        vector3_float32 colour;
        float32 intensity;
        float32 flash;
    };
    // Byte-to-unit factor, so the orange and custom-colour rows can be written in 0..255 values.
    const float32 o = 1.0f / 255.0f;
    const Case kCases[] = {
        {"light_dummy_virtual", {1, 1, 1}, 1, 0},
        {"light_red_dummy_virtual", {1, 0, 0}, 1, 0},
        {"light_RED_green_dummy_virtual", {0, 1, 0}, 1, 0},            // a later word wins
        {"light_green_red_dummy_virtual", {0, 1, 0}, 1, 0},            // in table order, not name order
        {"light_orange_dummy_virtual", {231 * o, 152 * o, 42 * o}, 1, 0},
        {"light_x_c00ff80_dummy_virtual", {0, 1, 128 * o}, 1, 0},
        {"light_red_cFF0000x_dummy_virtual", {1, 0, 0}, 1, 0},         // no '_' after six digits: no custom colour
        {"light_x_cg0011f_dummy_virtual", {0, 1 * o, 31 * o}, 1, 0},   // a pair that begins with no digit reads 0
        {"light_x_c1", {1, 1, 1}, 1, 0},                               // cut short
        {"light_x_intensity5.0_flash3_dummy_virtual", {1, 1, 1}, 10, 3},
        {"light_x_intensity250_dummy_virtual", {1, 1, 1}, 100, 0},
        {"light_x_intensity0_dummy_virtual", {1, 1, 1}, 0.01f, 0},
        {"light_x_intensity2.5_dummy_virtual", {1, 1, 1}, 2.5f, 0},
        {"light_x_intensity", {1, 1, 1}, 0.01f, 0},                    // nothing to read
        {"light_x_flash", {1, 1, 1}, 10, 0},                           // no digit after it
        {"light_x_flashy_dummy_virtual", {1, 1, 1}, 10, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const light_marker light = read_light_marker(u8(c.name));
        EXPECT_FLOAT_EQ(light.colour.x, c.colour.x);
        EXPECT_FLOAT_EQ(light.colour.y, c.colour.y);
        EXPECT_FLOAT_EQ(light.colour.z, c.colour.z);
        EXPECT_FLOAT_EQ(light.intensity, c.intensity);
        EXPECT_FLOAT_EQ(light.flash, c.flash);
    }
}

// The type name runs from after "airport_light_" to the next "__", and the configuration runs to
// the "__" after that. A "__gid" word in any case gives the group, which is 0 when unreadable or
// absent. With no second "__", the configuration is the rest of the name. An empty part between
// two "__" gives an empty string.
TEST(marker_names, airport_light_type_configuration_and_group)
{
    struct Case {
        const char* name;
        const char* type_name;
        const char* configuration;
        uint32 group;
    };
    const Case kCases[] = {
        {"airport_light_edge_blue__std__gid3__dummy_virtual", "edge_blue", "std", 3},
        {"airport_light_edge__dummy_virtual", "edge", "dummy_virtual", 0},
        {"airport_light_stop__bar____dummy_virtual", "stop", "bar", 0},
        {"airport_light_stop____dummy_virtual", "stop", "", 0},
        {"airport_light_x__c__GID12__dummy_virtual", "x", "c", 12},
        {"airport_light_x__c__gidzz__dummy_virtual", "x", "c", 0},
        {"airport_light___dummy_virtual", "__dummy_virtual", "_dummy_virtual", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const airport_light_marker light = read_airport_light_marker(u8(c.name));
        EXPECT_EQ(str(light.type_name), c.type_name);
        EXPECT_EQ(str(light.configuration), c.configuration);
        EXPECT_EQ(light.group_index, c.group);
    }
}

// Only the m4 and m5 matrix entries feed the heading. Every expected value fits 180 minus
// atan2(m5, m4) in degrees, within 0..360. For example, m4 = 0 and m5 = -1 give 180 + 90 = 270.
TEST(marker_names, airport_light_heading_from_the_matrix)
{
    struct Case {
        float64 m4, m5, heading;
    };
    const Case kCases[] = {
        {1, 0, 180},
        {-1, 0, 0},
        {0, -1, 270},
        {0, 1, 90},
        {0.7071067811865476, -0.7071067811865476, 225},
        {-0.7071067811865476, 0.7071067811865476, 45},
        {0.7071067811865476, 0.7071067811865476, 135},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.m4 << " " << c.m5);
        EXPECT_NEAR(airport_light_heading(c.m4, c.m5), c.heading, 1e-9);
    }
}

// The group is the word after "plant_type_" in lower case, with "fir" given as "conifer" but
// "firs" kept as is. "_t" starts the species and "_s" the size. The height range is 5% either side
// of the size: s1500 gives 15, so 14.25..15.75. s2 gives 0.05, and huge sizes give 100. A missing
// or unreadable size gives 0..0.
TEST(marker_names, plant_group_species_and_height_range)
{
    struct Case {
        const char* name;
        const char* group;
        const char* species;
        float32 low, high;
    };
    const Case kCases[] = {
        {"plant_type_fir_tpicea_s1500_virtual", "conifer", "picea", 14.25f, 15.75f},
        {"plant_type_oak_virtual", "oak", "", 0, 0},
        {"plant_type_oak_txx_s2", "oak", "", 0.0475f, 0.0525f},
        {"plant_type_OAK_TXXX_S99999999_virtual", "oak", "", 95, 105},       // size limited to 100
        {"plant_type_birch_tbetula_sxxxx", "birch", "betula", 0, 0},
        {"plant_type_firs_t_virtual", "firs", "", 0, 0},
        {"plant_type_palm", "palm", "", 0, 0},
        {"plant_type_", "", "", 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const plant_marker plant = read_plant_marker(u8(c.name));
        EXPECT_EQ(str(plant.group), c.group);
        EXPECT_EQ(str(plant.species), c.species);
        EXPECT_FLOAT_EQ(plant.height_range.x, c.low);
        EXPECT_FLOAT_EQ(plant.height_range.y, c.high);
    }
}

}  // namespace
