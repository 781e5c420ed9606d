// Many new files in one folder: 4x4-pixel tiles written one after another
// into one fresh folder through tilecut's tile writer (BC1 with its mip
// chain, compressed ttx file), as a panorama cut into very many tiles would.
// Reported as tiles per second for 4,096, 16,384 and 65,535 tiles; a rate
// that holds as the count grows shows that each new name costs the same.
//
// BM_parallel_1x1_tiles_into_one_folder: a whole tilecut run that cuts a
// W x 1 PNG into 1x1 uncompressed tiles on all hardware threads, so that the
// tile threads create their files in one folder at the same time; 2,048,
// 8,192 and 16,384 tiles, tiles per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "jx/foundation/log.h"
#include "tilecut_run.h"
#include "tilecut_writer.h"
#include "../bench_folder.h"
#include "../bench_png.h"

using namespace jx;

namespace {

constexpr uint32 kSide = 4;

// A fresh folder with an empty "tiles" folder in it, the working folder while
// the benchmark runs (jx.log lands there).
struct tiles_folder {
    jxbench::temporary_folder folder{"tilecut-crowded-bench-"};
    jxbench::working_folder inside{folder.path};

    tiles_folder()
    {
        jxsysdebug::Setup(false, false);
        std::filesystem::create_directory(folder.path / "tiles");
    }
};

void BM_tiles_into_one_folder(benchmark::State& state)
{
    const uint32 count = static_cast<uint32>(state.range(0));
    jximage tile(kSide, kSide, 3, 8, string8("tile"));
    for (uint64 i = 0; i < tile.pixels.count; ++i)
        tile.pixels.items[i] = static_cast<uint8>(i * 29);
    const tiles_folder folder;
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
    const tiles_folder folder;
    std::vector<uint8_t> strip(size_t(count) * 3);
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = static_cast<uint8_t>(i * 29);
    if (!jxbench::write_png_rgb("strip.png", strip.data(), count, 1)) {
        state.SkipWithError("cannot write the PNG");
        return;
    }
    const char* argv[] = {"tilecut", "strip.png", "1", "1", "-uncompressed", "-folderoutput=tiles/", nullptr};
    tilecut_environment environment;  // on all hardware threads
    environment.console = false;
    bool ok = true;
    for (auto _ : state) {
        // Runs once (Iterations(1)): every tile is a new name in the folder.
        ok = ok && tilecut_main(6, argv, environment) == tilecut_status::ok;
    }
    if (!ok)
        state.SkipWithError("tiles failed");
    state.counters["tiles_per_second"] =
        benchmark::Counter(static_cast<double>(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_parallel_1x1_tiles_into_one_folder)
    ->Arg(2048)
    ->Arg(8192)
    ->Arg(16384)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
