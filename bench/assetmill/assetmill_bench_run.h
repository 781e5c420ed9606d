// assetmill_bench_run.h: one whole assetmill run for a benchmark, in the
// benchmark's folder (its working folder for the run, where "jx.log" lands)
// with a configuration file of that folder; the log is not echoed.
#pragma once

#include <filesystem>
#include <string>

#include "assetmill_run.h"
#include "assetmill_run_state.h"
#include "../bench_folder.h"

using namespace jx;

namespace jxbench {

// The text of a configuration with one "default" folder pair, in/ into
// ./base/out/, of the given recursion depth and file types, and one texture
// setting for the regular expression; setting and config add member lines
// (such as "<[bool][compress_file][false]>\n") to the setting and to the
// configuration itself.
inline std::string one_pair_config(unsigned recurse_level, const std::string& file_types, const std::string& regex,
                                   const std::string& setting = "", const std::string& config = "")
{
    return "<[file][][]\n<[jx_config][][]\n"
           "<[string8][base_output_folder][./base/]>\n"
           "<[list_jx_config_folderpair][folder_pairs][]\n"
           "<[jx_config_folderpair][element][0]\n"
           "<[string8][input_folder][in/]>\n"
           "<[string8][output_folder][out/]>\n"
           "<[string8][type][default]>\n"
           "<[uint32][recurse_level][" + std::to_string(recurse_level) + "]>\n"
           "<[list_string8][file_types][" + file_types + "]>\n"
           "<[list_jx_config_texture_settings][texture_settings][]\n"
           "<[jx_config_texture_settings][element][0]\n"
           "<[list_string8][regex][" + regex + "]>\n" +
           setting + ">\n>\n>\n>\n" + config + ">\n>\n";
}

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
