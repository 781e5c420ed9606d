// assetmill_bench_run.h: one whole assetmill run for a benchmark, in the
// benchmark's folder (its working folder for the run, where "jx.log" lands)
// with a configuration file of that folder; the log is not echoed.
#pragma once

#include <filesystem>
#include <string>

#include "assetmill_run.h"
#include "assetmill_run_state.h"
#include "../bench_folder.h"

namespace jxbench {

// False when the run did not end normally; its counters (error_count and
// the others) tell what it did.
inline bool run_assetmill(const std::filesystem::path& folder, const std::string& config)
{
    const working_folder inside(folder);
    assetmill_reset_run_state();
    const char* argv[] = {"assetmill", config.c_str(), nullptr};
    assetmill_run_options options;
    options.console = false;
    return assetmill_run(2, argv, options) == 0;
}

}  // namespace jxbench
