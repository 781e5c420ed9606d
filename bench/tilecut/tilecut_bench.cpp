// tilecut_bench.cpp: tiles per second of a tilecut run on an 8192x4096 RGB
// panorama cut into 512x512 tiles (16 x 8 = 128 tiles), with 1 thread and
// with all hardware threads. "encode" writes every tile through the texture
// encoder into a temporary folder; "copy" hands the tiles to a writer that
// does nothing, which shows the cost of the copy and the task pool alone.
// The panorama is made here, in memory. "load_and_tile" writes it as a PNG
// file first and times a whole run's two halves on all hardware threads:
// loading the PNG as tilecut does (jximage_load) and cutting it into encoded
// tiles, with each half's share of the run ("load_share").
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "jx/scene/image_load.h"
#include "jx/foundation/log.h"
#include "jx/platform/platform_system.h"
#include "tilecut_run.h"
#include "../bench_folder.h"
#include "../bench_png.h"

using namespace jx;

namespace {

constexpr uint32 kWidth = 8192;
constexpr uint32 kHeight = 4096;
constexpr int32 kTile = 512;

// Sky above a horizon with ridges, plus grain: smooth areas, edges, detail.
const jximage& panorama()
{
    static const jximage image = [] {
        jximage p(kWidth, kHeight, 3, 8, string8("pano"));
        uint32 noise = 12345;
        for (uint32 y = 0; y < kHeight; ++y) {
            for (uint32 x = 0; x < kWidth; ++x) {
                noise = noise * 1103515245u + 12345u;
                const uint32 ridge = kHeight / 2 + ((x * 37) % 401) - ((x * 11) % 173);
                const uint32 grain = (noise >> 16) & 15;
                uint8* px = p.pixels.items + (uint64{y} * kWidth + x) * 3;
                if (y < ridge) {
                    px[0] = static_cast<uint8>(90 + y * 100 / kHeight + grain / 4);
                    px[1] = static_cast<uint8>(140 + y * 80 / kHeight + grain / 4);
                    px[2] = static_cast<uint8>(230 - y * 40 / kHeight);
                } else {
                    px[0] = static_cast<uint8>(60 + ((x / 64 + y / 48) % 5) * 20 + grain);
                    px[1] = static_cast<uint8>(90 + ((x / 96) % 3) * 25 + grain);
                    px[2] = static_cast<uint8>(40 + grain * 2);
                }
            }
        }
        return p;
    }();
    return image;
}

// The log without its console echo (lines go to jx.log only), once per process.
void set_up_log()
{
    static const bool set_up = [] {
        jxsysdebug::Setup(false, false);
        return true;
    }();
    (void)set_up;
}

// Options that cut kTile x kTile tiles into folder.
tilecut_options tile_options(const jxbench::temporary_folder& folder)
{
    tilecut_options options;
    const std::string prefix = folder.path.string() + "/";
    options.output_folder = jxpath::FromUtf8(prefix.c_str(), prefix.size());
    options.a = kTile;
    options.b = kTile;
    return options;
}

void run(benchmark::State& state, bool encode)
{
    set_up_log();
    const jximage& image = panorama();
    const jxbench::temporary_folder folder("tilecut-bench-");
    tilecut_options options = tile_options(folder);
    options.input = jxpath(jxstring_view("pano.png"));
    tilecut_grid grid;
    if (tilecut_make_grid(image.width, image.height, options.a, options.b, grid) != tilecut_status::ok) {
        state.SkipWithError("no grid");
        return;
    }
    tilecut_environment environment;
    environment.console = false;
    environment.threads = static_cast<uint32>(state.range(0));
    if (!encode)
        environment.writer = [](const jximage&, const jxpath&, bool, uint32*) { return true; };

    int64 tiles = 0;
    for (auto _ : state)
        tiles += tilecut_cut(image, grid, options, environment);
    state.counters["tiles_per_second"] = benchmark::Counter(static_cast<double>(tiles),
                                                            benchmark::Counter::kIsRate);
    state.counters["threads"] = static_cast<double>(environment.threads);
}

void BM_tilecut_load_and_tile(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    set_up_log();
    const jxbench::temporary_folder folder("tilecut-bench-");
    const std::string png = (folder.path / "pano.png").string();
    if (!jxbench::write_png_rgb(png, panorama().pixels.items, kWidth, kHeight)) {
        state.SkipWithError("cannot write the PNG");
        return;
    }
    tilecut_options options = tile_options(folder);
    options.input = jxpath::FromUtf8(png.c_str(), png.size());
    tilecut_environment environment;
    environment.console = false;
    environment.threads = jxplatform::hardware_concurrency();
    double load_s = 0, tile_s = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        const jximage image = jximage_load(options.input, true, false);
        const auto t1 = clock::now();
        tilecut_grid grid;
        if (!image.IsValid() ||
            tilecut_make_grid(image.width, image.height, options.a, options.b, grid) != tilecut_status::ok) {
            state.SkipWithError("no image");
            return;
        }
        tilecut_cut(image, grid, options, environment);
        const auto t2 = clock::now();
        load_s += std::chrono::duration<double>(t1 - t0).count();
        tile_s += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["load_ms"] = load_s / n * 1e3;
    state.counters["tile_ms"] = tile_s / n * 1e3;
    state.counters["load_share"] = load_s / (load_s + tile_s);
    state.counters["threads"] = static_cast<double>(environment.threads);
}

void BM_tilecut_encode(benchmark::State& state) { run(state, true); }
void BM_tilecut_copy(benchmark::State& state) { run(state, false); }

void thread_counts(benchmark::internal::Benchmark* b)
{
    b->Arg(1);
    const uint32 all = jxplatform::hardware_concurrency();
    if (all > 1)
        b->Arg(all);
}

BENCHMARK(BM_tilecut_encode)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tilecut_copy)->Apply(thread_counts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tilecut_load_and_tile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
