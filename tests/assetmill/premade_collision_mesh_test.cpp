// Premade collision meshes: which "__collision" geometry serves which
// geometry, by the exact name and by the prefix rule, the first match in
// list order, and what a geometry keeps when none matches.
#include <string>
#include <vector>

#include "assetmill_test_support.h"
#include "geometry/premade_collision_mesh.h"
#include "geometry_test_support.h"

using namespace jx;

namespace {

struct collision_set {
    jxlist<jxxglgeometry*> list;
    ~collision_set()
    {
        for (jxxglgeometry* geometry : list)
            delete geometry;
    }
};

class premade_collision_mesh : public jxtest::run_fixture {
protected:
    void SetUp() override { start_log(); }
};

TEST_F(premade_collision_mesh, names_choose_the_collision_geometry)
{
    struct Case {
        std::vector<std::string> collision;  // in list order; collision i has i + 1 cells a side
        const char* geometry;
        bool allow_prefix;
        int want;  // index of the collision geometry that serves, -1 for none
    };
    const Case kCases[] = {
        // collision geometries                           geometry      prefix  want
        {  {"house__collision"},                          "house",      false,  0  },  // exact
        {  {"house__collision"},                          "tree",       false,  -1 },
        {  {"house__collision"},                          "tree",       true,   0  },  // 16 characters: matches all
        {  {"house_lod0__collision"},                     "house_lod3", true,   0  },  // prefix "house"
        {  {"house_lod0__collision"},                     "house_lod3", false,  -1 },
        {  {"house_lod0__collision"},                     "house_lod0", false,  0  },
        {  {"house_lod0__collision"},                     "hous",       true,   -1 },
        {  {"ab__collision"},                             "ab",         false,  0  },
        {  {"ab__collision"},                             "abc",        true,   -1 },  // short: the whole name
        {  {"House__collision"},                          "house",      false,  -1 },  // case counts
        {  {"barn_lod0__collision", "house__collision"},  "house",      true,   1  },
        {  {"hut_lod0__collision", "hut__collision"},     "hut",        true,   0  },  // first match wins
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.geometry) + " " + std::to_string(c.allow_prefix));
        start_log();
        collision_set set;
        for (size_t i = 0; i < c.collision.size(); ++i)
            set.list.Append(jxtest::make_grid_geometry(c.collision[i], jxtest::make_corner_grid(int(i) + 1)));
        std::unique_ptr<jxxglgeometry> geometry(jxtest::make_grid_geometry(c.geometry, jxtest::make_corner_grid(4)));
        const bool taken = take_premade_collision_mesh(*geometry, c.allow_prefix, set.list);
        EXPECT_EQ(taken, c.want >= 0);
        if (c.want < 0) {
            EXPECT_EQ(geometry->mesh_collision.point_list.count, 0u);
            EXPECT_EQ(count_lines("premade"), 0) << log();
            continue;
        }
        // A grid of n cells a side: (n + 1)^2 points, 2 n^2 triangles.
        const uint32 n = uint32(c.want) + 1;
        EXPECT_EQ(geometry->mesh_collision.point_list.count, (n + 1) * (n + 1));
        EXPECT_EQ(geometry->mesh_collision.face_indices_list.count, 6 * n * n);
        const std::string line = std::string("'") + c.geometry + "' -> using premade collmesh '" +
                                 c.collision[c.want] + "' (p=" + std::to_string((n + 1) * (n + 1)) +
                                 "  f=" + std::to_string(2 * n * n) + ")";
        EXPECT_EQ(count_lines(line), 1) << log();
    }
}

TEST_F(premade_collision_mesh, without_a_match_the_geometry_keeps_its_mesh)
{
    collision_set set;
    set.list.Append(jxtest::make_grid_geometry("other__collision", jxtest::make_corner_grid(1)));
    std::unique_ptr<jxxglgeometry> geometry(jxtest::make_grid_geometry("mine", jxtest::make_corner_grid(2)));
    geometry->mesh_collision = geometry->CreateMeshFromPatchList();
    EXPECT_FALSE(take_premade_collision_mesh(*geometry, false, set.list));
    EXPECT_EQ(geometry->mesh_collision.point_list.count, 9u);
    EXPECT_FALSE(take_premade_collision_mesh(*geometry, false, jxlist<jxxglgeometry*>()));
}

}  // namespace
