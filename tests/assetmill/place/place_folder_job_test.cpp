// "poi" folders in whole runs: the place's cultivation file and place list,
// texture settings (the last match chooses), light configurations, merged
// geometry parts and the faults that keep them, the airports filter, stale
// place files, and failures that end a job before anything of the place is
// written.
#include <cerrno>
#include <string>
#include <vector>

#include "assetmill/assetmill_test_converters.h"
#include "assetmill/geometry_test_support.h"
#include "assetmill_converters.h"
#include "assetmill_run_state.h"
#include "content/exporter/exporter_test_support.h"
#include "jx/content/cultivation.h"
#include "jx/foundation/file_system.h"
#include "jx/scene/geometry_file.h"
#include "jx/content/place.h"
#include "jx/platform/platform_file.h"
#include "poi_test_support.h"
#include "jx/reflect/property_file.h"
#include "jx/scene/scene.h"

using namespace jx;

namespace {

using jxtest::config_text;
using jxtest::member;
using jxtest::texture_settings;
using poi_test::object_spec;
using jxtest::to_path;
using poi_test::place_text;
using poi_test::write_part;
using poi_test::str;

// ---------------------------------------------------------------------------
// Test converters.

// What the last geometry conversion was handed.
struct geometry_call {
    bool had_place = false;
    bool had_cultivation = false;
    bool is_xref = true;
    std::string place_name;
};
geometry_call last_geometry_call;

// Writes a geometry file with one geometry named after the input; a source
// whose text is "garbage" gives an output that does not load. Adds one plant
// to the place's cultivation, and reports "unused" as an image no geometry
// uses.
bool test_geometry(const geometry_place_request& request)
{
    const jxpath& input = *request.input;
    last_geometry_call = {request.place != nullptr, request.cult != nullptr, request.is_xref,
                          request.place != nullptr ? jxtest::text_of(request.place->sname) : ""};
    if (jxtest::is_broken(input))
        return false;
    request.unreferenced_image_names->Append(string8("unused"));
    if (request.cult != nullptr)
        request.cult->AddPlant(vector2_float64{1, 2}, 3, vector2_float32{4, 5}, string8u("trees"), string8u("oak"));
    jxlist<uint8> source;
    jxsysfile::ReadFile(input, source, 0, 0);
    if (std::string(source.items, source.items + source.count) == "garbage") {
        jxtest::write_output(*request.output, "garbage, not a geometry file");
    } else {
        jxxglscene scene;
        jxxglgeometry* geometry = new jxxglgeometry();
        geometry->SetName(input.GetBaseName().ToString8u());
        scene.geometry_list.Append(geometry);
        jxxgl_save_geometry(*request.output, scene, true, false);
    }
    geometries_converted.fetch_add(1);
    return true;
}

assetmill_converter_table test_converters()
{
    assetmill_converter_table table = jxtest::test_converters();
    table.convert_geometry_place = &test_geometry;
    return table;
}

// ---------------------------------------------------------------------------

class poi_folder : public poi_test::poi_fixture {
protected:
    poi_folder() { last_geometry_call = {}; }

    // A "poi" pair of "in/" into "base/out/".
    void write_config(const std::string& file_types, const std::string& pair_members = "",
                      const std::string& config_members = "")
    {
        write("cfg.jxc", config_text({member("string8", "input_folder", "in/") +
                                      member("string8", "output_folder", "out/") +
                                      member("string8", "type", "poi") +
                                      member("list_string8", "file_types", file_types) + pair_members},
                                     member("string8", "base_output_folder", "base/") + config_members));
    }

    void run()
    {
        assetmill_run_options options;
        options.converters = &converters_;
        run_with("cfg.jxc", options);
    }

    // A run with the program's own converters.
    void run_builtin() { run_with("cfg.jxc"); }

    jxsimulator_scenery_place_simple place_list(const std::string& name)
    {
        jxsimulator_scenery_place_simple simple;
        jx2file file;
        EXPECT_TRUE(file.LoadFile(to_path(name), {jxsimulator_scenery_place_simple::GetType(), &simple}))
            << name;
        return simple;
    }

    // A place "MyPlaceName" (identifier XPLC) with objects.
    void write_place(const std::vector<object_spec>& objects, const std::string& name = "in/MyPlace.tsc")
    {
        write(name, place_text(member("string8", "sname", "MyPlaceName") + member("string8u", "icao", "XPLC"),
                               objects));
    }

    // The place "Port": runway, decal and object parts that the program
    // converts and merges, and a texture they use.
    void write_port()
    {
        write("in/Port.tsc",
              place_text(member("string8u", "icao", "XPRT") + member("string8u", "coordinate_system", "lonlat") +
                             member("bool", "autoheight", "false"),
                         {{"ground", "Port_rwy", "8.5 47.25 400"},
                          {"decal", "Port_decal", "8.5 47.25 400"},
                          {"object", "Port_obj", "8.5 47.25 400"}}));
        write_part("in/Port_rwy.tgi", "apron");
        write_part("in/Port_decal.tgi", "mark");
        write_part("in/Port_obj.tgi", "shed", {"light_red_dummy_virtual"});
        write("in/wall_color.bmp", exporter_test::bmp(4, 4, 200, 100, 50));
    }

private:
    assetmill_converter_table converters_ = test_converters();
};

const std::string kLightConfig =
    "<[file][][]\n<[jxlights_config][][]\n<[list_jxlight_config_group][light_groups][]\n"
    "<[jxlight_config_group][element][0]\n<[string8u][name][Apron]>\n"
    "<[list_jxlight_config_light][lights][]\n<[jxlight_config_light][element][0]\n"
    "<[vector3_float64][position][1 2 3]>\n<[float32][radius][7]>\n>\n>\n>\n>\n>\n>\n";

TEST_F(poi_folder, a_place_folder_becomes_a_cultivation_file_a_place_list_and_textures)
{
    write_place({{"object_binary_alpha", "house"}, {"Object_binary_alpha", "shed"}});
    write("in/light_config.jxc", kLightConfig);
    write("in/Other.jxc", kLightConfig);
    write("in/Wall.PNG");
    write("in/hum.wav");
    write("in/notes.txt");
    write_config("tsc png wav txt jxc",
                 texture_settings({member("list_string8", "regex", ".*\\.PNG") + member("uint32", "max_size", "100"),
                                   member("list_string8", "regex", "[W W.*") + member("uint32", "max_size", "150"),
                                   member("list_string8", "regex", "none W.*") + member("uint32", "max_size", "200"),
                                   member("list_string8", "regex", "x") + member("uint32", "max_size", "300")}),
                 member("bool", "write_text_format", "true"));
    run();
    // The invalid expression is the one counted error; the job goes on.
    EXPECT_EQ(error_count.load(), 1u) << log();
    EXPECT_EQ(count_lines("converting folder place = 'in/'"), 1) << log();
    EXPECT_EQ(count_lines("  writing scenery tsl file 'base/out/MyPlace.tsl'"), 1) << log();

    // Of several matching settings the last one chooses; names are lower case.
    EXPECT_EQ(read("base/out/wall.ttx"), "texture 200");
    EXPECT_EQ(read("base/out/hum.tsb"), "sound");
    // Other files are neither copied nor converted.
    EXPECT_FALSE(exists("base/out/notes.txt"));
    EXPECT_FALSE(exists("base/out/other.jxc"));
    EXPECT_FALSE(exists("base/out/light_config.jxc"));

    // The light configuration is the cultivation: its groups with their lights.
    cultivation cult;
    jx2file file;
    ASSERT_TRUE(file.LoadFile(to_path("base/out/MyPlace.toc"), {cultivation::GetType(), &cult})) << log();
    ASSERT_EQ(cult.lightc_group_list.count, 1u);
    const lightc_group& group = cult.lightc_group_list.items[0];
    EXPECT_EQ(str(group.name), "apron");
    ASSERT_EQ(group.lights.count, 1u);
    EXPECT_EQ(group.lights.items[0].position.z, 3.0);
    EXPECT_EQ(group.lights.items[0].radius, 7.0f);
    EXPECT_TRUE(exists("base/out/MyPlace.toc.txt"));

    const jxsimulator_scenery_place_simple simple = place_list("base/out/MyPlace.tsl");
    EXPECT_EQ(jxtest::text_of(simple.name), "MyPlaceName");
    EXPECT_EQ(str(simple.cultivation), "MyPlace");
    EXPECT_EQ(simple.geometry.length, 0u);
    ASSERT_EQ(simple.objects.count, 2u);
    EXPECT_EQ(str(simple.objects.items[0].type), "object_transparent_banc");
    EXPECT_EQ(str(simple.objects.items[1].type), "Object_binary_alpha");
    EXPECT_EQ(str(simple.objects.items[0].geometry), "house");
    EXPECT_TRUE(exists("base/out/MyPlace.tsl.txt"));
}

// Two files of a place folder that reach one output: the first writes it,
// the second is one counted line naming both; the place is written.
TEST_F(poi_folder, two_files_that_reach_one_output_convert_the_first_and_count_the_second)
{
    write_place({{"object", "hall"}});
    write("in/Hall.tgi");
    write("in/hall.tgi");
    write("in/sign.png");
    write("in/sign.tif");
    write("in/Hum.wav");
    write("in/hum.wav");
    write_config("tsc tgi png tif wav", texture_settings({member("list_string8", "regex", ".*")}));
    run();
    EXPECT_EQ(error_count.load(), 3u) << log();
    for (const char* line : {"(file 'in/hall.tgi' skipped: its output 'base/out/hall.jxb' is the output of 'in/Hall.tgi'.",
                             "(file 'in/sign.tif' skipped: its output 'base/out/sign.ttx' is the output of 'in/sign.png'.",
                             "(file 'in/hum.wav' skipped: its output 'base/out/hum.tsb' is the output of 'in/Hum.wav'."})
        EXPECT_EQ(count_lines(line), 1) << line << "\n" << log();
    EXPECT_EQ(geometries_converted.load(), 1u);
    EXPECT_EQ(textures_copied.load(), 1u);
    EXPECT_EQ(sounds_converted.load(), 1u);
    EXPECT_TRUE(exists("base/out/MyPlace.tsl"));
}

// Files whose names engine names cannot hold are not part of the place:
// each is one counted line naming it, and the place is written without them.
TEST_F(poi_folder, files_whose_names_engine_names_cannot_hold_are_counted_and_named)
{
    write_place({{"object", "house"}});
    write("in/house.tgi");
    write("in/\xD0\xB4\xD0\xBE\xD0\xBC.tgi");                      // дом.tgi
    write("in/\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0.png");  // крыша.png
    write("in/stra\xC3\x9F" "e \xE2\x82\xAC.png");                   // straße €.png
    write("in/gr\xC3\xBCn.png");                                        // grün.png
    write_config("tsc tgi png", texture_settings({member("list_string8", "regex", ".*")}));
    run();
    const std::string kBeyond = " skipped: its name holds characters beyond Latin-1, which engine names cannot hold.";
    for (const std::string name : {"in/\?\?\?.tgi", "in/\?\?\?\?\?.png", "in/stra\xDF" "e ?.png"})
        EXPECT_EQ(count_lines("ERROR:  (file '" + name + "'" + kBeyond + " errors="), 1) << name << "\n" << log();
    EXPECT_EQ(error_count.load(), 3u) << log();
    EXPECT_EQ(geometries_converted.load(), 1u);
    EXPECT_TRUE(exists("base/out/house.jxb"));
    EXPECT_EQ(read("base/out/gr\xC3\xBCn.ttx"), "texture 8192");
    EXPECT_TRUE(exists("base/out/MyPlace.tsl"));
}

// An image of a place that no texture setting matches is left alone, told
// with an information line naming it and counted in the summary; no error.
TEST_F(poi_folder, images_no_texture_setting_matches_are_told_and_summed)
{
    write_place({});
    write("in/roof.png");
    write("in/Wall.PNG");
    write("in/roof_alpha.png");  // no roof_specular image takes it
    write_config("tsc png", texture_settings({member("list_string8", "regex", "\".*\\.png\"")}));
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(count_lines("  (image 'in/Wall.PNG' matched no texture setting: not converted)"), 1) << log();
    EXPECT_EQ(count_lines("  1 image matched no texture setting"), 1) << log();
    EXPECT_EQ(count_lines("  (alpha image 'in/roof_alpha.png' not converted, and merged into no image"), 1) << log();
    EXPECT_EQ(count_lines("  1 alpha image merged into no image"), 1) << log();
    EXPECT_FALSE(exists("base/out/roof_alpha.ttx"));
    EXPECT_EQ(read("base/out/roof.ttx"), "texture 8192");
    EXPECT_FALSE(exists("base/out/wall.ttx"));
    EXPECT_TRUE(exists("base/out/MyPlace.tsl"));
}

TEST_F(poi_folder, a_place_without_anything_to_cultivate_gets_a_place_list_alone)
{
    write_place({{"ground", "field"}});
    write("in/readme.txt");
    write_config("tsc txt");
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_FALSE(exists("base/out/MyPlace.toc"));
    EXPECT_EQ(place_list("base/out/MyPlace.tsl").cultivation.length, 0u);
}

TEST_F(poi_folder, light_configurations_are_found_by_their_exact_name_anywhere_in_the_path)
{
    struct Case {
        const char* file;
        bool taken;
    };
    const Case kCases[] = {
        {"in/light_config.jxc", true},
        {"in/apron_light_config_v2.jxc", true},
        {"in/Light_Config.jxc", false},
        {"in/lights.jxc", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        assetmill_reset_run_state();
        write_place({});
        write(c.file, kLightConfig);
        write_config("tsc jxc");
        run();
        EXPECT_EQ(error_count.load(), 0u) << log();
        EXPECT_EQ(exists("base/out/MyPlace.toc"), c.taken);
    }
    // A damaged configuration does not load, a counted error: text cut short
    // anywhere before its object closes (even where what it holds so far
    // reads as a configuration, or as one without lights), and one of which
    // none of the entries is a light configuration's. The place is written
    // without lights either way.
    const std::string cut_in_light = kLightConfig.substr(0, kLightConfig.find("<[float32][radius]"));
    const std::string kDamaged[] = {
        "<[file][][]\n<[jxlights_config][][]\n<[list_jxlight_config_group][light_groups][]\n",
        cut_in_light,
        kLightConfig.substr(0, kLightConfig.size() - 4),  // only the object's '>' and the file's are missing
        place_text(member("string8u", "icao", "XPLC")),
    };
    for (const std::string& damaged : kDamaged) {
        SCOPED_TRACE(damaged);
        std::filesystem::remove_all(folder() / "base");
        assetmill_reset_run_state();
        write("in/light_config.jxc", damaged);
        run();
        EXPECT_EQ(error_count.load(), 1u) << log();
        EXPECT_EQ(count_lines("ERROR:  (light configuration 'in/light_config.jxc' did not load: the place gets no "
                              "lights from it. errors=1)"),
                  1)
            << log();
        EXPECT_FALSE(exists("base/out/MyPlace.toc")) << log();
        EXPECT_TRUE(exists("base/out/MyPlace.tsl")) << log();
    }
    // Cut after its object closes, it loads whole.
    std::filesystem::remove_all(folder() / "base");
    assetmill_reset_run_state();
    write("in/light_config.jxc", kLightConfig.substr(0, kLightConfig.size() - 2));
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_TRUE(exists("base/out/MyPlace.toc")) << log();
}

// A configuration that does not load gives the place no lights (so no
// cultivation file): a counted error, and the rest of the place is written.
TEST_F(poi_folder, a_light_configuration_that_does_not_load_is_a_counted_error)
{
    write_place({});
    write("in/light_config.jxc", "no property file");
    write_config("tsc jxc");
    run();
    EXPECT_EQ(error_count.load(), 1u) << log();
    EXPECT_EQ(count_lines("ERROR:  (light configuration 'in/light_config.jxc' did not load: the place gets no lights "
                          "from it. errors=1)"),
              1)
        << log();
    EXPECT_FALSE(exists("base/out/MyPlace.toc"));
    EXPECT_TRUE(exists("base/out/MyPlace.tsl"));
}

// ---------------------------------------------------------------------------
// Geometry parts.

const std::vector<object_spec> kMergedObjects = {
    {"ground", "MyPlace_rwy"}, {"decal", "MyPlace_decal"}, {"object", "MyPlace_obj"}, {"light", "lamp"}};

TEST_F(poi_folder, runway_decal_and_object_parts_become_one_geometry_named_after_the_place)
{
    write_place(kMergedObjects);
    // Output names are lower case; the place keeps its name's case.
    write("in/MyPlace_RWY.tgi");
    write("in/MYPLACE_decal.tgi");
    write("in/MyPlace_obj.TGI");
    write_config("tsc tgi");
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(geometries_converted.load(), 3u);
    EXPECT_TRUE(last_geometry_call.had_place);
    EXPECT_TRUE(last_geometry_call.had_cultivation);
    EXPECT_FALSE(last_geometry_call.is_xref);
    EXPECT_EQ(last_geometry_call.place_name, "MyPlaceName");

    for (const char* part : {"myplace_rwy.jxb", "myplace_decal.jxb", "myplace_obj.jxb"})
        EXPECT_FALSE(exists(std::string("base/out/") + part)) << part;
    jxxglscene merged;
    ASSERT_EQ(jxxgl_load_geometry(to_path("base/out/MyPlace.jxb"), nullptr, false, {}, 0, merged), kGeometryLoaded);
    ASSERT_EQ(merged.geometry_list.count, 3u);
    const char* kWant[][2] = {{"MyPlace_RWY", "type_ground_with_runway"},
                              {"MYPLACE_decal", "type_decal"},
                              {"MyPlace_obj", "type_object_solid 0000"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(str(merged.geometry_list.items[i]->name), kWant[i][0]);
        EXPECT_EQ(str(merged.geometry_list.items[i]->tag), kWant[i][1]);
    }

    // The place list names the merged geometry; objects lose theirs, and the
    // object part's objects get its tag.
    const jxsimulator_scenery_place_simple simple = place_list("base/out/MyPlace.tsl");
    EXPECT_EQ(str(simple.geometry), "MyPlace");
    ASSERT_EQ(simple.objects.count, 4u);
    for (const jxsimulator_scenery_object& object : simple.objects)
        EXPECT_EQ(object.geometry.length, 0u);
    EXPECT_EQ(str(simple.objects.items[2].tag), "0000");
    EXPECT_EQ(simple.objects.items[0].tag.length, 0u);
    // The geometry conversions' cultivation entries make the cultivation file.
    EXPECT_EQ(str(simple.cultivation), "MyPlace");
}

TEST_F(poi_folder, the_program_converts_and_merges_the_parts_of_a_place)
{
    write_port();
    write_config("tsc tgi bmp", texture_settings({member("list_string8", "regex", ".*\\.bmp")}));
    run_builtin();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(geometries_converted.load(), 3u);
    EXPECT_EQ(textures_copied.load(), 1u);
    EXPECT_TRUE(exists("base/out/wall_color.ttx"));

    jxxglscene merged;
    ASSERT_EQ(jxxgl_load_geometry(to_path("base/out/Port.jxb"), nullptr, false, {}, 0, merged), kGeometryLoaded)
        << log();
    ASSERT_EQ(merged.geometry_list.count, 3u);
    EXPECT_EQ(str(merged.geometry_list.items[0]->tag), "type_ground_with_runway");
    EXPECT_EQ(str(merged.geometry_list.items[2]->name), "shed");
    for (const char* part : {"port_rwy.jxb", "port_decal.jxb", "port_obj.jxb"})
        EXPECT_FALSE(exists(std::string("base/out/") + part)) << part;

    // The light marker of the object part is the cultivation's light.
    cultivation cult;
    jx2file file;
    ASSERT_TRUE(file.LoadFile(to_path("base/out/Port.toc"), {cultivation::GetType(), &cult})) << log();
    EXPECT_EQ(cult.light_list.count, 1u);
    const jxsimulator_scenery_place_simple simple = place_list("base/out/Port.tsl");
    EXPECT_EQ(str(simple.geometry), "Port");
    EXPECT_EQ(str(simple.cultivation), "Port");
}

// With write_text_format the merged geometry has its text twin, and the
// parts' twins go with the parts; without it, the rebuild takes the merged
// file's twin of the last run away with the file, and so every place file of
// an earlier run.
TEST_F(poi_folder, the_merged_geometry_has_its_text_twin_and_no_twin_outlives_its_file)
{
    write_port();
    const std::string textures = texture_settings({member("list_string8", "regex", ".*\\.bmp")});
    write_config("tsc tgi bmp", textures, member("bool", "write_text_format", "true"));
    run_builtin();
    EXPECT_EQ(error_count.load(), 0u) << log();
    jxxglscene twin;
    ASSERT_EQ(jxxgl_load_geometry(to_path("base/out/Port.jxb.txt"), nullptr, false, {}, 0, twin), kGeometryLoaded)
        << log();
    EXPECT_EQ(twin.geometry_list.count, 3u);
    EXPECT_TRUE(read("base/out/Port.jxb.txt").starts_with("<[file]["));
    for (const char* part : {"port_rwy.jxb", "port_decal.jxb", "port_obj.jxb"}) {
        EXPECT_FALSE(exists(std::string("base/out/") + part)) << part;
        EXPECT_FALSE(exists(std::string("base/out/") + part + ".txt")) << part;
    }
    EXPECT_TRUE(exists("base/out/Port.toc.txt"));
    EXPECT_TRUE(exists("base/out/Port.tsl.txt"));

    write("base/out/old.jxb");
    write("base/out/old.jxb.txt");
    write_config("tsc tgi bmp", textures);
    assetmill_reset_run_state();
    run_builtin();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_TRUE(exists("base/out/Port.jxb"));
    EXPECT_FALSE(exists("base/out/Port.jxb.txt"));
    EXPECT_FALSE(exists("base/out/old.jxb"));
    EXPECT_FALSE(exists("base/out/old.jxb.txt"));
}

// A re-export that fails keeps the place of the earlier run whole: its place
// list, the merged geometry the list names and the text twins stay as they
// were, until a run writes the place anew (as the first run wrote it); the
// parts the failed run made go then.
TEST_F(poi_folder, a_failed_re_export_keeps_the_earlier_place_until_a_new_one_is_written)
{
    write_port();
    write_config("tsc tgi bmp", texture_settings({member("list_string8", "regex", ".*\\.bmp")}),
                 member("bool", "write_text_format", "true"));
    run_builtin();
    ASSERT_EQ(error_count.load(), 0u) << log();
    const std::vector<std::string> kPlaceFiles = {"base/out/Port.jxb", "base/out/Port.jxb.txt", "base/out/Port.tsl",
                                                  "base/out/Port.tsl.txt", "base/out/Port.toc",
                                                  "base/out/Port.toc.txt"};
    std::vector<std::string> first;
    for (const std::string& name : kPlaceFiles)
        first.push_back(read(name));

    // The disk is full as the runway part is written again.
    assetmill_reset_run_state();
    {
        const jxplatform::scoped_write_seam full({"port_rwy.jxb", ENOSPC, 100});
        run_builtin();
    }
    // The save's line and the job's.
    EXPECT_EQ(error_count.load(), 2u) << log();
    EXPECT_EQ(count_lines("(geometry file save 'base/out/port_rwy.jxb' failed"), 1) << log();
    EXPECT_EQ(count_lines("(cannot convert geometry file 'in/Port_rwy.tgi'"), 1) << log();
    for (size_t i = 0; i < kPlaceFiles.size(); ++i)
        EXPECT_EQ(read(kPlaceFiles[i]), first[i]) << kPlaceFiles[i];
    EXPECT_EQ(str(place_list("base/out/Port.tsl").geometry), "Port");
    EXPECT_FALSE(exists("base/out/port_rwy.jxb"));

    assetmill_reset_run_state();
    run_builtin();
    EXPECT_EQ(error_count.load(), 0u) << log();
    for (size_t i = 0; i < kPlaceFiles.size(); ++i)
        EXPECT_EQ(read(kPlaceFiles[i]), first[i]) << kPlaceFiles[i];
    for (const char* part : {"port_rwy.jxb", "port_decal.jxb", "port_obj.jxb"}) {
        EXPECT_FALSE(exists(std::string("base/out/") + part)) << part;
        EXPECT_FALSE(exists(std::string("base/out/") + part + ".txt")) << part;
    }
}

// A part that an earlier run left in the output folder, and that this run
// does not make again, is not merged: it goes with the earlier run's files
// once the place list is written.
TEST_F(poi_folder, a_part_of_an_earlier_run_is_never_merged)
{
    write_place(kMergedObjects);
    write("in/MyPlace_rwy.tgi");
    write("in/MyPlace_obj.tgi");
    write("base/out/myplace_decal.jxb", "garbage, from a run long ago");
    write("base/out/myplace_decal.jxb.txt", "its twin");
    write_config("tsc tgi");
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(count_lines("cannot merge"), 0) << log();
    EXPECT_FALSE(exists("base/out/MyPlace.jxb"));
    EXPECT_FALSE(exists("base/out/myplace_decal.jxb"));
    EXPECT_FALSE(exists("base/out/myplace_decal.jxb.txt"));
    EXPECT_TRUE(exists("base/out/myplace_rwy.jxb"));
    const jxsimulator_scenery_place_simple simple = place_list("base/out/MyPlace.tsl");
    EXPECT_EQ(simple.geometry.length, 0u);
    EXPECT_EQ(str(simple.objects.items[1].geometry), "MyPlace_decal");
}

// A texture missing from the runway part is reported against the runway
// file, once, and only the runway file fails: the decal part, converted
// first, is not held to the runway's textures.
TEST_F(poi_folder, a_missing_texture_is_reported_against_the_geometry_file_that_uses_it)
{
    write("in/Harbour.tsc",
          place_text(member("string8", "sname", "Harbour") + member("string8u", "icao", "XHRB") +
                         member("string8u", "coordinate_system", "lonlat"),
                     {{"ground", "Harbour_rwy", "8.5 47.25 400"}, {"decal", "Harbour_decal", "8.5 47.25 400"}}));
    write_part("in/Harbour_rwy.tgi", "quay", {}, "lost_color");
    write_part("in/Harbour_decal.tgi", "mark");
    write("in/wall_color.bmp", exporter_test::bmp(4, 4, 200, 100, 50));
    const std::string missing =
        "ERROR:  (place 'Harbour' -> texture 'lost_color' of 'in/Harbour_rwy.tgi' is missing. errors=1)";

    write_config("tsc tgi bmp");
    run_builtin();
    EXPECT_EQ(count_lines(missing), 1) << log();
    EXPECT_EQ(count_lines("is missing"), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (cannot convert geometry file 'in/Harbour_rwy.tgi'. errors=2)"), 1) << log();
    EXPECT_EQ(count_lines("Harbour_decal.tgi'. errors="), 0) << log();
    EXPECT_TRUE(exists("base/out/harbour_decal.jxb"));
    EXPECT_FALSE(exists("base/out/harbour_rwy.jxb"));
    EXPECT_EQ(geometries_converted.load(), 1u);

    // Going on after errors, both parts are converted and the texture is
    // still reported once, against the runway.
    std::filesystem::remove_all(folder() / "base");
    assetmill_reset_run_state();
    write_config("tsc tgi bmp", "", member("bool", "continue_on_error", "true"));
    run_builtin();
    EXPECT_EQ(count_lines(missing), 1) << log();
    EXPECT_EQ(count_lines("is missing"), 1) << log();
    EXPECT_EQ(geometries_converted.load(), 2u);
    EXPECT_EQ(error_count.load(), 1u);
}

// Every geometry file of a place is checked against all the place's objects
// (some naming one file), and only against its own textures; an object file
// that does not load fails the place's first geometry file with one line.
TEST_F(poi_folder, the_geometry_files_of_a_place_are_checked_against_all_its_objects)
{
    struct Case {
        const char* name;
        std::vector<object_spec> objects;
        uint32 errors;
        uint32 converted;
        std::vector<std::pair<std::string, int>> lines;  // part of a line, how many lines have it
    };
    const std::vector<object_spec> kObjects = {
        {"ground", "Yard_rwy", "8.5 47.25 400"}, {"object", "hut"}, {"object", "barn"}, {"object", "hut"}};
    std::vector<object_spec> with_gone = kObjects;
    with_gone.insert(with_gone.begin() + 2, object_spec{"object", "gone"});
    const Case kCases[] = {
        {"objects sharing files",
         kObjects,
         4,
         3,
         {{"ERROR:  (texture 'stray' is not used by any geometry. errors=", 3},
          {"is missing", 1},
          {"ERROR:  (place 'Yard' -> texture 'lost_color' of 'in/barn.tgi' is missing. errors=", 1},
          {"// SUMMARY OF TEXTURES NOT USED", 1}}},
        {"an object file that does not load",
         with_gone,
         3,
         0,
         {{"ERROR:  (loading 'in/gone.tgb' failed. errors=1)", 1},
          {"ERROR:  (unable to load geometry 'gone' that is given in tsc file 'Yard': neither 'in/gone.tgi' nor "
           "'in/gone.tgb' exists. errors=2)",
           1},
          {"unable to load geometry", 1},
          {"ERROR:  (cannot convert geometry file 'in/", 1},
          {"errors=3)", 1}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        assetmill_reset_run_state();
        write("in/Yard.tsc", place_text(member("string8", "sname", "Yard") + member("string8u", "icao", "XYRD") +
                                            member("string8u", "coordinate_system", "lonlat"),
                                        c.objects));
        write_part("in/Yard_rwy.tgi", "lawn", {}, "grass00_color");
        write_part("in/hut.tgi", "hut", {}, "hut_color");
        write_part("in/barn.tgi", "barn", {}, "lost_color");
        write("in/hut_color.bmp", exporter_test::bmp(4, 4, 200, 100, 50));
        write("in/stray.bmp", exporter_test::bmp(4, 4, 20, 10, 5));
        write_config("tsc tgi bmp", texture_settings({member("list_string8", "regex", ".*\\.bmp")}),
                     member("bool", "continue_on_error", "true"));
        run_builtin();
        EXPECT_EQ(error_count.load(), c.errors) << log();
        EXPECT_EQ(geometries_converted.load(), c.converted);
        for (const auto& [line, n] : c.lines)
            EXPECT_EQ(count_lines(line), n) << line << "\n" << log();
        const bool done = c.converted != 0;
        for (const char* output : {"base/out/yard_rwy.jxb", "base/out/hut.jxb", "base/out/barn.jxb",
                                   "base/out/hut_color.ttx", "base/out/Yard.tsl"})
            EXPECT_EQ(exists(output), done) << output;
        EXPECT_FALSE(exists("base/out/stray.ttx"));
    }
}

TEST_F(poi_folder, parts_stay_when_the_place_does_not_allow_a_merge_or_a_part_does_not_load)
{
    struct Case {
        const char* name;
        std::vector<object_spec> objects;
        std::vector<std::pair<std::string, std::string>> files;
        uint32 errors;
    };
    const std::vector<std::pair<std::string, std::string>> kAllParts = {
        {"in/MyPlace_rwy.tgi", ""}, {"in/MyPlace_decal.tgi", ""}, {"in/MyPlace_obj.tgi", ""}};
    const Case kCases[] = {
        {"two grounds",
         {{"ground", "MyPlace_rwy"}, {"ground", "MyPlace_decal"}, {"object", "MyPlace_obj"}},
         kAllParts,
         0},
        {"no ground", {{"decal", "MyPlace_decal"}, {"object", "MyPlace_obj"}}, kAllParts, 0},
        {"two objects",
         {{"ground", "MyPlace_rwy"}, {"decal", "MyPlace_decal"}, {"object", "MyPlace_obj"}, {"object", "x"}},
         kAllParts,
         0},
        {"no decal part", kMergedObjects, {{"in/MyPlace_rwy.tgi", ""}, {"in/MyPlace_obj.tgi", ""}}, 0},
        {"a part that does not load",
         kMergedObjects,
         {{"in/MyPlace_rwy.tgi", ""}, {"in/MyPlace_decal.tgi", "garbage"}, {"in/MyPlace_obj.tgi", ""}},
         1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        assetmill_reset_run_state();
        write_place(c.objects);
        for (const auto& [name, content] : c.files)
            write(name, content);
        write_config("tsc tgi");
        run();
        EXPECT_EQ(error_count.load(), c.errors) << log();
        EXPECT_EQ(count_lines("(cannot merge the geometry of place 'MyPlace': part 'base/out/MyPlace_decal.jxb' "
                              "did not load. errors=1)"),
                  int(c.errors))
            << log();
        EXPECT_FALSE(exists("base/out/MyPlace.jxb"));
        for (const auto& [name, content] : c.files) {
            std::string part = "base/out/" + name.substr(3);
            for (char& ch : part)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            part.replace(part.size() - 3, 3, "jxb");
            EXPECT_TRUE(exists(part)) << part;
        }
        const jxsimulator_scenery_place_simple simple = place_list("base/out/MyPlace.tsl");
        EXPECT_EQ(simple.geometry.length, 0u);
        ASSERT_EQ(simple.objects.count, c.objects.size());
        for (size_t i = 0; i < c.objects.size(); ++i)
            EXPECT_EQ(str(simple.objects.items[i].geometry), c.objects[i].geometry);
    }
}

// An image a geometry file reported as unused is never converted, also when
// it comes before that file in the file list; every run converts the place's
// geometry again, so every run reports it.
TEST_F(poi_folder, images_a_geometry_reports_as_unused_are_never_converted)
{
    for (const char* order : {"png tsc tgi", "tsc tgi png"}) {
        SCOPED_TRACE(order);
        std::filesystem::remove_all(folder() / "base");
        write_place({{"object", "house"}});
        write("in/house.tgi");
        write("in/unused.png");
        write("in/used.png");
        write_config(order, texture_settings({member("list_string8", "regex", ".*")}));
        for (int run_number = 1; run_number <= 2; ++run_number) {
            SCOPED_TRACE(run_number);
            assetmill_reset_run_state();
            run();
            EXPECT_EQ(error_count.load(), 0u) << log();
            EXPECT_EQ(geometries_converted.load(), 1u) << log();
            EXPECT_TRUE(exists("base/out/used.ttx"));
            EXPECT_FALSE(exists("base/out/unused.ttx"));
        }
    }
}

// ---------------------------------------------------------------------------
// Runs that stop.

TEST_F(poi_folder, a_failed_conversion_ends_the_job_before_anything_of_the_place_is_written)
{
    struct Case {
        const char* file;
        const char* line;
    };
    const Case kCases[] = {
        {"in/a_broken.wav", "(cannot convert wav file 'in/a_broken.wav'. errors=1)"},
        {"in/a_broken.tgi", "(cannot convert geometry file 'in/a_broken.tgi'. errors=1)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        assetmill_reset_run_state();
        write_place({{"object", "a_broken"}});
        write("in/light_config.jxc", kLightConfig);
        write(c.file);
        write("in/wall.png");
        write_config("jxc wav tgi tsc png", texture_settings({member("list_string8", "regex", ".*")}));
        run();
        EXPECT_EQ(error_count.load(), 1u) << log();
        EXPECT_EQ(count_lines(c.line), 1) << log();
        EXPECT_EQ(textures_copied.load(), 0u);
        EXPECT_FALSE(exists("base/out/MyPlace.toc"));
        EXPECT_FALSE(exists("base/out/MyPlace.tsl"));
        // The sources stay as they were.
        for (const char* source : {"in/MyPlace.tsc", "in/light_config.jxc", "in/wall.png"})
            EXPECT_TRUE(exists(source)) << source;
        EXPECT_TRUE(exists(c.file));
    }
}

TEST_F(poi_folder, a_place_the_airports_filter_leaves_out_writes_nothing)
{
    write_place({{"object", "house"}});
    write("in/house.tgi");
    write_config("tsc tgi", member("list_string8u", "airports_filter", "EDDF LSGG"));
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(count_lines("skipping place 'in/MyPlace.tsc' due to airports filter. identifier='XPLC'"), 1);
    // Left out on purpose: the information line alone, no error line.
    EXPECT_EQ(count_lines("export place returned false"), 0) << log();
    EXPECT_EQ(count_lines("ERROR:"), 0) << log();
    EXPECT_EQ(geometries_converted.load(), 0u);
    EXPECT_FALSE(exists("base/out/MyPlace.tsl"));
}

TEST_F(poi_folder, every_run_rebuilds_the_place_files_and_keeps_up_to_date_textures)
{
    write_place(kMergedObjects);
    for (const char* part : {"in/MyPlace_rwy.tgi", "in/MyPlace_decal.tgi", "in/MyPlace_obj.tgi"})
        write(part);
    write("in/wall.png");
    set_time("in/wall.png", 0);
    write_config("tsc tgi png", texture_settings({member("list_string8", "regex", ".*")}));
    run();
    ASSERT_TRUE(exists("base/out/MyPlace.jxb")) << log();
    EXPECT_EQ(textures_copied.load(), 1u);

    // The definition has no output of its own name, so the place is always
    // stale: its files of the last run go, and the parts are made and merged
    // again. Textures whose outputs are newer stay.
    write("base/out/old.tll");
    write("base/out/Old.JXB");
    assetmill_reset_run_state();
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(geometries_converted.load(), 3u);
    EXPECT_EQ(textures_copied.load(), 0u);
    EXPECT_FALSE(exists("base/out/old.tll"));
    EXPECT_FALSE(exists("base/out/Old.JXB"));
    EXPECT_TRUE(exists("base/out/MyPlace.jxb"));
    EXPECT_TRUE(exists("base/out/wall.ttx"));
    EXPECT_EQ(str(place_list("base/out/MyPlace.tsl").geometry), "MyPlace");
}

}  // namespace
