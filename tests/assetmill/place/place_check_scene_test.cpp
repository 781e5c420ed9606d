// The check scene of a place: the materials of every object's file, each
// distinct file once, with the airport shader hints; the part of the scene
// each object brought; built once and kept; a file that does not load fails
// every call with its own counted line.
#include "place/place_check_scene.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assetmill/geometry_test_support.h"
#include "assetmill_run_state.h"
#include "jx/content/place.h"
#include "place/airport_materials.h"
#include "poi_test_support.h"
#include "test_fifo.h"

using namespace jx;

namespace {

using namespace place_test;
using poi_test::make_place;
using poi_test::part_spec;
using poi_test::str;
using poi_test::write_part;

class check_scene : public place_fixture {};

std::vector<std::string> material_names(const jxxglscene& scene)
{
    std::vector<std::string> names;
    for (const jxxglmaterial& material : scene.material_list)
        names.push_back(str(material.name));
    return names;
}

TEST_F(check_scene, objects_that_name_one_file_share_its_materials)
{
    write_part("in/yard.tgi", part_spec{"lawn", {{"grass", "grass00_color"}, {"x__airport__outside", "ghost"}}});
    write_part("in/hut.tgi", part_spec{"hut", {{"walls", "hut_color"}}});
    write_part("in/barn.tgi", part_spec{"barn", {{"planks", "barn_color"}}});
    // HUT finds hut.tgi too, but under another name: a part of its own.
    jxsimulator_scenery_place place =
        make_place({{"ground", "yard"}, {"object", "hut"}, {"object", "barn"}, {"object", "hut"}, {"object", "HUT"}});
    place.objects_animated.AppendDefault()->geometry = string8u("hut");
    place.objects_animated.AppendDefault()->geometry = string8u("barn");

    place_check_scene check;
    ASSERT_TRUE(check.Prepare(place, at("in/"), at("in/"), 0)) << log();
    EXPECT_EQ(material_names(check.Scene()),
              (std::vector<std::string>{"grass", "x__airport__outside", "walls", "planks", "walls"}));
    const jxxglmaterial& outside = check.Scene().material_list[1];
    EXPECT_EQ(str(outside.shader_hint), kHintOutside);
    EXPECT_TRUE(outside.texture_list.IsEmpty());

    struct part_case {
        bool animated;
        uint64 index;
        const char* file;  // empty: no part
        uint64 first, end;
    };
    const part_case kCases[] = {
        //  animated  index  file            first  end
        {   false,    0,     "in/yard.tgi",  0,     2   },
        {   false,    1,     "in/hut.tgi",   2,     3   },
        {   false,    2,     "in/barn.tgi",  3,     4   },
        {   false,    3,     "in/hut.tgi",   2,     3   },
        {   false,    4,     "in/HUT.tgi",   4,     5   },
        {   false,    5,     "",             0,     0   },
        {   true,     0,     "in/hut.tgi",   2,     3   },
        {   true,     1,     "in/barn.tgi",  3,     4   },
        {   true,     2,     "",             0,     0   },
    };
    const auto check_parts = [&] {
        for (const part_case& c : kCases) {
            SCOPED_TRACE(std::string(c.animated ? "animated " : "object ") + std::to_string(c.index));
            const check_scene_part part = check.PartOf(c.animated, c.index);
            EXPECT_EQ(str(part.file), *c.file != '\0' ? path(c.file) : "");
            EXPECT_EQ(part.first_material, c.first);
            EXPECT_EQ(part.end_material, c.end);
        }
    };
    check_parts();

    // Built once: later calls keep the scene, whatever became of the files.
    std::filesystem::remove_all(folder() / "in");
    EXPECT_TRUE(check.Prepare(place, at("in/"), at("in/"), 0)) << log();
    EXPECT_EQ(check.Scene().material_list.count, 5u);
    check_parts();
    EXPECT_EQ(error_count.load(), 0u);
}

TEST_F(check_scene, a_file_that_does_not_load_fails_every_call_with_its_own_counted_line)
{
    struct fail_case {
        const char* what;
        const char* missing;  // the object's geometry
        bool animated;
        const char* broken;   // a file of no scene written, or nothing
        const char* loaded;   // the file the loader tried last
        std::string named;    // what the line names after "unable to load geometry '"
    };
    const fail_case kCases[] = {
        // Neither name exists: the line names the geometry and both files.
        {"object", "gone", false, "", "in/gone.tgb",
         "gone' that is given in tsc file 'EXMP': neither '" + path("in/gone.tgi") + "' nor '" + path("in/gone.tgb") +
             "' exists"},
        {"object whose .tgi does not load", "bad", false, "in/bad.tgi", "in/bad.tgi",
         path("in/bad.tgi") + "' that is given in tsc file 'EXMP'"},
        {"object whose .tgb does not load", "bad", false, "in/bad.tgb", "in/bad.tgb",
         path("in/bad.tgb") + "' that is given in tsc file 'EXMP'"},
        {"animated object", "flag", true, "", "in/flag.tgi", path("in/flag.tgi") + "' that is given in tsc file 'EXMP'"},
    };
    for (const fail_case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder() / "in");
        assetmill_reset_run_state();
        write_part("in/hut.tgi", part_spec{"hut"});
        write_part("in/barn.tgi", part_spec{"barn"});
        if (*c.broken != 0)
            write(c.broken, "no geometry here");
        jxsimulator_scenery_place place = make_place({{"object", "hut"}});
        if (c.animated)
            place.objects_animated.AppendDefault()->geometry = u8(c.missing);
        else
            place.objects.AppendDefault()->geometry = u8(c.missing);
        place.objects.AppendDefault()->geometry = string8u("barn");

        place_check_scene check;
        EXPECT_FALSE(check.Prepare(place, at("in/"), at("in/"), 0));
        EXPECT_FALSE(check.Prepare(place, at("in/"), at("in/"), 0));
        const std::string line = "ERROR:  (unable to load geometry '" + c.named + ". errors=";
        EXPECT_EQ(count_lines("(loading '" + path(c.loaded) + "' failed. errors=1)"), 1) << log();
        EXPECT_EQ(count_lines("unable to load geometry '" + c.named), 2) << log();
        EXPECT_EQ(error_count.load(), 3u);
        // An object's line is followed by an empty one, an animated object's not.
        const std::vector<std::string> lines = log_lines();
        for (const char* n : {"2)", "3)"}) {
            size_t at = 0;
            while (at < lines.size() && lines[at] != line + n)
                ++at;
            ASSERT_LT(at, lines.size()) << line << n << "\n" << log();
            EXPECT_EQ(at + 1 < lines.size() && lines[at + 1].empty(), !c.animated) << log();
        }
    }
}

// A place object's geometry may name any file inside the pair's input
// folder, in either separator, but one that climbs above it is refused with
// a counted line, and nothing there is read: the file outside would load.
TEST_F(check_scene, a_geometry_that_leads_out_of_the_input_folder_is_refused_unread)
{
    struct name_case {
        const char* geometry;
        bool inside;
    };
    const name_case kCases[] = {
        //  geometry                       inside
        {   "../../outside/secret",        false},
        {   "..\\..\\outside\\secret",     false},
        {   "sub/../../../outside/secret", false},
        {   "../harbour/hut",              true },  // climbs, but stays inside
        {   "..\\harbour\\hut",              true },
        {   "sub/hut",                     true },
    };
    write_part("outside/secret.tgi", part_spec{"secret"});
    write_part("in/harbour/hut.tgi", part_spec{"hut"});
    write_part("in/harbour/sub/hut.tgi", part_spec{"hut"});
    for (const name_case& c : kCases) {
        SCOPED_TRACE(c.geometry);
        assetmill_reset_run_state();
        start_log();
        jxsimulator_scenery_place place = make_place({{"object", "hut"}});
        place.objects.AppendDefault()->geometry = u8(c.geometry);
        place_check_scene check;
        EXPECT_EQ(check.Prepare(place, at("in/harbour/"), at("in/"), 0), c.inside) << log();
        if (c.inside) {
            EXPECT_EQ(error_count.load(), 0u) << log();
            continue;
        }
        EXPECT_EQ(error_count.load(), 1u);
        EXPECT_EQ(count_lines("ERROR:  (geometry '" + std::string(c.geometry) +
                              "' that is given in tsc file 'EXMP' leads out of the input folder '" + path("in/") +
                              "': not read. errors=1)"),
                  1)
            << log();
        EXPECT_EQ(count_lines("secret"), 1) << log();  // the refusal alone: nothing loaded
    }
}

// An object's file that exists but is not a regular file (a named pipe, a
// folder) is never opened, and its line says what it is, not that it is
// missing; a ".tgb" beside such a ".tgi" stands in for it, as for a ".tgi"
// that cannot be sized.
TEST_F(check_scene, an_object_file_that_is_not_a_regular_file_is_told_so_and_never_opened)
{
    struct Case {
        const char* what;
        const char* geometry;
        const char* special;  // made a named pipe, or a folder when it ends in '/'
        const char* also;     // a loadable file beside it, or nothing
        bool animated;
    };
    const Case kCases[] = {
        {"a named pipe .tgi without a .tgb", "sp", "in/sp.tgi", "", false},
        {"a named pipe .tgb without a .tgi", "pipe", "in/pipe.tgb", "", false},
        {"a folder named like the .tgi", "dir", "in/dir.tgi/", "", false},
        {"an animated object's named pipe .tgi beside a .tgb", "flag", "in/flag.tgi", "in/flag.tgb", true},
        {"a named pipe .tgi beside a .tgb, which loads", "good", "in/good.tgi", "in/good.tgb", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder() / "in");
        assetmill_reset_run_state();
        write_part("in/barn.tgi", part_spec{"barn"});
        if (*c.also != 0)
            write(c.also, jxtest::grid_node_file("grid", 2));
        std::string special = c.special;
        std::unique_ptr<jxtest::scoped_fifo> pipe;
        if (special.back() == '/') {
            special.pop_back();
            make_folder(special);
        } else {
            pipe = std::make_unique<jxtest::scoped_fifo>(path(special));
            ASSERT_TRUE(pipe->made());
        }
        jxsimulator_scenery_place place = make_place({{"object", "barn"}});
        if (c.animated)
            place.objects_animated.AppendDefault()->geometry = u8(c.geometry);
        else
            place.objects.AppendDefault()->geometry = u8(c.geometry);

        place_check_scene check;
        if (std::string(c.geometry) == "good") {
            EXPECT_TRUE(check.Prepare(place, at("in/"), at("in/"), 0)) << log();
            EXPECT_EQ(error_count.load(), 0u) << log();
            EXPECT_FALSE(pipe->waited_on());
            continue;
        }
        EXPECT_FALSE(check.Prepare(place, at("in/"), at("in/"), 0));
        EXPECT_FALSE(check.Prepare(place, at("in/"), at("in/"), 0));
        EXPECT_EQ(count_lines("ERROR:  (unable to load geometry '" + std::string(c.geometry) +
                              "' that is given in tsc file 'EXMP': '" + path(special) +
                              "' exists but is not a regular file. errors="),
                  2)
            << log();
        EXPECT_EQ(count_lines("neither"), 0) << log();
        EXPECT_EQ(error_count.load(), 2u) << log();
        if (pipe) {
            EXPECT_FALSE(pipe->waited_on());
        }
    }
}

}  // namespace
