// Many new files in one folder: 4x4-pixel tiles written one after another
// into one fresh folder through tilecut's tile writer (BC1 with its mip
// chain, compressed ttx file), as a panorama cut into very many tiles would.
// Reported as tiles per second for 4,096, 16,384 and 65,535 tiles; a rate
// that holds as the count grows shows that each new name costs the same.
//
// BM_parallel_1x1_tiles_into_one_folder: a whole cut of a W x 1 image into
// 1x1 uncompressed tiles on all hardware threads, so that the tile threads
// create their files in one folder at the same time; 2,048, 8,192 and 16,384
// tiles, tiles per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "log.h"
#include "platform_system.h"
#include "tilecut_run.h"
#include "tilecut_writer.h"
#include "../bench_folder.h"

namespace {

constexpr uint32 kSide = 4;

void BM_tiles_into_one_folder(benchmark::State& state)
{
    const uint32 count = static_cast<uint32>(state.range(0));
    jximage tile(kSide, kSide, 3, 8, string8("tile"));
    for (uint64 i = 0; i < tile.pixels.count; ++i)
        tile.pixels.items[i] = static_cast<uint8>(i * 29);
    const jxbench::temporary_folder folder("tilecut-crowded-bench-");
    const jxbench::working_folder inside(folder.path);  // jx.log lands here
    jxsysdebug::Setup(false, false);
    std::filesystem::create_directory(folder.path / "tiles");
    uint32 errors = 0;
    uint64 written = 0;
    for (auto _ : state) {
        // Runs once (Iterations(1)): every tile is a new name in the folder.
        for (uint32 i = 0; i < count; ++i) {
            char name[32];
            const int length = std::snprintf(name, sizeof name, "tiles/pano%04x%04xc.ttx", i & 0xFFFF, i >> 16);
            written += tilecut_write_tile(tile, jxpath::FromUtf8(name, uint64(length)), true, &errors) ? 1 : 0;
        }
    }
    if (errors != 0 || written != uint64(count) * uint64(state.iterations()))
        state.SkipWithError("tiles failed");
    state.counters["tiles_per_second"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_tiles_into_one_folder)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(65535)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_parallel_1x1_tiles_into_one_folder(benchmark::State& state)
{
    const uint32 count = static_cast<uint32>(state.range(0));
    jximage image(count, 1, 3, 8, string8("strip"));
    for (uint64 i = 0; i < image.pixels.count; ++i)
        image.pixels.items[i] = static_cast<uint8>(i * 29);
    const jxbench::temporary_folder folder("tilecut-crowded-bench-");
    const jxbench::working_folder inside(folder.path);  // jx.log lands here
    jxsysdebug::Setup(false, false);
    std::filesystem::create_directory(folder.path / "tiles");
    tilecut_options options;
    options.input = jxpath(jxstring_view("strip.png"));
    options.output_folder = jxpath(jxstring_view("tiles/"));
    options.a = 1;
    options.b = 1;
    options.compressed = false;
    tilecut_grid grid;
    if (tilecut_make_grid(image.width, image.height, options.a, options.b, grid) != tilecut_status::ok) {
        state.SkipWithError("no grid");
        return;
    }
    tilecut_environment environment;
    environment.console = false;
    environment.threads = jxplatform::hardware_concurrency();
    int64 written = 0;
    for (auto _ : state) {
        // Runs once (Iterations(1)): every tile is a new name in the folder.
        int32 failed = 0;
        written += tilecut_cut(image, grid, options, environment, &failed) - failed;
    }
    if (written != int64(count) * int64(state.iterations()))
        state.SkipWithError("tiles failed");
    state.counters["tiles_per_second"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
    state.counters["threads"] = static_cast<double>(environment.threads);
}
BENCHMARK(BM_parallel_1x1_tiles_into_one_folder)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(16384)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
