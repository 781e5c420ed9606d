// The place operations: the place list record, the coordinate system codes,
// adding cultivation files and setting the geometry.
#include <string>

#include "content_test_support.h"
#include "jx/content/place.h"

using namespace jx;

namespace {

// Every field is set away from its default, so the copy MakeSimple makes can be checked field by
// field. The override defaults to -1, the same value an object gets from its constructor.
jxsimulator_scenery_object object_of(const char* type, int32 override_value = -1)
{
    jxsimulator_scenery_object object;
    object.type = string8u(type);
    object.tag = string8u("tag");
    object.geometry = string8u("obj.jxb");
    object.position = {1, 2, 3};
    object.coordinate_system = string8u("swiss");
    object.autoheight_override = override_value;
    return object;
}

TEST(place_operations, the_record_renames_exactly_the_old_object_kinds)
{
    struct Case {
        const char* type;
        const char* want;
    };
    // Only the four exact old spellings are renamed, and the match is on the whole string with
    // case counting. A capital letter, a trailing blank or an extra suffix leaves the type
    // unchanged. A name already in the new spelling, or an empty name, also passes through
    // untouched.
    const Case kCases[] = {
        {"object_binary_alpha_cull", "object_transparent_bac"},
        {"object_transparent_ba_cull", "object_transparent_bac"},
        {"object_binary_alpha", "object_transparent_banc"},
        {"object_transparent_ba_nocull", "object_transparent_banc"},
        {"Object_binary_alpha", "Object_binary_alpha"},             // capitals
        {"object_binary_alpha ", "object_binary_alpha "},           // trailing blank
        {"object_binary_alpha_cull_x", "object_binary_alpha_cull_x"},
        {"object_transparent_bac", "object_transparent_bac"},
        {"", ""},
    };
    jxsimulator_scenery_place place;
    for (const Case& c : kCases)
        place.objects.Append(object_of(c.type));
    // MakeSimple builds a separate record; the renaming happens only in its copy of the objects.
    const jxsimulator_scenery_place_simple simple = place.MakeSimple();
    ASSERT_EQ(simple.objects.count, std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].type);
        EXPECT_EQ(simple.objects.items[i].type, string8u(kCases[i].want));
        EXPECT_EQ(place.objects.items[i].type, string8u(kCases[i].type));  // the place keeps its kinds
    }
}

TEST(place_operations, the_record_carries_the_place_fields_and_every_object)
{
    jxsimulator_scenery_place place;
    // sname becomes the record's name. The lname set next has no field in the record.
    place.sname = string8("Bern");
    place.lname = string8("Bern Belp");
    place.coordinate_system = string8u("swiss");
    place.autoheight = false;
    place.geometry = string8u("bern.jxb");
    // Giving each of the five objects its index as override lets the checks below confirm that
    // order is kept.
    for (int32 i = 0; i < 5; ++i)
        place.objects.Append(object_of("tree", i));

    const jxsimulator_scenery_place_simple simple = place.MakeSimple();
    EXPECT_EQ(simple.name, string8("Bern"));
    EXPECT_EQ(simple.coordinate_system, string8u("swiss"));
    EXPECT_FALSE(simple.autoheight);
    EXPECT_EQ(simple.geometry, string8u("bern.jxb"));
    EXPECT_EQ(simple.cultivation.length, 0u);  // no cultivation file
    ASSERT_EQ(simple.objects.count, 5u);
    EXPECT_GT(simple.objects.Capacity(), 4u);  // left its inline room
    for (int32 i = 0; i < 5; ++i) {
        const jxsimulator_scenery_object& o = simple.objects.items[i];
        EXPECT_EQ(o.type, string8u("tree"));
        EXPECT_EQ(o.tag, string8u("tag"));
        EXPECT_EQ(o.geometry, string8u("obj.jxb"));
        EXPECT_EQ(o.position.z, 3);
        EXPECT_EQ(o.coordinate_system, string8u("swiss"));
        EXPECT_EQ(o.autoheight_override, i);
    }
}

TEST(place_operations, the_record_names_only_the_first_cultivation_file)
{
    jxsimulator_scenery_place place;
    // The later two files are kept in the place's own list, but the record names only the first
    // file's filename.
    place.AddCultivationFile(string8("first.toc"), string8("tex/"), true, true);
    place.AddCultivationFile(string8("second.toc"), string8(), false, false);
    place.AddCultivationFile(string8("third.toc"), string8(), false, false);
    EXPECT_EQ(place.MakeSimple().cultivation, string8u("first.toc"));

    // Units above 255 become '?'.
    jxsimulator_scenery_place wide;
    string8 name("a");
    // The unit above 255 in the middle of the name becomes a single '?' in the narrow record
    // field. The characters around it are copied as they are.
    name.AppendUnit(0x263A);
    name.Append(jxstring_view(".toc"));
    wide.AddCultivationFile(name, string8(), false, false);
    EXPECT_EQ(wide.MakeSimple().cultivation, string8u("a?.toc"));
}

TEST(place_operations, cultivation_files_and_geometry_are_recorded)
{
    jxsimulator_scenery_place place;
    // Flags follow i % 2 and i % 3, two different patterns, so swapping auto_height with
    // use_height_offset would be caught.
    for (int i = 0; i < 12; ++i)
        place.AddCultivationFile(string8((std::string("c") + std::to_string(i)).c_str()), string8("bt"), i % 2 == 0, i % 3 == 0);
    ASSERT_EQ(place.cultivation_files.count, 12u);
    for (int i = 0; i < 12; ++i) {
        const jxsimulator_scenery_cultivation& c = place.cultivation_files.items[i];
        EXPECT_EQ(c.filename, string8((std::string("c") + std::to_string(i)).c_str()));
        EXPECT_EQ(c.building_textures_folder, string8("bt"));
        EXPECT_EQ(c.auto_height, i % 2 == 0);
        EXPECT_EQ(c.use_height_offset, i % 3 == 0);
    }

    // A long name is set first and a short one second, so the second SetGeometry must replace the
    // stored value whole, with no tail of the longer name left behind.
    place.SetGeometry(string8u("a_rather_long_geometry_name_that_needs_the_heap.jxb"));
    place.SetGeometry(string8u("short.jxb"));
    EXPECT_EQ(place.geometry, string8u("short.jxb"));
}

TEST(place_operations, coordinate_system_codes)
{
    struct Case {
        const char* name;
        int32 want;
    };
    // Only the exact lower-case names "swiss", "lonlat" and "flat" get their own codes, and "flat"
    // shares lonlat's code. Everything else falls back to web mercator, including a capital
    // letter, a trailing blank, an empty string and an unknown name.
    const Case kCases[] = {
        {"swiss", kCoordinatesSwiss},
        {"lonlat", kCoordinatesLonLat},
        {"flat", kCoordinatesLonLat},
        {"Lonlat", kCoordinatesWebMercator},
        {"swiss ", kCoordinatesWebMercator},
        {"web_mercator", kCoordinatesWebMercator},
        {"", kCoordinatesWebMercator},
        {"utm", kCoordinatesWebMercator},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        jxsimulator_scenery_place place;
        place.coordinate_system = string8u(c.name);
        // A new place is made for each case so that no earlier coordinate system carries over.
        EXPECT_EQ(place.GetCoordinateSystem(), c.want);
    }
}

}  // namespace
