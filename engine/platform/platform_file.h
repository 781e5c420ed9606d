// platform_file.h: files and folders as the engine expects them of Windows:
// names of existing entries found regardless of ASCII case, patterns such as
// "*.png" matched regardless of case, listings in byte order, copies that
// keep the source's last-write time, last-write times in the Windows unit,
// whole-file writes through a temporary name and a rename, folders that
// cannot be opened as files. Reads open regular files only: a named pipe, a
// socket or a device is refused at once, never waited on.
// Standard types only; every POSIX and C file call of the engine is here.
//
// Paths are UTF-8 with '/' as separator, relative to the working folder or
// absolute. A path holding a zero byte names nothing and every operation
// fails on it. New files and folders get their name exactly as given; an
// existing entry whose name differs only in ASCII case is used instead.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace jxplatform {

// ---- Names -------------------------------------------------------------------

// other: a named pipe, a socket or a device, which no read opens.
enum class entry_kind { missing, file, folder, other };

// Finds an existing file or folder: the literal path first, then component by
// component ignoring ASCII case (what a run resolves is cached). actual gets
// the path as it exists on disk. False when nothing matches.
bool resolve_existing(std::string_view path, std::string& actual);

// The path under which a new entry is made: the existing entry when one
// matches (as resolve_existing), else the resolved parent folder plus the
// last component exactly as given. False when the parent does not exist.
bool resolve_for_create(std::string_view path, std::string& actual);

// What the path names (symbolic links followed), or missing.
entry_kind entry_type(std::string_view path);

// The absolute path of a folder as the system reaches it, for comparing
// folders: the part that exists with every link, "." and ".." resolved and
// its names spelled as on disk (found as resolve_existing finds them); the
// components that do not exist yet follow as given, "." dropped and ".."
// taking back the missing component before it. No trailing '/' (except for
// "/" itself). False for an empty path or one in which an existing
// component is not a folder.
bool absolute_folder_path(std::string_view path, std::string& out);

// True when name matches the Windows-style pattern: '*' any run of
// characters, '?' one character, ASCII letters without regard to case.
// "*.*" matches every name.
bool wildcard_match(std::string_view pattern, std::string_view name);

// ---- Folders -------------------------------------------------------------------

// Identity of an existing folder (device and inode), so that walks can tell a
// folder reached again through a link. False when path is not a folder.
bool folder_identity(std::string_view path, uint64_t& device, uint64_t& inode);

// Creates one folder (the parent must exist). True when it was made now or a
// folder of that name exists (another thread may have just made it).
bool create_folder(std::string_view path);

// Removes an empty folder.
bool remove_folder(std::string_view path);

struct folder_entry {
    std::string name;     // as on disk, UTF-8
    bool folder = false;  // true for a folder (or a link to one)
};

// The entries of folder whose names match pattern (wildcard_match), without
// "." and ".." and the temporary files of whole-file writes, sorted by
// unsigned byte values (a prefix first). False, with out empty, when the
// folder cannot be read; error (when given) then holds the system's error
// number: ENOENT or ENOTDIR when there is no such folder, else why the
// system refused to list it (EACCES, ENOMEM, EMFILE, EIO, ...).
bool list_folder(std::string_view folder, std::string_view pattern,
                 std::vector<folder_entry>& out, int* error = nullptr);

// Removes the temporary files that whole-file writes of a process which no
// longer runs left in folder (a run killed in the middle of a write); those
// of a running process, this one included, stay, and so does every other
// name. The number of files removed (0 when the folder cannot be read).
uint64_t remove_stale_temporaries(std::string_view folder);

// ---- Files ---------------------------------------------------------------------

// Deletes a file (never a folder).
bool remove_file(std::string_view path);

// Copies a file, overwriting an existing target; the copy gets the source's
// last-write time. Written under a temporary name in the target's folder and
// renamed into place, so a failed copy leaves the target as it was. A source
// that is not a regular file fails at once.
bool copy_file(std::string_view from, std::string_view to);

// Size of a regular file in bytes; -1 when it cannot be opened (folders,
// named pipes, sockets and devices included).
int64_t file_size(std::string_view path);

// Last-write time in 100-nanosecond units since 1601-01-01 UTC; 0 when the
// path is not a file that exists.
uint64_t last_write_time(std::string_view path);

// Converts a POSIX time to the Windows unit (0 before 1601).
uint64_t windows_file_time(int64_t seconds, int64_t nanoseconds);

// Sets the last-write time of an existing file (the Windows unit, as
// last_write_time gives it; the last-access time stays). False when the path
// is not a file that exists or the time cannot be set.
bool set_last_write_time(std::string_view path, uint64_t windows_time);

// Replaces the whole file with size bytes: written under a temporary name in
// the same folder, then renamed into place. On failure the old file stays.
bool write_file(std::string_view path, const void* data, uint64_t size);

// A file replaced whole but written in pieces, for content too large to
// hold at once: as write_file, it goes under a temporary name beside the
// target and is renamed into place by commit; one that is not committed is
// removed, and the old file stays.
class file_replacement {
public:
    file_replacement() = default;
    ~file_replacement();
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;

    // Makes the temporary file beside path's target (as write_file finds
    // it); false when there is no such folder or the target is a folder.
    bool open(std::string_view path);
    // Appends n bytes; false (the file is then never committed) when they
    // cannot be written.
    bool append(const void* data, uint64_t n);
    // Writes n bytes at position, over bytes appended before (anything else
    // fails the file, as a failed write does).
    bool write_at(uint64_t position, const void* data, uint64_t n);
    // Closes the file and renames it into place; false, with the old file
    // left, when a write failed or the rename fails.
    bool commit();

private:
    void drop();

    int fd_ = -1;
    bool failed_ = false;
    uint64_t size_ = 0;
    bool keep_mode_ = false;  // the replaced file's permissions are kept
    uint32_t mode_ = 0;
    std::string temporary_;
    std::string target_;
};

// ---- Streams ---------------------------------------------------------------------

enum class open_mode {
    read,               // "rb"
    write,              // "wb": create or truncate
    write_text,         // "wt": create or truncate; LF line ends
    append_text,        // "a+t": append and read; LF line ends
    read_write,         // "r+b": an existing file
    create_read_write,  // "w+b": create or truncate
};

// Opens a stream; null when the file cannot be opened or is a folder. No
// open waits: for reading (read, read_write) the file must be a regular one
// (a named pipe, a socket or a device is refused, errno ENXIO); the modes
// that create refuse a named pipe (ENXIO) and write to a device.
std::FILE* open_stream(std::string_view path, open_mode mode);

// Closes a stream; null is ignored.
void close_stream(std::FILE* stream);

// Reads up to n bytes; the count read.
uint64_t read_stream(std::FILE* stream, void* destination, uint64_t n);

// Reads up to n bytes from an absolute position of the stream's file,
// neither using nor moving the stream's position (so several threads may
// read pieces of one stream at once); the count read.
uint64_t read_stream_at(std::FILE* stream, uint64_t position, void* destination, uint64_t n);

// Writes n bytes; the count written.
uint64_t write_stream(std::FILE* stream, const void* data, uint64_t n);

// Hands what the stream buffers to the system; false for null or on failure.
bool flush_stream(std::FILE* stream);

// Size of the stream's file in bytes (the position moves to the end); -1 on
// failure.
int64_t stream_size(std::FILE* stream);

// Moves to an absolute position; false on failure.
bool seek_stream(std::FILE* stream, uint64_t position);

// ---- Test seams ------------------------------------------------------------------

// Makes list_folder refuse one existing folder (found by its identity, so
// under any spelling of its path) with the error number error, as the system
// would for a folder it will not list, until destroyed.
struct listing_refusal;

class scoped_listing_refusal {
public:
    scoped_listing_refusal(std::string_view folder, int error);
    ~scoped_listing_refusal();
    scoped_listing_refusal(const scoped_listing_refusal&) = delete;
    scoped_listing_refusal& operator=(const scoped_listing_refusal&) = delete;

private:
    listing_refusal* refusal_ = nullptr;
    listing_refusal* previous_ = nullptr;
};

}  // namespace jxplatform
