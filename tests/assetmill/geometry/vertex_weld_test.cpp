// Vertex welding of interleaved vertex lists and their triangles.
#include "geometry/vertex_weld.h"

#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <sys/resource.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

using namespace jx;

namespace {

// Layout of the small fixtures: position (3 at 0), normal (3 at 3),
// texture coordinates (2 at 6), vf_size 8.
constexpr int32 kSize[kWeldSlots] = {3, 3, 0, 0, 2, 0, 0, 0};
constexpr int32 kOffset[kWeldSlots] = {0, 3, -1, -1, 6, -1, -1, -1};
constexpr int32 kStride = 8;

struct welded {
    int64 faces = 0;
    std::vector<float32> vertices;
    std::vector<uint32> indices;
};

welded weld(const std::vector<float32>& vertices, const std::vector<uint32>& indices, int64 face_count = -1,
            int32 stride = kStride, const int32* size = kSize, const int32* offset = kOffset)
{
    jxlist<float32> v;
    v.AppendRange(vertices.data(), vertices.size());
    jxlist<uint32> i;
    i.AppendRange(indices.data(), indices.size());
    welded w;
    w.faces = weld_triangle_list(v, stride, size, offset, i, face_count < 0 ? indices.size() / 3 : uint64(face_count));
    w.vertices.assign(v.begin(), v.end());
    w.indices.assign(i.begin(), i.end());
    return w;
}

// One vertex of the fixture layout.
std::vector<float32> vertex(float32 x, float32 y, float32 z, float32 nz = 1, float32 u = 0, float32 v = 0)
{
    return {x, y, z, 0, 0, nz, u, v};
}

std::vector<float32> join(std::initializer_list<std::vector<float32>> parts)
{
    std::vector<float32> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(VertexWeld, merges_within_the_tolerance_of_each_slot)
{
    const float32 u = 0.25f;
    const float32 u_next = std::nextafter(u, 1.0f);
    struct Case {
        const char* name;
        std::vector<float32> a, b;
        bool merged;
    };
    const Case kCases[] = {
        {"identical", vertex(1, 2, 3), vertex(1, 2, 3), true},
        {"normals 0.01 apart", vertex(1, 2, 3, 1.0f), vertex(1, 2, 3, 0.99f), true},
        {"normals 0.03 apart", vertex(1, 2, 3, 1.0f), vertex(1, 2, 3, 0.97f), false},
        {"texture coordinates one bit apart", vertex(1, 2, 3, 1, u), vertex(1, 2, 3, 1, u_next), false},
        {"positions 0.00005 apart", vertex(0.5f, 2, 3), vertex(0.50005f, 2, 3), true},
        {"positions 0.00015 apart", vertex(0.5f, 2, 3), vertex(0.50015f, 2, 3), false},
        {"0.09995 and 0.10004 lie in cells 0 and 1", vertex(0.09995f, 0, 0), vertex(0.10004f, 0, 0), false},
        {"0.09995 and 0.09999 share cell 0", vertex(0.09995f, 0, 0), vertex(0.09999f, 0, 0), true},
        {"cell 0 reaches across zero", vertex(-0.00004f, 0, 0), vertex(0.00004f, 0, 0), true},
        {"-0 and +0", vertex(-0.0f, 0, 0), vertex(0.0f, 0, 0), true},
        {"beyond the 32-bit cells", vertex(3e9f, -3e9f, 0), vertex(3e9f, -3e9f, 0), true},
        {"NaN position", vertex(NAN, 0, 0), vertex(NAN, 0, 0), false},
        {"infinite position", vertex(INFINITY, 0, 0), vertex(INFINITY, 0, 0), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A triangle (0, 1, 2) where vertex 2 is a or b and vertex 3 the other;
        // the second triangle (0, 1, 3) survives only as its own vertex.
        const std::vector<float32> vertices = join({vertex(10, 10, 10), vertex(20, 10, 10), c.a, c.b});
        const welded w = weld(vertices, {0, 1, 2, 0, 1, 3});
        EXPECT_EQ(w.vertices.size() / kStride, c.merged ? 3u : 4u);
        EXPECT_EQ(w.indices, c.merged ? (std::vector<uint32>{0, 1, 2, 0, 1, 2}) : (std::vector<uint32>{0, 1, 2, 0, 1, 3}));
        EXPECT_EQ(w.faces, 2);
    }
}

TEST(VertexWeld, keeps_the_first_values_and_joins_the_earliest_equal_vertex)
{
    // Vertices 0 and 1 differ by 0.00015 (two vertices); vertex 2 lies within
    // 0.0001 of both and joins vertex 0, the earlier one. Vertex 3 equals 0
    // within the tolerance; the merged vertex keeps vertex 0's values.
    const std::vector<float32> vertices =
        join({vertex(1.0f, 1, 1), vertex(1.00015f, 1, 1), vertex(1.000075f, 1, 1), vertex(1.00001f, 1, 1, 0.999f)});
    const welded w = weld(vertices, {0, 1, 2, 3, 1, 0});
    EXPECT_EQ(w.vertices, join({vertex(1.0f, 1, 1), vertex(1.00015f, 1, 1)}));
    EXPECT_EQ(w.faces, 0);  // (0, 1, 0) and (0, 1, 0) collapse
    EXPECT_TRUE(w.indices.empty());
}

TEST(VertexWeld, drops_collapsed_and_faulty_triangles)
{
    // Vertices 0 and 3 merge. Triangles: (0, 1, 2) stays; (3, 1, 0) collapses;
    // (1, 2, 9) names a vertex beyond the list; (1, 2, 3) stays as (1, 2, 0).
    const std::vector<float32> vertices = join({vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0), vertex(0, 0, 0)});
    const welded w = weld(vertices, {0, 1, 2, 3, 1, 0, 1, 2, 9, 1, 2, 3});
    EXPECT_EQ(w.faces, 2);
    EXPECT_EQ(w.indices, (std::vector<uint32>{0, 1, 2, 1, 2, 0}));
    // A face count beyond the list is cut to the whole triangles it holds.
    EXPECT_EQ(weld(vertices, {0, 1, 2, 1, 2}, 100).faces, 1);
    // A smaller face count leaves the triangles after it out.
    EXPECT_EQ(weld(vertices, {0, 1, 2, 1, 2, 3}, 1).indices, (std::vector<uint32>{0, 1, 2}));
}

TEST(VertexWeld, rebuilds_the_vertices_from_the_present_slots)
{
    // Position at 0, texture coordinates at 6, vf_size 8: floats 3 to 5 are
    // no slot's and become 0. Slot 6 holds six floats from 8 (vf_size 14):
    // only its first four are compared, all six are kept. Slot 7 (offset 12,
    // size 4) does not fit in the vertex: neither compared nor kept.
    const int32 size[kWeldSlots] = {3, 0, 0, 0, 2, 0, 6, 4};
    const int32 offset[kWeldSlots] = {0, -1, -1, -1, 6, -1, 8, 12};
    const std::vector<float32> a = {1, 2, 3, 7, 7, 7, 0.5f, 0.25f, 1, 2, 3, 4, 5, 6};
    std::vector<float32> b = a;
    b[13] = 99;  // differs only in the sixth float of slot 6 (also slot 7's)
    b[3] = -7;   // and in a float no slot covers
    const welded w = weld(join({a, b, a}), {0, 1, 2}, -1, 14, size, offset);
    EXPECT_EQ(w.faces, 0);
    EXPECT_EQ(w.vertices, (std::vector<float32>{1, 2, 3, 0, 0, 0, 0.5f, 0.25f, 1, 2, 3, 4, 5, 6}));
}

TEST(VertexWeld, refuses_what_it_cannot_weld)
{
    const std::vector<float32> vertices = join({vertex(0, 0, 0), vertex(0, 0, 0), vertex(1, 0, 0)});
    const int32 no_position_size[kWeldSlots] = {0, 3, 0, 0, 2, 0, 0, 0};
    const int32 short_position_size[kWeldSlots] = {2, 3, 0, 0, 2, 0, 0, 0};
    const int32 outside_offset[kWeldSlots] = {7, 3, -1, -1, 6, -1, -1, -1};
    struct Case {
        const char* name;
        int32 stride;
        const int32* size;
        const int32* offset;
    };
    const Case kCases[] = {
        {"vf_size 0", 0, kSize, kOffset},
        {"negative vf_size", -8, kSize, kOffset},
        {"no position slot", kStride, no_position_size, kOffset},
        {"position of two floats", kStride, short_position_size, kOffset},
        {"position outside the vertex", kStride, kSize, outside_offset},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const welded w = weld(vertices, {0, 1, 2}, -1, c.stride, c.size, c.offset);
        EXPECT_EQ(w.faces, -1);
        EXPECT_EQ(w.vertices, vertices);
        EXPECT_EQ(w.indices, (std::vector<uint32>{0, 1, 2}));
    }
    // Nothing at all welds to nothing.
    const welded empty = weld({}, {});
    EXPECT_EQ(empty.faces, 0);
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_TRUE(empty.indices.empty());
    // A trailing partial vertex is dropped.
    std::vector<float32> partial = join({vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    partial.insert(partial.end(), {5, 5, 5});
    EXPECT_EQ(weld(partial, {0, 1, 2}).vertices.size(), 3u * kStride);
}

// The process's peak resident memory so far, in bytes.
uint64 peak_resident_bytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64(usage.ru_maxrss) * 1024;
}

TEST(VertexWeld, memory_follows_the_vertex_list_not_the_stated_vertex_size)
{
    // Three vertices' worth of values under a vertex size of 2^26: no vertex
    // exists and every triangle names one beyond the list. Scratch memory
    // sized by the stated vertex size would add 256 MB to the peak.
    const std::vector<float32> values = join({vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    jxlist<float32> vertices;
    vertices.AppendRange(values.data(), values.size());
    jxlist<uint32> indices;
    indices.AppendRange(std::vector<uint32>{0, 1, 2}.data(), 3);
    const uint64 peak_before = peak_resident_bytes();
    EXPECT_EQ(weld_triangle_list(vertices, 1 << 26, kSize, kOffset, indices, 1), 0);
    EXPECT_LT(peak_resident_bytes() - peak_before, uint64(64) << 20);
    EXPECT_EQ(vertices.count, 0u);
    EXPECT_EQ(indices.count, 0u);
}

// The weld as first written, kept as the model the faster lookup must match:
// every vertex is compared with the merged vertices of its whole 0.1-unit
// cell, in the order they were made, and joins the first it equals.
uint32 reference_remap(const std::vector<float32>& vertices, std::vector<uint32>& remap,
                       std::vector<uint32>& representatives)
{
    const float64 tolerance[kWeldSlots] = {0.0001, 0.02, 0.001, 0.0005, -1, -1, -1, -1};
    auto equal = [&](const float32* a, const float32* b) {
        for (uint32 k = 0; k < kWeldSlots; ++k) {
            for (int32 c = 0; c < kSize[k] && c < 4; ++c) {
                const float32 x = a[kOffset[k] + c], y = b[kOffset[k] + c];
                if (tolerance[k] < 0 ? !(x == y) : !(std::fabs(float64(x) - float64(y)) < tolerance[k]))
                    return false;
            }
        }
        return true;
    };
    auto cell = [](float64 v) {
        const float64 t = std::trunc(v * 10.0);
        return t >= -2147483648.0 && t <= 2147483647.0 ? int32(t) : INT32_MIN;
    };
    std::map<std::array<int32, 3>, std::vector<uint32>> cells;
    const uint64 count = vertices.size() / kStride;
    remap.assign(count, 0);
    representatives.clear();
    for (uint64 i = 0; i < count; ++i) {
        const float32* v = vertices.data() + i * kStride;
        remap[i] = uint32(representatives.size());
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
            representatives.push_back(uint32(i));
            continue;
        }
        std::vector<uint32>& merged = cells[{cell(v[0]), cell(v[1]), cell(v[2])}];
        bool found = false;
        for (const uint32 r : merged) {
            if (equal(v, vertices.data() + uint64(representatives[r]) * kStride)) {
                remap[i] = r;
                found = true;
                break;
            }
        }
        if (!found) {
            merged.push_back(uint32(representatives.size()));
            representatives.push_back(uint32(i));
        }
    }
    return uint32(representatives.size());
}

TEST(VertexWeld, merges_as_the_whole_cell_comparison_does)
{
    // Crowded vertices whose positions lie a fraction of the tolerance apart
    // (so chains of near-equal vertices, where the earliest equal one
    // decides), around the edges of 0.1-unit cells, of grid cells and of
    // zero, with normals and colours near their tolerances; and a small part
    // whose every vertex shares one 0.1-unit cell.
    struct Layout {
        const char* name;
        float32 origin;   // of every coordinate
        float32 spacing;  // of the position lattice
        uint32 steps;     // lattice points per axis
    };
    const Layout kLayouts[] = {
        {"across a 0.1 cell edge", 0.0997f, 0.00004f, 16},
        {"across zero", -0.0003f, 0.00005f, 12},
        {"across grid cell edges", 0.4987f, 0.00007f, 40},
        {"a small part in one cell", 0.001f, 0.0003f, 300},
        {"far from the origin", 5000.0f, 0.0005f, 20},
    };
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        for (uint32 seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(seed);
            std::mt19937 rng(seed);
            std::vector<float32> vertices;
            for (uint32 i = 0; i < 4000; ++i) {
                const auto at = [&] { return layout.origin + float32(rng() % layout.steps) * layout.spacing; };
                const float32 nz = 1.0f - float32(rng() % 4) * 0.008f;
                const std::vector<float32> v = vertex(at(), at(), at(), nz, float32(rng() % 2) * 0.5f);
                vertices.insert(vertices.end(), v.begin(), v.end());
            }
            if (seed == 3) {
                vertices[5 * kStride] = NAN;
                vertices[6 * kStride + 1] = -0.0f;
            }
            const uint64 count = vertices.size() / kStride;
            std::vector<uint32> want_remap, want_representatives;
            const uint32 want = reference_remap(vertices, want_remap, want_representatives);
            std::vector<uint32> remap(count);
            jxlist<uint32> representatives;
            EXPECT_EQ(weld_vertex_remap(vertices.data(), count, kStride, kSize, kOffset, remap.data(), representatives),
                      want);
            EXPECT_EQ(remap, want_remap);
            EXPECT_EQ(std::vector<uint32>(representatives.begin(), representatives.end()), want_representatives);
        }
    }
}

TEST(VertexWeld, cells_follow_the_truncated_tenths_of_the_position)
{
    struct Case {
        float64 a[3], b[3];
        bool same;
    };
    const Case kCases[] = {
        {{0.05, 0, 0}, {-0.05, 0, 0}, true},       // both truncate to 0
        {{0.09995, 0, 0}, {0.10004, 0, 0}, false},  // 0 and 1
        {{0, 0.25, 0}, {0, 0.29, 0}, true},
        {{0, 0, -0.15}, {0, 0, -0.21}, false},      // -1 and -2
        {{NAN, 0, 0}, {-3e9, 0, 0}, true},          // both give INT32_MIN
        {{1, 2, 3}, {3, 2, 1}, false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(weld_key_hash(c.a[0], c.a[1], c.a[2]) == weld_key_hash(c.b[0], c.b[1], c.b[2]), c.same)
            << c.a[0] << " " << c.b[0];
    }
    // FNV-1a 64 of the four bytes of 0, combined from seed 0 three times.
    uint64 h0 = 0xcbf29ce484222325ull;
    for (int i = 0; i < 4; ++i)
        h0 = (h0 ^ 0) * 0x100000001b3ull;
    uint64 seed = 0;
    for (int i = 0; i < 3; ++i)
        seed ^= h0 + 0x9e3779b9ull + (seed << 6) + (seed >> 2);
    EXPECT_EQ(weld_key_hash(0, 0, 0), seed);
}

TEST(VertexWeld, exact_duplicates_weld_as_meshoptimizer_finds_them)
{
    // Corners of a random triangle soup over a coarse grid of positions with a
    // few normals and texture coordinates: every pair of distinct values is far
    // beyond the tolerances, so the weld must find exactly the unique vertices.
    std::mt19937 rng(5);
    std::vector<float32> vertices;
    const uint32 corners = 3000;
    for (uint32 i = 0; i < corners; ++i) {
        const std::vector<float32> v = vertex(float32(rng() % 8) * 0.5f, float32(rng() % 8) * 0.5f, 1.0f,
                                              float32(rng() % 2), float32(rng() % 3) * 0.5f, 0);
        vertices.insert(vertices.end(), v.begin(), v.end());
    }
    std::vector<uint32> remap(corners);
    const size_t unique =
        meshopt_generateVertexRemap(remap.data(), nullptr, corners, vertices.data(), corners, kStride * sizeof(float32));
    jxlist<uint32> representatives;
    std::vector<uint32> ours(corners);
    EXPECT_EQ(weld_vertex_remap(vertices.data(), corners, kStride, kSize, kOffset, ours.data(), representatives),
              unique);
    EXPECT_EQ(ours, remap);  // both number the vertices in order of first use
}

}  // namespace
