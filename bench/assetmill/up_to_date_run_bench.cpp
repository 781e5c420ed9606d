// A whole assetmill run over a tree that is already converted: 100 folders
// of 100 files each (50 small TGA images converted to ttx textures, 50 text
// files copied), made and converted once; every iteration then runs the
// whole program again, which finds every output up to date. Reported: the
// wall time of the run and the CPU time of the whole process (all threads),
// with verbose mode 0 and 2 (the second logs one up-to-date line per file).
// The log goes to the run's "jx.log" only (no console echo).
// BM_assetmill_up_to_date_against_stat_walk puts the rerun beside the least
// any up-to-date check costs: a bare walk of the same tree that lists each
// input folder and asks the system for the status of every input and of its
// output. The goal is a rerun within 20 times that walk ("ratio").
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "assetmill_bench_run.h"

using namespace jx;

namespace {

constexpr int kFolders = 100;
constexpr int kImagesPerFolder = 50;
constexpr int kCopiesPerFolder = 50;
constexpr int kSide = 4;

// An uncompressed 24-bit TGA of kSide x kSide pixels.
std::vector<char> small_tga(int seed)
{
    std::vector<char> bytes(18 + kSide * kSide * 3, 0);
    bytes[2] = 2;  // uncompressed true colour
    bytes[12] = kSide;
    bytes[14] = kSide;
    bytes[16] = 24;
    for (int i = 18; i < static_cast<int>(bytes.size()); ++i)
        bytes[i] = static_cast<char>((i * 37 + seed * 11) & 0xFF);
    return bytes;
}

std::string config_text(int verbose)
{
    return jxbench::one_pair_config(1, "tga txt", ".*\\.tga", "",
                                    "<[uint32][verbose_mode][" + std::to_string(verbose) + "]>\n");
}

// The tree, made and converted once per process.
struct converted_tree {
    jxbench::temporary_folder folder{"assetmill-rerun-bench-"};
    bool ready = false;

    converted_tree()
    {
        for (int f = 0; f < kFolders; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "in/folder_%03d", f);
            const std::filesystem::path dir = folder.path / name;
            std::filesystem::create_directories(dir);
            for (int i = 0; i < kImagesPerFolder; ++i) {
                const std::vector<char> tga = small_tga(f * kImagesPerFolder + i);
                jxbench::write_file(dir / ("image_" + std::to_string(i) + ".tga"),
                                    std::string_view(tga.data(), tga.size()));
            }
            for (int i = 0; i < kCopiesPerFolder; ++i) {
                const std::string text = "data " + std::to_string(f) + " " + std::to_string(i) + "\n";
                jxbench::write_file(dir / ("data_" + std::to_string(i) + ".txt"), text);
            }
        }
        for (int verbose : {0, 2})
            jxbench::write_file(folder.path / ("verbose" + std::to_string(verbose) + ".jxc"), config_text(verbose));
        ready = run(0) && error_count.load() == 0 &&
                textures_copied.load() == kFolders * kImagesPerFolder &&
                files_copied.load() == kFolders * kCopiesPerFolder;
    }

    // One whole run with the configuration of that verbose mode.
    bool run(int verbose) const
    {
        return jxbench::run_assetmill(folder.path, "verbose" + std::to_string(verbose) + ".jxc");
    }

    // One whole run that finds every output up to date; false, with the
    // benchmark skipped, when it converted or failed.
    bool rerun(benchmark::State& state, int verbose) const
    {
        if (run(verbose) && error_count.load() == 0 && files_copied.load() == 0 && textures_copied.load() == 0)
            return true;
        state.SkipWithError("the rerun converted or failed");
        return false;
    }
};

// The converted tree; null, with the benchmark skipped, when its first
// conversion failed.
const converted_tree* ready_tree(benchmark::State& state)
{
    static converted_tree instance;
    if (instance.ready)
        return &instance;
    state.SkipWithError("the first conversion of the tree failed");
    return nullptr;
}

void BM_assetmill_up_to_date_rerun(benchmark::State& state)
{
    const converted_tree* t = ready_tree(state);
    if (t == nullptr)
        return;
    const int verbose = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (!t->rerun(state, verbose))
            return;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFolders * (kImagesPerFolder + kCopiesPerFolder));
    state.counters["verbose"] = verbose;
}
BENCHMARK(BM_assetmill_up_to_date_rerun)
    ->Arg(0)
    ->Arg(2)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The bare walk: every input folder listed, the status of every input and
// of its output (same name with the texture extension for images) asked
// for, with the plain system calls. The number of files whose status was had.
int stat_walk(const std::filesystem::path& root)
{
    int found = 0;
    struct stat info {};
    for (int f = 0; f < kFolders; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "folder_%03d", f);
        const std::string in = (root / "in" / name).string();
        const std::string out = (root / "base/out" / name).string();
        const int in_fd = ::open(in.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int out_fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = in_fd >= 0 ? ::fdopendir(::dup(in_fd)) : nullptr;
        while (listing != nullptr) {
            const dirent* entry = ::readdir(listing);
            if (entry == nullptr)
                break;
            if (entry->d_name[0] == '.')
                continue;
            std::string output = entry->d_name;
            if (output.size() > 4 && output.compare(output.size() - 4, 4, ".tga") == 0)
                output.replace(output.size() - 4, 4, ".ttx");
            found += ::fstatat(in_fd, entry->d_name, &info, 0) == 0 && ::fstatat(out_fd, output.c_str(), &info, 0) == 0;
        }
        if (listing != nullptr)
            ::closedir(listing);
        if (in_fd >= 0)
            ::close(in_fd);
        if (out_fd >= 0)
            ::close(out_fd);
    }
    return found;
}

void BM_assetmill_up_to_date_against_stat_walk(benchmark::State& state)
{
    const converted_tree* t = ready_tree(state);
    if (t == nullptr)
        return;
    using clock = std::chrono::steady_clock;
    double walk_seconds = 0;
    double run_seconds = 0;
    for (auto _ : state) {
        const clock::time_point start = clock::now();
        if (stat_walk(t->folder.path) != kFolders * (kImagesPerFolder + kCopiesPerFolder)) {
            state.SkipWithError("the walk missed an output");
            return;
        }
        const clock::time_point walked = clock::now();
        if (!t->rerun(state, 0))
            return;
        walk_seconds += std::chrono::duration<double>(walked - start).count();
        run_seconds += std::chrono::duration<double>(clock::now() - walked).count();
    }
    state.counters["walk_ms"] = 1000 * walk_seconds / double(state.iterations());
    state.counters["rerun_ms"] = 1000 * run_seconds / double(state.iterations());
    state.counters["ratio"] = run_seconds / walk_seconds;
}
BENCHMARK(BM_assetmill_up_to_date_against_stat_walk)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
