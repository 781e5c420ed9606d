// platform_process.h: running another program and the private scratch folders
// it works in. A program is started from an argument vector (never through a
// shell, so no text of a file name can change what runs), its standard input
// reads nothing, its standard output and error are discarded, and the caller
// waits for it to end.
// Standard types only; the POSIX calls live in platform_process.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jx {

namespace jxplatform {

// ---- Programs ----------------------------------------------------------------

enum class process_outcome {
    exited,         // ran to its end; exit_status holds its exit code
    not_started,    // the executable is missing, not executable, or the start failed
    killed,         // ended by a signal; exit_status holds the signal number
};

struct process_result {
    process_outcome outcome = process_outcome::not_started;
    int exit_status = -1;
};

// Runs executable (a path; no search of PATH) with arguments as argv[1...]
// (argv[0] is the executable), in working_folder when it is not empty, and
// waits for it. The child gets this process's environment, no other open
// file than its three standard streams, no blocked signal and the default
// action of SIGXFSZ and SIGPIPE (which this process may ignore). Once
// end_started_programs has run, nothing more is started (not_started).
process_result run_process(const std::string& executable, const std::vector<std::string>& arguments,
                           std::string_view working_folder);

// For a process about to end by a signal: ends (SIGKILL) and reaps every
// program that run_process waits for, then removes every private_temp_folder
// that still exists, with what it holds, so that no work of the process goes
// on and no scratch file stays behind; from then on run_process starts
// nothing. Async-signal-safe. A start under way on another thread is waited
// for (up to two seconds). Up to 1024 programs and 1024 folders at once are
// known to it; one beyond that is left to its own end.
void end_started_programs();

// True when path names a regular file this process may execute.
bool is_executable_file(std::string_view path);

// The absolute path of the running program; false (out empty) when the
// system does not tell it.
bool executable_path(std::string& out);

// ---- Scratch folders ---------------------------------------------------------------

// What a search for the scratch folders of ended runs removed.
struct temp_sweep {
    std::string folder;     // where it looked (temp_folder_base); empty when no search was made
    uint64_t removed = 0;   // folders removed, with what they held
};

// The folder scratch folders are made in: TMPDIR when that is an absolute
// path, else /tmp; without a trailing '/'.
std::string temp_folder_base();

// Removes, with what they hold, the scratch folders of prefix that processes
// which no longer run left in temp_folder_base() (a run killed by SIGKILL
// cannot remove its own). A folder is removed only when it is a real folder
// (not a link) of this user that no one else may enter, named as a scratch
// folder of prefix, and either
//   - it holds its owner's lock and that lock is free: its owner has ended
//     (a folder named for this process is never touched); or
//   - it holds no lock and has not changed for a day: a folder of the older
//     naming (prefix and six letters or digits), or one whose owner was
//     killed while making it.
// Every other name stays, and so does what a link inside points to. An empty
// prefix searches nothing.
temp_sweep remove_abandoned_temp_folders(std::string_view prefix);

// A folder only this user can enter (mode 0700), made under
// temp_folder_base() with a unique name, prefix, this process's id, '-' and
// six random letters or digits, and removed with everything in it (folders
// inside down to 16 levels) when the object is destroyed. Links inside are
// removed, never followed. While it exists it holds a lock (the file
// ".owner" in it), which tells a later run's remove_abandoned_temp_folders
// that its owner still runs. Before its first folder of a prefix (in that
// temporary folder) the process removes what ended runs left there
// (swept()).
class private_temp_folder {
public:
    // Creates the folder; path() is empty when that failed.
    explicit private_temp_folder(std::string_view prefix);
    ~private_temp_folder();
    private_temp_folder(const private_temp_folder&) = delete;
    private_temp_folder& operator=(const private_temp_folder&) = delete;

    bool valid() const { return !path_.empty(); }
    // Absolute path without a trailing '/'.
    const std::string& path() const { return path_; }
    // What the search made before this folder removed; for every folder of
    // the prefix but the first, nothing (folder empty).
    const temp_sweep& swept() const { return swept_; }

private:
    std::string path_;
    temp_sweep swept_;
    long slot_ = -1;  // where end_started_programs finds it; -1: not there
    int lock_ = -1;   // the owner's lock; -1: the file system gave none
};

}  // namespace jxplatform

}  // namespace jx
