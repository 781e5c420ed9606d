// Place geometry conversion: exporter geometry of "xref" folders converted
// through whole runs (texture checks and the list of unused textures in the
// summary, the place rules, collision meshes, names, text twins and scene
// summaries, failures and their counts), and the "poi" side called directly
// with a place and its cultivation.
#include "place/place_geometry_conversion.h"

#include <filesystem>

#include "assetmill/geometry_test_support.h"
#include "assetmill_file_actions.h"
#include "assetmill_run_state.h"
#include "content/exporter/exporter_test_support.h"
#include "jx/content/cultivation.h"
#include "jx/scene/geometry_file.h"
#include "jx/content/place.h"
#include "place/place_check_scene.h"
#include "poi_test_support.h"
#include "jx/reflect/property_file.h"
#include "jx/scene/scene_info.h"

using namespace jx;

namespace {

using namespace place_test;
using poi_test::make_place;
using poi_test::part_spec;
using poi_test::write_part;
using jxtest::config_text;
using jxtest::member;

jxxglgeometry_impexp* add_grid(jxxglscene_impexp& scene, int32 id, const std::string& name, int cells,
                               int32 material = 0)
{
    jxxglgeometry_impexp* geometry = exporter_test::add_geometry(scene, id, s8(name));
    geometry->patch_list.Append(jxtest::impexp_grid_patch(jxtest::make_corner_grid(cells), {}, material));
    return geometry;
}

void add_virtual(jxxglscene_impexp& scene, const std::string& name, float64 x = 0, float64 y = 0)
{
    jxxglgeometry_virtual_impexp* v = scene.virtual_geometry_list.AppendDefault();
    v->name = s8(name);
    v->matrix.m[12] = x;
    v->matrix.m[13] = y;
}

struct loaded_scene {
    jxxglscene scene;
    int32 result = 0;
};

class place_geometry : public place_fixture {
protected:
    // One "xref" pair in/ -> base/out/ over tgi files and bmp images (one
    // texture setting for the images), with extra members of the pair and of
    // the configuration.
    void write_config(const std::string& pair_members = "", const std::string& config_members = "",
                      const std::string& type = "xref", const std::string& file_types = "tgi bmp")
    {
        write("cfg.jxc",
              config_text({member("string8", "input_folder", "in/") + member("string8", "output_folder", "out/") +
                           member("string8", "type", type) + member("list_string8", "file_types", file_types) +
                           jxtest::texture_settings({member("list_string8", "regex", "\".*\\.bmp\"")}) +
                           pair_members},
                          member("string8", "base_output_folder", "base/") + config_members));
    }

    static std::string geometry_settings(const std::string& members)
    {
        return "<[jx_config_geometry_settings][geometry_settings][]\n" + members + ">\n";
    }

    void write_scene(const std::string& name, const jxxglscene_impexp& scene)
    {
        make_folder(std::filesystem::path(name).parent_path().string());
        ASSERT_TRUE(exporter_test::save_scene(scene, at(name), exporter_test::file_form::binary));
    }

    void write_image(const std::string& name) { write(name, exporter_test::bmp(4, 4, 200, 100, 50)); }

    std::unique_ptr<loaded_scene> output(const std::string& name)
    {
        auto loaded = std::make_unique<loaded_scene>();
        loaded->result = jxxgl_load_geometry(at(name), nullptr, false, jxlist<string8u>(), 0, loaded->scene);
        return loaded;
    }

    static std::string count_line(const char* what, int n) { return "  " + std::to_string(n) + " " + what; }

    // "in/shed.tgi": the grid geometry "shed" under a material with the
    // diffuse and normal textures named.
    void write_shed(const std::string& diffuse, const std::string& normal)
    {
        jxxglscene_impexp scene;
        jxxglmaterial_impexp* paint = exporter_test::add_material(scene, s8("paint"), s8("lit"));
        exporter_test::add_texture(*paint, "diffuse", s8(diffuse));
        exporter_test::add_texture(*paint, "normal", s8(normal));
        add_grid(scene, 1, "shed", 2);
        write_scene("in/shed.tgi", scene);
    }

    // One grid geometry under a material whose diffuse texture is one of the
    // simulator's shared textures, so that the texture checks pass.
    static jxxglgeometry_impexp* paved_grid(jxxglscene_impexp& scene, const std::string& name)
    {
        jxxglmaterial_impexp* paint = exporter_test::add_material(scene, s8("paint"), s8("lit"));
        exporter_test::add_texture(*paint, "diffuse", s8("asphalt_apron_color"));
        return add_grid(scene, 1, name, 1);
    }

    // The tower scene: a material with a diffuse and a bump map of the
    // folder, the geometry "tower_orig" with a premade collision mesh, a
    // plain virtual geometry and a light marker.
    static void tower_scene(jxxglscene_impexp& scene)
    {
        jxxglmaterial_impexp* walls = exporter_test::add_material(scene, s8("walls"), s8("lit"));
        exporter_test::add_texture(*walls, "diffuse", s8("in/tower_color.bmp"));
        exporter_test::add_texture(*walls, "normal", s8("in/tower_bump.bmp"));
        add_grid(scene, 1, "tower_orig", 3);
        add_grid(scene, 2, "tower_orig__collision", 1);
        add_virtual(scene, "lamp_virtual", 1, 2);
        add_virtual(scene, "light_red_dummy_virtual");
    }
};

// ---------------------------------------------------------------------------
// "xref" folders through whole runs

TEST_F(place_geometry, an_xref_file_becomes_a_geometry_file_with_its_summary)
{
    jxxglscene_impexp scene;
    tower_scene(scene);
    write_scene("in/tower.tgi", scene);
    write_image("in/tower_color.bmp");
    write_image("in/tower_bump.bmp");
    write_image("in/unused.bmp");
    write_config(geometry_settings(member("bool", "write_object_summary", "true")),
                 member("bool", "write_text_format", "true"));
    EXPECT_EQ(run_with("cfg.jxc"), 1u);

    EXPECT_EQ(count_lines("  converting geometry file 'in/tower.tgi'..."), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (texture 'unused' is not used by any geometry. errors=1)"), 1) << log();
    EXPECT_EQ(count_lines("    rename normal material from 'tower_bump' to 'tower_normal'"), 1) << log();
    EXPECT_EQ(count_lines("'tower_orig' -> using premade collmesh 'tower_orig__collision' (p=4  f=2)"), 1)
        << log();
    EXPECT_EQ(count_lines("  saving 'base/out/tower.jxb':  geom=1  materials=1"), 1) << log();
    EXPECT_EQ(count_lines("// SUMMARY OF TEXTURES NOT USED"), 1) << log();
    EXPECT_EQ(count_lines("ERROR:    (texture 'unused' is not used by any geometry)"), 1) << log();
    EXPECT_EQ(count_lines(count_line("geometries converted", 1)), 1) << log();
    EXPECT_EQ(count_lines(count_line("errors", 1)), 1) << log();

    // The unused image is passed over; the others are converted.
    EXPECT_TRUE(exists("base/out/tower_color.ttx"));
    EXPECT_FALSE(exists("base/out/unused.ttx"));

    const auto loaded = output("base/out/tower.jxb");
    ASSERT_EQ(loaded->result, 1);
    ASSERT_EQ(loaded->scene.geometry_list.count, 1u);
    const jxxglgeometry& tower = *loaded->scene.geometry_list[0];
    EXPECT_EQ(str(tower.name), "tower");
    EXPECT_EQ(tower.mesh_collision.point_list.count, 4u);
    ASSERT_EQ(tower.patch_list.count, 1u);
    EXPECT_EQ(tower.patch_list[0].GetVertexCount(), 16u);  // welded
    EXPECT_TRUE(tower.patch_list[0].index_list.IsEmpty());  // strips only
    EXPECT_FALSE(tower.patch_list[0].strip_index_list.IsEmpty());
    EXPECT_EQ(virtual_names(loaded->scene), (std::vector<std::string>{"lamp", "light_red_dummy"}));
    jxxglmaterial& walls = loaded->scene.material_list[0];
    EXPECT_EQ(entry_names(walls), (std::vector<std::string>{"in/tower_color.bmp", "tower_normal"}))
        << "names as the exporter wrote them, but for the renamed normal map";

    EXPECT_EQ(read("base/out/tower.jxb.txt").substr(0, 8), "<[file][");
    jxxglscene_info info;
    jx2file loader;
    ASSERT_TRUE(loader.LoadFile(at("base/out/tower.jxi"), {jxxglscene_info::GetType(), &info}));
    EXPECT_EQ(str(info.filename), "tower");
    ASSERT_EQ(info.geometries.count, 1u);
    EXPECT_EQ(str(info.geometries[0].name), "tower");
    EXPECT_EQ(info.geometries[0].bb_max.x, 3);
    EXPECT_NEAR(info.geometries[0].bs_radius, std::sqrt(4.5), 1e-9);

    // A second run finds the geometry up to date; the unused image, still
    // to be converted, is checked against it and counted again.
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc"), 1u);
    EXPECT_EQ(count_lines("converting geometry file"), 0) << log();
    EXPECT_EQ(count_lines("ERROR:  (texture 'unused' is not used by any geometry. errors=1)"), 1) << log();
    EXPECT_FALSE(exists("base/out/unused.ttx"));
}

// A build's verdict does not depend on how often it ran: while an image of
// the folder is still to be converted, the geometry files that are up to date
// are checked against the folder's images as a conversion would check them,
// so an unused image is withheld and counted on every run, wherever it comes
// in the file list, until a geometry uses it or it is removed.
TEST_F(place_geometry, an_unused_image_is_withheld_and_counted_on_every_run)
{
    jxxglscene_impexp scene;
    tower_scene(scene);
    write_scene("in/tower.tgi", scene);
    write_image("in/tower_color.bmp");
    write_image("in/tower_bump.bmp");
    write_image("in/unused_thing.bmp");
    const char* kUnused = "ERROR:  (texture 'unused_thing' is not used by any geometry. errors=1)";
    const char* kChecked = "  checking the images of the folder against geometry file 'in/tower.tgi'...";
    for (const char* file_types : {"tgi bmp", "bmp tgi"}) {
        SCOPED_TRACE(file_types);
        std::filesystem::remove_all(path("base"));
        write_config("", "", "xref", file_types);
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            assetmill_reset_run_state();
            EXPECT_EQ(run_with("cfg.jxc"), 1u) << log();
            EXPECT_EQ(count_lines(kUnused), 1) << log();
            EXPECT_EQ(count_lines("ERROR:    (texture 'unused_thing' is not used by any geometry)"), 1) << log();
            EXPECT_EQ(count_lines("  converting geometry file 'in/tower.tgi'..."), run == 1 ? 1 : 0) << log();
            EXPECT_EQ(count_lines(kChecked), run == 1 ? 0 : 1) << log();
            EXPECT_FALSE(exists("base/out/unused_thing.ttx"));
            EXPECT_TRUE(exists("base/out/tower_color.ttx"));
        }
    }

    // Once the geometry uses it, the image is converted.
    jxxglscene_impexp using_it;
    tower_scene(using_it);
    exporter_test::add_texture(*using_it.material_list.items[0], "detail_diffuse", s8("in/unused_thing.bmp"));
    write_scene("in/tower.tgi", using_it);
    set_time("base/out/tower.jxb", 0);
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    EXPECT_EQ(count_lines("  converting geometry file 'in/tower.tgi'..."), 1) << log();
    EXPECT_TRUE(exists("base/out/unused_thing.ttx"));

    // Removed, an image is no longer counted; a folder that is up to date
    // with nothing to convert loads no geometry file.
    write_scene("in/tower.tgi", scene);
    set_time("base/out/tower.jxb", 0);
    std::filesystem::remove(path("in/unused_thing.bmp"));
    std::filesystem::remove(path("base/out/unused_thing.ttx"));
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    EXPECT_EQ(count_lines("  converting geometry file 'in/tower.tgi'..."), 1) << log();
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    EXPECT_EQ(count_lines("not used by any geometry"), 0) << log();
    EXPECT_EQ(count_lines(kChecked), 0) << log();
    EXPECT_EQ(count_lines("converting geometry file"), 0) << log();
}

TEST_F(place_geometry, xref_meshes_are_reduced_and_orig_names_shortened)
{
    jxxglscene_impexp scene;
    jxxglmaterial_impexp* paint = exporter_test::add_material(scene, s8("paint"), s8("lit"));
    exporter_test::add_texture(*paint, "diffuse", s8("concrete_plate_color"));  // a shared texture
    add_grid(scene, 1, "hangar_orig", 10);
    add_grid(scene, 2, "shed", 2);
    write_scene("in/hangar.tgi", scene);
    write_config();
    EXPECT_EQ(run_with("cfg.jxc"), 0u);

    EXPECT_EQ(count_lines("'hangar_orig' -> mesh (121,200) -> collmesh (p="), 1) << log();
    EXPECT_EQ(count_lines("'shed' -> mesh (9,8) -> collmesh (p=9  f=8)"), 1) << log();
    EXPECT_EQ(count_lines(count_line("errors", 0)), 1) << log();
    const auto loaded = output("base/out/hangar.jxb");
    ASSERT_EQ(loaded->result, 1);
    ASSERT_EQ(loaded->scene.geometry_list.count, 2u);
    EXPECT_EQ(str(loaded->scene.geometry_list[0]->name), "hangar");
    EXPECT_LE(loaded->scene.geometry_list[0]->mesh_collision.point_list.count, 88u);  // 8 * sqrt(121)
    EXPECT_EQ(loaded->scene.geometry_list[1]->mesh_collision.point_list.count, 9u);
}

TEST_F(place_geometry, a_missing_texture_ends_the_folder_unless_the_run_goes_on)
{
    write_shed("lost_color", "lost_normal");
    write_image("in/shed_extra.bmp");

    write_config();
    EXPECT_EQ(run_with("cfg.jxc"), 3u);
    EXPECT_EQ(count_lines("ERROR:  (texture 'shed_extra' is not used by any geometry. errors=1)"), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (place '(none)' -> texture 'lost_color' of 'in/shed.tgi' is missing. errors=2)"),
              1)
        << log();
    EXPECT_EQ(count_lines("lost_normal"), 0) << log();
    EXPECT_EQ(count_lines("ERROR:  (cannot convert geometry file 'in/shed.tgi'. errors=3)"), 1)
        << log();
    EXPECT_FALSE(exists("base/out/shed.jxb"));
    EXPECT_EQ(count_lines(count_line("geometries converted", 0)), 1) << log();

    assetmill_reset_run_state();
    write_config("", member("bool", "continue_on_error", "true"));
    EXPECT_EQ(run_with("cfg.jxc"), 3u);
    EXPECT_EQ(count_lines("is missing."), 2) << log();
    EXPECT_EQ(count_lines("not found)"), 0) << log();  // the texture checks tell, not the loader
    EXPECT_TRUE(exists("base/out/shed.jxb"));
    EXPECT_EQ(count_lines(count_line("geometries converted", 1)), 1) << log();
    EXPECT_EQ(count_lines(count_line("errors", 3)), 1) << log();
}

// A geometry file written despite counted errors (with continue_on_error)
// keeps its verdict: every rerun converts it again and counts its errors
// again, until what it lacks is provided; from then on it is up to date and
// left alone. A geometry file written without errors (in a folder of its
// own, as an "xref" object wants) is left alone on every rerun.
TEST_F(place_geometry, an_output_written_despite_errors_is_converted_and_counted_on_every_run)
{
    write_shed("in/lost_color.bmp", "in/lost_bump.bmp");
    jxxglscene_impexp clean;
    paved_grid(clean, "yard");
    write_scene("in/yard/yard.tgi", clean);  // a folder of its own
    write_config("", member("bool", "continue_on_error", "true"));
    std::filesystem::file_time_type yard_written;
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        assetmill_reset_run_state();
        EXPECT_EQ(run_with("cfg.jxc"), 2u) << log();
        EXPECT_EQ(count_lines("of 'in/shed.tgi' is missing. errors="), 2) << log();
        EXPECT_EQ(count_lines("  converting geometry file 'in/shed.tgi'..."), 1) << log();
        EXPECT_EQ(count_lines("  converting geometry file 'in/yard/yard.tgi'..."), run == 1 ? 1 : 0) << log();
        EXPECT_TRUE(exists("base/out/shed.jxb"));
        if (run == 1)
            yard_written = time_of("base/out/yard/yard.jxb");
        EXPECT_EQ(time_of("base/out/yard/yard.jxb"), yard_written);
    }

    // The textures are provided; the geometry file itself is unchanged.
    write_image("in/lost_color.bmp");
    write_image("in/lost_bump.bmp");
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    EXPECT_EQ(count_lines("  converting geometry file 'in/shed.tgi'..."), 1) << log();
    const auto written = time_of("base/out/shed.jxb");
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    EXPECT_EQ(count_lines("converting geometry file"), 0) << log();
    EXPECT_EQ(time_of("base/out/shed.jxb"), written);
}

TEST_F(place_geometry, low_detail_files_report_no_unused_images)
{
    jxxglscene_impexp scene;
    jxxglmaterial_impexp* paint = exporter_test::add_material(scene, s8("paint"), s8("lit"));
    exporter_test::add_texture(*paint, "diffuse", s8("asphalt_apron_color"));
    add_grid(scene, 1, "shed", 1);
    write_scene("in/shed__low.tgi", scene);
    write_image("in/other.bmp");
    write_config();
    EXPECT_EQ(run_with("cfg.jxc"), 0u);
    EXPECT_EQ(count_lines("not used by any geometry"), 0) << log();
    EXPECT_TRUE(exists("base/out/shed__low.jxb"));
    EXPECT_TRUE(exists("base/out/other.ttx"));
}

TEST_F(place_geometry, a_file_that_cannot_be_loaded_counts_its_failures)
{
    write("in/broken.tgi", "not a scene");
    write_config();
    EXPECT_EQ(run_with("cfg.jxc"), 3u);
    EXPECT_EQ(count_lines("(unable to load xref geometry 'in/broken.tgi'. errors=2)"), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (cannot convert geometry file 'in/broken.tgi'. errors=3)"), 1)
        << log();
    EXPECT_EQ(count_lines(count_line("geometries converted", 0)), 1) << log();
}

TEST_F(place_geometry, a_geometry_file_that_cannot_be_written_is_not_counted_as_converted)
{
    jxxglscene_impexp scene;
    jxxglmaterial_impexp* paint = exporter_test::add_material(scene, s8("paint"), s8("lit"));
    exporter_test::add_texture(*paint, "diffuse", s8("asphalt_apron_color"));
    add_grid(scene, 1, "shed", 1);
    write_scene("in/shed.tgi", scene);

    // Called directly, into a folder that does not exist.
    jx_config config;
    jx_config_folderpair pair;
    pair.input_folder = string8("in/");
    const jxlist<string8u> files;
    jxlist<string8> unreferenced;
    const jxpath input = at("in/shed.tgi");
    const jxpath output = at("missing/shed.jxb");
    EXPECT_FALSE(convert_geometry_place(place_geometry_request(config, pair, input, output, files, unreferenced)));
    EXPECT_EQ(count_lines("ERROR:  (geometry file save '" + path("missing/shed.jxb") +
                          "' failed: No such file or directory. errors=1)"),
              1)
        << log();
    EXPECT_EQ(geometries_converted.load(), 0u);

    // In a run, an output whose name a folder takes is not tried.
    assetmill_reset_run_state();
    make_folder("base/out/shed.jxb");
    write_config();
    EXPECT_EQ(run_with("cfg.jxc"), 1u);
    EXPECT_EQ(count_lines("ERROR:  (file 'in/shed.tgi' skipped: its output 'base/out/shed.jxb' is a folder. errors=1)"),
              1)
        << log();
    EXPECT_EQ(count_lines(count_line("geometries converted", 0)), 1) << log();
}

TEST_F(place_geometry, a_dropped_patch_is_one_counted_error_and_the_rest_is_written)
{
    // The second patch of "shed" has vertex size 0: the file loads for the
    // texture checks and again for its output; only the second load counts.
    jxxglscene_impexp scene;
    jxxglgeometry_impexp* shed = paved_grid(scene, "shed");
    shed->patch_list.Append(jxtest::impexp_grid_patch(jxtest::make_corner_grid(2)));
    shed->patch_list.items[1].vertex_format_size = 0;
    write_scene("in/shed.tgi", scene);
    write_config();
    EXPECT_EQ(run_with("cfg.jxc"), 1u) << log();
    EXPECT_EQ(count_lines("ERROR:  (geometry 'shed' in 'in/shed.tgi': patch 1 dropped, vertex size 0. errors=1)"), 1)
        << log();
    EXPECT_EQ(count_lines(count_line("geometries converted", 1)), 1) << log();
    const auto loaded = output("base/out/shed.jxb");
    ASSERT_EQ(loaded->result, 1);
    ASSERT_EQ(loaded->scene.geometry_list.count, 1u);
    EXPECT_EQ(loaded->scene.geometry_list[0]->patch_list.count, 1u);
}

TEST_F(place_geometry, an_exporter_name_left_out_is_one_counted_error_and_the_rest_is_written)
{
    // A material and a geometry named in Cyrillic: the file loads for the
    // texture checks and again for its output; only the second load counts.
    jxxglscene_impexp scene;
    paved_grid(scene, "shed");
    exporter_test::add_material(scene, exporter_test::wide(u"\u043a\u0440\u0430\u0441\u043a\u0430"), s8("lit"));
    add_grid(scene, 2, "", 1);
    scene.geometry_list.items[1].name = exporter_test::wide(u"\u0434\u043e\u043c");
    make_folder("in");
    // The text form, which holds such names.
    ASSERT_TRUE(exporter_test::save_scene(scene, at("in/shed.tgi"), exporter_test::file_form::text));
    write_config();
    EXPECT_EQ(run_with("cfg.jxc"), 2u) << log();
    const std::string kNotSupported = " in 'in/shed.tgi' is not supported / no uint8 string";
    for (const std::string item : {"(material '\?\?\?\?\?\?'", "(geometry '\?\?\?'"}) {
        EXPECT_EQ(count_lines("ERROR:  " + item + kNotSupported + ")"), 1) << log();
        EXPECT_EQ(count_lines("ERROR:  " + item + kNotSupported + ". errors="), 1) << log();
    }
    EXPECT_EQ(count_lines(count_line("errors", 2)), 1) << log();
    EXPECT_EQ(count_lines(count_line("geometries converted", 1)), 1) << log();
    const auto loaded = output("base/out/shed.jxb");
    ASSERT_EQ(loaded->result, 1);
    ASSERT_EQ(loaded->scene.geometry_list.count, 1u);
    EXPECT_EQ(str(loaded->scene.geometry_list[0]->name), "shed");
}

TEST_F(place_geometry, a_rerun_completes_the_outputs_an_interrupted_run_left_out)
{
    // A run cut short after the geometry file leaves its summary or its text
    // twin unwritten; the next run converts the file again, and a run that
    // finds all three newer than the source converts nothing.
    jxxglscene_impexp scene;
    paved_grid(scene, "hangar");
    write_scene("in/hangar.tgi", scene);
    set_time("in/hangar.tgi", 0);
    write_config(geometry_settings(member("bool", "write_object_summary", "true")),
                 member("bool", "write_text_format", "true"));
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    for (const char* lost : {"base/out/hangar.jxi", "base/out/hangar.jxb.txt"}) {
        SCOPED_TRACE(lost);
        std::filesystem::remove(path(lost));
        assetmill_reset_run_state();
        EXPECT_EQ(run_with("cfg.jxc"), 0u);
        EXPECT_EQ(count_lines(count_line("geometries converted", 1)), 1) << log();
        EXPECT_TRUE(exists(lost));
    }
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc"), 0u);
    EXPECT_EQ(count_lines(count_line("geometries converted", 0)), 1) << log();

    // A companion older than the source counts as missing.
    set_time("base/out/hangar.jxi", -10);
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc"), 0u);
    EXPECT_EQ(count_lines(count_line("geometries converted", 1)), 1) << log();

    // Without the settings only the geometry file counts.
    std::filesystem::remove(path("base/out/hangar.jxi"));
    std::filesystem::remove(path("base/out/hangar.jxb.txt"));
    write_config();
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc"), 0u);
    EXPECT_EQ(count_lines(count_line("geometries converted", 0)), 1) << log();
}

// ---------------------------------------------------------------------------
// "poi" files, called as the place folder job calls them

class poi_geometry : public place_geometry {
protected:
    // Converts in/<file> into base/out/<file>.jxb for the place.
    // With check_scene, the files share it as the place folder job's do.
    bool convert(const std::string& file, const jxsimulator_scenery_place& place, cultivation* cult,
                 bool continue_on_error = true, place_check_scene* check_scene = nullptr)
    {
        make_folder("base/out");
        files_.Clear();
        for (const auto& entry : std::filesystem::directory_iterator(folder() / "in")) {
            const std::string name = entry.path().filename().string();
            files_.Append(u8(name));
        }
        input_ = at("in/" + file);
        output_ = at("base/out/" + file.substr(0, file.rfind('.')) + ".jxb");
        pair_.input_folder = s8(path("in/"));
        config_.continue_on_error = continue_on_error;
        geometry_place_request request =
            place_geometry_request(config_, pair_, input_, output_, files_, unreferenced_);
        request.place = &place;
        request.cult = cult;
        request.is_xref = false;
        request.check_scene = check_scene;
        return convert_geometry_place(request);
    }

    jxlist<string8u> files_;
    jxpath input_, output_;
    jx_config config_;
    jx_config_folderpair pair_;
    jxlist<string8> unreferenced_;
};

TEST_F(poi_geometry, the_matching_object_gives_the_kind_and_markers_become_cultivation)
{
    jxxglscene_impexp building;
    jxxglmaterial_impexp* paint = exporter_test::add_material(building, s8("paint"), s8("lit"));
    exporter_test::add_texture(*paint, "diffuse", s8("in/wall_color.bmp"));
    add_grid(building, 1, "hall_orig", 2);
    add_virtual(building, "light_red_dummy_virtual", 0, 111);
    add_virtual(building, "plant_type_oak_s1000_virtual");
    add_virtual(building, "door_virtual");
    write_scene("in/exmp_obj.tgi", building);
    jxxglscene_impexp ground;
    jxxglmaterial_impexp* field = exporter_test::add_material(ground, s8("x__airport__apron"), s8("lit"));
    exporter_test::add_texture(*field, "diffuse", s8("asphalt_apron__typestd__brightness03_color"));
    add_grid(ground, 1, "apron", 2);
    write_scene("in/exmp_rwy.tgb.tgi", ground);  // named "exmp_rwy.tgb" by the place: its ".tgi" is loaded
    write_image("in/wall_color.bmp");
    write_image("in/stray.bmp");

    const jxsimulator_scenery_place place = make_place({{"ground", "exmp_rwy.tgb"}, {"object", "EXMP_OBJ"}});
    cultivation cult;
    ASSERT_TRUE(convert("exmp_obj.tgi", place, &cult)) << log();
    EXPECT_EQ(count_lines("    type = 'object'"), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (texture 'stray' is not used by any geometry. errors=1)"), 1) << log();
    EXPECT_EQ(count_lines("is missing"), 0) << log();
    EXPECT_EQ(geometries_converted.load(), 1u);

    ASSERT_EQ(cult.light_list.count, 1u);
    EXPECT_NEAR(cult.light_list[0].position.y, 47.25 + 111.0 / 6371005.0 * 180 / 3.14159265358979323846, 1e-9);
    ASSERT_EQ(cult.plant_list.count, 1u);
    const auto loaded = output("base/out/exmp_obj.jxb");
    ASSERT_EQ(loaded->result, 1);
    EXPECT_EQ(str(loaded->scene.geometry_list[0]->name), "hall_orig");  // "_orig" stays outside xref
    EXPECT_EQ(virtual_names(loaded->scene), (std::vector<std::string>{"door"}));
    EXPECT_EQ(loaded->scene.geometry_list[0]->mesh_collision.point_list.count, 9u);  // quality 1: full mesh

    // The ground geometry: airport passes, re-centred, no patch checks.
    ASSERT_TRUE(convert("exmp_rwy.tgb.tgi", place, &cult)) << log();
    EXPECT_EQ(count_lines("    type = 'ground'"), 1) << log();
    const auto apron = output("base/out/exmp_rwy.tgb.jxb");
    ASSERT_EQ(apron->result, 1);
    jxxglmaterial& material = apron->scene.material_list[0];
    EXPECT_EQ(str(material.shader_hint), "terrain_rwy_t1g1r0d0d1");
    EXPECT_EQ(entry_names(material), (std::vector<std::string>{"asphalt_apron_color"}));
    ASSERT_EQ(material.uniform_list.count, 1u);
    EXPECT_EQ(str(material.uniform_list[0].uniform_name), "base_color");
    EXPECT_EQ(apron->scene.geometry_list[0]->matrix.m[12], 1);
    EXPECT_EQ(apron->scene.geometry_list[0]->matrix.m[13], 1);
}

TEST_F(poi_geometry, files_the_place_does_not_name_and_missing_place_geometry_fail)
{
    jxxglscene_impexp scene;
    exporter_test::add_material(scene, s8("paint"), s8("lit"));
    add_grid(scene, 1, "shed", 1);
    write_scene("in/shed.tgi", scene);
    cultivation cult;
    EXPECT_FALSE(convert("shed.tgi", make_place({{"object", "barn"}}), &cult));
    EXPECT_EQ(count_lines("ERROR:  (file '" + path("in/shed.tgi") + "' is NOT in tsc file. skipping file. errors=1)"),
              1)
        << log();

    EXPECT_FALSE(convert("shed.tgi", make_place({{"Object", "shed"}, {"decal", "gone"}}), &cult));
    EXPECT_EQ(count_lines("    type = "), 0) << log();  // "Object" is no type name
    EXPECT_EQ(count_lines("ERROR:  (unable to load geometry 'gone' that is given in tsc file 'EXMP': neither '" +
                          path("in/gone.tgi") + "' nor '" + path("in/gone.tgb") + "' exists. errors=3)"),
              1)
        << log();
    EXPECT_FALSE(exists("base/out/shed.jxb"));
    EXPECT_EQ(geometries_converted.load(), 0u);
}

TEST_F(poi_geometry, animated_objects_and_automatic_heights)
{
    jxxglscene_impexp scene;
    jxxglmaterial_impexp* paint = exporter_test::add_material(scene, s8("paint"), s8("lit"));
    exporter_test::add_texture(*paint, "diffuse", s8("grass00_color"));
    add_grid(scene, 1, "field", 2);
    add_virtual(scene, "light_red_dummy_virtual");
    write_scene("in/field.tgi", scene);
    write_scene("in/windsock.tgi", scene);

    // A ground object with the place's automatic height: no collision mesh.
    jxsimulator_scenery_place place = make_place({{"ground", "field"}});
    place.autoheight = true;
    jxsimulator_scenery_object_animated* animated = place.objects_animated.AppendDefault();
    animated->geometry = string8u("windsock");
    cultivation cult;
    ASSERT_TRUE(convert("field.tgi", place, &cult)) << log();
    const auto field = output("base/out/field.jxb");
    ASSERT_EQ(field->result, 1);
    EXPECT_TRUE(field->scene.geometry_list[0]->mesh_collision.point_list.IsEmpty());
    EXPECT_EQ(virtual_names(field->scene), (std::vector<std::string>{"light_red_dummy"}));  // no light on ground
    EXPECT_TRUE(cult.light_list.IsEmpty());

    // The animated object's file: kind object, its own folder logged.
    ASSERT_TRUE(convert("windsock.tgi", place, &cult)) << log();
    EXPECT_EQ(count_lines("additional folder = " + path("in/")), 1) << log();
    const auto windsock = output("base/out/windsock.jxb");
    ASSERT_EQ(windsock->result, 1);
    EXPECT_EQ(windsock->scene.geometry_list[0]->mesh_collision.point_list.count, 9u);
    EXPECT_TRUE(windsock->scene.virtual_geometry_list.IsEmpty());
    EXPECT_EQ(cult.light_list.count, 1u);
    EXPECT_EQ(geometries_converted.load(), 2u);
}

// The files of a place checked against one check scene that they share, as
// the place folder job's files do: each file's images are checked against
// every object of the place, only its own textures must be provided, and each
// object file is loaded for the checks once, not once per file; the outputs
// are those of files each checked against a scene of its own.
TEST_F(poi_geometry, the_files_of_a_place_share_one_check_scene_of_the_whole_place)
{
    write_part("in/yard.tgi", part_spec{"lawn", {{"grass", "grass00_color"}, {"x__airport__outside", "ghost_color"}}});
    write_part("in/hut.tgi", part_spec{"hut", {{"walls", "hut_color"}}, {"light_red_dummy_virtual"}, true});
    write_part("in/barn.tgi", part_spec{"barn", {{"planks", "lost_color"}}});
    write_image("in/hut_color.bmp");
    write_image("in/stray.bmp");
    // The hut is named three times (HUT finds hut.tgi too) and is animated.
    jxsimulator_scenery_place place =
        make_place({{"ground", "yard"}, {"object", "hut"}, {"object", "barn"}, {"object", "hut"}, {"object", "HUT"}});
    place.objects_animated.AppendDefault()->geometry = string8u("hut");
    config_.verbose_mode = 2;
    const char* kFiles[] = {"yard", "hut", "barn"};

    place_check_scene check;
    cultivation cult;
    for (const char* file : kFiles)
        EXPECT_TRUE(convert(std::string(file) + ".tgi", place, &cult, true, &check)) << file << "\n" << log();
    EXPECT_EQ(geometries_converted.load(), 3u);
    EXPECT_EQ(error_count.load(), 4u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(count_lines("ERROR:  (texture 'stray' is not used by any geometry. errors=" + std::to_string(n) + ")"),
                  1)
            << log();
    }
    EXPECT_EQ(strings(unreferenced_), (std::vector<std::string>{"stray", "stray", "stray"}));
    EXPECT_EQ(count_lines("is missing"), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (place 'EXMP' -> texture 'lost_color' of '" + path("in/barn.tgi") +
                          "' is missing. errors=4)"),
              1)
        << log();
    // hut.tgi and HUT.tgi for the checks, hut.tgi for its own conversion.
    EXPECT_EQ(count_lines("geometry='hut'"), 3) << log();
    EXPECT_EQ(cult.light_list.count, 1u);

    std::vector<std::string> shared;
    for (const char* file : kFiles)
        shared.push_back(read(std::string("base/out/") + file + ".jxb"));
    std::filesystem::remove_all(folder() / "base");
    for (const char* file : kFiles)
        EXPECT_TRUE(convert(std::string(file) + ".tgi", place, &cult)) << file;
    for (size_t i = 0; i < std::size(kFiles); ++i)
        EXPECT_EQ(read(std::string("base/out/") + kFiles[i] + ".jxb"), shared[i]) << kFiles[i];
}

// An object file that does not load fails every file of the place that is
// converted, each with its own counted line; the loader says why once.
TEST_F(poi_geometry, an_object_file_that_does_not_load_fails_each_file_with_its_own_line)
{
    write_part("in/hut.tgi", part_spec{"hut", {{"walls", "grass00_color"}}});
    write_part("in/barn.tgi", part_spec{"barn", {{"planks", "grass00_color"}}});
    const jxsimulator_scenery_place place = make_place({{"object", "hut"}, {"object", "gone"}, {"object", "barn"}});
    place_check_scene check;
    cultivation cult;
    EXPECT_FALSE(convert("hut.tgi", place, &cult, true, &check));
    EXPECT_FALSE(convert("barn.tgi", place, &cult, true, &check));
    const std::string unable = "ERROR:  (unable to load geometry 'gone' that is given in tsc file 'EXMP': neither '" +
                               path("in/gone.tgi") + "' nor '" + path("in/gone.tgb") + "' exists. errors=";
    EXPECT_EQ(count_lines("(loading '" + path("in/gone.tgb") + "' failed. errors=1)"), 1) << log();
    EXPECT_EQ(count_lines(unable + "2)"), 1) << log();
    EXPECT_EQ(count_lines(unable + "3)"), 1) << log();
    EXPECT_EQ(count_lines("unable to load geometry"), 2) << log();
    EXPECT_EQ(error_count.load(), 3u);
    EXPECT_EQ(geometries_converted.load(), 0u);
    EXPECT_FALSE(exists("base/out/hut.jxb"));
    EXPECT_FALSE(exists("base/out/barn.jxb"));
}

}  // namespace
