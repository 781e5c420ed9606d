// platform_process.h: running another program and the private scratch folders
// it works in. A program is started from an argument vector (never through a
// shell, so no text of a file name can change what runs), its standard input
// reads nothing, its standard output and error are discarded, and the caller
// waits for it to end.
// Standard types only; the POSIX calls live in platform_process.cpp.
#pragma once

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
// action of SIGXFSZ (which this process may ignore).
process_result run_process(const std::string& executable, const std::vector<std::string>& arguments,
                           std::string_view working_folder);

// True when path names a regular file this process may execute.
bool is_executable_file(std::string_view path);

// The absolute path of the running program; false (out empty) when the
// system does not tell it.
bool executable_path(std::string& out);

// ---- Scratch folders ---------------------------------------------------------------

// A folder only this user can enter (mode 0700), made with a unique name
// beginning with prefix under the system temporary folder, and removed with
// everything in it when the object is destroyed. Links inside are removed,
// never followed.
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

private:
    std::string path_;
};

}  // namespace jxplatform

}  // namespace jx
