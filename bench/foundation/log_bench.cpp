// The log's cost per line: 10,000 messages like the up-to-date lines of a
// converter run at verbose mode 2 ("  (file '%s' is up to date)\n" with a
// path), each expanded, prefixed, appended to "jx.log" and flushed. Runs in
// a temporary working folder without the console echo; the time of one
// iteration is that of all 10,000 lines.
#include <benchmark/benchmark.h>

#include <string>

#include "log.h"
#include "path.h"
#include "../bench_folder.h"

namespace {

constexpr int kLines = 10000;
constexpr jxstring_view kTag = "bench";

void BM_log_up_to_date_lines(benchmark::State& state)
{
    const jxbench::temporary_folder folder("jxlog-bench-");
    const jxbench::working_folder inside(folder.path);
    jxsysdebug::SetShowTag(false);
    jxsysdebug::SetColumnWidth(16);
    jxsysdebug::Setup(false, false);
    const jxpath output(jxstring_view("./base/out/terrain/region_07/ground_0042.ttx"));
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i)
            jxlog_info(kTag, "  (file '%s' is up to date)\n", output);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLines);
    jxsysdebug::Setup(false, false);  // leaves an empty jx.log behind
}
BENCHMARK(BM_log_up_to_date_lines)->Unit(benchmark::kMillisecond);

}  // namespace
