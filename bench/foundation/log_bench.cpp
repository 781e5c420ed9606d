// The log's cost per line: 10,000 messages like the up-to-date lines of a
// converter run at verbose mode 2 ("  (file '%s' is up to date)\n" with a
// path), each expanded, prefixed, appended to "jx.log" and flushed. Runs in
// a temporary working folder, without the console echo (0) and with it (1,
// standard output sent to /dev/null meanwhile, as a program's output that
// goes to a file); the time of one iteration is that of all 10,000 lines.
// BM_log_lines_in_pieces: 10,000 lines of a texture conversion, each logged
// in three messages as the converter does, by 1 thread or shared among 4
// (whose lines then wait for each other's open lines), without the echo.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "jx/foundation/log.h"
#include "jx/foundation/path.h"
#include "../bench_folder.h"

using namespace jx;

namespace {

constexpr int kLines = 10000;
constexpr jxstring_view kTag = "bench";

void BM_log_up_to_date_lines(benchmark::State& state)
{
    const bool console = state.range(0) != 0;
    const jxbench::temporary_folder folder("jxlog-bench-");
    const jxbench::working_folder inside(folder.path);
    std::fflush(stdout);
    const int saved_output = dup(STDOUT_FILENO);
    if (console) {
        const int null_output = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null_output, STDOUT_FILENO);
        close(null_output);
    }
    jxsysdebug::SetShowTag(false);
    jxsysdebug::SetColumnWidth(16);
    jxsysdebug::Setup(console, false);
    const jxpath output(jxstring_view("./base/out/terrain/region_07/ground_0042.ttx"));
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i)
            jxlog_info(kTag, "  (file '%s' is up to date)\n", output);
    }
    jxsysdebug::Setup(false, false);  // leaves an empty jx.log behind
    std::fflush(stdout);
    dup2(saved_output, STDOUT_FILENO);
    close(saved_output);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
    state.counters["console"] = console ? 1 : 0;
}
BENCHMARK(BM_log_up_to_date_lines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_log_lines_in_pieces(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const jxbench::temporary_folder folder("jxlog-bench-");
    const jxbench::working_folder inside(folder.path);
    jxsysdebug::SetShowTag(false);
    jxsysdebug::SetColumnWidth(16);
    jxsysdebug::Setup(false, false);
    const jxpath input(jxstring_view("./base/in/terrain/region_07/ground_0042.dds"));
    const auto log_lines = [&input](int lines) {
        for (int i = 0; i < lines; ++i) {
            jxlog_info(kTag, "  ttx '%s':  size=%ux%u  c=%u  nummip=%u  ", input, 256u, 256u, 3u, 9u);
            jxlog_info(kTag, "(low quality mipmap generation!)  ");
            jxlog_info(kTag, "\n");
        }
    };
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(log_lines, kLines / threads);
        for (std::thread& worker : workers)
            worker.join();
    }
    jxsysdebug::Setup(false, false);  // leaves an empty jx.log behind
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
}
BENCHMARK(BM_log_lines_in_pieces)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
