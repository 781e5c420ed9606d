// Geometry maths: indexed collision meshes, patch triangles, bounds and
// spheres, transforms, and Mercator positions.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "jx/scene/bounding_sphere.h"
#include "jx/scene/geometry.h"
#include "jx/scene/matrix4.h"
#include "jx/scene/mercator.h"
#include "jx/scene/mesh_builder.h"
#include "scene_test_fixtures.h"

using namespace jx;

namespace {

// Tests the scene geometry maths through its public calls. These cover building indexed collision
// meshes that merge equal positions, expanding patch index lists and strips into triangles,
// caching bounding boxes and spheres, and transforming positions, normals and windings. They also
// cover a matrix identity check and Mercator-to-earth-centred conversion. Small helpers at the top
// copy initializer lists into jxlist values and build patches; each test then calls one library
// function and compares against hand-traced numbers, an exhaustive search or simple enclosure
// bounds. Tests that check errors read the log text captured by scene_test::scoped_log_folder, and
// the random tests use fixed seeds so any failure repeats.
std::vector<uint32> to_vector(const jxlist<uint32>& l) { return std::vector<uint32>(l.begin(), l.end()); }

// Copies the values into a jxlist in the given order; the tests use it for mesh index lists, patch
// index lists and strip index lists.
jxlist<uint32> indices(std::initializer_list<uint32> values)
{
    jxlist<uint32> out;
    for (uint32 v : values)
        out.Append(v);
    return out;
}

jxlist<vector3_float32> points(std::initializer_list<vector3_float32> values)
{
    jxlist<vector3_float32> out;
    for (const vector3_float32& v : values)
        out.Append(v);
    return out;
}

// A patch with positions only (vf_size 3) at these points.
jxxglpatch position_patch(std::initializer_list<vector3_float32> at)
{
    jxxglpatch p;
    // The position slot is declared before any data; the floats are then appended as x, y, z per
    // point, so point i of the argument is vertex i of the patch.
    p.AddVertexAttribute(kSlotPosition, 3);
    for (const vector3_float32& v : at) {
        p.vertices.Append(v.x);
        p.vertices.Append(v.y);
        p.vertices.Append(v.z);
    }
    return p;
}

TEST(mesh_builder, merges_positions_and_drops_rotations_and_degenerates)
{
    const vector3_float32 A{0, 0, 0}, B{1, 0, 0}, C{0, 1, 0};
    // Point 3 has the same position as A, so only three points survive. Of the five input triples,
    // the last one, (0, 0, 1), is degenerate. The reversed triple (2, 1, 0) keeps its own face
    // because its winding differs from (0, 1, 2). In all, three faces come out.
    const jxxglmesh mesh(points({A, B, C, A}), indices({0, 1, 2, 1, 2, 0, 3, 1, 2, 2, 1, 0, 0, 0, 1}));
    ASSERT_EQ(mesh.point_list.count, 3u);
    EXPECT_EQ(mesh.point_list.items[1].x, 1.0f);
    EXPECT_EQ(to_vector(mesh.face_indices_list), (std::vector<uint32>{0, 1, 2, 0, 1, 2, 2, 1, 0}));
    // The constructor does not compute bounds: a radius of -1 marks an unset sphere, and a box
    // whose min exceeds its max is empty.
    EXPECT_EQ(mesh.bounding_sphere_radius, -1.0);
    EXPECT_GT(mesh.bounding_box_min.x, mesh.bounding_box_max.x);
}

TEST(mesh_builder, cases)
{
    struct Case {
        const char* what;
        std::vector<vector3_float32> in_points;
        std::vector<uint32> in_indices;
        uint64 points_out;
        std::vector<uint32> faces;
        uint64 skipped;
    };
    const vector3_float32 A{0, 0, 0}, B{1, 0, 0}, C{0, 1, 0}, Z{-0.0f, 0, 0};
    const float nan = std::nanf("");
    const Case kCases[] = {
        {"no indices", {A, B, C}, {}, 0, {}, 0},
        {"two corners at one position: points stay, no face", {A, B, A}, {0, 1, 2}, 2, {}, 0},
        {"points appear in order of first use", {A, B, C}, {2, 0, 1}, 3, {0, 1, 2}, 0},
        {"minus zero is zero", {A, B, C, Z}, {0, 1, 2, 3, 2, 1}, 3, {0, 1, 2, 0, 2, 1}, 0},
        {"NaN equals nothing", {{nan, 0, 0}, B, C}, {0, 1, 2, 0, 2, 1}, 4, {0, 1, 2, 3, 2, 1}, 0},
        {"an index beyond the points is skipped", {A, B, C}, {0, 1, 3, 0, 1, 2}, 3, {0, 1, 2}, 1},
        {"a trailing partial triple is ignored", {A, B, C}, {0, 1, 2, 1}, 3, {0, 1, 2}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxlist<vector3_float32> out_points;
        jxlist<uint32> out_faces;
        // Takes raw pointers and counts, fills both output lists, and returns the number of
        // triangles skipped for an out-of-range index.
        const uint64 skipped = jxmesh_build_indexed(c.in_points.data(), c.in_points.size(), c.in_indices.data(),
                                                    c.in_indices.size(), out_points, out_faces);
        // Traces from the table. For "minus zero is zero", Z merges with A, so (3, 2, 1) becomes
        // (0, 2, 1). For "NaN equals nothing", the NaN point is used twice and gets two entries,
        // making 4 points and faces 0 1 2 3 2 1. A trailing partial triple is neither built nor
        // counted as skipped.
        EXPECT_EQ(out_points.count, c.points_out);
        EXPECT_EQ(to_vector(out_faces), c.faces);
        EXPECT_EQ(skipped, c.skipped);
    }
}

TEST(mesh_builder, constructor_logs_skipped_triangles)
{
    scene_test::scoped_log_folder log;
    // Index 7 is not below the 3 points, so the first triple is skipped and logged with that
    // count. The second triple still gives the three face indices checked below.
    const jxxglmesh mesh(points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indices({0, 1, 7, 0, 1, 2}));
    EXPECT_EQ(mesh.face_indices_list.count, 3u);
    EXPECT_NE(log.Text().find("ERROR:  (mesh: 1 triangles skipped, a point index is not below 3)\n"),
              std::string::npos)
        << log.Text();
}

TEST(patch_triangles, strips_and_lists)
{
    struct Case {
        const char* what;
        std::vector<uint32> list;
        uint32 num_faces;
        std::vector<uint32> strip;
        int32 base;
        std::vector<uint32> want;
    };
    // A strip index with this value ends the current strip; the next three indices start a fresh
    // strip, and its first triangle is treated as even again.
    const uint32 R = kStripRestart;
    const Case kCases[] = {
        {"a restart resets the winding", {}, 0, {0, 1, 2, 3, R, 4, 5, 6}, 0, {0, 1, 2, 3, 2, 1, 4, 5, 6}},
        {"degenerates flip the winding", {}, 0, {0, 1, 1, 2, 3}, 0, {1, 2, 3}},
        {"fewer than three strip indices", {}, 0, {0, 1}, 0, {}},
        {"base is added", {}, 0, {0, 1, 2, 3}, 10, {10, 11, 12, 13, 12, 11}},
        {"a list wins over strips", {2, 1, 0}, 1, {0, 1, 2, 3}, 5, {7, 6, 5}},
        {"num_faces triples of the list", {0, 1, 2, 1, 2, 3}, 1, {}, 0, {0, 1, 2}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Every case uses the same seven vertices, so all table indices 0 to 6 are valid and no
        // triangle is skipped.
        jxxglpatch p = position_patch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}});
        for (uint32 i : c.list)
            p.index_list.Append(i);
        for (uint32 i : c.strip)
            p.strip_index_list.Append(i);
        p.num_faces = c.num_faces;
        // Traces from the table. Strip 0 1 2 3 gives (0 1 2) and the odd (1 2 3) written as 3 2 1,
        // which keeps the strip's facing. In 0 1 1 2 3, the degenerate (0 1 1) and (1 1 2) produce
        // nothing but still count for parity, so (1 2 3) is even. When a list is present the strip
        // is ignored: 2 1 0 plus base 5 gives 7 6 5.
        EXPECT_EQ(to_vector(p.GetTriangleIndices(c.base)), c.want);
    }
}

TEST(patch_triangles, bad_indices_and_short_lists_are_never_read_past)
{
    scene_test::scoped_log_folder log;
    jxxglpatch p = position_patch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    p.name = string8u("roof");
    for (uint32 i : {0u, 1u, 2u, 0u, 9u, 2u, 2u, 1u})
        p.index_list.Append(i);
    // Eight indices hold only two whole triples. The first, (0 1 2), is kept; the second, (0 9 2),
    // is skipped because 9 is not below 3. The trailing 2 1 is never read.
    p.num_faces = 1000000000;  // far more than the list holds
    jxlist<uint32> out;
    p.AppendTriangleIndices(out, 0);
    EXPECT_EQ(to_vector(out), (std::vector<uint32>{0, 1, 2}));
    // Capacity is at most 6, the two whole triples that 8 indices can hold. This shows the
    // reservation ignores the huge num_faces.
    EXPECT_LE(out.capacity, 6u);  // reserved from what the list holds, not from num_faces
    const std::string text = log.Text();
    EXPECT_NE(text.find("ERROR:  (patch 'roof': index list of 8 indices holds fewer than 1000000000 faces)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ERROR:  (patch 'roof': 1 triangles skipped, a vertex index is not below its 3 vertices)\n"),
              std::string::npos)
        << text;

    // Index 5 is beyond the three vertices, so every triangle that uses it is dropped without
    // changing the parity of the triangles after it.
    jxxglpatch strip = position_patch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    for (uint32 i : {0u, 1u, 5u, 2u, 0u})
        strip.strip_index_list.Append(i);
    // (0 1 5), (1 5 2) and (5 2 0) are skipped, each still flipping the winding.
    EXPECT_EQ(strip.GetTriangleIndices(0).count, 0u);
    for (uint32 i : {1u, 2u})
        strip.strip_index_list.Append(i);
    // ... so (2 0 1) is odd and gives (1 0 2), then (0 1 2) is even.
    EXPECT_EQ(to_vector(strip.GetTriangleIndices(0)), (std::vector<uint32>{1, 0, 2, 0, 1, 2}));
}

TEST(geometry_mesh, built_from_all_patches_with_their_bases)
{
    jxxglgeometry g;
    // The first patch is drawn from an index list, and the second from a strip with no num_faces
    // set. Both kinds are read.
    g.patch_list.Append(position_patch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    g.patch_list.items[0].index_list = indices({0, 1, 2});
    g.patch_list.items[0].num_faces = 1;
    // The second patch shares two positions with the first.
    g.patch_list.Append(position_patch({{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    g.patch_list.items[1].strip_index_list = indices({0, 2, 1});
    // The second patch's strip 0 2 1 is offset by the first patch's 3 vertices, giving (3 5 4).
    // Vertex 3 is (1,0,0), the same as point 1, and vertex 4 is (0,1,0), the same as point 2.
    // Vertex 5 is new and becomes point 3. That makes face 1 3 2 and four points in all.
    const jxxglmesh mesh = g.CreateMeshFromPatchList();
    EXPECT_EQ(mesh.point_list.count, 4u);
    EXPECT_EQ(to_vector(mesh.face_indices_list), (std::vector<uint32>{0, 1, 2, 1, 3, 2}));
    // CreateMeshFromPatchList returns a new mesh; the geometry's own mesh_collision stays empty
    // until assigned.
    EXPECT_EQ(g.mesh_collision.point_list.count, 0u);  // the geometry is not changed

    jxxglgeometry empty;
    // A geometry with no patches yields a mesh with no points rather than an error.
    EXPECT_EQ(empty.CreateMeshFromPatchList().point_list.count, 0u);
}

TEST(geometry_mesh, a_patch_without_vertices_or_indices_gives_an_empty_mesh)
{
    scene_test::scoped_log_folder log;
    struct Case {
        const char* what;
        bool vertices;
        bool indices;
        bool positions;
    };
    const Case kCases[] = {
        {"no indices", true, false, true},
        {"no vertices", false, true, true},
        {"no readable positions", true, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxxglgeometry g;
        g.name = string8u("hull");
        g.patch_list.Append(position_patch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        g.patch_list.items[0].index_list = indices({0, 1, 2});
        g.patch_list.items[0].num_faces = 1;
        // The first patch is valid in every case. The second lacks vertices, indices or readable
        // positions, and that one bad patch empties the whole mesh.
        jxxglpatch q = c.vertices ? position_patch({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}) : position_patch({});
        if (c.indices)
            q.strip_index_list = indices({0, 1, 2});
        if (!c.positions)
            q.vertex_attrib_offset[kSlotPosition] = 1;  // reaches past the vertex
        g.patch_list.Append(std::move(q));
        const jxxglmesh mesh = g.CreateMeshFromPatchList();
        EXPECT_EQ(mesh.point_list.count, 0u);
        EXPECT_EQ(mesh.face_indices_list.count, 0u);
        EXPECT_EQ(mesh.bounding_sphere_radius, -1.0);
    }
    // The logged error names the geometry, not the patch that failed.
    EXPECT_NE(log.Text().find("ERROR:  (error creating mesh from patch list for 'hull')\n"), std::string::npos);
}

TEST(geometry_bounds, box_is_cached_and_only_transform_invalidates_it)
{
    jxxglgeometry g;
    // With no vertices, the box is the empty box, min at the largest double and max at its
    // negative, so any first point replaces both.
    jxxglbox none = g.GetBoundingBox();
    EXPECT_EQ(none.min.x, 1.7976931348623157e308);
    EXPECT_EQ(none.max.z, -1.7976931348623157e308);
    // Neither patch has indices; the box covers every vertex of every patch. For example, min z is
    // 0.5 and max z is 9.
    g.patch_list.Append(position_patch({{1, -2, 3}, {-1, 5, 0.5f}}));
    g.patch_list.Append(position_patch({{0, 0, 9}}));
    const jxxglbox box = g.GetBoundingBox();
    EXPECT_EQ(box.min.x, -1.0);
    EXPECT_EQ(box.min.y, -2.0);
    EXPECT_EQ(box.min.z, 0.5);
    EXPECT_EQ(box.max.x, 1.0);
    EXPECT_EQ(box.max.y, 5.0);
    EXPECT_EQ(box.max.z, 9.0);

    // Item 2 is z of the second patch's only vertex; the cached box still reports 9 after this
    // change.
    g.patch_list.items[1].vertices.items[2] = 20;  // changed after the query: the cache stays
    // SetMatrix with the identity does not drop the cached box; only Transform does, as the next
    // lines show.
    g.SetMatrix(kMatrix4Identity);
    EXPECT_EQ(g.GetBoundingBox().max.z, 9.0);
    matrix4_float64 shift = kMatrix4Identity;
    shift.m[12] = 10;
    g.Transform(shift);
    // After the shift by 10 in x, the box is rebuilt from current data: max z is the edited 20,
    // and min x is -1 + 10 = 9.
    EXPECT_EQ(g.GetBoundingBox().max.z, 20.0);
    EXPECT_EQ(g.GetBoundingBox().min.x, 9.0);
}

// Whether every point lies in the sphere and its radius is within the
// simple bounds: at least half the largest distance between two points, at
// most half the diagonal of their box.
void expect_enclosing(const std::vector<vector3_float64>& pts, const vector3_float64& c, float64 r)
{
    // Starts each bound at the first point, so pts must not be empty.
    float64 widest = 0;
    vector3_float64 lo = pts[0], hi = pts[0];
    for (const vector3_float64& p : pts) {
        const float64 d = std::sqrt((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) + (p.z - c.z) * (p.z - c.z));
        // A relative tolerance covers rounding on large radii, and the small absolute term covers
        // a radius of 0 from a single point.
        EXPECT_LE(d, r * (1 + 1e-9) + 1e-12);
        lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    // The pair loop is quadratic, so it runs only for at most 400 points. For larger sets widest
    // stays 0 and the lower bound is trivially met.
    for (size_t i = 0; i < pts.size() && pts.size() <= 400; ++i) {
        for (size_t j = i + 1; j < pts.size(); ++j) {
            const vector3_float64 &a = pts[i], &b = pts[j];
            widest = std::fmax(widest, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                                 (a.z - b.z) * (a.z - b.z)));
        }
    }
    const float64 diagonal = std::sqrt((hi.x - lo.x) * (hi.x - lo.x) + (hi.y - lo.y) * (hi.y - lo.y) +
                                       (hi.z - lo.z) * (hi.z - lo.z));
    // Any sphere holding two points has a radius of at least half their distance. The sphere round
    // the points' box holds them all, so the smallest one cannot be larger than half the diagonal.
    EXPECT_GE(r, widest / 2 * (1 - 1e-12));
    EXPECT_LE(r, diagonal / 2 * (1 + 1e-12));
}

TEST(bounding_sphere, hand_computed_cases)
{
    struct Case {
        const char* what;
        std::vector<vector3_float64> pts;
        vector3_float64 centre;
        float64 radius;
    };
    const float64 s3 = std::sqrt(3.0);
    // Worked values for the table. For the obtuse case, the ball on the side from -2 to 2 has
    // radius 2 and already holds (0, 0.5, 0). A circle through all three points would be larger
    // than that ball. For the tetrahedron, each corner lies sqrt(3) from the origin.
    const Case kCases[] = {
        {"two points", {{0, 0, 0}, {2, 0, 0}}, {1, 0, 0}, 1},
        {"a point inside does not count", {{-1, 0, 0}, {1, 0, 0}, {0, 0.5, 0}}, {0, 0, 0}, 1},
        {"right triangle: midpoint of the hypotenuse", {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}}, {2, 1.5, 0}, 2.5},
        {"obtuse triangle: the longest side's ball", {{-2, 0, 0}, {2, 0, 0}, {0, 0.5, 0}}, {0, 0, 0}, 2},
        {"equilateral triangle", {{1, 0, 0}, {-0.5, s3 / 2, 0}, {-0.5, -s3 / 2, 0}}, {0, 0, 0}, 1},
        {"regular tetrahedron", {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}, {0, 0, 0}, s3},
        {"octahedron with its centre", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, 0}},
         {0, 0, 0}, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        vector3_float64 centre;
        float64 r2 = 0;
        // The function reports the squared radius in r2, so the checks compare its square root.
        ASSERT_TRUE(jxsphere_enclose(c.pts.data(), c.pts.size(), centre, r2));
        EXPECT_NEAR(centre.x, c.centre.x, 1e-12);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-12);
        EXPECT_NEAR(centre.z, c.centre.z, 1e-12);
        EXPECT_NEAR(std::sqrt(r2), c.radius, 1e-12);
    }
    vector3_float64 untouched{7, 7, 7};
    float64 r2 = 5;
    // With no points, the call returns false and leaves both the centre and r2 as they were.
    EXPECT_FALSE(jxsphere_enclose(nullptr, 0, untouched, r2));
    EXPECT_EQ(untouched.x, 7.0);
    EXPECT_EQ(r2, 5.0);
}

TEST(bounding_sphere, random_point_sets_are_enclosed)
{
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<float64> uniform(-100, 100);
    std::normal_distribution<float64> normal(0, 1);
    for (int set = 0; set < 40; ++set) {
        SCOPED_TRACE(set);
        // Each set holds 1 to 300 points, which keeps the pair loop of expect_enclosing enabled.
        const size_t n = 1 + size_t(rng() % 300);
        std::vector<vector3_float64> pts(n);
        for (vector3_float64& p : pts) {
            if (set % 3 == 0) {
                // on a sphere of radius 50: many points on the boundary
                float64 x = normal(rng), y = normal(rng), z = normal(rng);
                const float64 l = std::sqrt(x * x + y * y + z * z);
                p = {50 * x / l + 3, 50 * y / l - 2, 50 * z / l};
            } else if (set % 3 == 1) {
                p = {uniform(rng), uniform(rng), 0};  // flat
            } else {
                p = {uniform(rng), uniform(rng), uniform(rng)};
            }
        }
        vector3_float64 centre;
        float64 r2 = 0;
        ASSERT_TRUE(jxsphere_enclose(pts.data(), pts.size(), centre, r2));
        expect_enclosing(pts, centre, std::sqrt(r2));
    }
}

// The smallest enclosing sphere by trying every sphere through two, three
// or four of the points: slow, but independent of the solver.
struct brute_sphere {
    vector3_float64 c;
    // A radius of -1 means no candidate centre has been tried yet.
    float64 r = -1;
};

vector3_float64 sub(const vector3_float64& a, const vector3_float64& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float64 dot3(const vector3_float64& a, const vector3_float64& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vector3_float64 cross(const vector3_float64& a, const vector3_float64& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool solve3(const vector3_float64 rows[3], const float64 rhs[3], vector3_float64& x)
{
    // The triple product is the determinant of the matrix with these rows. Near zero, the points
    // are collinear or coplanar and no single centre exists, so the candidate is skipped.
    const float64 det = dot3(rows[0], cross(rows[1], rows[2]));
    if (std::fabs(det) < 1e-12)
        return false;
    const vector3_float64 c0{rows[0].x, rows[1].x, rows[2].x}, c1{rows[0].y, rows[1].y, rows[2].y},
        c2{rows[0].z, rows[1].z, rows[2].z}, r{rhs[0], rhs[1], rhs[2]};
    // Cramer's rule: each coordinate is the determinant with one column replaced by rhs, written
    // as a triple product, divided by det.
    x = {dot3(r, cross(c1, c2)) / det, dot3(c0, cross(r, c2)) / det, dot3(c0, cross(c1, r)) / det};
    return true;
}

brute_sphere smallest_by_search(const std::vector<vector3_float64>& p)
{
    brute_sphere best;
    // Measures the radius a centre needs as its distance to the farthest point, and keeps it when
    // it beats the best so far.
    auto consider = [&](const vector3_float64& c) {
        float64 r = 0;
        for (const vector3_float64& q : p)
            r = std::fmax(r, std::sqrt(dot3(sub(q, c), sub(q, c))));
        if (best.r < 0 || r < best.r)
            best = {c, r};
    };
    const size_t n = p.size();
    // Trying the first point itself covers a single point and sets of identical points, where no
    // pair or triple gives a centre.
    consider(p[0]);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            consider({(p[i].x + p[j].x) / 2, (p[i].y + p[j].y) / 2, (p[i].z + p[j].z) / 2});
            for (size_t k = j + 1; k < n; ++k) {
                // In the plane of the three points, equally far from each.
                const vector3_float64 ab = sub(p[j], p[i]), ac = sub(p[k], p[i]), normal = cross(ab, ac);
                const vector3_float64 rows[3] = {ab, ac, normal};
                const float64 rhs[3] = {dot3(ab, ab) / 2, dot3(ac, ac) / 2, 0};
                vector3_float64 x;
                if (solve3(rows, rhs, x))
                    consider({p[i].x + x.x, p[i].y + x.y, p[i].z + x.z});
                for (size_t l = k + 1; l < n; ++l) {
                    const vector3_float64 ad = sub(p[l], p[i]);
                    const vector3_float64 rows4[3] = {ab, ac, ad};
                    // The three equations put the centre at equal distance from all four points,
                    // so it is the circumcentre of the tetrahedron.
                    const float64 rhs4[3] = {dot3(ab, ab) / 2, dot3(ac, ac) / 2, dot3(ad, ad) / 2};
                    if (solve3(rows4, rhs4, x))
                        consider({p[i].x + x.x, p[i].y + x.y, p[i].z + x.z});
                }
            }
        }
    }
    // The smallest enclosing sphere passes through at most four of the points. Because every
    // candidate is measured against all points, the minimum found here is that sphere.
    return best;
}

TEST(bounding_sphere, small_random_sets_match_an_exhaustive_search)
{
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<float64> uniform(-10, 10);
    for (int set = 0; set < 60; ++set) {
        SCOPED_TRACE(set);
        // Sets of 2 to 9 points keep the quartic search short; odd sets lie in the plane z = 1,
        // where every four-point system is singular.
        std::vector<vector3_float64> pts(2 + size_t(rng() % 8));
        for (vector3_float64& p : pts)
            p = {uniform(rng), uniform(rng), set % 2 == 0 ? uniform(rng) : 1.0};
        vector3_float64 centre;
        float64 r2 = 0;
        ASSERT_TRUE(jxsphere_enclose(pts.data(), pts.size(), centre, r2));
        const brute_sphere want = smallest_by_search(pts);
        // The radius is checked to 1e-9 and the centre only to 1e-6.
        EXPECT_NEAR(std::sqrt(r2), want.r, 1e-9);
        EXPECT_NEAR(centre.x, want.c.x, 1e-6);
        EXPECT_NEAR(centre.y, want.c.y, 1e-6);
        EXPECT_NEAR(centre.z, want.c.z, 1e-6);
    }
}

TEST(geometry_bounds, sphere_of_a_cube_is_cached_and_a_point_is_not)
{
    jxxglgeometry g;
    // With no vertices, the sphere comes back with radius -1.
    EXPECT_EQ(g.GetBoundingSphere().radius, -1.0);  // no vertices
    g.patch_list.Append(position_patch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    g.patch_list.Append(position_patch({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}));
    // Eight unit-cube corners across two patches: the centre is (0.5, 0.5, 0.5) and the radius
    // half the diagonal, sqrt(3)/2.
    const jxxglsphere s = g.GetBoundingSphere();
    EXPECT_NEAR(s.centre.x, 0.5, 1e-12);
    EXPECT_NEAR(s.centre.y, 0.5, 1e-12);
    EXPECT_NEAR(s.centre.z, 0.5, 1e-12);
    EXPECT_NEAR(s.radius, std::sqrt(3.0) / 2, 1e-12);
    EXPECT_EQ(g.bounding_sphere_radius, s.radius);
    // Item 0 is x of the first corner; the cached sphere is returned unchanged after the edit.
    g.patch_list.items[0].vertices.items[0] = -5;  // the cache stays until a transform
    EXPECT_EQ(g.GetBoundingSphere().radius, s.radius);

    jxxglgeometry point;
    point.patch_list.Append(position_patch({{2, 2, 2}, {2, 2, 2}}));
    const jxxglsphere p = point.GetBoundingSphere();
    // Two equal vertices give radius 0 at (2, 2, 2). That radius is not stored, so
    // bounding_sphere_radius stays -1.
    EXPECT_EQ(p.radius, 0.0);
    EXPECT_EQ(p.centre.x, 2.0);
    EXPECT_EQ(point.bounding_sphere_radius, -1.0);  // not cached
    point.patch_list.items[0].vertices.items[0] = 4;
    // With x of one vertex now 4, the points (4,2,2) and (2,2,2) are recomputed into radius 1.
    EXPECT_EQ(point.GetBoundingSphere().radius, 1.0);  // computed again
}

TEST(matrix4, identity_within_a_tolerance)
{
    struct Case {
        int element;
        float64 delta;
        bool identity;
    };
    const Case kCases[] = {
        {0, 0, true}, {0, 0.9e-7, true}, {5, -0.9e-7, true}, {12, 1e-7, true}, {3, 2e-7, false}, {15, -2e-7, false},
        {14, 1, false},
    };
    for (const Case& c : kCases) {
        matrix4_float64 m = kMatrix4Identity;
        m.m[c.element] += c.delta;
        EXPECT_EQ(jxmatrix_is_identity(m, 1e-7), c.identity) << c.element << " " << c.delta;
    }
    matrix4_float64 nan = kMatrix4Identity;
    nan.m[1] = std::nan("");
    // A NaN element makes the matrix not identity, whatever the tolerance.
    EXPECT_FALSE(jxmatrix_is_identity(nan, 1e-7));
}

// A patch of position (slot 0) and normal (slot 1), one vertex.
jxxglpatch oriented_patch(vector3_float32 position, vector3_float32 normal)
{
    jxxglpatch p;
    p.AddVertexAttribute(kSlotPosition, 3);
    p.AddVertexAttribute(kSlotNormal, 3);
    // The tests read the normal at floats 3 to 5 of the vertex, after the position.
    for (float32 v : {position.x, position.y, position.z, normal.x, normal.y, normal.z})
        p.vertices.Append(v);
    return p;
}

TEST(geometry_transform, near_identity_changes_nothing)
{
    jxxglgeometry g;
    g.patch_list.Append(oriented_patch({1, 2, 3}, {0, 0, 2}));
    g.GetBoundingBox();
    g.GetBoundingSphere();
    matrix4_float64 m = kMatrix4Identity;
    // Both differences are within the 1e-7 tolerance shown above, so Transform changes no data and
    // keeps both caches.
    m.m[12] = 1e-7;
    m.m[0] = 1 - 1e-7;
    g.Transform(m);
    EXPECT_EQ(g.patch_list.items[0].vertices.items[0], 1.0f);
    // Item 5 is z of the normal (0, 0, 2); it keeps length 2.
    EXPECT_EQ(g.patch_list.items[0].vertices.items[5], 2.0f);  // not even renormalised
    EXPECT_TRUE(g.GetBoundingBox().IsValid());
    EXPECT_EQ(g.bounding_box_max.z, 3.0);
}

TEST(geometry_transform, translation_moves_positions_and_resets_caches)
{
    jxxglgeometry g;
    g.patch_list.Append(oriented_patch({1, 2, 3}, {0, 1, 0}));
    // The patch's own radius is set to check that Transform resets only geometry-level and
    // collision-mesh bounds.
    g.patch_list.items[0].bounding_sphere_radius = 7;  // the patch's own bounds are left alone
    g.mesh_collision = jxxglmesh(points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indices({0, 1, 2}));
    g.mesh_collision.bounding_sphere_radius = 3;
    g.GetBoundingBox();
    matrix4_float64 m = kMatrix4Identity;
    // The matrix is column-major: m[12], m[13] and m[14] hold the translation, so (1,2,3) becomes
    // (11, 2.5, 2).
    m.m[12] = 10;
    m.m[13] = 0.5;
    m.m[14] = -1;
    g.Transform(m);
    const float32* v = g.patch_list.items[0].vertices.items;
    EXPECT_EQ(v[0], 11.0f);
    EXPECT_EQ(v[1], 2.5f);
    EXPECT_EQ(v[2], 2.0f);
    // A translation leaves the normal (0, 1, 0) as it was.
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(v[4], 1.0f);
    // The box is back to the empty sentinel and the sphere to -1, so the next queries recompute
    // them.
    EXPECT_EQ(g.bounding_box_min.x, 1.7976931348623157e308);
    EXPECT_EQ(g.bounding_sphere_radius, -1.0);
    // The collision mesh's points move with the patches: (1,0,0) becomes x = 11.
    EXPECT_EQ(g.mesh_collision.point_list.items[1].x, 11.0f);
    EXPECT_EQ(g.mesh_collision.bounding_sphere_radius, -1.0);
    EXPECT_EQ(g.patch_list.items[0].bounding_sphere_radius, 7.0);
    EXPECT_EQ(g.matrix.m[12], 0.0);  // the matrix field is not changed
}

TEST(geometry_transform, normals_are_rotated_and_renormalised)
{
    struct Case {
        const char* what;
        matrix4_float64 m;
        vector3_float32 normal;
        vector3_float32 position_want;
        vector3_float32 normal_want;
    };
    // 90 degrees about z: x goes to y.
    const matrix4_float64 rotate{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    const matrix4_float64 scale{{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}};
    // x ten times longer: the plane x + z = 0 (normal (1, 0, 1)) becomes
    // 10 z = -x, normal (10, 0, 1).
    const matrix4_float64 stretch{{10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    const matrix4_float64 stretch_z{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1}};
    const matrix4_float64 flatten{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
    // The 3x3 part is all zero; only the translation (5, 5, 5) remains.
    const matrix4_float64 collapse{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 1}};
    const matrix4_float64 mirror{{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    const float32 r101 = std::sqrt(101.0f);
    const Case kCases[] = {
        {"rotation", rotate, {1, 0, 0}, {-2, 1, 3}, {0, 1, 0}},
        {"scale", scale, {0, 0, 1}, {2, 6, 12}, {0, 0, 1}},
        {"scale of a slanted normal", scale, {1, 1, 0}, {2, 6, 12}, {3 / std::sqrt(13.0f), 2 / std::sqrt(13.0f), 0}},
        {"x ten times longer", stretch, {1, 0, 1}, {10, 2, 3}, {1 / r101, 0, 10 / r101}},
        {"z ten times longer", stretch_z, {1, 0, 1}, {1, 2, 30}, {10 / r101, 0, 1 / r101}},
        {"flattened along z: the normal of the plane", flatten, {0.6f, 0, 0.8f}, {1, 2, 0}, {0, 0, 1}},
        {"flattened along z: a normal in the plane", flatten, {1, 0, 0}, {1, 2, 0}, {0, 0, 1}},
        {"scale 0 collapses the geometry", collapse, {0, 1, 0}, {5, 5, 5}, {0, 0, 1}},
        {"a mirror turns the normal with the surface", mirror, {0.6f, 0, 0.8f}, {-1, 2, 3}, {-0.6f, 0, 0.8f}},
        {"a zero normal", rotate, {0, 0, 0}, {-2, 1, 3}, {0, 0, 1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxxglgeometry g;
        g.patch_list.Append(oriented_patch({1, 2, 3}, c.normal));
        g.Transform(c.m);
        const float32* v = g.patch_list.items[0].vertices.items;
        EXPECT_FLOAT_EQ(v[0], c.position_want.x);
        EXPECT_FLOAT_EQ(v[1], c.position_want.y);
        EXPECT_FLOAT_EQ(v[2], c.position_want.z);
        EXPECT_FLOAT_EQ(v[3], c.normal_want.x);
        EXPECT_FLOAT_EQ(v[4], c.normal_want.y);
        EXPECT_FLOAT_EQ(v[5], c.normal_want.z);
    }
}

TEST(geometry_transform, rotations_and_uniform_scales_map_normals_by_the_3x3_part)
{
    // 40 degrees about the axis (1, 2, 2) / 3, times 0.01, 1 and 250, and
    // the point mirror (-1): normals come out as the 3x3 part maps them,
    // renormalised.
    const float64 c = std::cos(0.7), s = std::sin(0.7);
    const float64 a[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    for (const float64 scale : {0.01, 1.0, 250.0, -1.0}) {
        SCOPED_TRACE(scale);
        matrix4_float64 m = kMatrix4Identity;
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) {
                // Builds the cross-product matrix of the axis a with entries (row, col) at m[4 *
                // col + row]: for example, row 0, col 1 gives -a[2].
                const float64 cross = row == col ? 0.0 : ((col - row + 3) % 3 == 1 ? -1.0 : 1.0) * a[3 - row - col];
                // Rodrigues' formula c·I + (1 - c)·a·aᵀ + s·K for a 0.7 radian turn, multiplied by
                // the scale.
                m.m[4 * col + row] = scale * ((row == col ? c : 0.0) + (1 - c) * a[row] * a[col] + s * cross);
            }
        const vector3_float32 normal{0.3f, -0.5f, 0.8f};
        jxxglgeometry g;
        g.patch_list.Append(oriented_patch({1, 2, 3}, normal));
        g.Transform(m);
        float32 want[3];
        float32 length = 0;
        for (int row = 0; row < 3; ++row) {
            // For a rotation times a uniform scale, the inverse transpose points the same way as
            // the 3x3 part itself, so the expected normal is that product, normalised. With scale
            // -1, the normal is negated.
            want[row] = float32(m.m[row]) * normal.x + float32(m.m[4 + row]) * normal.y + float32(m.m[8 + row]) * normal.z;
            length += want[row] * want[row];
        }
        const float32* v = g.patch_list.items[0].vertices.items;
        for (int row = 0; row < 3; ++row)
            EXPECT_FLOAT_EQ(v[3 + row], want[row] / std::sqrt(length)) << row;
    }
}

// The outward normal of the first triangle of the patch, by its winding.
vector3_float32 winding_normal(const jxxglpatch& p)
{
    // Reads the first triangle in drawing order; the patch must yield at least one triangle.
    const jxlist<uint32> t = p.GetTriangleIndices(0);
    const vector3_float32 a = p.GetVertexPosition(t.items[0]);
    const vector3_float32 b = p.GetVertexPosition(t.items[1]);
    const vector3_float32 c = p.GetVertexPosition(t.items[2]);
    const float32 u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, w[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    // (b - a) × (c - a): by the right-hand rule, a counter-clockwise winding faces along this
    // vector.
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

TEST(geometry_transform, a_mirror_reverses_every_triangle)
{
    // Four vertices of the plane z = 0 facing up (normal (0, 0, 1)); the
    // triangles as a list, or as a strip with a restart.
    auto quad = [](bool strip) {
        jxxglpatch p;
        p.AddVertexAttribute(kSlotPosition, 3);
        p.AddVertexAttribute(kSlotNormal, 3);
        for (const vector3_float32& at : {vector3_float32{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}})
            for (float32 v : {at.x, at.y, at.z, 0.0f, 0.0f, 1.0f})
                p.vertices.Append(v);
        // Three faces either way: the list holds (0 1 2), (2 1 3) and (1 4 3), and the strip gives
        // two triangles, restarts, then gives (1 4 3).
        p.num_faces = 3;
        if (strip)
            p.strip_index_list = indices({0, 1, 2, 3, kStripRestart, 1, 4, 3});
        else
            p.index_list = indices({0, 1, 2, 2, 1, 3, 1, 4, 3});
        return p;
    };
    struct Case {
        const char* what;
        matrix4_float64 m;
        bool mirrors;
    };
    // A mirror is any matrix whose 3x3 part has a negative determinant: -1, -8 and -1 for the
    // first three. The half turn has +1 and the stretch +10.
    const Case kCases[] = {
        {"x to -x", {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, true},
        {"scale -2, moved", {{-2, 0, 0, 0, 0, -2, 0, 0, 0, 0, -2, 0, 4, 5, 6, 1}}, true},
        {"y and z swapped", {{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}}, true},
        {"half a turn about z", {{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, false},
        {"z ten times longer", {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1}}, false},
    };
    for (const Case& c : kCases) {
        for (bool strip : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (strip ? ", strip" : ", list"));
            jxxglgeometry g;
            g.patch_list.Append(quad(strip));
            // The collision mesh is built before the transform so that its faces are checked for
            // reversal too.
            g.mesh_collision = g.CreateMeshFromPatchList();
            const std::vector<uint32> before = to_vector(g.patch_list.items[0].GetTriangleIndices(0));
            const std::vector<uint32> mesh_before = to_vector(g.mesh_collision.face_indices_list);
            g.Transform(c.m);
            const jxxglpatch& p = g.patch_list.items[0];
            std::vector<uint32> want = before;
            std::vector<uint32> mesh_want = mesh_before;
            // A mirrored triangle is expected with its first and third indices swapped, in the
            // patch and in the collision mesh alike.
            if (c.mirrors) {
                for (uint64 i = 0; i < want.size(); i += 3)
                    std::swap(want[i], want[i + 2]);
                for (uint64 i = 0; i < mesh_want.size(); i += 3)
                    std::swap(mesh_want[i], mesh_want[i + 2]);
            }
            EXPECT_EQ(to_vector(p.GetTriangleIndices(0)), want);
            EXPECT_EQ(to_vector(g.mesh_collision.face_indices_list), mesh_want);
            EXPECT_EQ(p.num_faces, 3u);
            // Front face and stored normal agree, as they did before.
            const vector3_float32 n = winding_normal(p);
            const float32* normal = p.vertices.items + 3;
            // A positive dot product means the front face from the winding and the stored normal
            // still point the same way after the transform.
            EXPECT_GT(n.x * normal[0] + n.y * normal[1] + n.z * normal[2], 0.0f);
        }
    }
}

TEST(patch_triangles, reversing_a_strip_turns_every_triangle)
{
    // Strips with restarts, degenerate joins, a run of restarts and a strip of
    // fewer than three indices.
    const std::vector<std::vector<uint32>> kStrips = {
        {0, 1, 2, 3, 4},
        {0, 1, 2, 3, kStripRestart, 4, 5, 6, 7},
        {0, 1, 1, 2, 3, 3, 4, 5},
        {kStripRestart, kStripRestart, 0, 1, 2, kStripRestart, 3, kStripRestart, 4, 5, 6},
        {0, 1},
    };
    for (const std::vector<uint32>& strip : kStrips) {
        jxxglpatch p = position_patch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}});
        for (uint32 i : strip)
            p.strip_index_list.Append(i);
        std::vector<uint32> want = to_vector(p.GetTriangleIndices(0));
        for (uint64 i = 0; i < want.size(); i += 3)
            std::swap(want[i], want[i + 2]);
        // Each triangle read back must keep its middle index and swap the other two, whatever
        // restarts and degenerate joins the strip has.
        p.ReverseWinding();
        EXPECT_EQ(to_vector(p.GetTriangleIndices(0)), want) << ::testing::PrintToString(strip);
    }
}

TEST(geometry_transform, a_normal_slot_of_fewer_than_three_floats_is_not_a_normal)
{
    // Patches converted from exporter files keep offset 0 for absent slots.
    for (int32 normal_size : {0, 1, 2}) {
        SCOPED_TRACE(normal_size);
        jxxglpatch p = position_patch({{3, 4, 0}});
        // A slot of 0 to 2 floats at offset 0 overlaps the position.
        p.vertex_attrib_size[kSlotNormal] = normal_size;
        p.vertex_attrib_offset[kSlotNormal] = 0;
        jxxglgeometry g;
        g.patch_list.Append(std::move(p));
        matrix4_float64 m = kMatrix4Identity;
        m.m[0] = 2;
        g.Transform(m);
        const float32* v = g.patch_list.items[0].vertices.items;
        // (3, 4, 0) has length 5, so treating it as a normal would change it again or scale it to
        // unit length. Only x doubles to 6.
        EXPECT_EQ(v[0], 6.0f);  // transformed once, not renormalised onto the unit sphere
        EXPECT_EQ(v[1], 4.0f);
        EXPECT_EQ(v[2], 0.0f);
    }
}

TEST(geometry_transform, patch_ranges_are_clipped)
{
    matrix4_float64 m = kMatrix4Identity;
    m.m[12] = 1;
    struct Case {
        uint32 first, count;
        std::vector<float32> xs;
    };
    // Each case gives a first vertex and a count, and only vertices from first up to the end of
    // the patch move by +1. Traces: (1, 2) shifts vertices 1 and 2; (2, 100) stops at vertex 3;
    // first 4 equals the vertex count and moves nothing; a count of 0 moves nothing.
    const Case kCases[] = {
        {0, 0xFFFFFFFFu, {1, 2, 3, 4}},
        {1, 2, {0, 2, 3, 3}},
        {2, 100, {0, 1, 3, 4}},
        {4, 1, {0, 1, 2, 3}},
        {0, 0, {0, 1, 2, 3}},
    };
    for (const Case& c : kCases) {
        jxxglpatch p = position_patch({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        p.Transform(m, c.first, c.count);
        std::vector<float32> xs;
        for (uint32 i = 0; i < 4; ++i)
            xs.push_back(p.GetVertexPosition(i).x);
        EXPECT_EQ(xs, c.xs) << c.first << " " << c.count;
    }
}

TEST(mercator, world_positions_to_earth_centred)
{
    // The centre of the world, (65536, 65536), maps to longitude 0 on the equator, at the WGS 84
    // equatorial radius of 6378137 m along x.
    const vector3_float64 origin = jxxgl_mercator_to_ecef({65536, 65536, 0}, {0, 0, 0});
    EXPECT_NEAR(origin.x, 6378137.0, 1e-6);
    EXPECT_NEAR(origin.y, 0.0, 1e-6);
    EXPECT_NEAR(origin.z, 0.0, 1e-6);
    // The offset is added first; a quarter of the world east is longitude 90 degrees.
    const vector3_float64 east = jxxgl_mercator_to_lonlat_sincos({65536, 60000, 0}, {32768, 5536, 100});
    EXPECT_NEAR(east.x, 0.0, 1e-6);
    EXPECT_NEAR(east.y, 6378237.0, 1e-6);
    EXPECT_NEAR(east.z, 0.0, 1e-6);
    // North of the equator (smaller y): z grows.
    EXPECT_GT(jxxgl_mercator_to_ecef({65536, 30000, 0}, {}).z, 0.0);
}

}  // namespace
