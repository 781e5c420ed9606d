// Place export: reading the definition, the airports filter, object kinds,
// the location prefix of places without identifier, and the removal of the
// place files of an earlier run.
#include <cmath>

#include "assetmill_run_state.h"
#include "jx/foundation/file_system.h"
#include "place/place_export.h"
#include "poi_test_support.h"

using namespace jx;

namespace {

using jxtest::member;
using poi_test::object_spec;
using jxtest::to_path;
using poi_test::place_text;
using poi_test::str;

// ---------------------------------------------------------------------------
// Location prefixes on places built in memory.

jxsimulator_scenery_object object_at(float64 x, float64 y, const char* coordinate_system = "")
{
    // Builds an object at (x, y, 0). The empty default system leaves the object to the place's
    // system; the cases below show that a name the code does not know, such as "Web_Mercator", is
    // also left to the place's.
    jxsimulator_scenery_object object;
    object.position = vector3_float64{x, y, 0};
    object.coordinate_system = string8u(coordinate_system);
    return object;
}

// The prefix is 'e' or 'w', then five digits of the longitude's size in hundredths, then 'n' or
// 's' and four digits of the latitude's. Hundredths are cut, not rounded: 47.4581 gives 4745 and
// -122.3756 gives w12237. Several objects are averaged: 10.005 and 20.005 give 15.005, read as
// 01500. "flat" reads like "lonlat".
TEST(place_location_prefix, names_the_mean_position_of_the_objects)
{
    // An infinite coordinate, like NaN below, must give no_position rather than a prefix built
    // from a number that is not finite.
    constexpr float64 kInf = INFINITY;
    struct Case {
        const char* place_system;
        std::vector<jxsimulator_scenery_object> objects;
        location_prefix_result want;
        const char* prefix;
    };
    // The Web Mercator rows fix the scale: 65536 is longitude 0, and 98304, which is 32768
    // further, is 90 degrees east. Half the span from the centre is therefore 180 degrees.
    const Case kCases[] = {
        // place system    objects                                              result / prefix
        {"lonlat", {object_at(8.5432, 47.4581)}, location_prefix_result::made, "e00854n4745_"},
        {"flat", {object_at(-122.3756, 37.6189)}, location_prefix_result::made, "w12237n3761_"},
        {"lonlat", {object_at(0, 0)}, location_prefix_result::made, "e00000n0000_"},  // 0 is east and north
        {"lonlat", {object_at(179.999, -33.5)}, location_prefix_result::made, "e17999s3350_"},
        {"lonlat", {object_at(10.005, 0), object_at(20.005, 0)}, location_prefix_result::made, "e01500n0000_"},
        // Web Mercator: the world's centre is longitude 0, latitude 0.
        {"web_mercator", {object_at(65536, 65536)}, location_prefix_result::made, "e00000n0000_"},
        {"web_mercator", {object_at(98304, 65536)}, location_prefix_result::made, "e09000n0000_"},
        // An object's own system wins; a name it does not know leaves it to the place's.
        {"lonlat", {object_at(65536, 65536, "web_mercator")}, location_prefix_result::made, "e00000n0000_"},
        {"web_mercator", {object_at(8.5432, 47.4581, "lonlat")}, location_prefix_result::made, "e00854n4745_"},
        {"lonlat", {object_at(8.5432, 47.4581, "Web_Mercator")}, location_prefix_result::made, "e00854n4745_"},
        // The place's system must be one of the three, exactly.
        {"swiss", {object_at(8, 47)}, location_prefix_result::bad_coordinate_system, ""},
        {"", {object_at(8, 47)}, location_prefix_result::bad_coordinate_system, ""},
        {"LonLat", {object_at(8, 47)}, location_prefix_result::bad_coordinate_system, ""},
        // Nothing to place it by.
        {"lonlat", {}, location_prefix_result::no_objects, ""},
        {"lonlat", {object_at(kInf, 0)}, location_prefix_result::no_position, ""},
        {"web_mercator", {object_at(NAN, 0)}, location_prefix_result::no_position, ""},
    };
    // Each case builds its own place, so objects and systems never carry over from one row to the
    // next.
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.place_system) + " " + c.prefix);
        jxsimulator_scenery_place place;
        place.coordinate_system = string8u(c.place_system);
        for (const jxsimulator_scenery_object& object : c.objects)
            place.objects.Append(object);
        // Starting from "stale" proves that a refused place leaves the prefix empty, not merely
        // unchanged, since the failing rows expect "".
        string8 prefix("stale");
        EXPECT_EQ(place_location_prefix(place, prefix), c.want);
        // Made prefixes end in '_' so that they can stand before other text in a folder name.
        EXPECT_EQ(jxtest::text_of(prefix), c.prefix);
    }
}

// ---------------------------------------------------------------------------
// export_place on folders.

class place_export : public poi_test::poi_fixture {
protected:
    // Lists a folder by the given patterns as the place folder job does.
    jxlist<string8u> list(const std::vector<std::string>& types, const std::string& folder = "in/") const
    {
        // Files of every type are gathered into one list, in the order the types are given.
        jxlist<string8u> files;
        for (const std::string& type : types)
            files.Append(jxsysfile::ListFiles(to_path(folder), to_path("*." + type), true, true));
        return files;
    }

    // Exports "in/" of a pair with output folder "out/" into "base/"; true
    // when exported (the whole result is kept in `result`).
    bool export_in(const std::vector<std::string>& types, uint32 verbose = 0)
    {
        // The base folder must exist, since export_place makes the output folder under it.
        make_folder("base");
        pair.input_folder = string8("in/");
        pair.output_folder = string8("out/");
        // These out-parameters are reset before each call, so a test that exports several times in
        // a loop never reads the previous call's place, folders or earlier files.
        place = jxsimulator_scenery_place();
        output_folder = jxpath();
        definition = jxpath();
        earlier_files = jxlist<earlier_place_file>();
        // export_place fills output_folder, place, definition and earlier_files; the test then
        // reads them through the members below.
        result = export_place(pair, to_path("in/"), list(types), to_path("base/"), verbose, output_folder, place,
                              definition, earlier_files);
        // Only exported counts as true; skipped and failed both give false, so callers that must
        // tell them apart read `result`.
        return result == place_export_result::exported;
    }

    // Starts at failed, so a test that never exports reads as a failure.
    place_export_result result = place_export_result::failed;
    jx_config_folderpair pair;
    jxsimulator_scenery_place place;
    jxpath output_folder;
    jxpath definition;
    // The place files of an earlier run that export_place found in the output folder; they stay on
    // disk until remove_earlier_place_files is called.
    jxlist<earlier_place_file> earlier_files;
};

TEST_F(place_export, a_place_with_identifier_goes_to_the_pair_folder_whatever_its_coordinates)
{
    // A "swiss" system is refused for places without identifier, but this place has one, so the
    // system is never used. Only the exact names "object_binary_alpha_cull" and
    // "object_transparent_ba_cull" become object_transparent_bac, and "object_binary_alpha" and
    // "object_transparent_ba_nocull" become object_transparent_banc. Other case or a trailing
    // space keeps the name.
    write("in/Zurich.tsc", place_text(member("string8u", "icao", "LSZH") +
                                          member("string8u", "coordinate_system", "swiss"),
                                      {{"object_binary_alpha_cull"},
                                       {"object_transparent_ba_cull"},
                                       {"object_binary_alpha"},
                                       {"object_transparent_ba_nocull"},
                                       {"Object_binary_alpha"},
                                       {"object_binary_alpha "},
                                       {"ground"}}));
    ASSERT_TRUE(export_in({"tsc"})) << log();
    EXPECT_EQ(str(output_folder), "base/out/");
    // The definition is the path of the .tsc file the listing found.
    EXPECT_EQ(str(definition), "in/Zurich.tsc");
    EXPECT_EQ(str(place.icao), "LSZH");
    const char* kWant[] = {"object_transparent_bac", "object_transparent_bac", "object_transparent_banc",
                           "object_transparent_banc", "Object_binary_alpha", "object_binary_alpha ", "ground"};
    // An ASSERT, so the loop below never indexes past the objects read.
    ASSERT_EQ(place.objects.count, std::size(kWant));
    for (size_t i = 0; i < std::size(kWant); ++i)
        EXPECT_EQ(str(place.objects.items[i].type), kWant[i]) << i;
    EXPECT_EQ(error_count.load(), 0u) << log();
}

TEST_F(place_export, a_place_without_identifier_is_named_by_where_it_lies)
{
    // The extension is upper case, yet the "tsc" pattern still finds the file.
    write("in/field.TSC", place_text(member("string8u", "coordinate_system", "lonlat"),
                                     {{"ground", "field_rwy", "8.5432 47.4581 400"}}));
    ASSERT_TRUE(export_in({"tsc"})) << log();
    // The location prefix becomes a subfolder of the pair's output folder.
    EXPECT_EQ(str(output_folder), "base/out/e00854n4745_/");
    EXPECT_TRUE(exists("base/out/e00854n4745_"));
}

TEST_F(place_export, the_airports_filter_keeps_matching_identifiers_without_regard_to_case)
{
    write("in/zurich.tsc", place_text(member("string8u", "icao", "LSZH")));
    struct Case {
        std::vector<const char*> filter;
        bool kept;
    };
    // An empty filter keeps every place. Matching ignores case but needs the whole identifier, so
    // "LSZ" does not keep LSZH.
    const Case kCases[] = {
        {{}, true},
        {{"lszh"}, true},
        {{"EDDF", "LsZh"}, true},
        {{"EDDF"}, false},
        {{"LSZ"}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.filter.empty() ? "no filter" : c.filter[0]);
        // The pair is a fixture member, so the previous case's filter entries must be cleared
        // first.
        pair.airports_filter.Clear();
        for (const char* wanted : c.filter)
            pair.airports_filter.Append(string8u(wanted));
        EXPECT_EQ(export_in({"tsc"}), c.kept);
        // Left out on purpose: skipped, which is no failure.
        EXPECT_EQ(result, c.kept ? place_export_result::exported : place_export_result::skipped);
        // A place left out gives exactly one information line naming its file and identifier.
        EXPECT_EQ(count_lines("skipping place 'in/zurich.tsc' due to airports filter. identifier='LSZH'"),
                  c.kept ? 0 : 1);
        // The run state and log setup are reset, so the next case's error count and log lines
        // start fresh.
        assetmill_reset_run_state();
        jxsysdebug::Setup(false, false);
    }
    EXPECT_EQ(error_count.load(), 0u);
}

TEST_F(place_export, places_that_cannot_be_named_are_refused)
{
    struct Case {
        const char* name;
        std::string text;
        const char* line;
        uint32 errors;
    };
    // The "no definition" case writes no .tsc at all, so the empty definition path shows as ''.
    // "cut" is text that does not load. The lights file loads as a property file but holds no
    // place member.
    const Case kCases[] = {
        {"no definition", "", "ERROR:  (no valid coordinate system specified for ''. errors=1)", 1},
        {"swiss.tsc", place_text(member("string8u", "coordinate_system", "swiss"), {{"ground"}}),
         "ERROR:  (no valid coordinate system specified for 'in/swiss.tsc'. errors=1)", 1},
        {"empty.tsc", place_text(member("string8u", "coordinate_system", "lonlat")),
         "ERROR:  (no identifier and no objects to place 'in/empty.tsc' by. errors=1)", 1},
        {"nowhere.tsc",
         place_text(member("string8u", "coordinate_system", "lonlat"), {{"ground", "g", "nan 47 400"}}),
         "ERROR:  (the objects of 'in/nowhere.tsc' give no position on the earth. errors=1)", 1},
        {"infinite.tsc",
         place_text(member("string8u", "coordinate_system", "web_mercator"), {{"ground", "g", "inf 0 0"}}),
         "ERROR:  (the objects of 'in/infinite.tsc' give no position on the earth. errors=1)", 1},
        {"broken.tsc", "cut",
         "(error loading scenery definition file 'in/broken.tsc'. errors=1)", 1},
        {"lights.tsc", "<[file][][]<[jxlights_config][][]<[list_jxlight_config_group][light_groups][]>>>",
         "(error loading scenery definition file 'in/lights.tsc'. errors=1)", 1},  // no place member in it
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The folder is removed each time, so a definition written for an earlier case is never
        // found by a later one.
        std::filesystem::remove_all(folder() / "in");
        // A non-definition file keeps "in/" present and gives the listing something to find even
        // when no .tsc is written.
        write("in/other.txt");
        if (!c.text.empty())
            write(std::string("in/") + c.name, c.text);
        EXPECT_FALSE(export_in({"txt", "tsc"}));
        EXPECT_EQ(result, place_export_result::failed);
        EXPECT_EQ(count_lines(c.line), 1) << log();
        EXPECT_EQ(error_count.load(), c.errors);
        // A refused place must leave no output folder behind.
        EXPECT_FALSE(exists("base/out"));
        assetmill_reset_run_state();
        jxsysdebug::Setup(false, false);
    }
}

// A position of fewer than three numbers, or none at all, would read 0 for
// what is missing and move the place (and the output folder of a place
// without identifier): the place is refused, with or without identifier. An
// object placed at the origin on purpose is kept.
TEST_F(place_export, objects_without_a_whole_position_are_refused)
{
    const std::string kCutShort = "ERROR:  (object 1 of 'in/p.tsc' has a position of fewer than three numbers. errors=1)";
    const std::string kAbsent = "ERROR:  (object 1 of 'in/p.tsc' has no position. errors=1)";
    struct Case {
        const char* second;  // the position of the second object; null: no position line
        const char* icao;
        const std::string* line;  // null: exported
    };
    // Object 1 is the second object, counting from zero. An empty but present position line counts
    // as cut short, not absent. The origin is accepted because it is given in full.
    const Case kCases[] = {
        //  second            icao     line
        {   "8.6 47.5 410",   "",      nullptr    },
        {   "8.6 47.5 410 1", "",      nullptr    },  // a fourth number is left over
        {   "0 0 0",          "LSZH",  nullptr    },  // the origin, given
        {   "8.6 47.5",       "",      &kCutShort },
        {   "8.6 47.5 m",     "",      &kCutShort },
        {   "8.6",            "LSZH",  &kCutShort },
        {   "",               "LSZH",  &kCutShort },
        {   nullptr,          "",      &kAbsent   },
        {   nullptr,          "LSZH",  &kAbsent   },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.second != nullptr ? c.second : "(none)") + " / " + c.icao);
        // Resetting at the top of the loop also covers a case that ends with a failed expectation.
        assetmill_reset_run_state();
        jxsysdebug::Setup(false, false);
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        object_spec second{"object", "o"};
        // With has_position false, place_text writes no position line for the second object, which
        // is the "no position" case.
        second.has_position = c.second != nullptr;
        second.position = c.second != nullptr ? c.second : "";
        write("in/p.tsc", place_text(member("string8u", "icao", c.icao) +
                                         member("string8u", "coordinate_system", "lonlat"),
                                     {{"ground", "g", "8.5 47.4 400"}, second}));
        const bool exported = c.line == nullptr;
        EXPECT_EQ(export_in({"tsc"}), exported) << log();
        EXPECT_EQ(error_count.load(), exported ? 0u : 1u);
        // Exactly one object error line appears, so a refused place is reported once, not once for
        // each check.
        EXPECT_EQ(count_lines("ERROR:  (object "), exported ? 0 : 1) << log();
        if (!exported) {
            EXPECT_EQ(count_lines(*c.line), 1) << log();
        }
        // A refused place must leave no output folder; an exported one must have made it.
        EXPECT_EQ(exists("base/out"), exported);
    }
}

// An animated object's position is checked as a placed object's is: one
// without a position, or with one of fewer than three numbers, would be
// shown at the origin or near it. A position given as (0, 0, 0) is kept.
TEST_F(place_export, animated_objects_without_a_whole_position_are_refused)
{
    struct Case {
        const char* position;  // the second animated object's; null: no position line
        const char* line;      // null: exported
    };
    const Case kCases[] = {
        //  position          line
        {   "8.6 47.5 410",   nullptr                                                                           },
        {   "0 0 0",          nullptr                                                                           },
        {   "8.6 47.5",       "ERROR:  (animated object 1 of 'in/p.tsc' has a position of fewer than three numbers. "
                              "errors=1)"                                                                       },
        {   nullptr,          "ERROR:  (animated object 1 of 'in/p.tsc' has no position. errors=1)"             },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.position != nullptr ? c.position : "(none)");
        assetmill_reset_run_state();
        jxsysdebug::Setup(false, false);
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        // The animated list is built by hand: element 0 always has a full position, and element 1
        // gets one only when the case gives it.
        std::string animated = "<[list_jxsimulator_scenery_object_animated][objects_animated][]\n";
        animated += "<[jxsimulator_scenery_object_animated][element][0]\n" + member("string8u", "geometry", "mill") +
                    member("vector3_float64", "position", "8.5 47.4 400") + ">\n";
        animated += "<[jxsimulator_scenery_object_animated][element][1]\n" + member("string8u", "geometry", "wheel");
        if (c.position != nullptr)
            animated += member("vector3_float64", "position", c.position);
        animated += ">\n>\n";
        const std::string members =
            member("string8u", "icao", "LSZH") + member("string8u", "coordinate_system", "lonlat") + animated;
        write("in/p.tsc", place_text(members, {{"ground", "g", "8.5 47.4 400"}}));
        const bool exported = c.line == nullptr;
        EXPECT_EQ(export_in({"tsc"}), exported) << log();
        EXPECT_EQ(error_count.load(), exported ? 0u : 1u);
        if (!exported) {
            EXPECT_EQ(count_lines(c.line), 1) << log();
        }
        EXPECT_EQ(exists("base/out"), exported);
        if (exported) {
            // Both animated objects are kept, the one at the origin included.
            ASSERT_EQ(place.objects_animated.count, 2u);
        }
    }
}

TEST_F(place_export, place_files_of_an_earlier_run_go_when_anything_is_newer_than_its_output)
{
    // The place has an identifier, so its output folder is "base/out/" with no location prefix.
    write("in/Place.tsc", place_text(member("string8u", "icao", "XPLC")));
    write("in/Ground_RWY.tgi");
    write("in/Wall.PNG");
    write("in/hum.wav");
    // Outputs under the names the scan expects, all newer than the inputs.
    for (const char* name : {"base/out/place.tsc", "base/out/ground_rwy.jxb", "base/out/wall.ttx",
                             "base/out/hum.wav", "base/out/OLD.JXB", "base/out/x.tll", "base/out/place.toc"})
        write(name);
    // Inputs get time 0 and outputs time 10, so every input is older than its output.
    for (const char* name : {"in/Place.tsc", "in/Ground_RWY.tgi", "in/Wall.PNG", "in/hum.wav"})
        set_time(name, 0);
    for (const char* name : {"base/out/place.tsc", "base/out/ground_rwy.jxb", "base/out/wall.ttx",
                             "base/out/hum.wav", "base/out/OLD.JXB", "base/out/x.tll", "base/out/place.toc"})
        set_time(name, 10);

    // With verbose 2 each of the four inputs gives one line about its output file. Since all are
    // up to date, no earlier place files are gathered.
    ASSERT_TRUE(export_in({"tsc", "tgi", "png", "wav"}, 2)) << log();
    EXPECT_EQ(count_lines("  (file 'base/out/"), 4) << log();
    EXPECT_EQ(earlier_files.count, 0u);

    // An input with the same time as its output is not up to date: the
    // place files of the earlier run are found ("*.tsc", "*.jxb", "*.tll", in
    // that order, names as on disk), and stay until the place is written.
    set_time("in/Wall.PNG", 10);
    // Wall.PNG now has the same time as wall.ttx, which the scan counts as not up to date.
    ASSERT_TRUE(export_in({"tsc", "tgi", "png", "wav"})) << log();
    std::vector<std::string> found;
    for (const earlier_place_file& file : earlier_files) {
        found.push_back(str(file.path));
        EXPECT_TRUE(is_still_earlier(file)) << str(file.path);
    }
    // The order is all "*.tsc", then "*.jxb", then "*.tll", with names as on disk. wall.ttx,
    // hum.wav and place.toc match none of these patterns.
    EXPECT_EQ(found, (std::vector<std::string>{"base/out/place.tsc", "base/out/OLD.JXB", "base/out/ground_rwy.jxb",
                                               "base/out/x.tll"}));
    // The export only gathers earlier files; it removes none of them.
    for (const char* name : {"place.tsc", "ground_rwy.jxb", "OLD.JXB", "x.tll", "wall.ttx", "hum.wav", "place.toc"})
        EXPECT_TRUE(exists(std::string("base/out/") + name)) << name;
    // Lookup ignores case: "old.jxb" names the file found as "OLD.JXB".
    EXPECT_TRUE(names_earlier_file(earlier_files, to_path("base/out/old.jxb")));
    EXPECT_FALSE(names_earlier_file(earlier_files, to_path("base/out/place.toc")));

    // Once the place is written anew, those still as found go with their
    // text twins; one written anew stays, and loses a twin not written with
    // it.
    write("base/out/OLD.JXB.txt");
    write("base/out/x.tll.txt");
    write("base/out/place.tsc.txt");
    // Twins are tied by file identity to place.tsc, OLD.JXB and x.tll, which are items 0, 1 and 3
    // in the order checked above.
    earlier_files.items[0].twin = jxsysfile::GetIdentity(to_path("base/out/place.tsc.txt"));
    earlier_files.items[1].twin = jxsysfile::GetIdentity(to_path("base/out/OLD.JXB.txt"));
    earlier_files.items[3].twin = jxsysfile::GetIdentity(to_path("base/out/x.tll.txt"));
    // Rewriting x.tll means it is no longer the file that was found. It is no longer earlier, and
    // no name matches it any more.
    write("base/out/x.tll", "written anew");
    EXPECT_FALSE(is_still_earlier(earlier_files.items[3]));
    EXPECT_FALSE(names_earlier_file(earlier_files, to_path("base/out/X.TLL")));
    // Only entries still as found go, each with its twin. ground_rwy.jxb has no twin and goes
    // alone. x.tll stays, while its twin x.tll.txt goes.
    remove_earlier_place_files(earlier_files);
    for (const char* name : {"place.tsc", "place.tsc.txt", "ground_rwy.jxb", "OLD.JXB", "OLD.JXB.txt", "x.tll.txt"})
        EXPECT_FALSE(exists(std::string("base/out/") + name)) << name;
    for (const char* name : {"x.tll", "wall.ttx", "hum.wav", "place.toc"})
        EXPECT_TRUE(exists(std::string("base/out/") + name)) << name;
    EXPECT_EQ(error_count.load(), 0u) << log();
}

TEST_F(place_export, place_files_are_never_removed_from_a_source_folder)
{
    write("in/place.tsc", place_text(member("string8u", "icao", "XPLC")));
    write("in/a/place.tsc", place_text(member("string8u", "icao", "XPLC")));
    write("in/keep.jxb");
    write("in/sub/a/inner.tll");
    struct Case {
        const char* input_folder;
        const char* folder;
        const char* base;
        const char* output_folder;
        const char* line;
    };
    const Case kCases[] = {
        // The output folder is the place folder itself.
        {"in/", "in/", "in/", "", "(output folder 'in/' is the input folder 'in/'. errors=1)"},
        // The output folder of a subfolder lies inside the pair's input folder.
        {"in/", "in/a/", "", "in/sub/", "(output folder 'in/sub/a/' lies inside input folder 'in/'. errors=1)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.output_folder);
        pair.input_folder = string8(c.input_folder);
        pair.output_folder = string8(c.output_folder);
        // Fresh locals for each case, so nothing from the fixture or an earlier case reaches
        // export_place.
        jxsimulator_scenery_place place;
        jxpath out;
        jxpath definition;
        const jxlist<string8u> files = list({"tsc", "jxb", "tll"}, c.folder);
        jxlist<earlier_place_file> earlier;
        EXPECT_EQ(export_place(pair, to_path(c.folder), files, to_path(c.base), 0, out, place, definition, earlier),
                  place_export_result::failed);
        // The check fails before any earlier place files are gathered, so none could later be
        // removed from a source folder.
        EXPECT_EQ(earlier.count, 0u);
        EXPECT_EQ(count_lines(c.line), 1) << log();
        EXPECT_EQ(error_count.load(), 1u);
        // Every source file, including the .jxb and .tll that match earlier-file patterns, is
        // still on disk.
        EXPECT_TRUE(exists("in/place.tsc"));
        EXPECT_TRUE(exists("in/keep.jxb"));
        EXPECT_TRUE(exists("in/a/place.tsc"));
        EXPECT_TRUE(exists("in/sub/a/inner.tll"));
        assetmill_reset_run_state();
        jxsysdebug::Setup(false, false);
    }
}

}  // namespace
