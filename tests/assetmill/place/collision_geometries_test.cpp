// Collision geometries taken out of a scene and owned until destroyed.
#include "geometry/collision_geometries.h"

#include "place_test_support.h"

using namespace jx;

namespace {

using namespace place_test;

// Collects geometry names in list order, so tests can compare the exact order TakeFrom leaves
// behind.
std::vector<std::string> names(const jxlist<jxxglgeometry*>& list)
{
    std::vector<std::string> out;
    for (const jxxglgeometry* g : list)
        out.push_back(str(g->name));
    return out;
}

// Only names ending in exactly "__collision" are taken, case-sensitively. So "_collision",
// "a__Collision" and "a__collisions" stay, while a bare "__collision" goes. Each removed slot is
// filled by the current last geometry: in {a, house__collision, b, c}, c moves into slot 1,
// leaving {a, c, b}. Taken geometries keep their scene order.
TEST(collision_geometries, are_taken_out_and_the_last_geometry_fills_each_gap)
{
    struct Case {
        std::vector<std::string> scene;
        std::vector<std::string> left;
        std::vector<std::string> taken;
    };
    const Case kCases[] = {
        {{"a", "house__collision", "b", "c"}, {"a", "c", "b"}, {"house__collision"}},
        {{"x__collision", "y__collision"}, {}, {"x__collision", "y__collision"}},
        {{"a", "b__collision", "c__collision"}, {"a"}, {"b__collision", "c__collision"}},
        {{"__collision", "_collision", "a__Collision", "a__collisions"},
         {"a__collisions", "_collision", "a__Collision"}, {"__collision"}},
        {{}, {}, {}},
    };
    for (const Case& c : kCases) {
        jxxglscene scene;
        for (const std::string& name : c.scene)
            add_geometry(scene, name);
        collision_geometries taken;
        taken.TakeFrom(scene.geometry_list);
        EXPECT_EQ(names(scene.geometry_list), c.left);
        EXPECT_EQ(names(taken.List()), c.taken);
    }
}

// Destroy clears the owned list. The scene list stays empty because the geometry left the scene
// when taken.
TEST(collision_geometries, destroy_empties_the_list)
{
    jxxglscene scene;
    add_geometry(scene, "a__collision").patch_list.Append(quad(0, 0, 1, 1, slots({})));
    collision_geometries taken;
    taken.TakeFrom(scene.geometry_list);
    ASSERT_EQ(taken.List().count, 1u);
    taken.Destroy();
    EXPECT_TRUE(taken.List().IsEmpty());
    EXPECT_TRUE(scene.geometry_list.IsEmpty());
}

}  // namespace
