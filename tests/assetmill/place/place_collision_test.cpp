// Collision meshes of place geometry by kind and quality: premade meshes,
// full meshes, meshes reduced to a point budget, none.
#include "place/place_collision.h"

#include <cmath>

#include "geometry/collision_geometries.h"
#include "place_test_support.h"

using namespace jx;

namespace {

using namespace place_test;
using k = place_geometry_kind;

// A grid of columns x rows points (two triangles per cell), gently bent.
jxxglpatch grid(uint32 columns, uint32 rows)
{
    // Points sit at whole x, y coordinates, and z follows sine and cosine so the points are not
    // all in one plane.
    std::vector<vertex> vertices;
    for (uint32 y = 0; y < rows; ++y) {
        for (uint32 x = 0; x < columns; ++x)
            vertices.push_back({float32(x), float32(y), float32(std::sin(x * 0.7) + std::cos(y * 0.9))});
    }
    std::vector<uint32> triangles;
    for (uint32 y = 0; y + 1 < rows; ++y) {
        for (uint32 x = 0; x + 1 < columns; ++x) {
            // For the cell whose top-left index is a, the two triangles are (a, a+1, a+columns+1)
            // and (a, a+columns+1, a+columns); 20x20 points give 19*19*2 = 722 triangles.
            const uint32 a = y * columns + x;
            triangles.insert(triangles.end(), {a, a + 1, a + columns + 1, a, a + columns + 1, a + columns});
        }
    }
    return make_patch(vertices, slots({}), triangles);
}

class place_collision : public place_fixture {
protected:
    // Builds the meshes of a scene holding one geometry "house" of the given
    // grid (and, when asked, "house__collision", a single quad).
    const jxxglmesh& mesh_of(place_collision_settings settings, uint32 columns, uint32 rows, bool premade = false)
    {
        // Each call replaces scene_, so a reference returned earlier is valid only until the next
        // call.
        scene_ = std::make_unique<jxxglscene>();
        // "house" is added first, so geometry_list[0] is the one whose mesh is returned.
        add_geometry(*scene_, "house").patch_list.Append(grid(columns, rows));
        if (premade)
            add_geometry(*scene_, "house__collision").patch_list.Append(quad(0, 0, 1, 1, slots({})));
        collision_geometries collision;
        collision.TakeFrom(scene_->geometry_list);
        build_place_collision_meshes(*scene_, collision, settings);
        return scene_->geometry_list[0]->mesh_collision;
    }

    // Quality defaults to 1, which gives full meshes.
    static place_collision_settings settings(place_geometry_kind kind, float32 quality = 1.0f)
    {
        place_collision_settings s;
        s.kind = kind;
        s.quality = quality;
        return s;
    }

    std::unique_ptr<jxxglscene> scene_;
};

TEST_F(place_collision, full_meshes_at_quality_one_logged_only_when_verbose)
{
    // Each of these kinds keeps all 400 points and 19*19*2*3 = 2166 face indices.
    for (const place_geometry_kind kind : {k::ground, k::ground_mesh, k::object}) {
        SCOPED_TRACE(int(kind));
        const jxxglmesh& mesh = mesh_of(settings(kind), 20, 20);
        EXPECT_EQ(mesh.point_list.count, 400u);
        EXPECT_EQ(mesh.face_indices_list.count, 19u * 19u * 2u * 3u);
    }
    EXPECT_EQ(count_lines("full precision collision mesh"), 0);
    place_collision_settings verbose = settings(k::object);
    // At verbose_mode 2 a line naming the geometry is expected, while the default settings above
    // log nothing.
    verbose.verbose_mode = 2;
    mesh_of(verbose, 3, 3);
    EXPECT_EQ(count_lines("    'house' -> full precision collision mesh"), 1);
}

TEST_F(place_collision, reduced_meshes_between_zero_and_one)
{
    struct Case {
        uint32 columns, rows;
        bool runway;
        uint64 max_points;
        const char* line;
    };
    const Case kCases[] = {
        {20, 20, false, 100, "'house' -> collision faces="},  // 400 points: 5 * sqrt(400)
        {100, 100, false, 200, "'house' -> collision faces="}, // 10000 points: at most 200
        {10, 8, false, 80, nullptr},                           // 80 points stay as built
        {20, 20, true, 400, "'house' -> keep orig mesh 722"},  // runway files keep their meshes
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
        assetmill_reset_run_state();
        start_log();
        // All cases use quality 0.5; the runway case instead expects the "keep orig mesh 722"
        // line, where 722 is the triangle count of a 20x20 grid.
        place_collision_settings s = settings(k::object, 0.5f);
        s.runway_file = c.runway;
        const jxxglmesh& mesh = mesh_of(s, c.columns, c.rows);
        EXPECT_LE(mesh.point_list.count, c.max_points);
        // The point count must lie in (3/4 of max, max]; for max 100, that is 76 to 100.
        EXPECT_GT(mesh.point_list.count, c.max_points * 3 / 4);
        EXPECT_FALSE(mesh.face_indices_list.IsEmpty());
        if (c.line != nullptr) {
            EXPECT_EQ(count_lines(c.line), 1);
            if (!c.runway) {
                // The faces number in the log is the index count divided by 3.
                const std::string faces = std::to_string(mesh.face_indices_list.count / 3);
                EXPECT_EQ(count_lines(std::string(c.line) + faces), 1);
            }
        } else {
            EXPECT_EQ(count_lines("'house' ->"), 0);
        }
    }
}

TEST_F(place_collision, quality_zero_or_not_a_number_builds_none_but_premade_meshes_apply)
{
    // A negative or NaN quality is expected to behave like zero.
    for (const float32 quality : {0.0f, -1.0f, std::nanf("")}) {
        SCOPED_TRACE(quality);
        EXPECT_TRUE(mesh_of(settings(k::object, quality), 5, 5).point_list.IsEmpty());
        // Even then, the premade quad is applied and gives 4 points.
        EXPECT_EQ(mesh_of(settings(k::object, quality), 5, 5, true).point_list.count, 4u);
    }
}

TEST_F(place_collision, premade_meshes_for_every_kind_that_gets_a_mesh)
{
    struct Case {
        place_geometry_kind kind;
        bool autoheight;
        bool mesh;
    };
    // Ground gets no mesh under autoheight but ground_mesh does, and decal and
    // object_transparent_atc get none either way.
    const Case kCases[] = {
        {k::ground, false, true},
        {k::ground, true, false},
        {k::ground_mesh, true, true},
        {k::object, false, true},
        {k::decal, false, false},
        {k::object_transparent_atc, false, false},
        {k::xref, false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.kind));
        place_collision_settings s = settings(c.kind);
        s.autoheight = c.autoheight;
        const jxxglmesh& premade = mesh_of(s, 5, 5, true);
        EXPECT_EQ(premade.point_list.count, c.mesh ? 4u : 0u);
        const jxxglmesh& own = mesh_of(s, 5, 5, false);
        // Without a premade mesh, a 5x5 grid at quality 1 keeps all 25 points.
        EXPECT_EQ(own.point_list.count, c.mesh ? 25u : 0u);
    }
}

TEST_F(place_collision, an_old_mesh_is_dropped_first)
{
    scene_ = std::make_unique<jxxglscene>();
    jxxglgeometry& decal = add_geometry(*scene_, "decal");
    decal.patch_list.Append(quad(0, 0, 1, 1, slots({})));
    // A mesh is set beforehand so the test can see the build drop it even though decals get no new
    // one.
    decal.mesh_collision = decal.CreateMeshFromPatchList();
    ASSERT_FALSE(decal.mesh_collision.point_list.IsEmpty());
    collision_geometries none;
    build_place_collision_meshes(*scene_, none, settings(k::decal));
    EXPECT_TRUE(decal.mesh_collision.point_list.IsEmpty());
    EXPECT_TRUE(decal.mesh_collision.face_indices_list.IsEmpty());
    // The emptied mesh is expected to have a bounding sphere radius of -1.
    EXPECT_EQ(decal.mesh_collision.bounding_sphere_radius, -1);
}

TEST_F(place_collision, xref_meshes_are_reduced_to_eight_square_roots_above_70_points)
{
    struct Case {
        uint32 columns, rows;
        uint64 max_points;
    };
    // Expected targets are 8 * sqrt(points), as in 8 * sqrt(100) = 80 and 8 * sqrt(1600) = 320; 70
    // points are kept as they are.
    const Case kCases[] = {
        {10, 7, 70},    // target 70: as many as it has
        {10, 10, 80},   // 100 points: target 80
        {40, 40, 320},  // 1600 points: target 320, quality plays no part
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
        assetmill_reset_run_state();
        start_log();
        // Quality 0 is passed, which builds nothing for object kinds, but xref meshes are still
        // built.
        const jxxglmesh& mesh = mesh_of(settings(k::xref, 0.0f), c.columns, c.rows);
        EXPECT_LE(mesh.point_list.count, c.max_points);
        EXPECT_GT(mesh.point_list.count, c.max_points * 3 / 4);
        // The expected line gives the original point and triangle counts, then the reduced ones;
        // for 10x10 it begins "mesh (100,162)".
        const std::string line = "'house' -> mesh (" + std::to_string(c.columns * c.rows) + "," +
                                 std::to_string((c.columns - 1) * (c.rows - 1) * 2) + ") -> collmesh (p=" +
                                 std::to_string(mesh.point_list.count) +
                                 "  f=" + std::to_string(mesh.face_indices_list.count / 3) + ")";
        EXPECT_EQ(count_lines(line), 1) << log();
    }
}

TEST_F(place_collision, xref_geometries_without_vertices_get_an_empty_mesh)
{
    scene_ = std::make_unique<jxxglscene>();
    add_geometry(*scene_, "empty");
    collision_geometries none;
    build_place_collision_meshes(*scene_, none, settings(k::xref));
    EXPECT_TRUE(scene_->geometry_list[0]->mesh_collision.point_list.IsEmpty());
    // A geometry with no patches still gets a log line, with all counts 0.
    EXPECT_EQ(count_lines("'empty' -> mesh (0,0) -> collmesh (p=0  f=0)"), 1);
}

TEST_F(place_collision, xref_premade_meshes_match_by_prefix)
{
    scene_ = std::make_unique<jxxglscene>();
    add_geometry(*scene_, "tower_lod0").patch_list.Append(grid(4, 4));
    add_geometry(*scene_, "tower_lod1").patch_list.Append(grid(4, 4));
    add_geometry(*scene_, "towel").patch_list.Append(grid(4, 4));
    add_geometry(*scene_, "tower_lod0__collision").patch_list.Append(quad(0, 0, 1, 1, slots({})));
    collision_geometries collision;
    collision.TakeFrom(scene_->geometry_list);
    build_place_collision_meshes(*scene_, collision, settings(k::xref));
    // Both tower_lod geometries get the 4-point premade quad, while "towel" keeps its own 16-point
    // grid mesh.
    EXPECT_EQ(scene_->geometry_list[0]->mesh_collision.point_list.count, 4u);
    EXPECT_EQ(scene_->geometry_list[1]->mesh_collision.point_list.count, 4u);  // "tower" begins its name
    EXPECT_EQ(scene_->geometry_list[2]->mesh_collision.point_list.count, 16u);
}

}  // namespace
