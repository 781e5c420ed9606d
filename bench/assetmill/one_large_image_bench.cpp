// One large photo-like PNG (2048x2048 and 8192x8192 RGB, made here once per
// process) converted by the whole assetmill program: the real executable
// started on a configuration with one "ttx_dxt" setting (BC1, full mip chain,
// packed ttx), as an artist converting a single texture starts it. Reported:
// the best wall time of several runs ("best_s", also the benchmark's time)
// and the peak resident size of the program ("peak_MB", the largest of the
// runs). Every run converts the image again (its output is removed first).
//
// Notes (8-core machine, release build, best of 5; "before" is the encoder
// running one image on one thread from start to end):
//   goals, from the side-by-side figures with a widely used
//   converter's fast mode (8.8 s and 0.56 s where we took 9.4 s and 0.57 s):
//   8192x8192 at most 0.35 x 8.8 / 9.4 = 0.33 of before, 2048x2048 at most
//   0.5 x 0.56 / 0.57 = 0.49 of before, peak memory of 8192x8192 at most
//   512 MB.
//   before: see the report of the change that added this benchmark.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "../bench_folder.h"
#include "../bench_landscape.h"
#include "../bench_png.h"

extern char** environ;

namespace {

constexpr int kRuns = 5;

const char kConfig[] =
    "<[file][][]\n<[jx_config][][]\n"
    "<[string8][base_output_folder][./base/]>\n"
    "<[list_jx_config_folderpair][folder_pairs][]\n"
    "<[jx_config_folderpair][element][0]\n"
    "<[string8][input_folder][in/]>\n"
    "<[string8][output_folder][out/]>\n"
    "<[string8][type][default]>\n"
    "<[uint32][recurse_level][0]>\n"
    "<[list_string8][file_types][png]>\n"
    "<[list_jx_config_texture_settings][texture_settings][]\n"
    "<[jx_config_texture_settings][element][0]\n"
    "<[list_string8][regex][.*\\.png]>\n"
    "<[string8u][type][ttx_dxt]>\n"
    ">\n>\n>\n>\n"
    ">\n>\n";

// The folder of one image size: the PNG, the configuration, the output.
struct image_folder {
    jxbench::temporary_folder folder{"assetmill-one-image-"};
    bool ready = false;

    explicit image_folder(uint32_t side)
    {
        std::filesystem::create_directories(folder.path / "in");
        const std::vector<uint8_t> rgb = jxbench::make_landscape(side, 3);
        ready = jxbench::write_png_rgb((folder.path / "in" / "photo.png").string(), rgb.data(), side, side) &&
                jxbench::write_file(folder.path / "config.jxc", kConfig);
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

// The program started in folder with its output on /dev/null; its wall time
// and peak resident size. ok when it exited with 0 (no error counted).
program_run run_program(const std::filesystem::path& folder)
{
    program_run run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    char program[] = JX_ASSETMILL_PROGRAM;
    char config[] = "config.jxc";
    char* argv[] = {program, config, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const bool started = posix_spawn(&child, program, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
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
    if (!f.ready) {
        state.SkipWithError("cannot write the source image");
        return;
    }
    double best = 0, peak = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRuns; ++r) {
            std::error_code ignored;
            std::filesystem::remove_all(f.folder.path / "base", ignored);
            const program_run run = run_program(f.folder.path);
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
    state.counters["runs"] = kRuns;
}

BENCHMARK(one_image_whole_program)->Arg(2048)->Arg(8192)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
