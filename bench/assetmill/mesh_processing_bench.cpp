// Mesh processing of geometry conversion on one generated mesh of about a
// million triangles, side by side with meshoptimizer in the same run:
// - weld: the exporter's unindexed corners (every tenth corner's copies
//   jittered within the tolerances) welded by weld_triangle_list, against
//   meshoptimizer's exact weld (generateVertexRemap with the index and vertex
//   remaps);
// - strips: the strip choice of a patch (build_patch_strips: two generator
//   runs, each strip checked against the triangles, and meshoptimizer's
//   cache, overdraw and fetch reordering with its stripifier) and the
//   adjacency strip generator alone (run_stripper) on the welded mesh,
//   against meshopt_stripify on the same triangles, as they are and after
//   meshopt_optimizeVertexCacheStrip;
// - decimation: the welded mesh's points reduced to a tenth by
//   simplify_mesh_triangles, against meshopt_simplify to a tenth of the
//   triangles.
// And the layouts that crowd the neighbour searches of welding and normal
// smoothing, each at two sizes:
// - smooth_flat_wall: a wall in the y-z plane (every corner at x = 0), written
//   as the exporter writes it (one vertex per corner), its faces marked for
//   smoothing in a checkerboard so that every marked corner has unmarked
//   neighbours; smoothed with the distance of the geometry conversion;
// - weld_small_part: a rolling surface 9 cm across (a cockpit part modelled in
//   metres), every corner inside one 0.1-unit cell, with every tenth corner
//   jittered within the weld tolerances; beside it weld_normal_part, the same
//   mesh 9 units across.
// Before the searches were scaled to their tolerances (a sweep over the
// corners sorted by x; one hash cell per 0.1 units), these took, on the
// 8-core development machine, in a release build:
//   smooth_flat_wall/10000      0.82 s      smooth_flat_wall/40000    10.6 s
//   weld_small_part/50000       5.3 s       weld_small_part/200000   113 s
// that is, four times the triangles cost sixteen times as long. With the
// grids (point_grid.h), on the same machine:
//   smooth_flat_wall/10000      1.9 ms      smooth_flat_wall/40000    11 ms
//   weld_small_part/50000       12 ms       weld_small_part/200000    64 ms
//   weld_normal_part/50000      14 ms       weld_normal_part/200000   74 ms
// the small part costs what the same mesh at normal size does; both grow a
// little faster than the triangles as the data outgrow the caches.
// Reported as input triangles per second ("items_per_second"); everything on
// one thread.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/mesh_decimation.h"
#include "geometry/normal_smoothing.h"
#include "geometry/patch_strips.h"
#include "geometry/stripper.h"
#include "geometry/strip_generator.h"
#include "geometry/vertex_weld.h"
#include "jx/scene/patch.h"
#include "jx/foundation/string8.h"

using namespace jx;

namespace {

constexpr uint32 kGrid = 708;  // vertices per side: 2 * 707^2 = 999698 triangles
constexpr int32 kStride = 8;   // position, normal, texture coordinates
constexpr int32 kSize[kWeldSlots] = {3, 3, 0, 0, 2, 0, 0, 0};
constexpr int32 kOffset[kWeldSlots] = {0, 3, -1, -1, 6, -1, -1, -1};

struct corner_mesh {
    std::vector<float32> corners;  // kStride floats per corner, three corners per triangle
    uint64 triangles = 0;
};

// A rolling height field over 70 x 70 units with its normals and texture
// coordinates, written as the exporter writes it: one vertex per corner.
// Every tenth corner is jittered within the weld tolerances.
const corner_mesh& exporter_mesh()
{
    static const corner_mesh mesh = [] {
        corner_mesh m;
        auto height = [](float64 x, float64 y) { return 2.0 * std::sin(x * 0.21) * std::cos(y * 0.17) + 0.3 * std::sin(x * y * 0.01); };
        std::vector<float32> grid(uint64(kGrid) * kGrid * kStride);
        for (uint32 y = 0; y < kGrid; ++y)
            for (uint32 x = 0; x < kGrid; ++x) {
                const float64 px = x * 0.1, py = y * 0.1;
                const float64 dx = (height(px + 0.01, py) - height(px - 0.01, py)) / 0.02;
                const float64 dy = (height(px, py + 0.01) - height(px, py - 0.01)) / 0.02;
                const float64 l = std::sqrt(dx * dx + dy * dy + 1);
                float32* v = grid.data() + (uint64(y) * kGrid + x) * kStride;
                const float32 values[kStride] = {float32(px + 0.05), float32(py + 0.05), float32(height(px, py)),
                                                 float32(-dx / l), float32(-dy / l), float32(1 / l),
                                                 float32(x) / kGrid, float32(y) / kGrid};
                std::memcpy(v, values, sizeof(values));
            }
        std::mt19937 rng(7);
        std::uniform_real_distribution<float32> position_jitter(-2e-5f, 2e-5f);
        std::uniform_real_distribution<float32> normal_jitter(-0.004f, 0.004f);
        m.corners.reserve(uint64(kGrid - 1) * (kGrid - 1) * 6 * kStride);
        uint64 corner = 0;
        auto emit = [&](uint32 x, uint32 y) {
            const float32* v = grid.data() + (uint64(y) * kGrid + x) * kStride;
            const uint64 at = m.corners.size();
            m.corners.insert(m.corners.end(), v, v + kStride);
            if (corner++ % 10 == 9) {
                for (int32 c = 0; c < 3; ++c)
                    m.corners[at + c] += position_jitter(rng);
                for (int32 c = 3; c < 6; ++c)
                    m.corners[at + c] += normal_jitter(rng);
            }
        };
        for (uint32 y = 0; y + 1 < kGrid; ++y)
            for (uint32 x = 0; x + 1 < kGrid; ++x) {
                emit(x, y), emit(x + 1, y), emit(x + 1, y + 1);
                emit(x, y), emit(x + 1, y + 1), emit(x, y + 1);
                m.triangles += 2;
            }
        return m;
    }();
    return mesh;
}

struct welded_mesh {
    jxlist<float32> vertices;
    jxlist<uint32> indices;
    uint64 vertex_count = 0;
};

const welded_mesh& welded()
{
    static const welded_mesh w = [] {
        const corner_mesh& m = exporter_mesh();
        welded_mesh out;
        out.vertices.AppendRange(m.corners.data(), m.corners.size());
        for (uint64 i = 0; i < 3 * m.triangles; ++i)
            out.indices.Append(uint32(i));
        weld_triangle_list(out.vertices, kStride, kSize, kOffset, out.indices, m.triangles);
        out.vertex_count = out.vertices.Count() / kStride;
        return out;
    }();
    return w;
}

// Welds the corners of m in every iteration, from a fresh copy.
void weld_corners(benchmark::State& state, const corner_mesh& m)
{
    jxlist<float32> vertices;
    jxlist<uint32> indices;
    int64 kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vertices.Clear();
        vertices.AppendRange(m.corners.data(), m.corners.size());
        indices.Clear();
        for (uint64 i = 0; i < 3 * m.triangles; ++i)
            indices.Append(uint32(i));
        state.ResumeTiming();
        kept = weld_triangle_list(vertices, kStride, kSize, kOffset, indices, m.triangles);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["vertices_out"] = double(vertices.Count() / kStride);
    state.counters["triangles_out"] = double(kept);
    state.SetItemsProcessed(int64(state.iterations() * m.triangles));
}

void BM_weld_vertices(benchmark::State& state)
{
    weld_corners(state, exporter_mesh());
}
BENCHMARK(BM_weld_vertices)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_weld_vertices_meshopt(benchmark::State& state)
{
    const corner_mesh& m = exporter_mesh();
    const uint64 corners = 3 * m.triangles;
    std::vector<uint32> remap(corners), indices(corners);
    std::vector<float32> vertices(m.corners.size());
    size_t unique = 0;
    for (auto _ : state) {
        unique = meshopt_generateVertexRemap(remap.data(), nullptr, corners, m.corners.data(), corners,
                                             kStride * sizeof(float32));
        meshopt_remapIndexBuffer(indices.data(), nullptr, corners, remap.data());
        meshopt_remapVertexBuffer(vertices.data(), m.corners.data(), corners, kStride * sizeof(float32), remap.data());
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["vertices_out"] = double(unique);
    state.SetItemsProcessed(int64(state.iterations() * m.triangles));
}
BENCHMARK(BM_weld_vertices_meshopt)->Unit(benchmark::kMillisecond)->UseRealTime();

// Neighbourhood of the normal smoothing of exporter scenes.
constexpr float64 kSmoothingDistance = 0.001;

// Smoothing layout: position (3 at 0), normal (3 at 3).
constexpr int32 kWallStride = 6;
constexpr int32 kWallSize[8] = {3, 3, 0, 0, 0, 0, 0, 0};
constexpr int32 kWallOffset[8] = {0, 3, 0, 0, 0, 0, 0, 0};

// Quads per side of a square grid of about `triangles` triangles.
uint32 grid_side(int64 triangles)
{
    return uint32(std::lround(std::sqrt(double(triangles) / 2.0)));
}

struct exporter_wall {
    std::vector<float64> vertices;  // kWallStride values per corner
    std::vector<uint32> indices;
    std::vector<uint32> marks;
};

// A wall of side x side quads of 0.1 units in the y-z plane, its normals
// slightly tilted per quad; quads marked in a checkerboard.
exporter_wall make_wall(uint32 side)
{
    exporter_wall w;
    auto corner = [&](uint32 y, uint32 z, float64 tilt) {
        w.indices.push_back(uint32(w.vertices.size() / kWallStride));
        const float64 l = std::sqrt(1 + tilt * tilt);
        w.vertices.insert(w.vertices.end(), {0.0, y * 0.1, z * 0.1, 1 / l, tilt / l, 0.0});
    };
    for (uint32 z = 0; z < side; ++z)
        for (uint32 y = 0; y < side; ++y) {
            const float64 tilt = 0.05 * std::sin(0.3 * y + 0.7 * z);
            const uint32 mark = (y + z) % 2;
            corner(y, z, tilt), corner(y + 1, z, tilt), corner(y + 1, z + 1, tilt);
            corner(y, z, tilt), corner(y + 1, z + 1, tilt), corner(y, z + 1, tilt);
            w.marks.insert(w.marks.end(), {mark, mark});
        }
    return w;
}

void BM_smooth_flat_wall(benchmark::State& state)
{
    const exporter_wall wall = make_wall(grid_side(state.range(0)));
    std::vector<float64> vertices;
    normal_smoothing_counts counts;
    for (auto _ : state) {
        state.PauseTiming();
        vertices = wall.vertices;
        normal_smoothing_patch patch;
        patch.vertex_list = vertices.data();
        patch.vertex_value_count = vertices.size();
        patch.vertex_format_size = kWallStride;
        patch.vertex_attrib_size = kWallSize;
        patch.vertex_attrib_offset = kWallOffset;
        patch.index_list = wall.indices.data();
        patch.index_count = wall.indices.size();
        patch.face_attrib_list = wall.marks.data();
        patch.face_attrib_count = wall.marks.size();
        patch.num_faces = uint32(wall.marks.size());
        state.ResumeTiming();
        counts = smooth_normals(&patch, 1, kSmoothingDistance);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["corners_smoothed"] = double(counts.smoothed);
    state.SetItemsProcessed(int64(state.iterations() * wall.marks.size()));
}
BENCHMARK(BM_smooth_flat_wall)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A rolling surface of side x side quads spanning `span` units, with normals
// and texture coordinates, one vertex per corner; every tenth corner is
// jittered within the weld tolerances.
corner_mesh make_part(uint32 side, float64 span)
{
    const float64 step = span / side;
    const float64 scale = span / 0.09;
    auto height = [&](float64 x, float64 y) {
        return scale * 0.01 * std::sin(x / scale * 70.0) * std::cos(y / scale * 50.0);
    };
    std::vector<float32> grid(uint64(side + 1) * (side + 1) * kStride);
    for (uint32 y = 0; y <= side; ++y)
        for (uint32 x = 0; x <= side; ++x) {
            const float64 px = x * step, py = y * step;
            const float64 h = 1e-4 * scale;
            const float64 dx = (height(px + h, py) - height(px - h, py)) / (2 * h);
            const float64 dy = (height(px, py + h) - height(px, py - h)) / (2 * h);
            const float64 l = std::sqrt(dx * dx + dy * dy + 1);
            const float32 values[kStride] = {float32(scale * 0.001 + px), float32(scale * 0.001 + py),
                                             float32(height(px, py)),   float32(-dx / l),
                                             float32(-dy / l),          float32(1 / l),
                                             float32(x) / side,         float32(y) / side};
            std::memcpy(grid.data() + (uint64(y) * (side + 1) + x) * kStride, values, sizeof(values));
        }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float32> position_jitter(-2e-5f, 2e-5f);
    corner_mesh m;
    uint64 corner = 0;
    auto emit = [&](uint32 x, uint32 y) {
        const float32* v = grid.data() + (uint64(y) * (side + 1) + x) * kStride;
        const uint64 at = m.corners.size();
        m.corners.insert(m.corners.end(), v, v + kStride);
        if (corner++ % 10 == 9) {
            for (int32 c = 0; c < 3; ++c)
                m.corners[at + c] += position_jitter(rng);
        }
    };
    for (uint32 y = 0; y < side; ++y)
        for (uint32 x = 0; x < side; ++x) {
            emit(x, y), emit(x + 1, y), emit(x + 1, y + 1);
            emit(x, y), emit(x + 1, y + 1), emit(x, y + 1);
            m.triangles += 2;
        }
    return m;
}

void BM_weld_small_part(benchmark::State& state)
{
    weld_corners(state, make_part(grid_side(state.range(0)), 0.09));
}
BENCHMARK(BM_weld_small_part)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_weld_normal_part(benchmark::State& state)
{
    weld_corners(state, make_part(grid_side(state.range(0)), 9.0));
}
BENCHMARK(BM_weld_normal_part)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_strip_generator(benchmark::State& state)
{
    const welded_mesh& w = welded();
    const int32 triangles = int32(w.indices.Count() / 3);
    jxlist<uint32> strip;
    int32 strips = 0, length = 0;
    for (auto _ : state) {
        run_stripper(int32(w.vertex_count), triangles, w.indices.Data(), int32(state.range(0)), strip, strips, length);
        benchmark::DoNotOptimize(strip.Data());
    }
    state.counters["strip_per_triangle"] = double(length) / triangles;
    state.SetItemsProcessed(int64(state.iterations() * triangles));
}
BENCHMARK(BM_strip_generator)->Arg(kStripTieSequential)->Arg(kStripTieLookAhead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_strip_choice(benchmark::State& state)
{
    const welded_mesh& w = welded();
    const string8 name("bench");
    jxxglpatch patch;
    for (auto _ : state) {
        state.PauseTiming();
        patch.vf_size = kStride;
        for (uint32 k = 0; k < kWeldSlots; ++k) {
            patch.vertex_attrib_size[k] = kSize[k];
            patch.vertex_attrib_offset[k] = kOffset[k];
        }
        patch.vertices = w.vertices;
        patch.index_list = w.indices;
        patch.num_faces = uint32(w.indices.Count() / 3);
        patch.strip_index_list.Free();
        state.ResumeTiming();
        build_patch_strips(patch, name, false);
        benchmark::DoNotOptimize(patch.strip_index_list.Data());
    }
    state.counters["strip_per_triangle"] = double(patch.strip_index_list.Count()) / double(w.indices.Count() / 3);
    state.SetItemsProcessed(int64(state.iterations() * (w.indices.Count() / 3)));
}
BENCHMARK(BM_strip_choice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_stripify_meshopt(benchmark::State& state)
{
    const welded_mesh& w = welded();
    const uint64 indices = w.indices.Count();
    std::vector<uint32> strip(meshopt_stripifyBound(indices));
    size_t length = 0;
    for (auto _ : state) {
        length = meshopt_stripify(strip.data(), w.indices.Data(), indices, w.vertex_count, 0);
        benchmark::DoNotOptimize(strip.data());
    }
    state.counters["strip_per_triangle"] = double(length) / double(indices / 3);
    state.SetItemsProcessed(int64(state.iterations() * (indices / 3)));
}
BENCHMARK(BM_stripify_meshopt)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_stripify_meshopt_cache_ordered(benchmark::State& state)
{
    const welded_mesh& w = welded();
    const uint64 indices = w.indices.Count();
    std::vector<uint32> ordered(indices), strip(meshopt_stripifyBound(indices));
    size_t length = 0;
    for (auto _ : state) {
        meshopt_optimizeVertexCacheStrip(ordered.data(), w.indices.Data(), indices, w.vertex_count);
        length = meshopt_stripify(strip.data(), ordered.data(), indices, w.vertex_count, 0);
        benchmark::DoNotOptimize(strip.data());
    }
    state.counters["strip_per_triangle"] = double(length) / double(indices / 3);
    state.SetItemsProcessed(int64(state.iterations() * (indices / 3)));
}
BENCHMARK(BM_stripify_meshopt_cache_ordered)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_decimate_to_a_tenth(benchmark::State& state)
{
    const welded_mesh& w = welded();
    std::vector<vector3_float32> points(w.vertex_count);
    for (uint64 i = 0; i < w.vertex_count; ++i)
        points[i] = {w.vertices[i * kStride], w.vertices[i * kStride + 1], w.vertices[i * kStride + 2]};
    jxlist<vector3_float32> out_points;
    jxlist<uint32> out_indices;
    for (auto _ : state) {
        simplify_mesh_triangles(points.data(), points.size(), w.indices.Data(), w.indices.Count(),
                                uint32(points.size() / 10), false, out_points, out_indices);
        benchmark::DoNotOptimize(out_indices.Data());
    }
    state.counters["triangles_out"] = double(out_indices.Count() / 3);
    state.SetItemsProcessed(int64(state.iterations() * (w.indices.Count() / 3)));
}
BENCHMARK(BM_decimate_to_a_tenth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_decimate_to_a_tenth_meshopt(benchmark::State& state)
{
    const welded_mesh& w = welded();
    const uint64 indices = w.indices.Count();
    std::vector<uint32> out(indices);
    size_t kept = 0;
    for (auto _ : state) {
        kept = meshopt_simplify(out.data(), w.indices.Data(), indices, w.vertices.Data(), w.vertex_count,
                                kStride * sizeof(float32), indices / 10, 1.0f, 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles_out"] = double(kept / 3);
    state.SetItemsProcessed(int64(state.iterations() * (indices / 3)));
}
BENCHMARK(BM_decimate_to_a_tenth_meshopt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
