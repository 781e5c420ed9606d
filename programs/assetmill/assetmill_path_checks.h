// assetmill_path_checks.h: the run's checks on paths: names too long for the
// system and outputs whose name a folder takes, which are reported, counted
// and skipped, folder pairs whose input and output folders overlap, which
// are refused before any conversion, folders the system would not list, and
// whether a folder lies within another.
// Uses foundation (paths, files, log) and the configuration types.
#pragma once

#include <string>

#include "assetmill_config.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"

namespace jx {

// Longest path a log line shows whole; longer ones are shortened in the
// middle so that a line naming two of them stays within the 1023 characters
// the log writes of a message, count included.
constexpr uint64 kMaxLoggedPathUnits = 400;

// The path's units as a map key (case kept: fold the path first where case
// must not count).
std::u16string path_key(const jxpath& path);

// The path for a log line: itself when it has at most kMaxLoggedPathUnits
// units, else its start, "...", and its end (the end, with the file name,
// being the longer part), kMaxLoggedPathUnits units in all.
jxpath shortened_for_log(const jxpath& path);

// True when the system refuses path for its length; then one counted error
// line names it: "(%s '%s' skipped: its path is longer than 1023
// characters. errors=%u)\n" with what ("file" or "folder") and the path.
bool skip_for_length(const char* what, const jxpath& path);

// True when the system refuses input or output (the file's output path) for
// its length; then one counted error line names the input (and the output
// when that is the long one).
bool skip_file_for_length(const jxpath& input, const jxpath& output);

// Names a folder that the system would not list (no permission, no memory,
// too many open files, an I/O error), whose files are then not converted:
// one counted error line, "(cannot read folder '%s': %s. errors=%u)\n" with
// the folder and the system's words.
void report_unreadable_folder(const jxsysfile_unreadable_folder& folder);

// True when output names an existing folder, so that nothing can be written
// under its name; then one counted error line names the file and the output:
// "(file '%s' skipped: its output '%s' is a folder. errors=%u)\n".
bool skip_for_folder_output(const jxpath& input, const jxpath& output);

// How a pair's input folder and output folder lie to each other, taken as
// the system reaches them (links, "." and "..", the case of existing names).
enum class folder_overlap {
    apart,                // neither lies inside the other
    same,                 // one folder
    output_inside_input,  // each run would convert its own outputs again
    input_inside_output,
};

// The relation of an existing input folder to an output folder that may not
// exist yet. apart when either path cannot be resolved (a file in the way,
// or a path too long: the run reports those where it meets them).
folder_overlap overlap_of(const jxpath& input, const jxpath& output);

// True when folder is base or lies below it, both taken as the system reaches
// them; true too when either cannot be resolved (a file in the way, or a path
// too long: the run reports those where it meets them).
bool lies_within(const jxpath& folder, const jxpath& base);

// False after one counted error line when output is the folder input, lies
// inside it, or holds it; true when they lie apart (or cannot be resolved).
bool check_folders_apart(const jxpath& input, const jxpath& output);

// The pair check: false after one counted error line when the pair's output
// folder (the base output folder followed by the pair's) is its input folder,
// lies inside it, or holds it.
bool check_pair_folders_apart(const jx_config& config, const jx_config_folderpair& pair);

}  // namespace jx
