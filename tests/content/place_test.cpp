// Place records in property files: the record order of every type (golden
// text and binary files written by hand), defaults for members a file lacks,
// damaged value records, the object-list member operations and the inline
// object list of the place record.
#include <cmath>
#include <string>

#include "content_test_support.h"
#include "jx/reflect/member_descriptor.h"
#include "jx/content/place.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace {

using jxtest::binary_file;
using jxtest::bytes_of;
using jxtest::list_record;
using jxtest::string_bytes;
using jxtest::value_record;

// The fixture adds one template, so that placed and animated objects share the same table of
// position cases.
class place_files : public jxtest::content_fixture {
protected:
    // The readers' marks of the position of an Object (a placed or an animated
    // one, of reflected name class_name): whole, cut short (the missing numbers
    // read 0) or absent (it stays at the origin), in both forms.
    template <class Object>
    void expect_position_marks(const std::string& class_name)
    {
        // text wraps the given member lines in the file record and the class_name record, without
        // indentation.
        const auto text = [&](const std::string& members) {
            return "<[file][][]\n<[" + class_name + "][][]\n" + members + ">\n>\n";
        };
        const auto text_position = [&](const std::string& position) {
            return text("<[vector3_float64][position][" + position + "]>\n");
        };
        // Every binary case carries a geometry record before the position. The "no position
        // record" case therefore still holds a member.
        const std::string geometry = value_record(jxtype_id::kString8u, "geometry", string_bytes("g"));
        const auto binary = [&](const std::string& value) {
            return binary_file(class_name, geometry + value_record(jxtype_id::kVector3Float64, "position", value));
        };
        // The origin is all zero bytes. A file that gives the origin can be told from one with no
        // position only by the mark, not by the value.
        const std::string xyz = bytes_of(1.0) + bytes_of(2.0) + bytes_of(3.0);
        const std::string origin = bytes_of(0.0) + bytes_of(0.0) + bytes_of(0.0);
        using given = jxposition_given;
        struct Case {
            const char* what;
            std::string file;
            given want;
            float64 z;  // the height read
        };
        // In text, fewer than three numbers or a word in place of one makes the position
        // cut_short, and z reads 0. Extra numbers after the third are ignored. The short
        // "[position][...]" line without a type also counts as whole. In binary, 16 of the 24
        // bytes, or none at all, is cut_short.
        const Case kCases[] = {
            {"three numbers", text_position("1 2 3"), given::whole, 3},
            {"the origin given", text_position("0 0 0"), given::whole, 0},
            {"more than three: the first three", text_position("1 2 3 4"), given::whole, 3},
            {"numbers the codec spells", text_position("1e0 -2 nan"), given::whole, NAN},
            {"two numbers", text_position("1 2"), given::cut_short, 0},
            {"a word for the third", text_position("1 2 up"), given::cut_short, 0},
            {"no number", text_position(""), given::cut_short, 0},
            {"no position line", text("<[string8u][geometry][g]>\n"), given::absent, 0},
            {"the short form", text("[position][4 5 6]\n"), given::whole, 6},
            {"24 bytes", binary(xyz), given::whole, 3},
            {"the origin in 24 bytes", binary(origin), given::whole, 0},
            {"16 bytes", binary(xyz.substr(0, 16)), given::cut_short, 0},
            {"no bytes", binary(""), given::cut_short, 0},
            {"no position record", binary_file(class_name, geometry), given::absent, 0},
        };
        for (const Case& c : kCases) {
            SCOPED_TRACE(class_name + ": " + c.what);
            Object object;
            ASSERT_TRUE(load_into(object, c.file));
            EXPECT_EQ(object.position_given, c.want);
            // NaN never equals itself, so the "nan" case is checked with isnan instead of
            // EXPECT_EQ.
            if (std::isnan(c.z))
                EXPECT_TRUE(std::isnan(object.position.z));
            else
                EXPECT_EQ(object.position.z, c.z);
        }
    }
};

// member_of searches the type's members by name in order. On a miss it records a test failure and
// returns the first member, so the caller still gets a reference; this needs the type to have at
// least one member.
const jxmember_descriptor& member_of(const jxtype_descriptor* type, const char* name)
{
    for (const jxmember_descriptor* member : type->members) {
        // Member names are length-counted, so each name is compared as a std::string built from
        // data and length rather than as a C string.
        if (std::string(member->name.data, member->name.length) == name)
            return *member;
    }
    ADD_FAILURE() << "no member " << name;
    return *type->members.items[0];
}

// ---------------------------------------------------------------------------
// Golden text files: one per type, every member set apart from its default
// where that shows a mix-up.

std::string text_file(const std::string& type, const std::string& members)
{
    // The type line is indented by four spaces. The caller passes member lines already indented by
    // eight, matching the writer's nesting.
    return "<[file][][]\n    <[" + type + "][][]\n" + members + "    >\n>\n";
}

TEST_F(place_files, text_form_lists_members_in_record_order)
{
    jxsimulator_helipad helipad;
    // Whole numbers print without a fraction: -2 prints as "-2" and 12 as "12", while 1.5 and 3.25
    // keep theirs.
    helipad.position = {1.5, -2};
    helipad.radius = 12;
    helipad.heading = 90;
    helipad.height = 3.25;
    helipad.name = string8("H1");
    helipad.type_name = string8("pad");
    EXPECT_EQ(text_of(helipad), text_file("jxsimulator_helipad",
        "        <[string8][name][H1]>\n"
        "        <[string8][type_name][pad]>\n"
        "        <[vector2_float64][position][1.5 -2]>\n"
        "        <[float64][radius][12]>\n"
        "        <[float64][heading][90]>\n"
        "        <[float64][height][3.25]>\n"));

    // Only side 2's PAPI custom position and side 1's glide slope change, so a mix-up between
    // sides 1 and 2 would show. Every other member prints its default: width 45.72, "std",
    // "right", slope 3, spacing 6 and "none".
    jxsimulator_runway runway;
    runway.endpoint1 = {1, 2};
    runway.endpoint2 = {3, 4};
    runway.threshold1 = {5, 6};
    runway.threshold2 = {7, 8};
    runway.name1 = string8u("09");
    runway.name2 = string8u("27");
    runway.papi2_has_custom_position = true;
    runway.papi2_custom_position = {9, 10};
    runway.papi1_glide_slope = 3.5;
    runway.reil2 = string8u("flash");
    EXPECT_EQ(text_of(runway), text_file("jxsimulator_runway",
        "        <[vector2_float64][endpoint1][1 2]>\n"
        "        <[vector2_float64][endpoint2][3 4]>\n"
        "        <[vector2_float64][threshold1][5 6]>\n"
        "        <[vector2_float64][threshold2][7 8]>\n"
        "        <[float64][width][45.72]>\n"
        "        <[string8u][name1][09]>\n"
        "        <[string8u][name2][27]>\n"
        "        <[string8u][appltsys1][std]>\n"
        "        <[string8u][appltsys2][std]>\n"
        "        <[string8u][papi1][right]>\n"
        "        <[string8u][papi2][right]>\n"
        "        <[bool][papi1_has_custom_position][false]>\n"
        "        <[bool][papi2_has_custom_position][true]>\n"
        "        <[vector2_float64][papi1_custom_position][0 0]>\n"
        "        <[vector2_float64][papi2_custom_position][9 10]>\n"
        "        <[float64][papi1_glide_slope][3.5]>\n"
        "        <[float64][papi2_glide_slope][3]>\n"
        "        <[float64][papi1_spacing][6]>\n"
        "        <[float64][papi2_spacing][6]>\n"
        "        <[string8u][reil1][none]>\n"
        "        <[string8u][reil2][flash]>\n"));

    // Size is left unset and prints its default of 40.
    jxsimulator_parking_position parking;
    parking.position = {1, 2};
    parking.heading = 180;
    parking.name = string8("G4");
    EXPECT_EQ(text_of(parking), text_file("jxsimulator_parking_position",
        "        <[vector2_float64][position][1 2]>\n"
        "        <[float64][heading][180]>\n"
        "        <[float64][size][40]>\n"
        "        <[string8][name][G4]>\n"));

    // The two flags are left at their defaults, auto_height true and use_height_offset false.
    jxsimulator_scenery_cultivation cultivation;
    cultivation.filename = string8("town.toc");
    cultivation.building_textures_folder = string8("tex/");
    EXPECT_EQ(text_of(cultivation), text_file("jxsimulator_scenery_cultivation",
        "        <[string8][filename][town.toc]>\n"
        "        <[string8][building_textures_folder][tex/]>\n"
        "        <[bool][auto_height][true]>\n"
        "        <[bool][use_height_offset][false]>\n"));

    // The old kind "object_binary_alpha" is written unchanged in the object's own text; it is
    // renamed only in the place record.
    jxsimulator_scenery_object object;
    object.type = string8u("object_binary_alpha");
    object.tag = string8u("hangar");
    object.geometry = string8u("hangar.jxb");
    object.position = {1, 2, 3};
    object.coordinate_system = string8u("lonlat");
    EXPECT_EQ(text_of(object), text_file("jxsimulator_scenery_object",
        "        <[string8u][type][object_binary_alpha]>\n"
        "        <[string8u][tag][hangar]>\n"
        "        <[string8u][geometry][hangar.jxb]>\n"
        "        <[vector3_float64][position][1 2 3]>\n"
        "        <[string8u][coordinate_system][lonlat]>\n"
        "        <[int32][autoheight_override][-1]>\n"));

    // The unset position prints three zeros, time_scale prints its default of 1, and autoheight
    // defaults to false here, unlike the place's true.
    jxsimulator_scenery_object_animated animated;
    animated.geometry = string8u("fan.jxb");
    animated.animation = string8u("fan.jxa");
    animated.rot_in_degree = 45;
    animated.duration = 2.5;
    EXPECT_EQ(text_of(animated), text_file("jxsimulator_scenery_object_animated",
        "        <[string8u][geometry][fan.jxb]>\n"
        "        <[string8u][animation][fan.jxa]>\n"
        "        <[vector3_float64][position][0 0 0]>\n"
        "        <[float64][rot_in_degree][45]>\n"
        "        <[float64][duration][2.5]>\n"
        "        <[float64][time_scale][1]>\n"
        "        <[bool][autoheight][false]>\n"));

    jxsimulator_view_position view;
    view.name = string8("tower");
    view.height = 30;
    EXPECT_EQ(text_of(view), text_file("jxsimulator_view_position",
        "        <[vector2_float64][position][0 0]>\n"
        "        <[float64][height][30]>\n"
        "        <[string8][name][tower]>\n"));
}

TEST_F(place_files, text_form_of_a_place_and_its_record)
{
    // sname is left unset and prints "(none)", while the other unset strings print empty.
    // Autoheight defaults to true.
    jxsimulator_scenery_place place;
    place.icao = string8u("LSZB");
    place.position = {7.5, 46.75};
    place.height = 510;
    place.tower_position = {1, 2};
    jxsimulator_startposition start;
    start.runway = string8("14");
    start.aircraft = {3, 4};
    start.heading = 140;
    place.start_positions.Append(start);
    place.parking_positions.Append(jxsimulator_parking_position());
    // Each empty list still prints an opening line and a closing line with no elements between
    // them.
    EXPECT_EQ(text_of(place), text_file("jxsimulator_scenery_place",
        "        <[string8][sname][(none)]>\n"
        "        <[string8][lname][]>\n"
        "        <[string8u][icao][LSZB]>\n"
        "        <[string8u][country][]>\n"
        "        <[string8u][coordinate_system][]>\n"
        "        <[vector2_float64][position][7.5 46.75]>\n"
        "        <[float64][height][510]>\n"
        "        <[vector2_float64][tower_position][1 2]>\n"
        "        <[bool][autoheight][true]>\n"
        "        <[string8u][autoheight_method][]>\n"
        "        <[string8u][geometry][]>\n"
        "        <[list_jxsimulator_scenery_object][objects][]\n"
        "        >\n"
        "        <[list_jxsimulator_scenery_object_animated][objects_animated][]\n"
        "        >\n"
        "        <[list_jxsimulator_runway][runways][]\n"
        "        >\n"
        "        <[list_jxsimulator_helipad][helipads][]\n"
        "        >\n"
        "        <[list_jxsimulator_startposition][start_positions][]\n"
        "            <[jxsimulator_startposition][element][0]\n"
        "                <[string8][runway][14]>\n"
        "                <[vector2_float64][aircraft][3 4]>\n"
        "                <[float64][heading][140]>\n"
        "            >\n"
        "        >\n"
        "        <[list_jxsimulator_parking_position][parking_positions][]\n"
        "            <[jxsimulator_parking_position][element][0]\n"
        "                <[vector2_float64][position][0 0]>\n"
        "                <[float64][heading][0]>\n"
        "                <[float64][size][40]>\n"
        "                <[string8][name][]>\n"
        "            >\n"
        "        >\n"
        "        <[list_jxsimulator_scenery_cultivation][cultivation_files][]\n"
        "        >\n"));

    jxsimulator_scenery_place_simple simple;
    simple.name = string8("Bern");
    simple.coordinate_system = string8u("swiss");
    simple.autoheight = false;
    simple.geometry = string8u("bern.jxb");
    simple.cultivation = string8u("bern.toc");
    // A default object in the record prints empty strings, the origin and an override of -1.
    simple.objects.Append(jxsimulator_scenery_object());
    EXPECT_EQ(text_of(simple), text_file("jxsimulator_scenery_place_simple",
        "        <[string8][name][Bern]>\n"
        "        <[string8u][coordinate_system][swiss]>\n"
        "        <[bool][autoheight][false]>\n"
        "        <[string8u][geometry][bern.jxb]>\n"
        "        <[string8u][cultivation][bern.toc]>\n"
        "        <[list_jxsimulator_scenery_object][objects][]\n"
        "            <[jxsimulator_scenery_object][element][0]\n"
        "                <[string8u][type][]>\n"
        "                <[string8u][tag][]>\n"
        "                <[string8u][geometry][]>\n"
        "                <[vector3_float64][position][0 0 0]>\n"
        "                <[string8u][coordinate_system][]>\n"
        "                <[int32][autoheight_override][-1]>\n"
        "            >\n"
        "        >\n"));
}

// ---------------------------------------------------------------------------
// Golden binary files

std::string helipad_members(const std::string& name, double radius)
{
    // Only the name and the radius vary. type_name "none" and height 0 are the defaults a fresh
    // helipad carries, and the binary test leaves them unset.
    return value_record(jxtype_id::kString8, "name", string_bytes(name)) +
           value_record(jxtype_id::kString8, "type_name", string_bytes("none")) +
           value_record(jxtype_id::kVector2Float64, "position", bytes_of(1.5) + bytes_of(-2.0)) +
           value_record(jxtype_id::kFloat64, "radius", bytes_of(radius)) +
           value_record(jxtype_id::kFloat64, "heading", bytes_of(90.0)) +
           value_record(jxtype_id::kFloat64, "height", bytes_of(0.0));
}

TEST_F(place_files, binary_form_matches_a_file_written_by_hand)
{
    jxsimulator_helipad helipad;
    helipad.name = string8("H1");
    helipad.position = {1.5, -2};
    helipad.radius = 12;
    helipad.heading = 90;
    // The helipad's height and type_name stay at their defaults, matching what helipad_members
    // writes for them.
    const std::string golden = binary_file("jxsimulator_helipad", helipad_members("H1", 12));
    EXPECT_EQ(binary_of(helipad), golden);

    // Reading the golden back checks that the reader accepts exactly what the writer produces.
    jxsimulator_helipad back;
    ASSERT_TRUE(load_into(back, golden));
    EXPECT_EQ(back.name, string8("H1"));
    EXPECT_EQ(back.radius, 12);
    EXPECT_EQ(back.position.y, -2);

    // The place record: a bool, strings of both widths and the objects list.
    jxsimulator_scenery_place_simple simple;
    simple.name = string8("Bern");
    simple.autoheight = false;
    jxsimulator_scenery_object object;
    object.type = string8u("tree");
    object.position = {1, 2, 3};
    object.autoheight_override = 2;
    simple.objects.Append(object);
    // Strings left unset are still written, as empty string records; they are not left out.
    const std::string object_members =
        value_record(jxtype_id::kString8u, "type", string_bytes("tree")) +
        value_record(jxtype_id::kString8u, "tag", string_bytes("")) +
        value_record(jxtype_id::kString8u, "geometry", string_bytes("")) +
        value_record(jxtype_id::kVector3Float64, "position", bytes_of(1.0) + bytes_of(2.0) + bytes_of(3.0)) +
        value_record(jxtype_id::kString8u, "coordinate_system", string_bytes("")) +
        value_record(jxtype_id::kInt32, "autoheight_override", bytes_of(int32_t(2)));
    const std::string simple_golden = binary_file("jxsimulator_scenery_place_simple",
        value_record(jxtype_id::kString8, "name", string_bytes("Bern")) +
        value_record(jxtype_id::kString8u, "coordinate_system", string_bytes("")) +
        value_record(jxtype_id::kBool, "autoheight", std::string(1, '\0')) +
        value_record(jxtype_id::kString8u, "geometry", string_bytes("")) +
        value_record(jxtype_id::kString8u, "cultivation", string_bytes("")) +
        list_record("jxsimulator_scenery_object", "objects", {object_members}));
    EXPECT_EQ(binary_of(simple), simple_golden);

    jxsimulator_scenery_place_simple simple_back;
    ASSERT_TRUE(load_into(simple_back, simple_golden));
    EXPECT_FALSE(simple_back.autoheight);
    ASSERT_EQ(simple_back.objects.count, 1u);
    EXPECT_EQ(simple_back.objects.items[0].type, string8u("tree"));
    EXPECT_EQ(simple_back.objects.items[0].position.z, 3);
    EXPECT_EQ(simple_back.objects.items[0].autoheight_override, 2);
}

TEST_F(place_files, every_cut_prefix_and_a_trailing_byte_are_refused)
{
    const std::string golden = binary_file("jxsimulator_helipad", helipad_members("H1", 12));
    // Every proper prefix is refused, from no bytes up to one byte short.
    for (size_t n = 0; n < golden.size(); ++n) {
        SCOPED_TRACE(n);
        jxsimulator_helipad helipad;
        EXPECT_FALSE(load_into(helipad, golden.substr(0, n)));
    }
    jxsimulator_helipad helipad;
    // One extra zero byte after a complete file is also refused, so a file must end exactly at its
    // last record.
    EXPECT_FALSE(load_into(helipad, golden + '\0'));
}

TEST_F(place_files, short_value_records_never_read_past_their_record)
{
    // Numbers and vectors shorter than their type leave the member unchanged;
    // a string whose stored length runs past its record takes the bytes the
    // record holds.
    struct Case {
        const char* what;
        std::string record;
        std::string want_name;
    };
    // "none" is the name a fresh helipad carries, so each case expects either that default or the
    // bytes the record really holds.
    const Case kCases[] = {
        {"float64 of 4 bytes", value_record(jxtype_id::kFloat64, "radius", bytes_of(1.0f)), "none"},
        {"vector of one component", value_record(jxtype_id::kVector2Float64, "position", bytes_of(5.0)), "none"},
        {"empty number record", value_record(jxtype_id::kFloat64, "heading", ""), "none"},
        {"string without its length", value_record(jxtype_id::kString8, "name", "abc"), "none"},
        {"string longer than its record", value_record(jxtype_id::kString8, "name", bytes_of(uint64_t(64)) + "abc"),
         "abc"},
        {"absurd string length", value_record(jxtype_id::kString8, "name", bytes_of(uint64_t(1) << 62)), ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxsimulator_helipad helipad;
        ASSERT_TRUE(load_into(helipad, binary_file("jxsimulator_helipad", c.record)));
        // Each case compares against a freshly built helipad, so a value read past its record
        // would show up as a changed member.
        const jxsimulator_helipad fresh;
        EXPECT_EQ(helipad.radius, fresh.radius);
        EXPECT_EQ(helipad.heading, fresh.heading);
        EXPECT_EQ(helipad.position.x, fresh.position.x);
        EXPECT_EQ(helipad.name, string8(c.want_name.c_str()));
    }
}

// ---------------------------------------------------------------------------
// Reading

TEST_F(place_files, members_a_file_lacks_keep_their_defaults)
{
    jxsimulator_scenery_place place;
    // The runway lists endpoint2 before endpoint1, and the object gives only its geometry.
    // Everything the file leaves out must keep its constructor value.
    ASSERT_TRUE(load_into(place,
        "<[file][][]\n<[jxsimulator_scenery_place][][]\n"
        "<[string8][sname][Bern]>\n"
        "<[list_jxsimulator_runway][runways][]\n"
        "  <[jxsimulator_runway][element][0]\n"
        "    <[vector2_float64][endpoint2][3 4]>\n"
        "    <[vector2_float64][endpoint1][1 2]>\n"
        "  >\n"
        ">\n"
        "<[list_jxsimulator_scenery_object][objects][]\n"
        "  <[jxsimulator_scenery_object][element][0]\n"
        "    <[string8u][geometry][a.jxb]>\n"
        "  >\n"
        ">\n>\n>\n"));
    EXPECT_EQ(place.sname, string8("Bern"));
    EXPECT_TRUE(place.autoheight);
    EXPECT_EQ(place.lname.length, 0u);
    ASSERT_EQ(place.objects.count, 1u);
    EXPECT_EQ(place.objects.items[0].geometry, string8u("a.jxb"));
    // The missing override reads as the default -1, not 0.
    EXPECT_EQ(place.objects.items[0].autoheight_override, -1);

    ASSERT_EQ(place.runways.count, 1u);
    const jxsimulator_runway& runway = place.runways.items[0];
    EXPECT_EQ(runway.endpoint1.x, 1);
    EXPECT_EQ(runway.endpoint2.y, 4);
    // All runway members the file leaves out match the defaults shown in the golden text above.
    EXPECT_EQ(runway.width, 45.72);
    EXPECT_EQ(runway.appltsys1, string8u("std"));
    EXPECT_EQ(runway.appltsys2, string8u("std"));
    EXPECT_EQ(runway.papi1, string8u("right"));
    EXPECT_EQ(runway.papi2, string8u("right"));
    EXPECT_EQ(runway.papi1_glide_slope, 3.0);
    EXPECT_EQ(runway.papi2_glide_slope, 3.0);
    EXPECT_EQ(runway.papi1_spacing, 6.0);
    EXPECT_EQ(runway.papi2_spacing, 6.0);
    EXPECT_EQ(runway.reil1, string8u("none"));
    EXPECT_EQ(runway.reil2, string8u("none"));
}

// An object's position is stored as any vector; the readers tell the object
// whether the file gave it whole, gave fewer than its three numbers (the
// missing ones read 0) or gave none (it stays at the origin), in both forms,
// for placed and animated objects alike.
TEST_F(place_files, an_object_position_that_is_absent_or_cut_short_is_marked)
{
    const auto text = [](const std::string& members) {
        return "<[file][][]\n<[jxsimulator_scenery_object][][]\n" + members + ">\n>\n";
    };
    const auto text_position = [&](const std::string& position) {
        return text("<[vector3_float64][position][" + position + "]>\n");
    };
    using given = jxposition_given;
    // The same table of cases runs for both object types, each under its own reflected name.
    expect_position_marks<jxsimulator_scenery_object>("jxsimulator_scenery_object");
    expect_position_marks<jxsimulator_scenery_object_animated>("jxsimulator_scenery_object_animated");

    // The mark is no member of the files: written back, the object gives its
    // three numbers.
    jxsimulator_scenery_object cut;
    // "5 6" is a cut-short position, which reads z as 0.
    ASSERT_TRUE(load_into(cut, text_position("5 6")));
    // Written back, the cut position gives all three numbers, with the missing one as 0.
    EXPECT_NE(text_of(cut).find("<[vector3_float64][position][5 6 0]>"), std::string::npos) << text_of(cut);
    EXPECT_EQ(text_of(cut).find("given"), std::string::npos) << text_of(cut);

    // Objects of a place read from a list: each element is marked by its own
    // entries.
    jxsimulator_scenery_place place;
    // Element 0 of objects has only a tag and element 1 gives the origin. The animated list puts
    // them the other way round, so a mark carried over from a neighbouring element would fail.
    ASSERT_TRUE(load_into(place, "<[file][][]\n<[jxsimulator_scenery_place][][]\n"
                                 "<[list_jxsimulator_scenery_object][objects][]\n"
                                 "<[jxsimulator_scenery_object][element][0]\n<[string8u][tag][a]>\n>\n"
                                 "<[jxsimulator_scenery_object][element][1]\n"
                                 "<[vector3_float64][position][0 0 0]>\n>\n>\n"
                                 "<[list_jxsimulator_scenery_object_animated][objects_animated][]\n"
                                 "<[jxsimulator_scenery_object_animated][element][0]\n"
                                 "<[vector3_float64][position][0 0 0]>\n>\n"
                                 "<[jxsimulator_scenery_object_animated][element][1]\n<[string8u][geometry][a]>\n>\n"
                                 ">\n>\n>\n"));
    ASSERT_EQ(place.objects.count, 2u);
    EXPECT_EQ(place.objects.items[0].position_given, given::absent);
    EXPECT_EQ(place.objects.items[1].position_given, given::whole);
    ASSERT_EQ(place.objects_animated.count, 2u);
    EXPECT_EQ(place.objects_animated.items[0].position_given, given::whole);
    EXPECT_EQ(place.objects_animated.items[1].position_given, given::absent);
}

TEST_F(place_files, members_in_any_order_load_alike_and_save_in_record_order)
{
    const std::string in_order =
        "<[file][][]\n<[jxsimulator_helipad][][]\n"
        "<[string8][name][H]>\n<[string8][type_name][t]>\n<[vector2_float64][position][1 2]>\n"
        "<[float64][radius][3]>\n<[float64][heading][4]>\n<[float64][height][5]>\n>\n>\n";
    // The same six members appear in the opposite order.
    const std::string reversed =
        "<[file][][]\n<[jxsimulator_helipad][][]\n"
        "<[float64][height][5]>\n<[float64][heading][4]>\n<[float64][radius][3]>\n"
        "<[vector2_float64][position][1 2]>\n<[string8][type_name][t]>\n<[string8][name][H]>\n>\n>\n";
    jxsimulator_helipad a;
    jxsimulator_helipad b;
    ASSERT_TRUE(load_into(a, in_order));
    ASSERT_TRUE(load_into(b, reversed));
    // Both forms must match byte for byte, so writing follows the record order whatever order the
    // members were read in.
    EXPECT_EQ(text_of(a), text_of(b));
    EXPECT_EQ(binary_of(a), binary_of(b));
    EXPECT_EQ(b.height, 5);
    EXPECT_EQ(b.type_name, string8("t"));
}

TEST_F(place_files, bool_text_is_true_when_it_begins_with_true_in_any_case)
{
    struct Case {
        const char* text;
        bool want;
    };
    // Only a prefix of "true", in any case, reads as true: "1" and "tru" are false, while
    // "trueish" is true.
    const Case kCases[] = {
        {"true", true},
        {"TrUe", true},
        {"trueish", true},
        {"1", false},
        {"tru", false},
        {"false", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        jxsimulator_scenery_object_animated animated;
        // The member starts at the opposite of the expected value, so each case proves that
        // ReadText wrote it.
        animated.autoheight = !c.want;
        // The member descriptor is called directly, reading the bool's text without parsing a
        // file.
        member_of(jxsimulator_scenery_object_animated::GetType(), "autoheight")
            .ReadText(&animated, string8(c.text));
        EXPECT_EQ(animated.autoheight, c.want);
    }
}

// ---------------------------------------------------------------------------
// Object-list members

TEST_F(place_files, list_value_text_gives_one_default_element_per_token)
{
    jxsimulator_scenery_place place;
    place.helipads.Append(jxsimulator_helipad());
    // The existing helipad's radius of 99 must not survive: reading text replaces the list with
    // fresh elements.
    place.helipads.items[0].radius = 99;
    const jxmember_descriptor& helipads = member_of(jxsimulator_scenery_place::GetType(), "helipads");
    // The text gives three tokens, "a", "(b c)" and "7", because the parenthesised pair counts as
    // one. Each token becomes one default helipad with radius 10, whatever its text.
    helipads.ReadText(&place, string8("a (b c) 7"));
    ASSERT_EQ(place.helipads.count, 3u);
    for (const jxsimulator_helipad& h : place.helipads)
        EXPECT_EQ(h.radius, 10.0);

    string8 text;
    helipads.WriteText(text, &place);
    // Writing the list as text gives the placeholder phrase once per element, each followed by a
    // space.
    EXPECT_EQ(text, string8("no conversion defined no conversion defined no conversion defined "));
}

TEST_F(place_files, the_record_objects_leave_their_inline_room_at_the_fifth)
{
    jxsimulator_scenery_place_simple simple;
    const jxmember_descriptor& objects = member_of(jxsimulator_scenery_place_simple::GetType(), "objects");
    EXPECT_EQ(objects.GetCount(&simple), 0u);
    // Four appends fill the inline room of four elements, and each appended element is tagged with
    // its index.
    for (int i = 0; i < 4; ++i)
        static_cast<jxsimulator_scenery_object*>(objects.AppendElement(&simple))->autoheight_override = i;
    EXPECT_EQ(simple.objects.Capacity(), 4u);
    // The fifth append moves the list to a capacity of 10. The values 0 to 4 must survive the
    // move.
    static_cast<jxsimulator_scenery_object*>(objects.AppendElement(&simple))->autoheight_override = 4;
    EXPECT_EQ(simple.objects.Capacity(), 10u);
    ASSERT_EQ(objects.GetCount(&simple), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(simple.objects.items[i].autoheight_override, i);

    // The file is what a heap list of the same objects gives.
    jxsimulator_scenery_place_simple from_file;
    // A record loaded from that binary must write the same bytes back, and its fifth object must
    // be intact.
    ASSERT_TRUE(load_into(from_file, binary_of(simple)));
    EXPECT_EQ(binary_of(from_file), binary_of(simple));
    EXPECT_EQ(from_file.objects.items[4].autoheight_override, 4);
}

TEST_F(place_files, every_place_type_has_its_reflected_name_and_factory)
{
    const jxtype_descriptor* kTypes[] = {
        jxsimulator_helipad::GetType(),          jxsimulator_parking_position::GetType(),
        jxsimulator_runway::GetType(),           jxsimulator_scenery_cultivation::GetType(),
        jxsimulator_scenery_object::GetType(),   jxsimulator_scenery_object_animated::GetType(),
        jxsimulator_startposition::GetType(),    jxsimulator_view_position::GetType(),
        jxsimulator_scenery_place::GetType(),    jxsimulator_scenery_place_simple::GetType(),
    };
    for (const jxtype_descriptor* type : kTypes) {
        const std::string name(type->name.data, type->name.length);
        SCOPED_TRACE(name);
        // Each type id is the hash of the type's reflected name, as the support helper computes
        // it.
        EXPECT_EQ(type->type_id, jxtest::name_hash(name));
        // Each factory must give a non-null instance, which is handed back to the same type's
        // DestroyInstance.
        void* instance = type->CreateInstance();
        ASSERT_NE(instance, nullptr);
        type->DestroyInstance(instance);
    }
    string8u list_name;
    // A list member reports its type name as "list_" followed by the element type's name.
    member_of(jxsimulator_scenery_place::GetType(), "runways").GetTypeName(list_name);
    EXPECT_EQ(list_name, string8u("list_jxsimulator_runway"));
}

}  // namespace
