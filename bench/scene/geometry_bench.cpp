// Geometry files of one million triangles: saving and loading in the binary
// and compressed forms; and the smallest enclosing sphere of a million
// points.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "jx/scene/bounding_sphere.h"
#include "jx/scene/geometry_file.h"

using namespace jx;

namespace {

namespace fs = std::filesystem;

// A grid of side x side quads (two triangles each), vertices with position,
// normal and texture coordinates, in one patch.
jxxglscene* make_scene(uint32 side)
{
    // The scene is allocated with new and returned to the caller, and each caller deletes it when
    // done.
    auto* scene = new jxxglscene();
    // This is the only material, at index 0, which is why the patch's material_id is set to 0.
    scene->material_list.Append(jxxglmaterial(string8u("ground"), string8u("lit")));
    auto* g = new jxxglgeometry();
    g->id = 1;
    g->name = string8u("terrain");
    scene->geometry_list.Append(g);
    jxxglpatch* p = g->patch_list.Append(jxxglpatch());
    // The attributes take 3 + 3 + 2 = 8 floats per vertex. That matches the eight values appended
    // for each vertex and the factor of 8 in Reserve.
    p->AddVertexAttribute(kSlotPosition, 3);
    p->AddVertexAttribute(kSlotNormal, 3);
    p->AddVertexAttribute(kSlotTexCoord0, 2);
    p->material_id = 0;
    // Each row has side + 1 vertices, because a row of quads shares its edge vertices. For
    // example, side 2 gives 3 vertices per row.
    const uint32 n = side + 1;
    p->vertices.Reserve(uint64(n) * n * 8);
    for (uint32 y = 0; y < n; ++y) {
        for (uint32 x = 0; x < n; ++x) {
            // The height is (x*7 + y*13) % 17 in quarter steps, so it runs from 0 to 4. For x = 1,
            // y = 1 that is 20 % 17 = 3, giving 0.75. The normal stays (0, 0, 1) whatever the
            // height.
            const float32 h = float32((x * 7 + y * 13) % 17) * 0.25f;
            for (float32 v : {float32(x), float32(y), h, 0.f, 0.f, 1.f, float32(x) / side, float32(y) / side})
                p->vertices.Append(v);
        }
    }
    p->index_list.Reserve(uint64(side) * side * 6);
    for (uint32 y = 0; y < side; ++y) {
        for (uint32 x = 0; x < side; ++x) {
            // a is the quad's corner, b the vertex to its right, c the one a row below, and d the
            // diagonal. For side 2 at x = 0, y = 0 they are 0, 1, 3 and 4, giving triangles (0, 1,
            // 4) and (0, 4, 3).
            const uint32 a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            for (uint32 i : {a, b, d, a, d, c})
                p->index_list.Append(i);
        }
    }
    p->num_faces = side * side * 2;
    return scene;
}

// 708 x 708 quads: 1,002,528 triangles.
constexpr uint32 kSide = 708;

// A temporary folder for the files, removed at exit.
struct scratch_folder {
    // The random suffix keeps separate runs from sharing one folder.
    fs::path path = fs::temp_directory_path() / ("jxgeometry-bench-" + std::to_string(std::random_device()()));
    scratch_folder() { fs::create_directories(path); }
    ~scratch_folder()
    {
        // The error_code overload of remove_all reports failure without throwing, so the
        // destructor cannot throw at exit, and any failure is ignored.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

fs::path bench_folder()
{
    // This static is created on the first call and shared by every benchmark. Its destructor
    // removes the folder at program exit.
    static const scratch_folder folder;
    return folder.path;
}

// The std::filesystem path is converted through its narrow string bytes into a jxpath.
jxpath path_of(const fs::path& p)
{
    const std::string s = p.string();
    return jxpath(jxstring_view(s.data(), s.size()));
}

void save_geometry(benchmark::State& state)
{
    const bool compressed = state.range(0) != 0;
    jxxglscene* scene = make_scene(kSide);
    // Each iteration overwrites the same file, which uses a different name from the files the load
    // benchmark reads.
    const jxpath file = path_of(bench_folder() / (compressed ? "save_c.jxb" : "save_b.jxb"));
    for (auto _ : state)
        benchmark::DoNotOptimize(jxxgl_save_geometry(file, *scene, compressed, false));
    // The size is read after the loop, from the last save, and counted as the size written on
    // every iteration.
    const uint64 bytes = uint64(fs::file_size(file.ToUtf8().AsStringView()));
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(int64(state.iterations()) * int64(bytes));
    // The items processed are the triangles of the single patch.
    state.SetItemsProcessed(int64(state.iterations()) * int64(scene->geometry_list.items[0]->patch_list.items[0].num_faces));
    delete scene;
}
BENCHMARK(save_geometry)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void load_geometry(benchmark::State& state)
{
    const bool compressed = state.range(0) != 0;
    const jxpath file = path_of(bench_folder() / (compressed ? "load_c.jxb" : "load_b.jxb"));
    {
        jxxglscene* scene = make_scene(kSide);
        jxxgl_save_geometry(file, *scene, compressed, false);
        delete scene;
    }
    const uint64 bytes = uint64(fs::file_size(file.ToUtf8().AsStringView()));
    for (auto _ : state) {
        // A fresh target is used on each iteration, so every load starts from an empty scene.
        jxxglscene target;
        benchmark::DoNotOptimize(jxxgl_load_geometry(file, nullptr, false, {}, 0, target));
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(bytes));
}
BENCHMARK(load_geometry)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void enclosing_sphere(benchmark::State& state)
{
    const uint64 n = uint64(state.range(0));
    // The fixed seed gives the same points on every run. Scaling z by 0.2 flattens the cloud.
    std::mt19937_64 rng(7);
    std::normal_distribution<float64> normal(0, 100);
    jxlist<vector3_float64> points;
    points.Reserve(n);
    for (uint64 i = 0; i < n; ++i)
        points.Append({normal(rng), normal(rng), normal(rng) * 0.2});
    for (auto _ : state) {
        vector3_float64 centre;
        float64 r2 = 0;
        benchmark::DoNotOptimize(jxsphere_enclose(points.items, points.count, centre, r2));
    }
    state.SetItemsProcessed(int64(state.iterations()) * int64(n));
}
BENCHMARK(enclosing_sphere)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void geometry_sphere(benchmark::State& state)
{
    jxxglscene* scene = make_scene(kSide);  // 710,649 vertices
    jxxglgeometry& g = *scene->geometry_list.items[0];
    for (auto _ : state) {
        g.bounding_sphere_radius = -1;  // not cached
        benchmark::DoNotOptimize(g.GetBoundingSphere());
    }
    // The items processed are the vertices of the single patch.
    state.SetItemsProcessed(int64(state.iterations()) * int64(g.patch_list.items[0].GetVertexCount()));
    delete scene;
}
BENCHMARK(geometry_sphere)->Unit(benchmark::kMillisecond);

}  // namespace
