// One large photo-like PNG (2048x2048 and 8192x8192 RGB, made here once per
// process) converted by the whole assetmill program: the real executable
// started on a configuration with one "ttx_dxt" setting (BC1, full mip chain,
// packed ttx; and the same unpacked, which leaves out the LZHAM packing to
// show the rest), as an artist converting a single texture starts it. Reported:
// the best wall time of several runs ("best_s", also the benchmark's time)
// and the peak resident size of the program ("peak_MB", the largest of the
// runs). Every run converts the image again (its output is removed first).
//
// Notes (8-core machine, release build, best of 5 runs, best of two or three
// sessions; other builds ran on the machine at times). "before" is the
// encoder running one image on one thread from start to end; "after" spreads
// the image over the worker threads (the mip levels and block rows of every
// level in bands, encoded while the PNG is still being decoded), and the
// LZHAM packing of the file runs on helper threads claimed from the same
// cores.
//
//   case (side, packed)       before    after            after/before
//   2048x2048 packed          0.570 s   0.163-0.205 s    0.29-0.36
//   8192x8192 packed          7.76 s    2.02-2.43 s      0.26-0.31
//   2048x2048 unpacked        0.239 s   0.091-0.094 s    0.38-0.39
//   8192x8192 unpacked        3.83 s    1.13 s           0.29
//   peak, 8192x8192 packed    394 MB    430 MB
//
// The packed file is smaller than before (the same image through the
// program: 1741128 -> 1738008 bytes at 2048x2048, 25189872 -> 25145912 at
// 8192x8192); the unpacked one is the same bytes.
//
// Goals, from the side-by-side figures with a widely used
// converter's fast mode (8.8 s and 0.56 s where we took 9.4 s and 0.57 s):
// 8192x8192 at most 0.35 x 8.8 / 9.4 = 0.33 of before (2.56 s here),
// 2048x2048 at most 0.5 x 0.56 / 0.57 = 0.49 of before (0.28 s here), peak
// memory of 8192x8192 at most 512 MB: all met. Against that converter's
// figures scaled to this machine, 8192x8192 takes about 0.28-0.33 of its
// time (goal 0.35) and 2048x2048 about 0.29-0.37 (goal 0.5). What stays
// serial of the 8192x8192 run: the PNG decoding (zlib's inflate and libpng's
// row filters, about 1.0 s, which the encoding now overlaps), the smallest
// mip levels after the last row, and the coding of the LZHAM blocks in order.
//
// The second fit of BC1 blocks (the cluster fit on blocks of few colours
// where the first fit leaves a large error, polishing on others, both on
// every block of the levels up to 64 pixels wide) left the 2048x2048 runs as
// they were: runs of both builds taken in turn in one session, other builds
// loading the machine (about 2.5 of 8 cores busy), best of 5 runs each:
//
//   case (side, packed)       before           after
//   2048x2048 packed          0.161-0.193 s    0.168-0.178 s
//   2048x2048 unpacked        0.101-0.104 s    0.102-0.115 s
//
// nvcompress -fast -bc1 (Debian libnvtt-bin 2.0.8, one thread, with its mip
// chain) took 0.39-0.40 s on the same PNG in between: the packed run stays
// at 0.42-0.46 of it (goal 0.5).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "assetmill_bench_run.h"
#include "../bench_folder.h"
#include "../bench_landscape.h"
#include "../bench_peak_memory.h"
#include "../bench_png.h"

using namespace jx;

namespace {

constexpr int kRuns = 5;

// The configuration: one "ttx_dxt" setting; compress_file as given (the ttx
// packed with LZHAM, or not).
std::string config_text(bool packed)
{
    return jxbench::one_pair_config(0, "png", ".*\\.png",
                                    std::string("<[string8u][type][ttx_dxt]>\n<[bool][compress_file][") +
                                        (packed ? "true" : "false") + "]>\n");
}

// The folder of one image size: the PNG, the configurations, the output.
// The picture is made and written by a child process, so that this process
// never holds it (a started program's peak counts what its parent held).
struct image_folder {
    jxbench::temporary_folder folder{"assetmill-one-image-"};
    bool ready = false;

    explicit image_folder(uint32_t side)
    {
        std::filesystem::create_directories(folder.path / "in");
        const std::string png = (folder.path / "in" / "photo.png").string();
        const bool written = jxbench::peak_memory_of([&] {
                                 const std::vector<uint8_t> rgb = jxbench::make_landscape(side, 3);
                                 return jxbench::write_png_rgb(png, rgb.data(), side, side);
                             }).ok;
        ready = written && jxbench::write_file(folder.path / "packed.jxc", config_text(true)) &&
                jxbench::write_file(folder.path / "unpacked.jxc", config_text(false));
    }
};

image_folder& folder_of(uint32_t side)
{
    static std::map<uint32_t, std::unique_ptr<image_folder>> folders;
    std::unique_ptr<image_folder>& f = folders[side];
    if (!f)
        f = std::make_unique<image_folder>(side);
    return *f;
}

struct program_run {
    bool ok = false;
    double seconds = 0;
    double peak_mb = 0;
};

// The program started in folder on a configuration of that folder, with its
// output on /dev/null; its wall time and peak resident size. ok when it
// exited with 0 (no error counted). It is started by fork and exec: its peak
// is then at least what this process holds at the fork (and exactly its own
// when larger), where a spawn that shares this process's memory until the
// exec would count this process's own peak.
program_run run_program(const std::filesystem::path& folder, const char* configuration)
{
    program_run run;
    const std::string where = folder.string();
    char program[] = JX_ASSETMILL_PROGRAM;
    std::string config = configuration;
    char* argv[] = {program, config.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(where.c_str()) != 0)
            _exit(127);
        execv(program, argv);
        _exit(127);
    }
    if (child < 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_mb = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void one_image_whole_program(benchmark::State& state)
{
    image_folder& f = folder_of(uint32_t(state.range(0)));
    const bool packed = state.range(1) != 0;
    if (!f.ready) {
        state.SkipWithError("cannot write the source image");
        return;
    }
    double best = 0, peak = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRuns; ++r) {
            std::error_code ignored;
            std::filesystem::remove_all(f.folder.path / "base", ignored);
            const program_run run = run_program(f.folder.path, packed ? "packed.jxc" : "unpacked.jxc");
            if (!run.ok || !std::filesystem::exists(f.folder.path / "base" / "out" / "photo.ttx")) {
                state.SkipWithError("the conversion failed");
                return;
            }
            best = r == 0 ? run.seconds : std::min(best, run.seconds);
            peak = std::max(peak, run.peak_mb);
        }
        state.SetIterationTime(best);
    }
    state.counters["best_s"] = best;
    state.counters["peak_MB"] = peak;
    state.counters["bench_MB"] = double(jxbench::resident_kib()) / 1024.0;  // the floor of peak_MB
    state.counters["runs"] = kRuns;
}

//                                        side  packed
BENCHMARK(one_image_whole_program)->Args({2048, 1})->Args({8192, 1})->Args({2048, 0})->Args({8192, 0})
    ->ArgNames({"side", "packed"})->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
