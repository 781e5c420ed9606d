// assetmill_run.h: one whole conversion run, from the start of the engine
// services to the summary: banner, configuration read and checks, base
// output folder, one thread pool per folder pair with at most L folder jobs
// at a time (the next one starts as soon as one ends), summary, clean-up of
// the empty folders the run made, and the error notice.
// Uses foundation (log, modules, files, threads), reflect (property files,
// the self-test types it registers first, the node-file module), the
// configuration types and the folder jobs.
// The run starts two engine modules: the timer "jxsystimer" and the
// node-file module "jxfile".
#pragma once

#include "assetmill_config.h"
#include "assetmill_config_checks.h"
#include "assetmill_converters.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"

namespace jx {

struct assetmill_run_options {
    // The converters the folder jobs dispatch to.
    const assetmill_converter_table* converters = &assetmill_builtin_converters();
    // Echo the log on standard output.
    bool console = true;
};

// The default configuration file, in the working folder.
constexpr const char* kDefaultConfigFile = "assetmill_config.jxc";

// The whole run; arguments as main gets them (the first, when present, names
// the configuration file). Errors show in the log, the summary and the notice;
// the result is the error count the summary shows (0 for a clean run). A log
// file that could not be written (jxsysdebug::FileFailure) is one of them,
// counted just before the summary.
uint32 assetmill_run(int argc, const char* const* argv, const assetmill_run_options& options = {});

// The folders of a pair: its input folder, then (recurse_level > 0) every
// folder below it down to that depth, pre-order, except those whose path
// contains "__" or "/_" or ends in "/tex/" (each told with an information
// line naming the rule, the folders below one already told excepted; a "tex"
// folder beside another spelling of its name is walked), and those whose path
// is too long for the system or whose name is not UTF-8 (with everything
// below them; each reported with a counted error line, "(folder '%s' skipped:
// its name is not UTF-8 text. errors=%u)" for the second). A folder of the
// walk that the system would not list (the input folder too) is left out,
// with what its listing would have found below it, and named with a counted
// error line (report_unreadable_folder), unless the rules leave it out.
jxlist<jxpath> list_pair_folders(const jx_config_folderpair& pair);

// Checks and normalises the configuration as read (texture setting types,
// the '/' an input or output folder lacks); false when the run must go
// straight to the summary: a bad folder type, no file types or one that is
// not an extension, a bad texture setting type, an output folder that is
// absolute or climbs out of the base output folder, or an output folder that
// is the input folder, lies inside it or holds it. Names every mistake of
// every pair (a pair whose input folder is missing or is a file gets that
// line alone) before it returns; source gives the lines that name a pair.
bool check_configuration(jx_config& config, const config_source& source = {});

// The banner lines, in order, as they are logged.
jxlist<jxstring_view> assetmill_banner();

}  // namespace jx
