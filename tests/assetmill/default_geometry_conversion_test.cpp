// Exporter geometry of "default" folders converted into engine geometry
// files through whole runs: every input form (exporter scenes in their three
// property-file forms, binary and packed node files, packages with the keys
// of the configuration), welding and strips, collision geometries and
// premade or built collision meshes, the geometry settings, text twins,
// summaries, second runs, and broken files refused with their messages and
// counts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assetmill_test_support.h"
#include "content/exporter/exporter_test_support.h"
#include "geometry/default_geometry_conversion.h"
#include "jx/scene/geometry_file.h"
#include "geometry_test_support.h"
#include "jx/scene/scene.h"

using namespace jx;

namespace {

using exporter_test::str;
using jxtest::add_geometry;
using jxtest::add_patch;
using jxtest::corner_grid;
using jxtest::make_corner_grid;
using jxtest::member;
using jxtest::node_entry;
using jxtest::node_tree;
using jxtest::to_path;

// The node tree of one geometry holding a grid of cells x cells squares.
node_tree grid_tree(const std::string& name, int cells)
{
    node_tree tree = jxtest::geometry_tree();
    const corner_grid grid = make_corner_grid(cells);
    add_patch(add_geometry(tree, name, 1), 0, grid.vertices, grid.indices);
    jxtest::add_material(tree, "paint", 0, "lit");
    return tree;
}

// An exporter scene of one grid geometry with one material.
void fill_grid_scene(jxxglscene_impexp& scene, const std::string& name, int cells)
{
    exporter_test::add_material(scene, string8("paint"), string8("lit"));
    exporter_test::add_geometry(scene, 1, string8(name.c_str()))->patch_list.Append(jxtest::impexp_grid_patch(make_corner_grid(cells)));
}

struct loaded_scene {
    jxxglscene scene;
    int32 result = 0;
};

class geometry_conversion : public jxtest::run_fixture {
protected:
    // One "default" pair in/ -> base/out/ over the geometry types, with
    // extra members of the pair (geometry settings among them) and of the
    // configuration.
    void write_config(const std::string& pair_members = "", const std::string& config_members = "",
                      const std::string& file_types = "tgi tgb tgc tgt")
    {
        write("cfg.jxc", jxtest::in_out_config(file_types, pair_members, config_members));
    }

    static std::string geometry_settings(const std::string& members)
    {
        return "<[jx_config_geometry_settings][geometry_settings][]\n" + members + ">\n";
    }

    static std::string package_keys()
    {
        const jxfile_package_keys keys = jxtest::test_package_keys();
        return member("string8u", "node_package_header_key", str(keys.header_key)) +
               member("string8u", "node_package_body_key_outer", str(keys.body_key_outer)) +
               member("string8u", "node_package_body_key_inner", str(keys.body_key_inner));
    }

    uint32 run() { return run_with("cfg.jxc"); }

    void write_tree(const std::string& name, const node_tree& tree, jxtest::node_form form = jxtest::node_form::binary)
    {
        write(name, jxtest::node_file_content(tree, form));
    }

    void write_scene(const std::string& name, const jxxglscene_impexp& scene,
                     exporter_test::file_form form = exporter_test::file_form::binary)
    {
        make_folder(std::filesystem::path(name).parent_path().string());
        ASSERT_TRUE(exporter_test::save_scene(scene, to_path(path(name)), form));
    }

    // The geometry file written for an input, read back.
    std::unique_ptr<loaded_scene> output(const std::string& name)
    {
        auto loaded = std::make_unique<loaded_scene>();
        loaded->result = jxxgl_load_geometry(to_path(path(name)), nullptr, false, jxlist<string8u>(), 0,
                                             loaded->scene);
        return loaded;
    }

    std::string summary_count(const char* what, int n) const
    {
        return "  " + std::to_string(n) + " " + what;
    }
};

// Vertices of a patch as positions.
std::vector<vector3_float32> positions_of(const jxxglpatch& patch)
{
    std::vector<vector3_float32> out;
    for (uint64 i = 0; i < patch.GetVertexCount(); ++i)
        out.push_back(patch.GetVertexPosition(uint32(i)));
    return out;
}

// ---------------------------------------------------------------------------
// Input forms

TEST_F(geometry_conversion, every_input_form_becomes_a_welded_stripped_geometry_file)
{
    struct Case {
        const char* file;
        enum { node, scene } kind;
        jxtest::node_form node_form;
        exporter_test::file_form scene_form;
    };
    const Case kCases[] = {
        {"in/a/plain.tgb", Case::node, jxtest::node_form::binary, {}},
        {"in/a/packed.tgb", Case::node, jxtest::node_form::binary_compressed, {}},
        {"in/b/sealed.tgc", Case::node, jxtest::node_form::package, {}},
        {"in/b/Mixed_Case.TGB", Case::node, jxtest::node_form::binary, {}},
        {"in/c/text.tgi", Case::scene, {}, exporter_test::file_form::text},
        {"in/c/binary.tgi", Case::scene, {}, exporter_test::file_form::binary},
        {"in/d/compressed.tgi", Case::scene, {}, exporter_test::file_form::compressed},
        // The extension chooses the reader in any case, as it chooses the
        // conversion: a scene named House.TGI is a scene.
        {"in/e/House.TGI", Case::scene, {}, exporter_test::file_form::text},
        {"in/e/Barn.Tgi", Case::scene, {}, exporter_test::file_form::binary},
    };
    for (const Case& c : kCases) {
        if (c.kind == Case::node) {
            write_tree(c.file, grid_tree("field", 4), c.node_form);
        } else {
            jxxglscene_impexp scene;
            fill_grid_scene(scene, "field", 4);
            write_scene(c.file, scene, c.scene_form);
        }
    }
    write_tree("in/d/readable.tgt", grid_tree("field", 4), jxtest::node_form::text);
    write_config("", package_keys());
    EXPECT_EQ(run(), 0);

    EXPECT_EQ(count_lines(summary_count("geometries converted", 9)), 1) << log();
    EXPECT_EQ(count_lines(summary_count("errors", 0)), 1) << log();
    EXPECT_EQ(count_lines(summary_count("files copied", 1)), 1) << log();  // the text node file
    EXPECT_TRUE(exists("base/out/d/readable.tgt"));
    for (const Case& c : kCases) {
        std::string name = std::string("base/out/") + (c.file + 3);
        for (char& ch : name)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        name = name.substr(0, name.rfind('.')) + ".jxb";
        SCOPED_TRACE(name);
        EXPECT_EQ(count_lines("  geometry '" + name + "':  geom=1  materials=1"), 1) << log();
        const auto loaded = output(name);
        ASSERT_EQ(loaded->result, 1);
        ASSERT_EQ(loaded->scene.geometry_list.count, 1u);
        const jxxglgeometry& geometry = *loaded->scene.geometry_list.items[0];
        EXPECT_EQ(str(geometry.name), "field");
        ASSERT_EQ(geometry.patch_list.count, 1u);
        const jxxglpatch& patch = geometry.patch_list.items[0];
        EXPECT_EQ(patch.GetVertexCount(), 25u);  // 96 corners welded onto a 5 x 5 lattice
        EXPECT_EQ(patch.index_list.count, 0u);   // strips only
        EXPECT_GT(patch.strip_index_list.count, 0u);
        const jxlist<uint32> triangles = patch.GetTriangleIndices(0);
        EXPECT_EQ(triangles.count, 3u * 32u);
        EXPECT_EQ(patch.material_id, 0);
        EXPECT_EQ(geometry.mesh_collision.point_list.count, 0u);  // no settings ask for a mesh
        EXPECT_EQ(str(loaded->scene.material_list.items[0].name), "paint");
    }
}

TEST_F(geometry_conversion, a_second_run_converts_nothing)
{
    write_tree("in/grid.tgb", grid_tree("g", 2));
    jxxglscene_impexp scene;
    fill_grid_scene(scene, "s", 2);
    write_scene("in/scene.tgi", scene);
    write_config("", member("uint32", "verbose_mode", "2"));
    set_time("in/grid.tgb", 0);
    set_time("in/scene.tgi", 0);
    run();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 2)), 1) << log();
    const auto written = time_of("base/out/grid.jxb");

    assetmill_reset_run_state();
    run();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 0)), 1) << log();
    EXPECT_EQ(count_lines(summary_count("errors", 0)), 1) << log();
    EXPECT_EQ(count_lines("  (file 'base/out/grid.jxb' is up to date)"), 1) << log();
    EXPECT_EQ(count_lines("  (file 'base/out/scene.jxb' is up to date)"), 1) << log();
    EXPECT_EQ(time_of("base/out/grid.jxb"), written);

    // A newer source converts again.
    set_time("in/grid.tgb", 2'000'000'000 - 1'700'000'000);
    assetmill_reset_run_state();
    run();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 1)), 1) << log();
}

// A geometry whose packed file holds a piece of 8 MiB (a material name that
// long) is converted by a folder job like any other, while the packer's
// helpers hold the cores.
TEST_F(geometry_conversion, a_geometry_of_more_than_8_mib_is_converted_and_reads_back)
{
    std::string name(8u << 20, 'a');
    for (size_t i = 0; i < name.size(); ++i)
        name[i] = char('a' + (i + i / 4096) % 26);  // repeats: packs quickly
    jxxglscene_impexp scene;
    exporter_test::add_material(scene, string8(name.c_str()), string8("lit"));
    exporter_test::add_geometry(scene, 1, string8("g"))->patch_list.Append(jxtest::impexp_grid_patch(make_corner_grid(4)));
    write_scene("in/big.tgi", scene);
    write_config();
    EXPECT_EQ(run(), 0u) << log();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 1)), 1) << log();
    const auto loaded = output("base/out/big.jxb");
    ASSERT_EQ(loaded->result, 1);
    ASSERT_EQ(loaded->scene.material_list.count, 1u);
    EXPECT_TRUE(str(loaded->scene.material_list.items[0].name) == name);
}

TEST_F(geometry_conversion, packages_need_the_three_keys_of_the_configuration)
{
    const jxfile_package_keys keys = jxtest::test_package_keys();
    write_tree("in/sealed.tgc", grid_tree("g", 1), jxtest::node_form::package);
    write_config("", member("string8u", "node_package_header_key", str(keys.header_key)));
    run();
    EXPECT_EQ(count_lines("(node package keys need node_package_header_key"), 1) << log();
    EXPECT_EQ(count_lines("(loading 'in/sealed.tgc' failed. errors=1)"), 1) << log();
    EXPECT_EQ(count_lines("(cannot convert geometry file 'in/sealed.tgc'. errors=2)"), 1) << log();
    EXPECT_EQ(log().find(str(keys.header_key)), std::string::npos);  // keys never reach the log
    EXPECT_FALSE(exists("base/out/sealed.jxb"));
}

// ---------------------------------------------------------------------------
// Broken files

TEST_F(geometry_conversion, broken_files_are_refused_and_end_their_folder)
{
    struct Case {
        const char* folder;
        const char* file;
        std::string content;
        const char* loader_line;  // the loader's own error line, "" for none
    };
    jxxglscene_impexp references_only;
    references_only.reference_geometry_list.AppendDefault()->name = string8("r");
    write_scene("in/f/only_references.tgi", references_only);
    node_tree virtual_free = jxtest::geometry_tree();
    jxtest::add_material(virtual_free, "m", 0);
    const Case kCases[] = {
        {"a", "noise.tgb", "not a node file", "(error loading geometry '%s')"},
        {"b", "empty.tgb", "", "(error loading geometry '%s')"},
        {"c", "nothing.tgb", jxtest::node_file_content(virtual_free, jxtest::node_form::binary), ""},  // no geometry
        {"d", "sealed.tgc", jxtest::node_file_content(grid_tree("g", 1), jxtest::node_form::package),
         "(error loading geometry '%s')"},
        {"e", "noise.tgi", "<[file][][] not a scene", ""},  // reads as an empty scene
        {"f", "only_references.tgi", "", ""},
    };
    for (const Case& c : kCases) {
        const std::string folder = std::string("in/") + c.folder + "/";
        if (!c.content.empty() || std::string(c.file) == "empty.tgb")
            write(folder + c.file, c.content);
        write_tree(folder + "z_after.tgb", grid_tree("after", 1));  // listed after the broken file
    }
    write_config("", "", "tgc tgi tgb");  // each broken file comes before z_after.tgb
    run();

    int errors = 0;
    for (const Case& c : kCases) {
        const std::string file = std::string("in/") + c.folder + "/" + c.file;
        SCOPED_TRACE(file);
        std::string line = c.loader_line;
        if (!line.empty()) {
            line.replace(line.find("%s"), 2, file);
            EXPECT_EQ(count_lines("ERROR:  " + line), 1) << log();
        }
        EXPECT_EQ(count_lines("(loading '" + file + "' failed. errors="), 1) << log();
        EXPECT_EQ(count_lines("(cannot convert geometry file '" + file + "'. errors="), 1) << log();
        EXPECT_FALSE(exists(std::string("base/out/") + c.folder + "/z_after.jxb"));
        errors += 2;
    }
    EXPECT_EQ(count_lines(summary_count("errors", errors)), 1) << log();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 0)), 1) << log();
    // A run with errors removes the output folders that stayed empty.
    EXPECT_FALSE(exists("base/out/a"));
}

TEST_F(geometry_conversion, an_output_that_cannot_be_written_is_a_counted_failure)
{
    // Called directly, into a folder that is not there.
    write_tree("in/a.tgb", grid_tree("g", 1));
    start_log();
    EXPECT_FALSE(convert_geometry_default(to_path(path("in/a.tgb")), to_path(path("missing/a.jxb")), false,
                                          jx_config_geometry_settings(), 0));
    EXPECT_EQ(count_lines("ERROR:  (geometry file save '" + path("missing/a.jxb") +
                          "' failed: No such file or directory. errors=1)"),
              1)
        << log();
    EXPECT_EQ(geometries_converted.load(), 0u);

    // In a run, an output whose name a folder takes is not tried, and the
    // files after it are converted.
    assetmill_reset_run_state();
    write_tree("in/b.tgb", grid_tree("g", 1));
    make_folder("base/out/a.jxb");
    write_config();
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(count_lines("ERROR:  (file 'in/a.tgb' skipped: its output 'base/out/a.jxb' is a folder. errors=1)"), 1)
        << log();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 1)), 1) << log();
    EXPECT_TRUE(exists("base/out/b.jxb"));
}

TEST_F(geometry_conversion, malformed_patches_convert_without_reading_outside_them)
{
    using jxtest::set_child;
    const corner_grid grid = make_corner_grid(2);
    std::vector<float32> ragged = grid.vertices;
    ragged.resize(ragged.size() - 3);
    node_tree tree = jxtest::geometry_tree();
    node_entry& g = add_geometry(tree, "g", 1);
    g.add("jxmatrix4d", "matrix", "2 0 0 0 0 2 0 0 0 0 2 0 1 1 1 1");
    add_patch(g, 0, grid.vertices, {0, 1, 2, 3, 4, 99, 7, 100000, 2, 5, 5, 5});  // indices beyond the vertices
    add_patch(g, 0, {}, grid.indices);                                           // no vertices
    set_child(add_patch(g, 0, grid.vertices, grid.indices), "vf_size", "int32", "0");
    set_child(add_patch(g, 0, grid.vertices, grid.indices), "vf_coordoffset", "int32", "7");  // past the vertex
    set_child(add_patch(g, 0, grid.vertices, grid.indices), "nfaces", "int32", "1000000");
    set_child(add_patch(g, 0, grid.vertices, grid.indices), "vf_texcoord0offset", "int32", "70");
    add_patch(g, 0, ragged, grid.indices);  // a vertex list cut inside a vertex
    add_patch(add_geometry(tree, "empty", 2), 0, {}, {});
    write_tree("in/bad.tgb", tree);
    write_config(geometry_settings(member("bool", "create_mesh_max_points", "true") +
                                   member("uint32", "max_points", "4") +
                                   member("bool", "transform_identity", "true") +
                                   member("bool", "flip_texcoord0_y", "true")));
    run();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 1)), 1) << log();
    const auto loaded = output("base/out/bad.jxb");
    ASSERT_EQ(loaded->result, 1);
    ASSERT_EQ(loaded->scene.geometry_list.count, 2u);
    const jxxglgeometry& geometry = *loaded->scene.geometry_list.items[0];
    // Patches 2, 3 and 5, whose vertices cannot hold their layout, and
    // patches 0, 1 and 6, whose indices name vertices that are not there,
    // are dropped as the file is read, each a counted error; the rest of the
    // file is written.
    ASSERT_EQ(geometry.patch_list.count, 1u);
    for (const char* line :
         {"patch 0 dropped, index 99 of 24 vertices. errors=1)",
          "patch 1 dropped, vertex size 8 but 0 vertex values. errors=2)",
          "patch 2 dropped, vertex size 0. errors=3)",
          "patch 3 dropped, attribute slot 0 (offset 7, size 3) outside a vertex of 8 values. errors=4)",
          "patch 5 dropped, attribute slot 4 (offset 70, size 2) outside a vertex of 8 values. errors=5)",
          "patch 6 dropped, index 23 of 23 vertices. errors=6)"})
        EXPECT_EQ(count_lines(std::string("ERROR:  (geometry 'g' in 'in/bad.tgb': ") + line), 1) << log();
    EXPECT_EQ(count_lines(summary_count("errors", 6)), 1) << log();
    // The patch that overstates its faces keeps the eight triangles it has.
    EXPECT_EQ(geometry.patch_list.items[0].GetTriangleIndices(0).count, 24u);
    for (const uint32 index : geometry.patch_list.items[0].index_list)
        EXPECT_LT(index, geometry.patch_list.items[0].GetVertexCount());
}

TEST_F(geometry_conversion, every_exporter_name_left_out_is_a_counted_error_naming_the_file)
{
    // A material and a geometry named in Cyrillic cannot become 8-bit
    // names: each is left out with one counted line of its own naming the
    // file, and the rest is written (the material after the left-out one
    // moves up, its patch keeping it).
    jxxglscene_impexp scene;
    fill_grid_scene(scene, "ok", 1);
    exporter_test::add_material(scene, exporter_test::wide(u"\u043a\u0440\u0430\u0441\u043a\u0430"), string8("lit"));
    exporter_test::add_material(scene, string8("glass"), string8("lit"));
    exporter_test::add_geometry(scene, 2, exporter_test::wide(u"\u0434\u043e\u043c"))
        ->patch_list.Append(jxtest::impexp_grid_patch(make_corner_grid(1)));
    exporter_test::add_geometry(scene, 3, string8("window"))
        ->patch_list.Append(jxtest::impexp_grid_patch(make_corner_grid(1), {}, 2));
    write_scene("in/house.tgi", scene, exporter_test::file_form::text);  // the form that holds such names
    write_config();
    EXPECT_EQ(run(), 2u) << log();
    const std::vector<std::string> lines = log_lines();
    for (const std::string want : {"ERROR:  (material '\?\?\?\?\?\?' in 'in/house.tgi' is not supported / no uint8 "
                                   "string. errors=1)",
                                   "ERROR:  (geometry '\?\?\?' in 'in/house.tgi' is not supported / no uint8 string. "
                                   "errors=2)"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), want), 1) << want << "\n" << log();
    EXPECT_EQ(count_lines(summary_count("errors", 2)), 1) << log();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 1)), 1) << log();

    const auto loaded = output("base/out/house.jxb");
    ASSERT_EQ(loaded->result, 1);
    ASSERT_EQ(loaded->scene.geometry_list.count, 2u);
    EXPECT_EQ(str(loaded->scene.geometry_list.items[0]->name), "ok");
    EXPECT_EQ(str(loaded->scene.geometry_list.items[1]->name), "window");
    const jxxglpatch& window = loaded->scene.geometry_list.items[1]->patch_list.items[0];
    ASSERT_NE(window.material, nullptr);
    EXPECT_EQ(str(window.material->name), "glass");
}

TEST_F(geometry_conversion, every_patch_or_reference_a_loader_drops_is_a_counted_error)
{
    // One loss per file: a node patch without "vf_size", a node patch whose
    // vertex is larger than its values, a reference to no geometry of its
    // file, and an exporter scene's patch of vertex size 0. Each file is
    // still written without what was lost, and the run counts every loss.
    const corner_grid grid = make_corner_grid(1);
    node_tree no_size = jxtest::geometry_tree();
    node_entry& first = add_patch(add_geometry(no_size, "sign", 1), 0, grid.vertices, grid.indices);
    first.children.erase(std::remove_if(first.children.begin(), first.children.end(),
                                        [](const auto& child) { return child->name == "vf_size"; }),
                         first.children.end());
    write_tree("in/novf.tgb", no_size);
    node_tree huge_vertex = jxtest::geometry_tree();
    node_entry& sign = add_geometry(huge_vertex, "sign", 1);
    jxtest::set_child(add_patch(sign, 0, grid.vertices, grid.indices), "vf_size", "int32", "2147483647");
    add_patch(sign, 0, grid.vertices, grid.indices);
    write_tree("in/huge.tgb", huge_vertex);
    node_tree reference = grid_tree("car", 1);
    node_entry& wheel = reference.root().add("string8", "geometry_reference", "wheel_left");
    wheel.add("string8", "reference_name", "wheel");
    wheel.add("int32", "reference_id", "99");
    write_tree("in/ref.tgb", reference);
    jxxglscene_impexp scene;
    fill_grid_scene(scene, "s", 1);
    scene.geometry_list.items[0].patch_list.Append(jxtest::impexp_grid_patch(grid));
    scene.geometry_list.items[0].patch_list.items[1].vertex_format_size = 0;
    write_scene("in/scene.tgi", scene);
    write_config();
    EXPECT_EQ(run(), 4u);

    const char* kLines[] = {
        "ERROR:  (geometry 'sign' in 'in/novf.tgb': patch 0 dropped, vertex size 0. errors=",
        "ERROR:  (geometry 'sign' in 'in/huge.tgb': patch 0 dropped, vertex size 2147483647 but ",
        "ERROR:  (unable to resolve reference geometry 'wheel' id=99 for 'in/ref.tgb': reference dropped. errors=",
        "ERROR:  (geometry 's' in 'in/scene.tgi': patch 1 dropped, vertex size 0. errors=",
    };
    for (const char* line : kLines)
        EXPECT_EQ(count_lines(line), 1) << line << "\n" << log();
    EXPECT_EQ(count_lines(summary_count("errors", 4)), 1) << log();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 4)), 1) << log();

    // What the files hold besides the loss is written.
    const auto no_patch = output("base/out/novf.jxb");
    ASSERT_EQ(no_patch->result, 1);
    ASSERT_EQ(no_patch->scene.geometry_list.count, 1u);
    EXPECT_EQ(no_patch->scene.geometry_list.items[0]->patch_list.count, 0u);
    const auto one_patch = output("base/out/huge.jxb");
    ASSERT_EQ(one_patch->result, 1);
    EXPECT_EQ(one_patch->scene.geometry_list.items[0]->patch_list.count, 1u);
    const auto no_reference = output("base/out/ref.jxb");
    ASSERT_EQ(no_reference->result, 1);
    EXPECT_EQ(no_reference->scene.geometry_list.count, 1u);
    EXPECT_EQ(no_reference->scene.reference_geometry_list.count, 0u);
    const auto exporter = output("base/out/scene.jxb");
    ASSERT_EQ(exporter->result, 1);
    EXPECT_EQ(exporter->scene.geometry_list.items[0]->patch_list.count, 1u);

    // Nothing mended: every rerun converts the files again and counts every
    // loss again, rather than finding their outputs up to date.
    for (int rerun = 0; rerun < 2; ++rerun) {
        SCOPED_TRACE(rerun);
        assetmill_reset_run_state();
        EXPECT_EQ(run(), 4u) << log();
        for (const char* line : kLines)
            EXPECT_EQ(count_lines(line), 1) << line << "\n" << log();
        EXPECT_EQ(count_lines(summary_count("geometries converted", 4)), 1) << log();
    }
}

TEST_F(geometry_conversion, every_triangle_of_the_index_list_reaches_the_file_and_the_collision_mesh)
{
    // One square (two triangles) whose written face count is missing or
    // counts the square as one polygon, in an exporter scene and in a node
    // file: both triangles are converted, into the patch and the collision
    // mesh, and an information line tells what was taken.
    const corner_grid square = make_corner_grid(1);
    for (const uint32 written : {0u, 1u}) {
        jxxglscene_impexp scene;
        fill_grid_scene(scene, "s", 1);
        scene.geometry_list.items[0].patch_list.items[0].num_faces = written;
        write_scene("in/scene" + std::to_string(written) + ".tgi", scene);
        node_tree tree = grid_tree("n", 1);
        jxtest::set_child(*tree.root().children[1]->children[1], "nfaces", "int32", std::to_string(written));
        write_tree("in/node" + std::to_string(written) + ".tgb", tree);
    }
    write_config(geometry_settings(member("bool", "create_mesh_max_points", "true") +
                                   member("uint32", "max_points", "100")));
    EXPECT_EQ(run(), 0u);
    for (const char* name : {"scene0", "scene1", "node0", "node1"}) {
        SCOPED_TRACE(name);
        const auto loaded = output(std::string("base/out/") + name + ".jxb");
        ASSERT_EQ(loaded->result, 1);
        const jxxglgeometry& geometry = *loaded->scene.geometry_list.items[0];
        EXPECT_EQ(geometry.patch_list.items[0].GetTriangleIndices(0).count, 6u);
        EXPECT_EQ(geometry.mesh_collision.face_indices_list.count, 6u);
        EXPECT_EQ(geometry.mesh_collision.point_list.count, 4u);
        const std::string written = name[std::strlen(name) - 1] == '0' ? "0" : "1";
        const std::string file = std::string("in/") + name + (name[0] == 's' ? ".tgi" : ".tgb");
        EXPECT_EQ(count_lines("in '" + file + "': patch 0 gives " + written +
                              " faces but 6 indices, 2 triangles taken)"),
                  1)
            << log();
    }
    EXPECT_EQ(count_lines(summary_count("errors", 0)), 1) << log();
}

TEST_F(geometry_conversion, values_that_are_not_numbers_never_reach_the_file)
{
    // An exporter scene with a NaN position in one of two patches and a
    // geometry whose matrix holds NaN; a node file with an infinite normal
    // in one of two patches. What holds them is left out, each a counted
    // error; the rest is written.
    jxxglscene_impexp scene;
    fill_grid_scene(scene, "s", 1);
    jxlist<jxxglpatch_impexp>& patches = scene.geometry_list.items[0].patch_list;
    patches.Append(jxtest::impexp_grid_patch(make_corner_grid(1)));
    patches.items[1].vertex_list.items[2 * jxtest::kTestVertexSize] = std::nan("");
    exporter_test::add_geometry(scene, 2, string8("drifted"))->matrix.m[12] = std::nan("");
    scene.geometry_list.Last().patch_list.Append(jxtest::impexp_grid_patch(make_corner_grid(1)));
    write_scene("in/scene.tgi", scene);
    corner_grid bad = make_corner_grid(1);
    bad.vertices[jxtest::kTestVertexSize + 4] = INFINITY;
    node_tree tree = grid_tree("n", 1);
    add_patch(*tree.root().children[1], 0, bad.vertices, bad.indices);
    write_tree("in/node.tgb", tree);
    write_config();
    EXPECT_EQ(run(), 3u);
    const char* kLines[] = {
        "ERROR:  (geometry 'n' in 'in/node.tgb': patch 1 dropped, normal of vertex 1 not finite. errors=",
        "ERROR:  (geometry 's' in 'in/scene.tgi': patch 1 dropped, position of vertex 2 not finite. errors=",
        "ERROR:  (geometry 'drifted' in 'in/scene.tgi' dropped, matrix not finite. errors=",
    };
    for (const char* line : kLines)
        EXPECT_EQ(count_lines(line), 1) << line << "\n" << log();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 2)), 1) << log();
    for (const char* name : {"base/out/scene.jxb", "base/out/node.jxb"}) {
        SCOPED_TRACE(name);
        const auto loaded = output(name);
        ASSERT_EQ(loaded->result, 1);
        ASSERT_EQ(loaded->scene.geometry_list.count, 1u);
        const jxxglgeometry& geometry = *loaded->scene.geometry_list.items[0];
        ASSERT_EQ(geometry.patch_list.count, 1u);
        for (const float32 v : geometry.patch_list.items[0].vertices)
            EXPECT_TRUE(std::isfinite(v));
        for (const float64 m : geometry.matrix.m)
            EXPECT_TRUE(std::isfinite(m));
    }
}

TEST_F(geometry_conversion, a_16_bit_strip_with_a_restart_reaches_the_file_facing_its_way)
{
    // Two ribbons of two triangles each, facing +z, in one 16-bit strip that
    // 0xFFFF restarts: the file holds their four triangles, facing +z, and
    // no index beyond its vertices.
    std::vector<float32> vertices;
    for (int v = 0; v < 8; ++v) {
        const float32 x = float32(2 * (v / 4) + v % 2);
        const float32 y = float32((v % 4) / 2);
        vertices.insert(vertices.end(), {x, y, 0, 0, 0, 1, x / 4, y});
    }
    node_tree tree = jxtest::geometry_tree();
    node_entry& patch = add_patch(add_geometry(tree, "deck", 1), 0, vertices, {});
    patch.children.erase(std::remove_if(patch.children.begin(), patch.children.end(),
                                        [](const auto& child) { return child->name == "indices"; }),
                         patch.children.end());
    patch.add("vecnuint16", "stripindices", "9 0 1 2 3 65535 4 5 6 7");
    jxtest::set_child(patch, "nfaces", "int32", "4");
    jxtest::add_material(tree, "paint", 0, "lit");
    write_tree("in/deck.tgb", tree);
    write_config();
    EXPECT_EQ(run(), 0u) << log();
    EXPECT_EQ(count_lines("vertex index is not below"), 0) << log();

    const auto loaded = output("base/out/deck.jxb");
    ASSERT_EQ(loaded->result, 1);
    const jxxglpatch& p = loaded->scene.geometry_list.items[0]->patch_list.items[0];
    const uint64 vertex_count = p.GetVertexCount();
    for (const uint32 index : p.index_list)
        EXPECT_LT(index, vertex_count);
    for (const uint32 index : p.strip_index_list)
        EXPECT_LT(index, vertex_count);
    const jxlist<uint32> triangles = p.GetTriangleIndices(0);
    ASSERT_EQ(triangles.count, 12u);
    for (uint64 t = 0; t < triangles.count; t += 3) {
        const vector3_float32 a = p.GetVertexPosition(triangles[t]);
        const vector3_float32 b = p.GetVertexPosition(triangles[t + 1]);
        const vector3_float32 c = p.GetVertexPosition(triangles[t + 2]);
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f) << t;
    }
}

TEST_F(geometry_conversion, material_entries_and_nested_geometries_left_out_are_counted_errors)
{
    // An exporter scene whose material has a texture of an unknown channel,
    // a texture whose scale is NaN and a uniform holding NaN; a node file
    // whose geometry holds a geometry. Each is left out with a counted line
    // naming its file; no NaN reaches the geometry files.
    jxxglscene_impexp scene;
    fill_grid_scene(scene, "s", 1);
    jxxglmaterial_impexp& paint = *scene.material_list.items[0];
    exporter_test::add_texture(paint, "lightmap", string8("a.png"));
    exporter_test::add_texture(paint, "diffuse", string8("b.png"))->uvscaling = std::nanf("");
    jx_shader_fixed_uniform_impexp* tint = paint.uniform_list.AppendDefault();
    tint->uniform_name = string8("tint");
    tint->value_list.Append(std::nanf(""));
    write_scene("in/scene.tgi", scene);
    node_tree tree = grid_tree("body", 1);
    node_entry& door = tree.root().children[1]->add("string8", "geometry", "door");
    add_patch(door, 0, make_corner_grid(1).vertices, make_corner_grid(1).indices);
    write_tree("in/nested.tgb", tree);
    write_config();
    EXPECT_EQ(run(), 4u) << log();

    const char* kLines[] = {
        "ERROR:  (material 'paint' in 'in/scene.tgi': texture 'b.png' dropped, uv scaling not a number. errors=",
        "ERROR:  (material 'paint' in 'in/scene.tgi': uniform 'tint' dropped, value 0 not a number. errors=",
        "ERROR:  (material 'paint' in 'in/scene.tgi' uses unknown index name 'lightmap' and texture 'a.png'. errors=",
        "ERROR:  (geometry 'door' in 'in/nested.tgb' dropped, nested in geometry 'body'. errors=",
    };
    for (const char* line : kLines)
        EXPECT_EQ(count_lines(line), 1) << line << "\n" << log();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 2)), 1) << log();

    const auto converted = output("base/out/scene.jxb");
    ASSERT_EQ(converted->result, 1);
    ASSERT_EQ(converted->scene.material_list.count, 1u);
    EXPECT_EQ(converted->scene.material_list.items[0].texture_list.count, 0u);
    EXPECT_EQ(converted->scene.material_list.items[0].uniform_list.count, 0u);
    const auto nested = output("base/out/nested.jxb");
    ASSERT_EQ(nested->result, 1);
    ASSERT_EQ(nested->scene.geometry_list.count, 1u);
    EXPECT_EQ(str(nested->scene.geometry_list.items[0]->name), "body");
}

TEST_F(geometry_conversion, a_texture_of_an_unknown_channel_is_counted_again_on_every_rerun)
{
    // The only loss of the file is a texture of a channel the engine does not
    // know: its output is written, and until the scene is mended every run
    // converts it again and counts the loss again.
    jxxglscene_impexp scene;
    fill_grid_scene(scene, "s", 1);
    exporter_test::add_texture(*scene.material_list.items[0], "lightmap", string8("a.png"));
    write_scene("in/scene.tgi", scene);
    write_config();
    const char* kLine = "ERROR:  (material 'paint' in 'in/scene.tgi' uses unknown index name 'lightmap' and texture 'a.png'. errors=";
    for (int run_number = 0; run_number < 3; ++run_number) {
        SCOPED_TRACE(run_number);
        assetmill_reset_run_state();
        EXPECT_EQ(run(), 1u) << log();
        EXPECT_EQ(count_lines(kLine), 1) << log();
        EXPECT_EQ(count_lines(summary_count("geometries converted", 1)), 1) << log();
    }
}

TEST_F(geometry_conversion, textures_that_are_not_found_are_told)
{
    // A scene whose material names a texture that exists, one with a typo
    // and a folder: an information line for each that is not found, no
    // error, and every name is still written into the geometry file.
    make_folder("in/tex/folder");
    write("in/tex/stone.bmp", exporter_test::bmp(2, 2, 90, 90, 90));
    jxxglscene_impexp scene;
    fill_grid_scene(scene, "s", 1);
    jxxglmaterial_impexp* paint = scene.material_list.items[0];
    exporter_test::add_texture(*paint, "diffuse", string8(path("in/tex/stone.bmp").c_str()));
    exporter_test::add_texture(*paint, "normal", string8(path("in/tex/stnoe_normal.bmp").c_str()));
    exporter_test::add_texture(*paint, "specular", string8(path("in/tex/folder").c_str()));
    write_scene("in/scene.tgi", scene);
    write_config("", "", "tgi");
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(count_lines("(material 'paint': texture '" + path("in/tex/stnoe_normal.bmp") + "' not found)"), 1)
        << log();
    EXPECT_EQ(count_lines("(material 'paint': texture '" + path("in/tex/folder") + "' not found)"), 1) << log();
    EXPECT_EQ(count_lines("not found)"), 2) << log();
    const auto loaded = output("base/out/scene.jxb");
    ASSERT_EQ(loaded->result, 1);
    EXPECT_EQ(loaded->scene.material_list.items[0].texture_list.count, 3u);
}

// ---------------------------------------------------------------------------
// Collision geometries and meshes

TEST_F(geometry_conversion, collision_geometries_give_their_meshes_and_are_not_saved)
{
    // a, the collision geometry of b, b, c: saved as a, c, b.
    node_tree tree = jxtest::geometry_tree();
    const corner_grid small = make_corner_grid(1);
    add_patch(add_geometry(tree, "a", 1), 0, small.vertices, small.indices);
    node_entry& collision = add_geometry(tree, "b__collision", 2);
    const corner_grid box = make_corner_grid(3, 10);  // a 3 x 3 grid at x = 10
    add_patch(collision, 0, box.vertices, box.indices);
    node_entry& b = add_geometry(tree, "b", 3);
    b.add("jxmatrix4d", "matrix", "1 0 0 0 0 1 0 0 0 0 1 0 100 0 0 1");
    add_patch(b, 0, small.vertices, small.indices);
    add_patch(add_geometry(tree, "c", 4), 0, small.vertices, small.indices);
    write_tree("in/scene.tgb", tree);
    write_config(geometry_settings(member("bool", "transform_identity", "true") +
                                   member("bool", "create_mesh_max_points", "true")));
    run();

    const auto loaded = output("base/out/scene.jxb");
    ASSERT_EQ(loaded->result, 1);
    std::vector<std::string> names;
    for (const jxxglgeometry* geometry : loaded->scene.geometry_list)
        names.push_back(str(geometry->name));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(count_lines("  geometry 'base/out/scene.jxb':  geom=3  materials=0"), 1) << log();
    EXPECT_EQ(count_lines("'b' -> using premade collmesh 'b__collision' (p=16  f=18)"), 1) << log();

    // b's premade mesh keeps the collision geometry's own coordinates, while
    // its patch is moved by its matrix; a and c build theirs from their own
    // patches.
    const jxxglgeometry& saved_b = *loaded->scene.geometry_list.items[2];
    ASSERT_EQ(saved_b.mesh_collision.point_list.count, 16u);
    float32 min_x = 1e9f;
    for (const vector3_float32& p : saved_b.mesh_collision.point_list)
        min_x = std::min(min_x, p.x);
    EXPECT_EQ(min_x, 10.0f);
    EXPECT_EQ(positions_of(saved_b.patch_list.items[0]).front().x, 100.0f);
    EXPECT_EQ(saved_b.matrix.m[12], 0.0);
    EXPECT_EQ(loaded->scene.geometry_list.items[0]->mesh_collision.point_list.count, 4u);
}

TEST_F(geometry_conversion, premade_meshes_follow_the_name_rules)
{
    node_tree tree = jxtest::geometry_tree();
    const corner_grid small = make_corner_grid(1);
    for (const char* name : {"house_lod0", "house_lod1", "shed", "house_lod0__collision"}) {
        const corner_grid& grid = std::string(name).find("__") != std::string::npos ? make_corner_grid(2) : small;
        add_patch(add_geometry(tree, name, 1), 0, grid.vertices, grid.indices);
    }
    write_tree("in/houses.tgb", tree);
    write_config();
    run();
    EXPECT_EQ(count_lines("'house_lod0' -> using premade collmesh 'house_lod0__collision' (p=9  f=8)"), 1) << log();
    EXPECT_EQ(count_lines("'house_lod1' -> using premade collmesh 'house_lod0__collision'"), 1) << log();
    EXPECT_EQ(count_lines("'shed' -> using premade"), 0) << log();
    const auto loaded = output("base/out/houses.jxb");
    ASSERT_EQ(loaded->scene.geometry_list.count, 3u);
    for (const jxxglgeometry* geometry : loaded->scene.geometry_list)
        EXPECT_EQ(geometry->mesh_collision.point_list.count, str(geometry->name) == "shed" ? 0u : 9u);
}

TEST_F(geometry_conversion, built_meshes_are_decimated_above_max_points)
{
    struct Case {
        int cells;       // the grid has (cells + 1)^2 points
        uint32 max_points;
        bool create;
        uint64 want_points;  // 0: at most max_points but more than 0
    };
    const Case kCases[] = {
        // cells  max   create  points
        {  6,     49,   true,   49  },  // exactly max_points: kept whole
        {  6,     48,   true,   0   },
        {  10,    30,   true,   0   },
        {  6,     10,   false,  ~0ull },  // no mesh without create_mesh_max_points
    };
    int i = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(i);
        const std::string name = "in/m" + std::to_string(i++) + ".tgb";
        write_tree(name, grid_tree("g", c.cells));
        write_config(geometry_settings(member("bool", "create_mesh_max_points", c.create ? "true" : "false") +
                                       member("uint32", "max_points", std::to_string(c.max_points))));
        assetmill_reset_run_state();
        run();
        const auto loaded = output("base/out/" + name.substr(3, name.size() - 7) + ".jxb");
        ASSERT_EQ(loaded->result, 1);
        const jxxglmesh& mesh = loaded->scene.geometry_list.items[0]->mesh_collision;
        if (c.want_points == ~0ull) {
            EXPECT_EQ(mesh.point_list.count, 0u);
        } else if (c.want_points != 0) {
            EXPECT_EQ(mesh.point_list.count, c.want_points);
        } else {
            EXPECT_GT(mesh.point_list.count, 0u);
            EXPECT_LE(mesh.point_list.count, c.max_points);
            EXPECT_GT(mesh.face_indices_list.count, 0u);
        }
    }
}

TEST_F(geometry_conversion, a_scene_of_collision_geometries_alone_is_saved_empty)
{
    node_tree tree = jxtest::geometry_tree();
    const corner_grid grid = make_corner_grid(1);
    add_patch(add_geometry(tree, "x__collision", 1), 0, grid.vertices, grid.indices);
    write_tree("in/only.tgb", tree);
    write_config();
    run();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 1)), 1) << log();
    const auto loaded = output("base/out/only.jxb");
    ASSERT_EQ(loaded->result, 1);
    EXPECT_EQ(loaded->scene.geometry_list.count, 0u);
}

// ---------------------------------------------------------------------------
// Settings and text twins

TEST_F(geometry_conversion, settings_flatten_matrices_and_flip_texture_coordinates)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        node_tree tree = jxtest::geometry_tree();
        const corner_grid grid = make_corner_grid(1);
        node_entry& g = add_geometry(tree, "g", 1);
        g.add("jxmatrix4f", "m_matrix", "1 0 0 0 0 1 0 0 0 0 1 0 5 0 2 1");
        add_patch(g, 0, grid.vertices, grid.indices);
        write_tree("in/g.tgb", tree);
        const char* value = on ? "true" : "false";
        write_config(geometry_settings(member("bool", "transform_identity", value) +
                                       member("bool", "flip_texcoord0_y", value)));
        assetmill_reset_run_state();
        run();
        const auto loaded = output("base/out/g.jxb");
        ASSERT_EQ(loaded->result, 1);
        const jxxglgeometry& geometry = *loaded->scene.geometry_list.items[0];
        EXPECT_EQ(geometry.matrix.m[12], on ? 0.0 : 5.0);
        const jxxglpatch& patch = geometry.patch_list.items[0];
        for (uint32 v = 0; v < patch.GetVertexCount(); ++v) {
            const float32* vertex = patch.vertices.items + v * uint64(patch.vf_size);
            const float32 x = vertex[patch.vertex_attrib_offset[kSlotPosition]];
            const float32 y = vertex[patch.vertex_attrib_offset[kSlotPosition] + 1];
            const float32 tv = vertex[patch.vertex_attrib_offset[kSlotTexCoord0] + 1];
            const float32 original_x = on ? x - 5 : x;
            EXPECT_TRUE(original_x == 0 || original_x == 1) << x;
            EXPECT_EQ(vertex[patch.vertex_attrib_offset[kSlotPosition] + 2], on ? 2.0f : 0.0f);
            EXPECT_EQ(tv, on ? 1 - y : y);  // the grid's v is its y
        }
        std::filesystem::remove_all(path("base"));
    }
}

TEST_F(geometry_conversion, flattened_mirrored_and_stretched_geometry_keeps_its_outside_out)
{
    // A grid facing up (+z) whose matrix mirrors x and stretches z ten times
    // over a slope: with transform_identity its vertices take the matrix,
    // its triangles (welded into strips) still face the way their normals
    // point, and its normals stay at right angles to the surface.
    node_tree tree = jxtest::geometry_tree();
    corner_grid grid = make_corner_grid(3);
    for (uint64 v = 0; v < grid.vertices.size(); v += jxtest::kTestVertexSize) {
        grid.vertices[v + 2] = 0.5f * grid.vertices[v];  // the plane z = x / 2
        grid.vertices[v + 3] = -0.4472136f;               // its normal (-1, 0, 2) / sqrt(5)
        grid.vertices[v + 5] = 0.8944272f;
    }
    node_entry& g = add_geometry(tree, "g", 1);
    g.add("jxmatrix4d", "matrix", "-1 0 0 0 0 1 0 0 0 0 10 0 3 0 0 1");
    add_patch(g, 0, grid.vertices, grid.indices);
    write_tree("in/g.tgb", tree);
    write_config(geometry_settings(member("bool", "transform_identity", "true")));
    run();
    const auto loaded = output("base/out/g.jxb");
    ASSERT_EQ(loaded->result, 1);
    const jxxglpatch& patch = loaded->scene.geometry_list.items[0]->patch_list.items[0];
    ASSERT_FALSE(patch.strip_index_list.IsEmpty());
    const jxlist<uint32> triangles = patch.GetTriangleIndices(0);
    ASSERT_EQ(triangles.count, 3u * 18);
    for (uint64 t = 0; t < triangles.count; t += 3) {
        const vector3_float32 a = patch.GetVertexPosition(triangles[t]);
        const vector3_float32 b = patch.GetVertexPosition(triangles[t + 1]);
        const vector3_float32 c = patch.GetVertexPosition(triangles[t + 2]);
        const float32 u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, w[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const float32 face[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const float32* normal = patch.vertices.items + uint64(triangles[t]) * uint64(patch.vf_size) +
                                patch.vertex_attrib_offset[kSlotNormal];
        const float32 length = std::sqrt(face[0] * face[0] + face[1] * face[1] + face[2] * face[2]);
        // The same direction: the surface (z = -5 x + 15 after the matrix)
        // has the normal (5, 0, 1) / sqrt(26).
        EXPECT_NEAR(face[0] / length, normal[0], 1e-5) << t;
        EXPECT_NEAR(face[2] / length, normal[2], 1e-5) << t;
        EXPECT_NEAR(normal[0], 5 / std::sqrt(26.0f), 1e-5);
    }
}

TEST_F(geometry_conversion, text_twins_are_written_when_asked)
{
    write_tree("in/g.tgb", grid_tree("g", 1));
    set_time("in/g.tgb", 0);
    write_config("", member("bool", "write_text_format", "true"));
    run();
    ASSERT_TRUE(exists("base/out/g.jxb.txt"));
    EXPECT_EQ(read("base/out/g.jxb.txt").rfind("<[file]", 0), 0u);
    const auto twin = output("base/out/g.jxb.txt");
    EXPECT_EQ(twin->result, 1);
    EXPECT_EQ(twin->scene.geometry_list.count, 1u);

    // A run that ends before the twin is written leaves the file to be
    // converted again by the next one; the one after converts nothing.
    std::filesystem::remove(path("base/out/g.jxb.txt"));
    assetmill_reset_run_state();
    run();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 1)), 1) << log();
    EXPECT_TRUE(exists("base/out/g.jxb.txt"));
    assetmill_reset_run_state();
    run();
    EXPECT_EQ(count_lines(summary_count("geometries converted", 0)), 1) << log();
}

// ---------------------------------------------------------------------------
// Exporter scenes

TEST_F(geometry_conversion, marked_faces_of_exporter_scenes_take_the_normals_of_their_neighbours)
{
    // Two squares side by side, the right one with tilted normals. Marked,
    // its corners on the shared edge take the flat normal of the left square
    // and weld with its corners: 9 vertices; unmarked, the edge keeps two
    // normals: 12.
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        corner_grid grid = make_corner_grid(2);
        std::vector<uint32> marks(8, 0);
        for (uint32 face = 0; face < 8; ++face) {
            float32* corners[3];
            bool right = true;
            for (int c = 0; c < 3; ++c) {
                corners[c] = grid.vertices.data() + uint64(grid.indices[face * 3 + c]) * jxtest::kTestVertexSize;
                right = right && corners[c][0] >= 1.0f;
            }
            if (!right || corners[0][1] >= 1.0f)  // the lower right square only
                continue;
            marks[face] = marked ? 1 : 0;
            for (float32* vertex : corners) {
                vertex[3] = 0.1f;
                vertex[5] = 0.995f;
            }
        }
        jxxglscene_impexp scene;
        exporter_test::add_material(scene, string8("m"), string8());
        exporter_test::add_geometry(scene, 1, string8("g"))->patch_list.Append(jxtest::impexp_grid_patch(grid, marks));
        write_scene("in/smooth.tgi", scene);
        write_config();
        assetmill_reset_run_state();
        run();
        const auto loaded = output("base/out/smooth.jxb");
        ASSERT_EQ(loaded->result, 1);
        EXPECT_EQ(loaded->scene.geometry_list.items[0]->patch_list.items[0].GetVertexCount(), marked ? 9u : 12u);
        std::filesystem::remove_all(path("base"));
    }
}

// ---------------------------------------------------------------------------
// Direct calls

TEST_F(geometry_conversion, a_direct_call_reports_what_it_did)
{
    start_log();
    write_tree("g.tgb", grid_tree("g", 1));
    make_folder("out");
    jx_config_geometry_settings settings;
    EXPECT_TRUE(convert_geometry_default(to_path(path("g.tgb")), to_path(path("out/g.jxb")), false, settings, 0));
    EXPECT_EQ(geometries_converted.load(), 1u);
    EXPECT_FALSE(convert_geometry_default(to_path(path("absent.tgb")), to_path(path("out/x.jxb")), false, settings,
                                          0));
    EXPECT_EQ(error_count.load(), 1u);
    EXPECT_EQ(count_lines("(loading '" + path("absent.tgb") + "' failed. errors=1)"), 1) << log();
    EXPECT_FALSE(exists("out/x.jxb"));
}

}  // namespace
