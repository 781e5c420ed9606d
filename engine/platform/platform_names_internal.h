// platform_names_internal.h: helpers shared by the platform's file sources.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace jx {

namespace jxplatform::detail {

// Why the calling thread's last file operation failed (last_file_error).
inline thread_local int t_file_error = 0;

// Starts an operation: nothing has failed yet.
inline void clear_error()
{
    t_file_error = 0;
}

// Records why the operation fails; the first reason stays (what a failure
// sets off, such as removing a temporary file, does not replace it).
inline void fail(int error)
{
    if (t_file_error == 0)
        t_file_error = error;
}

// Copies a path for the system; false when it holds a zero byte or is empty.
bool system_path(std::string_view path, std::string& out);

// The folder part of a path ("." for a bare name; "/" for "/name"), and the
// last component without trailing '/'.
void split_leaf(const std::string& path, std::string& folder, std::string& leaf);

// Opens name (a system path) without waiting on it: a named pipe without a
// writer (or, for writing, without a reader), a terminal or a device would
// hold a plain open or its first read for ever. For reading (regular_only) anything but a
// regular file is refused; for writing a named pipe is refused too, whose
// writes would wait on a reader (the modes that read as well would be their
// own reader), while a device such as /dev/null is written. errno is ENXIO
// for such a refusal, EISDIR for a folder. The descriptor blocks again once
// it is known to be what the caller reads or writes.
int open_without_waiting(const std::string& name, int flags, bool regular_only, mode_t mode = 0);

// What resolving a path found.
enum class resolved { missing, existing, new_leaf };

// Resolves a path as resolve_existing (allow_new_leaf false) or
// resolve_for_create (true) do; info is the status of an existing entry.
// A path that exists as given costs one stat; the case-insensitive walk runs
// only on a miss.
resolved resolve_path(std::string_view path, bool allow_new_leaf, std::string& out, struct stat& info);

// Forgets what the name cache knows about one folder (after a change).
void forget_folder(const std::string& folder);

// Identity and change times of a folder, which tell whether cached names are
// still those on disk.
struct folder_stamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const folder_stamp& o) const;
};

// One change this process makes in a folder: made right before the change,
// finished right after it. From one to the other the folder's lookups and
// other changes (of every thread) wait, so when the name cache holds the
// folder and nothing outside this process changed it since its names were
// last known, the cached names are kept (with the new name added): writing
// many new files into one folder, from any number of threads, never rescans
// it. Any other change drops them. Nothing but the change itself may run in
// between (no lookup: it would wait for itself).
class folder_change {
public:
    explicit folder_change(std::string folder);
    ~folder_change();  // ends the folder's turn when Finish was not called
    folder_change(const folder_change&) = delete;
    folder_change& operator=(const folder_change&) = delete;
    // After the change; new_name is the entry it made (empty: none).
    void Finish(std::string_view new_name);

private:
    std::string folder_;
    std::unique_lock<std::mutex> turn_;
    bool cached_ = false;
    folder_stamp before_;
};

// How many times a folder was read for the name cache since the start (the
// tests watch it).
uint64_t folder_scans();

// ASCII-only lower case of one byte.
inline char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name with every ASCII letter in lower case.
inline std::string folded(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        c = fold(c);
    return out;
}

}  // namespace jxplatform::detail

}  // namespace jx
