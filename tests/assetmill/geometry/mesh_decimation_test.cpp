// Collision mesh decimation by edge collapse (the triangle soup it returns).
#include "geometry/mesh_decimation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

using namespace jx;

namespace {

using triangle_positions = std::array<std::array<float32, 3>, 3>;

struct reduced {
    decimation_status status = decimation_status::kReduced;
    std::set<std::array<float32, 3>> positions;  // distinct positions still used
    std::multiset<triangle_positions> triangles;  // each rotated to a fixed start
};

triangle_positions rotated(const triangle_positions& t)
{
    int first = 0;
    for (int k = 1; k < 3; ++k)
        if (t[k] < t[first])
            first = k;
    return {t[first], t[(first + 1) % 3], t[(first + 2) % 3]};
}

reduced reduce(const std::vector<vector3_float32>& points, const std::vector<uint32>& indices, uint32 limit,
               bool lock_border = false)
{
    jxlist<vector3_float32> out_points;
    jxlist<uint32> out_indices;
    reduced r;
    r.status = simplify_mesh_triangles(points.data(), points.size(), indices.data(), indices.size(), limit,
                                       lock_border, out_points, out_indices);
    EXPECT_EQ(out_indices.Count() % 3, 0u);
    EXPECT_EQ(out_points.Count(), out_indices.Count());
    for (uint64 t = 0; t + 2 < out_indices.Count(); t += 3) {
        triangle_positions tri;
        for (int k = 0; k < 3; ++k) {
            const vector3_float32& p = out_points[out_indices[t + k]];
            tri[k] = {p.x, p.y, p.z};
            r.positions.insert(tri[k]);
        }
        r.triangles.insert(rotated(tri));
    }
    return r;
}

std::multiset<triangle_positions> triangles_of(const std::vector<vector3_float32>& points,
                                               const std::vector<uint32>& indices)
{
    std::multiset<triangle_positions> out;
    for (uint64 t = 0; t + 2 < indices.size(); t += 3) {
        triangle_positions tri;
        for (int k = 0; k < 3; ++k)
            tri[k] = {points[indices[t + k]].x, points[indices[t + k]].y, points[indices[t + k]].z};
        out.insert(rotated(tri));
    }
    return out;
}

// A flat grid of n x n points in the z = 0 plane, spacing 1, wound upwards.
void flat_grid(uint32 n, std::vector<vector3_float32>& points, std::vector<uint32>& indices)
{
    for (uint32 y = 0; y < n; ++y)
        for (uint32 x = 0; x < n; ++x)
            points.push_back({float32(x), float32(y), 0});
    for (uint32 y = 0; y + 1 < n; ++y)
        for (uint32 x = 0; x + 1 < n; ++x) {
            const uint32 a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
}

// A closed sphere-like mesh: latitude rings between two poles.
void sphere(uint32 rings, uint32 segments, std::vector<vector3_float32>& points, std::vector<uint32>& indices)
{
    points.push_back({0, 0, 1});
    for (uint32 r = 1; r < rings; ++r) {
        const float64 theta = 3.141592653589793 * r / rings;
        for (uint32 s = 0; s < segments; ++s) {
            const float64 phi = 2 * 3.141592653589793 * s / segments;
            points.push_back({float32(std::sin(theta) * std::cos(phi)), float32(std::sin(theta) * std::sin(phi)),
                              float32(std::cos(theta))});
        }
    }
    points.push_back({0, 0, -1});
    const uint32 south = uint32(points.size() - 1);
    auto at = [&](uint32 r, uint32 s) { return 1 + (r - 1) * segments + s % segments; };
    for (uint32 s = 0; s < segments; ++s)
        indices.insert(indices.end(), {0, at(1, s), at(1, s + 1)});
    for (uint32 r = 1; r + 1 < rings; ++r)
        for (uint32 s = 0; s < segments; ++s)
            indices.insert(indices.end(), {at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s), at(r + 1, s + 1),
                                           at(r, s + 1)});
    for (uint32 s = 0; s < segments; ++s)
        indices.insert(indices.end(), {south, at(rings - 1, s + 1), at(rings - 1, s)});
}

TEST(MeshDecimation, at_or_below_the_limit_nothing_changes)
{
    std::vector<vector3_float32> points;
    std::vector<uint32> indices;
    flat_grid(3, points, indices);
    for (uint32 limit : {9u, 10u}) {
        const reduced r = reduce(points, indices, limit);
        EXPECT_EQ(r.status, decimation_status::kReduced);
        EXPECT_EQ(r.triangles, triangles_of(points, indices));
    }
}

TEST(MeshDecimation, points_without_neighbours_go_first)
{
    // A triangle and two points no triangle uses: the limit 3 removes just them.
    const std::vector<vector3_float32> points = {{5, 5, 5}, {0, 0, 0}, {1, 0, 0}, {6, 6, 6}, {0, 1, 0}};
    const std::vector<uint32> indices = {1, 2, 4};
    const reduced r = reduce(points, indices, 3);
    EXPECT_EQ(r.status, decimation_status::kReduced);
    EXPECT_EQ(r.triangles, triangles_of(points, indices));
}

TEST(MeshDecimation, equal_costs_collapse_the_lower_point_number_first)
{
    // A unit square of two flat triangles: every vertex costs 0.1 (no
    // curvature, largest side face of cross length 1). The lowest number
    // collapses onto its first neighbour, leaving the triangle of the other three.
    const std::vector<vector3_float32> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<uint32> indices = {0, 1, 2, 0, 2, 3};
    EXPECT_EQ(reduce(square, indices, 3).triangles, triangles_of(square, {1, 2, 3}));
    // The same square numbered from another corner.
    const std::vector<vector3_float32> turned = {{1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(reduce(turned, indices, 3).triangles, triangles_of(turned, {1, 2, 3}));
}

TEST(MeshDecimation, smallest_faces_collapse_first_on_a_flat_mesh)
{
    // A flat fan whose one thin sliver is far smaller than the rest: its two
    // rim vertices cost the same (0.1 times the sliver's cross length), so the
    // lower-numbered one, (2, -2, 0), goes first; the limit of 6 stops there.
    const std::vector<vector3_float32> points = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {-2, 2, 0}, {-2, -2, 0},
                                                 {2, -2, 0}, {2, -1.99f, 0}};
    const std::vector<uint32> indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 1};
    const reduced r = reduce(points, indices, 6);
    EXPECT_EQ(r.status, decimation_status::kReduced);
    EXPECT_EQ(r.positions.size(), 6u);
    EXPECT_EQ(r.positions.count({2, -2, 0}), 0u);
}

TEST(MeshDecimation, a_collapse_that_turns_a_face_over_is_not_taken)
{
    // Two flat triangles (u, b, a) and (u, c, b) with a tiny first one. Moving
    // u onto a would be as cheap as removing a, and u has the lower number,
    // but it turns (u, c, b) over; so a goes first and (u, c, b) stays.
    const std::vector<vector3_float32> points = {{0, 0, 0}, {-0.01f, 2, 0}, {0, 1, 0}, {1, 0.5f, 0}};
    const std::vector<uint32> indices = {0, 2, 1, 0, 3, 2};
    const reduced r = reduce(points, indices, 3);
    EXPECT_EQ(r.status, decimation_status::kReduced);
    EXPECT_EQ(r.triangles, triangles_of(points, {0, 3, 2}));
}

TEST(MeshDecimation, reduces_a_closed_mesh_to_the_limit)
{
    std::vector<vector3_float32> points;
    std::vector<uint32> indices;
    sphere(12, 16, points, indices);
    auto volume = [](const std::multiset<triangle_positions>& triangles) {
        float64 sum = 0;
        for (const triangle_positions& t : triangles)
            sum += t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) -
                   t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                   t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0]);
        return sum / 6;
    };
    const float64 whole = volume(triangles_of(points, indices));
    EXPECT_GT(whole, 3.5);  // close to 4/3 pi
    for (uint32 limit : {100u, 40u, 12u}) {
        SCOPED_TRACE(limit);
        const reduced r = reduce(points, indices, limit);
        EXPECT_EQ(r.status, decimation_status::kReduced);
        EXPECT_LE(r.positions.size(), limit);
        // Still a closed outward-facing shell of most of the volume.
        EXPECT_GT(volume(r.triangles), 0.5 * whole);
        EXPECT_LE(volume(r.triangles), whole);
    }
}

TEST(MeshDecimation, locked_border_keeps_every_border_vertex)
{
    std::vector<vector3_float32> points;
    std::vector<uint32> indices;
    flat_grid(4, points, indices);
    // Only the four inner vertices may go; then the warning.
    const reduced r = reduce(points, indices, 1, true);
    EXPECT_EQ(r.status, decimation_status::kNoCollapse);
    EXPECT_EQ(r.positions.size(), 12u);
    for (uint32 i = 0; i < points.size(); ++i) {
        const bool border = points[i].x == 0 || points[i].y == 0 || points[i].x == 3 || points[i].y == 3;
        if (border) {
            EXPECT_EQ(r.positions.count({points[i].x, points[i].y, 0}), 1u) << i;
        }
    }
    // Without the lock the same grid reduces to the limit.
    EXPECT_EQ(reduce(points, indices, 4).status, decimation_status::kReduced);
}

TEST(MeshDecimation, faulty_triangles_are_left_out)
{
    // Out-of-range and degenerate triples beside one good triangle; the two
    // unused points go first.
    const std::vector<vector3_float32> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 3}, {4, 4, 4}};
    const std::vector<uint32> indices = {0, 1, 2, 0, 1, 99, 3, 3, 4, 2, 4};  // and a cut-short triple
    const reduced r = reduce(points, indices, 3);
    EXPECT_EQ(r.status, decimation_status::kReduced);
    EXPECT_EQ(r.triangles, triangles_of(points, {0, 1, 2}));
    EXPECT_EQ(reduce({}, {}, 0).triangles.size(), 0u);
}

}  // namespace
