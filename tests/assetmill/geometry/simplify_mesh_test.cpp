// Decimation of a collision mesh into a new mesh.
#include "geometry/simplify_mesh.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "jx/scene/mesh.h"

using namespace jx;

namespace {

// An n x n grid with two triangles per cell. The height (x*y) % 3 * 0.1 makes the surface uneven,
// so the simplification cannot be lossless on a flat plane.
jxxglmesh grid_mesh(uint32 n)
{
    jxlist<vector3_float32> points;
    jxlist<uint32> indices;
    for (uint32 y = 0; y < n; ++y)
        for (uint32 x = 0; x < n; ++x)
            points.Append({float32(x), float32(y), float32((x * y) % 3) * 0.1f});
    for (uint32 y = 0; y + 1 < n; ++y)
        for (uint32 x = 0; x + 1 < n; ++x) {
            const uint32 a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            const uint32 tri[6] = {a, b, d, a, d, c};
            indices.AppendRange(tri, 6);
        }
    return jxxglmesh(points, indices);
}

TEST(SimplifyMesh, reduces_to_the_limit_with_merged_points)
{
    const jxxglmesh mesh = grid_mesh(12);
    // The 12 x 12 grid has 144 points, and each limit is below that, so every run must reduce.
    for (uint32 limit : {100u, 30u, 8u}) {
        SCOPED_TRACE(limit);
        const jxxglmesh reduced = simplify_mesh(mesh, limit, false);
        EXPECT_LE(reduced.point_list.Count(), limit);
        EXPECT_GT(reduced.face_indices_list.Count(), 0u);
        // Collecting the points as tuples in a set catches any duplicate. Equal counts show that
        // merged points were not left behind as copies.
        std::set<std::tuple<float32, float32, float32>> distinct;
        for (const vector3_float32& p : reduced.point_list)
            distinct.insert({p.x, p.y, p.z});
        EXPECT_EQ(distinct.size(), reduced.point_list.Count());
        // After reduction, every face index must still name an existing point.
        for (uint32 index : reduced.face_indices_list)
            EXPECT_LT(index, reduced.point_list.Count());
    }
}

TEST(SimplifyMesh, a_mesh_within_the_limit_comes_back_the_same)
{
    const jxxglmesh mesh = grid_mesh(5);
    // With 25 points and a limit of 25 the mesh is already within the limit. The points are
    // compared as sets below, so only their order may change.
    const jxxglmesh same = simplify_mesh(mesh, 25, false);
    ASSERT_EQ(same.point_list.Count(), mesh.point_list.Count());
    EXPECT_EQ(same.face_indices_list.Count(), mesh.face_indices_list.Count());
    std::set<std::tuple<float32, float32, float32>> a, b;
    for (uint64 i = 0; i < mesh.point_list.Count(); ++i) {
        a.insert({mesh.point_list[i].x, mesh.point_list[i].y, mesh.point_list[i].z});
        b.insert({same.point_list[i].x, same.point_list[i].y, same.point_list[i].z});
    }
    EXPECT_EQ(a, b);
    // An empty mesh comes back empty.
    EXPECT_EQ(simplify_mesh(jxxglmesh(), 10, false).point_list.Count(), 0u);
}

}  // namespace
