// panorama_jpeg_bench.cpp: a whole tilecut run (tilecut_main: the JPEG
// loaded, its grid, every tile encoded into BC1 with its mip chain and
// packed into its ttx file) on a photo-like panorama of 8192x4096 and of
// 16384x8192 pixels cut into 512x512 tiles, on all hardware threads and on
// one core, against the decode floor: the same file decoded once by libjpeg
// into memory on one thread. Counters: floor_ms, run_ms, x_floor (run over
// floor) and megapixels per second of the run. The two sizes show whether
// the run's cost grows with the pixels alone (4 times the pixels, 4 times
// the time). The panoramas are made here: sky, ridges and textured ground
// drawn in pixels, so the larger one holds four times the same detail.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jx/foundation/log.h"
#include "jx/platform/platform_system.h"
#include "tilecut_run.h"
#include "jx/foundation/work_threads.h"
#include "../bench_folder.h"
#include "../bench_jpeg.h"

using namespace jx;

namespace {

struct panorama_size {
    uint32 width;
    uint32 height;
};
constexpr panorama_size kSizes[] = {{8192, 4096}, {16384, 8192}};

// A photo-like picture: a sky gradient above a ridged horizon that repeats
// every 8192 x 4096 pixels, textured ground below, grain everywhere.
std::vector<uint8> photo_like(uint32 width, uint32 height)
{
    std::vector<uint8> rgb(size_t(width) * height * 3);
    uint32 noise = 2654435762u;
    for (uint32 y = 0; y < height; ++y) {
        const double fy = double(y % 4096) / 4096.0;
        for (uint32 x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const double fx = double(x) / 8192.0;
            const double ridge = 0.5 + 0.08 * std::sin(fx * 37.0 + 1.0) + 0.03 * std::sin(fx * 151.0) +
                                 0.01 * std::sin(fx * 977.0);
            const int grain = int(noise >> 16) & 15;
            uint8* p = rgb.data() + (size_t(y) * width + x) * 3;
            if (fy < ridge) {
                const double c = 0.5 + 0.5 * std::sin(fx * 9.0 + fy * 5.0);
                p[0] = uint8(90 + fy * 100 + c * 20 + grain / 4);
                p[1] = uint8(140 + fy * 80 + grain / 4);
                p[2] = uint8(230 - fy * 40);
            } else {
                const double t = std::sin(x * 0.05) * std::sin(y * 0.07) + std::sin(x * 0.011 + y * 0.013);
                p[0] = uint8(std::clamp(80 + t * 40 + grain * 3, 0.0, 255.0));
                p[1] = uint8(std::clamp(100 + t * 30 + ((x / 96) % 3) * 20 + grain * 2, 0.0, 255.0));
                p[2] = uint8(std::clamp(50 + t * 20 + grain * 2, 0.0, 255.0));
            }
        }
    }
    return rgb;
}

// The panorama's JPEG file, written once per size and process.
const std::string& panorama_file(size_t size)
{
    static const jxbench::temporary_folder folder("tilecut-panorama-");
    static std::string files[std::size(kSizes)];
    if (files[size].empty()) {
        const panorama_size s = kSizes[size];
        const std::string path = (folder.path / ("pano" + std::to_string(s.width) + ".jpg")).string();
        const std::vector<uint8> rgb = photo_like(s.width, s.height);
        if (jxbench::write_jpeg_rgb(path, rgb.data(), s.width, s.height))
            files[size] = path;
    }
    return files[size];
}

std::vector<uint8> read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

// range(0): the size; range(1): 0 for all hardware threads, 1 for one core.
void BM_tilecut_panorama_jpeg(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    const size_t size = size_t(state.range(0));
    const bool one_core = state.range(1) == 1;
    const std::string& file = panorama_file(size);
    if (file.empty()) {
        state.SkipWithError("cannot write the panorama");
        return;
    }
    const std::vector<uint8> bytes = read_whole(file);

    const jxbench::temporary_folder out("tilecut-panorama-out-");
    const jxbench::working_folder working(out.path);  // jx.log goes there
    jxsysdebug::Setup(false, false);
    const std::string folder_option = "-folderoutput=" + (out.path / "").string();
    const char* argv[] = {"tilecut", file.c_str(), "512", "512", folder_option.c_str()};
    tilecut_environment environment;
    environment.start_log = false;
    environment.console = false;

    double floor_s = 1e300, run_s = 0;
    int64 runs = 0;
    for (auto _ : state) {
        // The floor: best of the iterations, on this thread alone.
        const auto f0 = clock::now();
        benchmark::DoNotOptimize(jxbench::decode_jpeg_floor(bytes));
        floor_s = std::min(floor_s, std::chrono::duration<double>(clock::now() - f0).count());

        const uint32 cores = one_core ? 1 : jxplatform::hardware_concurrency();
        const jxsysthread_scoped_core_budget budget(cores);
        const auto t0 = clock::now();
        const tilecut_status status = tilecut_main(int(std::size(argv)), argv, environment);
        const double seconds = std::chrono::duration<double>(clock::now() - t0).count();
        state.SetIterationTime(seconds);
        if (status != tilecut_status::ok) {
            state.SkipWithError("tilecut failed");
            return;
        }
        run_s += seconds;
        ++runs;
    }
    const panorama_size s = kSizes[size];
    const double run_mean = run_s / double(runs);
    state.counters["floor_ms"] = floor_s * 1e3;
    state.counters["run_ms"] = run_mean * 1e3;
    state.counters["x_floor"] = run_mean / floor_s;
    state.counters["megapixels_per_second"] = double(s.width) * s.height / 1e6 / run_mean;
    state.counters["cores"] = one_core ? 1.0 : double(jxplatform::hardware_concurrency());
}

BENCHMARK(BM_tilecut_panorama_jpeg)
    ->ArgNames({"size", "one_core"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
