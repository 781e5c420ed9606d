// Welding and normal smoothing on the layouts that crowd their neighbour
// searches, each at two sizes:
// - smooth_flat_wall: a wall in the y-z plane (every corner at x = 0), written
//   as the exporter writes it (one vertex per corner), its faces marked for
//   smoothing in a checkerboard so that every marked corner has unmarked
//   neighbours; smoothed with the distance of the geometry conversion;
// - weld_small_part: a rolling surface 9 cm across (a cockpit part modelled in
//   metres), every corner inside one 0.1-unit cell, with every tenth corner
//   jittered within the weld tolerances; welded by weld_triangle_list. Beside
//   it weld_normal_part, the same mesh 9 units across, for comparison.
// Reported as input triangles per second ("items_per_second"), one thread.
//
// Before the searches were scaled to their tolerances (a sweep over the
// corners sorted by x; one hash cell per 0.1 units), the same benchmarks
// took, on the 8-core development machine, in a release build:
//   smooth_flat_wall/10000      0.82 s      smooth_flat_wall/40000    10.6 s
//   weld_small_part/50000       5.3 s       weld_small_part/200000   113 s
// that is, four times the triangles cost sixteen times as long. With the
// grids (point_grid.h), on the same machine:
//   smooth_flat_wall/10000      1.9 ms      smooth_flat_wall/40000    11 ms
//   weld_small_part/50000       12 ms       weld_small_part/200000    64 ms
//   weld_normal_part/50000      14 ms       weld_normal_part/200000   74 ms
// the small part costs what the same mesh at normal size does; both grow a
// little faster than the triangles as the data outgrow the caches.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "geometry/normal_smoothing.h"
#include "geometry/vertex_weld.h"

namespace {

// Neighbourhood of the normal smoothing of exporter scenes.
constexpr float64 kSmoothingDistance = 0.001;

// Smoothing layout: position (3 at 0), normal (3 at 3).
constexpr int32 kWallStride = 6;
constexpr int32 kWallSize[8] = {3, 3, 0, 0, 0, 0, 0, 0};
constexpr int32 kWallOffset[8] = {0, 3, 0, 0, 0, 0, 0, 0};

// Welding layout: position, normal, texture coordinates.
constexpr int32 kPartStride = 8;
constexpr int32 kPartSize[kWeldSlots] = {3, 3, 0, 0, 2, 0, 0, 0};
constexpr int32 kPartOffset[kWeldSlots] = {0, 3, -1, -1, 6, -1, -1, -1};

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

struct corner_list {
    std::vector<float32> corners;  // kPartStride floats per corner
    uint64 triangles = 0;
};

// A rolling surface of side x side quads spanning `span` units, with normals
// and texture coordinates, one vertex per corner; every tenth corner is
// jittered within the weld tolerances.
corner_list make_part(uint32 side, float64 span)
{
    const float64 step = span / side;
    const float64 scale = span / 0.09;
    auto height = [&](float64 x, float64 y) {
        return scale * 0.01 * std::sin(x / scale * 70.0) * std::cos(y / scale * 50.0);
    };
    std::vector<float32> grid(uint64(side + 1) * (side + 1) * kPartStride);
    for (uint32 y = 0; y <= side; ++y)
        for (uint32 x = 0; x <= side; ++x) {
            const float64 px = x * step, py = y * step;
            const float64 h = 1e-4 * scale;
            const float64 dx = (height(px + h, py) - height(px - h, py)) / (2 * h);
            const float64 dy = (height(px, py + h) - height(px, py - h)) / (2 * h);
            const float64 l = std::sqrt(dx * dx + dy * dy + 1);
            const float32 values[kPartStride] = {float32(scale * 0.001 + px), float32(scale * 0.001 + py),
                                                 float32(height(px, py)),
                                                 float32(-dx / l), float32(-dy / l), float32(1 / l),
                                                 float32(x) / side, float32(y) / side};
            std::memcpy(grid.data() + (uint64(y) * (side + 1) + x) * kPartStride, values, sizeof(values));
        }
    std::mt19937 rng(7);
    std::uniform_real_distribution<float32> position_jitter(-2e-5f, 2e-5f);
    corner_list m;
    uint64 corner = 0;
    auto emit = [&](uint32 x, uint32 y) {
        const float32* v = grid.data() + (uint64(y) * (side + 1) + x) * kPartStride;
        const uint64 at = m.corners.size();
        m.corners.insert(m.corners.end(), v, v + kPartStride);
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

void weld_part(benchmark::State& state, float64 span)
{
    const corner_list part = make_part(grid_side(state.range(0)), span);
    jxlist<float32> vertices;
    jxlist<uint32> indices;
    int64 kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vertices.Clear();
        vertices.AppendRange(part.corners.data(), part.corners.size());
        indices.Clear();
        for (uint64 i = 0; i < 3 * part.triangles; ++i)
            indices.Append(uint32(i));
        state.ResumeTiming();
        kept = weld_triangle_list(vertices, kPartStride, kPartSize, kPartOffset, indices, part.triangles);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["vertices_out"] = double(vertices.Count() / kPartStride);
    state.counters["triangles_out"] = double(kept);
    state.SetItemsProcessed(int64(state.iterations() * part.triangles));
}
void BM_weld_small_part(benchmark::State& state)
{
    weld_part(state, 0.09);
}
BENCHMARK(BM_weld_small_part)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_weld_normal_part(benchmark::State& state)
{
    weld_part(state, 9.0);
}
BENCHMARK(BM_weld_normal_part)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
