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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jx {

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
// last-write time and, as cp gives a new file, the source's permissions
// masked by the umask (the set-user-ID, set-group-ID and sticky bits
// dropped). Written under a temporary name in the target's folder and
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

// What tells one state of a file or folder from another: its last-write and
// status-change times (the Windows unit), its size and where it lies (device
// and inode). A file written to, replaced by another (renamed over it),
// touched or removed has another identity; one only read keeps it.
struct file_identity {
    bool exists = false;
    bool folder = false;
    uint64_t last_write_time = 0;  // as last_write_time gives it, for folders too
    uint64_t change_time = 0;
    int64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;

    bool operator==(const file_identity&) const = default;
};

// The identity of the file or folder a path names (symbolic links
// followed); exists false when it names nothing.
file_identity identity_of(std::string_view path);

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
    int error_ = 0;  // why it failed, for the calls that follow (on any thread)
    int refused_error_ = 0;  // the write refusal of the tests, when it applies
    uint64_t refused_after_ = 0;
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

// ---- Private files -----------------------------------------------------------------
// What a program keeps for itself in a tree it writes (such as the records of
// what its outputs were made from) is read and appended to only as a private
// file: a regular file that its name alone reaches, not through a symbolic
// link and without another name (hard link) elsewhere. Nothing else under
// that name is opened, so no link planted in the tree sends a read or a
// write outside it; write_file, whose rename replaces the name itself, puts
// a private file in place of anything but a folder.

enum class private_file {
    read,         // read whole
    missing,      // no entry of that name
    not_private,  // a symbolic link, a folder, a named pipe, a socket, a device, or a file of several names
    failed,       // could not be read (last_file_error tells why)
};

// Reads the private file at path into out (emptied first).
private_file read_private_file(std::string_view path, std::string& out);

// Appends size bytes to the private file at path. False when there is none
// (ENOENT), when what the name holds is not one (ELOOP for a symbolic link,
// EISDIR for a folder, EMLINK for a file of several names, ENXIO for anything
// else), or when the bytes cannot be written whole.
bool append_private_file(std::string_view path, const void* data, uint64_t size);

// ---- Errors ------------------------------------------------------------------------

// Why the calling thread's last operation of this section of files (not the
// names and folders above it, except create_folder and remove_folder) failed:
// the system's error number, such as ENOSPC or EIO; ENOENT for a name that
// does not resolve, EISDIR for a folder opened or written as a file; 0 after
// an operation that succeeded or failed for no reason the system gave (a
// read that meets the end of the file, a refused name). Every operation
// sets it, so it is read right after the call. A replacement keeps the
// reason its writes failed for its later calls, on whatever thread they come.
int last_file_error();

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

// Makes the whole-file writes (write_file, copy_file, file_replacement)
// whose target's file name is name (ASCII case ignored) meet a test's event,
// until destroyed: before_write (when given) is called as such a write
// begins, before it writes anything; with error not 0 the write then fails
// with that error number (errno) once refuse_after bytes are written, as a
// full disk (ENOSPC) or a failing one (EIO) fails it, and the old file stays.
struct write_seam_rule {
    std::string name;
    int error = 0;
    uint64_t refuse_after = 0;
    std::function<void()> before_write{};
};

class scoped_write_seam {
public:
    explicit scoped_write_seam(write_seam_rule rule);
    ~scoped_write_seam();
    scoped_write_seam(const scoped_write_seam&) = delete;
    scoped_write_seam& operator=(const scoped_write_seam&) = delete;

private:
    write_seam_rule* seam_ = nullptr;
    write_seam_rule* previous_ = nullptr;
};

// Makes the reads of one existing file (found by its identity, so under any
// name and through any stream or copy) fail with the error number error once
// they reach byte after: the bytes before it are read, as when a disk fails
// in the middle of a file. Until destroyed.
struct read_refusal;

class scoped_read_refusal {
public:
    scoped_read_refusal(std::string_view file, int error, uint64_t after = 0);
    ~scoped_read_refusal();
    scoped_read_refusal(const scoped_read_refusal&) = delete;
    scoped_read_refusal& operator=(const scoped_read_refusal&) = delete;

private:
    read_refusal* refusal_ = nullptr;
    read_refusal* previous_ = nullptr;
};

// Makes the writes of files in one folder and below it (whole-file writes,
// replacements and copies, judged by the folder the file is written in)
// fail with the error number error once a file reaches byte after, as a
// full disk (ENOSPC) or a failing one (EIO) does; the file then stays as it
// was. Making files and folders, and the streams of the log, are not
// refused. Until destroyed.
struct write_refusal;

class scoped_write_refusal {
public:
    scoped_write_refusal(std::string_view folder, int error, uint64_t after = 0);
    ~scoped_write_refusal();
    scoped_write_refusal(const scoped_write_refusal&) = delete;
    scoped_write_refusal& operator=(const scoped_write_refusal&) = delete;

private:
    write_refusal* refusal_ = nullptr;
    write_refusal* previous_ = nullptr;
};

}  // namespace jxplatform

}  // namespace jx
