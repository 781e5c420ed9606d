// Saving a converted geometry with its text twin, and the scene summary
// written beside a place geometry.
#include "geometry/geometry_save.h"
#include "place/place_scene_summary.h"

#include "assetmill_run_state.h"
#include "jx/scene/geometry_file.h"
#include "place_test_support.h"
#include "jx/reflect/property_file.h"

using namespace jx;

namespace {

using namespace place_test;

// Each test gets the working folder and log of place_fixture. Fill gives house one quad over x
// 0..4 and y 0..2 at z 1 with material 0, and binds it to m only after all geometries are added.
class geometry_output : public place_fixture {
protected:
    // A scene of two geometries, the second without vertices.
    static void fill(jxxglscene& scene)
    {
        add_material(scene, "m");
        jxxglgeometry& house = add_geometry(scene, "house");
        house.patch_list.Append(quad(0, 0, 4, 2, slots({}), 0, 1));
        add_geometry(scene, "empty");
        bind_materials(scene);
    }
};

TEST_F(geometry_output, the_geometry_file_loads_back_and_the_twin_is_text)
{
    jxxglscene scene;
    fill(scene);
    make_folder("out");
    ASSERT_TRUE(save_converted_geometry(at("out/a.jxb"), scene, true));
    // The twin is text that begins with the file tag, while the geometry file itself does not
    // begin with it.
    EXPECT_EQ(read("out/a.jxb.txt").substr(0, 8), "<[file][");
    EXPECT_NE(read("out/a.jxb").substr(0, 8), "<[file][");

    jxxglscene loaded;
    // Loading back finds both geometries, the empty one included, in the order they were saved.
    ASSERT_EQ(jxxgl_load_geometry(at("out/a.jxb"), nullptr, false, {}, 0, loaded), kGeometryLoaded);
    ASSERT_EQ(loaded.geometry_list.count, 2u);
    EXPECT_EQ(str(loaded.geometry_list[0]->name), "house");
    EXPECT_EQ(loaded.geometry_list[0]->patch_list[0].GetVertexCount(), 4u);
    EXPECT_EQ(error_count.load(), 0u);

    // Without the twin flag, only the geometry file is written.
    ASSERT_TRUE(save_converted_geometry(at("out/b.jxb"), scene, false));
    EXPECT_FALSE(exists("out/b.jxb.txt"));
}

TEST_F(geometry_output, a_failed_save_and_a_failed_twin_are_counted_errors)
{
    jxxglscene scene;
    fill(scene);
    // The folder missing was never made, so the save fails, counts one error and writes no twin.
    EXPECT_FALSE(save_converted_geometry(at("missing/a.jxb"), scene, true));
    EXPECT_EQ(error_count.load(), 1u);
    EXPECT_EQ(count_lines("ERROR:  (geometry file save '" + path("missing/a.jxb") +
                          "' failed: No such file or directory. errors=1)"),
              1);
    EXPECT_FALSE(exists("missing/a.jxb.txt"));

    make_folder("out/c.jxb.txt");  // the twin's name is taken by a folder
    // A twin that cannot be written is counted as a second error, yet the call still returns true
    // and the geometry file exists.
    EXPECT_TRUE(save_converted_geometry(at("out/c.jxb"), scene, true));
    EXPECT_TRUE(exists("out/c.jxb"));  // the geometry file is written all the same
    EXPECT_EQ(error_count.load(), 2u);
    EXPECT_EQ(count_lines("ERROR:  (geometry text file save '" + path("out/c.jxb.txt") +
                          "' failed: Is a directory. errors=2)"),
              1);
}

TEST_F(geometry_output, the_summary_names_the_file_and_bounds_every_geometry)
{
    jxxglscene scene;
    fill(scene);
    make_folder("out");
    // The summary sits beside the geometry file, with the extension .jxi in place of .jxb.
    EXPECT_EQ(str(scene_summary_path(at("out/tower.jxb")).ToString8u()), path("out/tower.jxi"));
    ASSERT_TRUE(write_scene_summary(scene, at("out/tower.jxb")));

    jxxglscene_info info;
    jx2file loader;
    ASSERT_TRUE(loader.LoadFile(at("out/tower.jxi"), {jxxglscene_info::GetType(), &info}));
    EXPECT_EQ(read("out/tower.jxi").substr(0, 8), "<[file][");
    // The filename holds the base name, without its folder or extension.
    EXPECT_EQ(str(info.filename), "tower");
    ASSERT_EQ(info.geometries.count, 2u);
    const jxxglscene_info_entry& house = info.geometries[0];
    EXPECT_EQ(str(house.name), "house");
    EXPECT_EQ(house.bb_min.x, 0);
    EXPECT_EQ(house.bb_max.x, 4);
    EXPECT_EQ(house.bb_max.y, 2);
    EXPECT_EQ(house.bb_min.z, 1);
    // The sphere is centred on the box: (0 + 4) / 2 = 2 and (0 + 2) / 2 = 1. Its radius is half
    // the diagonal of the 4 by 2 quad, √(2² + 1²) = √5.
    EXPECT_DOUBLE_EQ(house.bs_center.x, 2);
    EXPECT_DOUBLE_EQ(house.bs_center.y, 1);
    EXPECT_NEAR(house.bs_radius, std::sqrt(5.0), 1e-12);
    const jxxglscene_info_entry& empty = info.geometries[1];
    EXPECT_EQ(str(empty.name), "empty");
    EXPECT_GT(empty.bb_min.x, empty.bb_max.x) << "no vertices: the empty box";
    EXPECT_EQ(empty.bs_radius, -1);

    // A summary that cannot be written returns false and is counted; it is this test's first
    // error.
    EXPECT_FALSE(write_scene_summary(scene, at("missing/tower.jxb")));
    EXPECT_EQ(count_lines("ERROR:  (scene summary save '" + path("missing/tower.jxi") +
                          "' failed: No such file or directory. errors=1)"),
              1);
    EXPECT_EQ(error_count.load(), 1u);
}

}  // namespace
