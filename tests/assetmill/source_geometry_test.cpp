// What both geometry conversions do with a loaded scene: geometries without
// patches are removed with a counted error each.
#include <string>
#include <vector>

#include "assetmill_test_support.h"
#include "geometry/source_geometry.h"
#include "geometry_test_support.h"
#include "jx/scene/scene.h"

using namespace jx;

namespace {

class source_geometry : public jxtest::run_fixture {
protected:
    // The log is started before each test so count_lines sees the lines that
    // remove_empty_geometries writes.
    void SetUp() override { start_log(); }
};

TEST_F(source_geometry, geometries_without_patches_are_removed_and_counted)
{
    jxxglscene scene;
    for (const char* name : {"a", "b", "c", "d"}) {
        jxxglgeometry* geometry = jxtest::make_grid_geometry(name, jxtest::make_corner_grid(1));
        // a and c lose their patches while b and d keep theirs.
        if (name[0] == 'a' || name[0] == 'c')
            geometry->patch_list.Free();
        scene.geometry_list.Append(geometry);
    }
    // Two removed, each with a counted error line numbered in order.
    EXPECT_EQ(remove_empty_geometries(scene.geometry_list), 2u);
    std::vector<std::string> names;
    for (const jxxglgeometry* geometry : scene.geometry_list)
        names.emplace_back(geometry->name.AsStringView());
    // From a, b, c, d, removing a moves d into its place (d, b, c); c is then last and is simply
    // dropped, leaving d, b.
    EXPECT_EQ(names, (std::vector<std::string>{"d", "b"}));  // the last fills each gap
    EXPECT_EQ(error_count.load(), 2u);
    EXPECT_EQ(count_lines("(bad geometry 'a'. empty patch list. errors=1)"), 1) << log();
    EXPECT_EQ(count_lines("(bad geometry 'c'. empty patch list. errors=2)"), 1) << log();

    // Nothing left to remove, and an empty list removes nothing either.
    EXPECT_EQ(remove_empty_geometries(scene.geometry_list), 0u);
    jxlist<jxxglgeometry*> none;
    EXPECT_EQ(remove_empty_geometries(none), 0u);
}

}  // namespace
