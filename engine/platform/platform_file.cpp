#include "jx/platform/platform_file.h"
#include "jx/platform/platform_names_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jx {

namespace jxplatform {

struct listing_refusal {
    dev_t device = 0;
    ino_t inode = 0;
    int error = 0;
};

struct read_refusal {
    dev_t device = 0;
    ino_t inode = 0;
    int error = 0;
    uint64_t after = 0;
};

struct write_refusal {
    std::string folder;  // absolute, as the system reaches it, no trailing '/'
    int error = 0;
    uint64_t after = 0;
};

int detail::open_without_waiting(const std::string& name, int flags, bool regular_only, mode_t mode)
{
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    struct stat info {};
    int refused = 0;
    if (fstat(fd, &info) != 0)
        refused = errno;
    else if (S_ISDIR(info.st_mode))
        refused = EISDIR;
    else if (regular_only ? !S_ISREG(info.st_mode) : S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))
        refused = ENXIO;
    else if (const int status = fcntl(fd, F_GETFL); status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        refused = errno;
    if (refused != 0) {
        ::close(fd);
        errno = refused;
        return -1;
    }
    return fd;
}


namespace {

using detail::folder_change;
using detail::open_without_waiting;
using detail::forget_folder;
using detail::resolved;
using detail::split_leaf;

// Names of the temporary files of whole-file writes.
constexpr char kTemporaryPrefix[] = ".jxtmp-";

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600;

using detail::clear_error;
using detail::fail;
using detail::t_file_error;

// Why a path that was looked up is missing: what the system says of the
// path as given (ENOENT, ENOTDIR, EACCES, ...).
int missing_error(std::string_view path)
{
    std::string name;
    struct stat info {};
    if (!detail::system_path(path, name) || ::stat(name.c_str(), &info) == 0)
        return ENOENT;  // found under another spelling, then gone
    return errno != 0 ? errno : ENOENT;
}

bool stat_file(const std::string& path, struct stat& info)
{
    return stat(path.c_str(), &info) == 0;
}

std::string folder_of(const std::string& path)
{
    std::string folder, leaf;
    split_leaf(path, folder, leaf);
    return folder;
}

std::string leaf_of(const std::string& path)
{
    std::string folder, leaf;
    split_leaf(path, folder, leaf);
    return leaf;
}

// An existing entry's name on disk and its status: one stat when the path
// exists as given.
bool stat_existing(std::string_view path, std::string& actual, struct stat& info)
{
    return detail::resolve_path(path, false, actual, info) == resolved::existing;
}

// Opens an existing entry with open_at(name): the path as given first, the
// case-insensitive lookup only when it is missing as given.
template <class Handle, class Open>
Handle open_existing(std::string_view path, Handle failed, Open open_at)
{
    std::string name;
    if (!detail::system_path(path, name))
        return failed;
    Handle handle = open_at(name);
    if (handle != failed || (errno != ENOENT && errno != ENOTDIR)) {
        if (handle == failed)
            fail(errno);
        return handle;
    }
    const int literal_error = errno;
    if (!resolve_existing(path, name)) {
        fail(literal_error);
        return failed;
    }
    handle = open_at(name);
    if (handle == failed)
        fail(errno);
    return handle;
}

// Where the refusal seam stops the writes of one file: the bytes from after
// on fail with error. No error: no limit.
struct write_limit {
    int error = 0;
    uint64_t after = UINT64_MAX;
};

// Writes size bytes that go to position of the file; false, with the reason
// recorded, when the system (or the limit) refuses some of them.
bool write_all(int fd, const void* data, uint64_t size, uint64_t position = 0, const write_limit& limit = {})
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        uint64_t allowed = size;
        if (limit.error != 0) {
            if (position >= limit.after) {
                fail(limit.error);
                return false;
            }
            allowed = std::min(size, limit.after - position);
        }
        const size_t chunk = allowed > (1u << 30) ? (1u << 30) : static_cast<size_t>(allowed);
        const ssize_t n = ::write(fd, p, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return false;
        }
        if (n == 0)
            return false;
        p += n;
        size -= static_cast<uint64_t>(n);
        position += static_cast<uint64_t>(n);
    }
    return true;
}

// The process whose whole-file write a temporary name belongs to
// ("<prefix><pid>-<n>", both decimal); false for any other name.
bool temporary_owner(const char* name, pid_t& pid)
{
    const size_t prefix = sizeof kTemporaryPrefix - 1;
    if (std::strncmp(name, kTemporaryPrefix, prefix) != 0)
        return false;
    const char* p = name + prefix;
    long long value = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && p - digits < 10)
        value = value * 10 + (*p++ - '0');
    if (p == digits || *p != '-' || value <= 0 || value > INT_MAX)
        return false;
    const char* counter = ++p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (p == counter || *p != '\0')
        return false;
    pid = static_cast<pid_t>(value);
    return true;
}

// The folder list_folder refuses for the tests, if any.
std::atomic<listing_refusal*> g_listing_refusal{nullptr};

// The file whose reads, and the folder whose file writes, the tests refuse.
std::atomic<read_refusal*> g_read_refusal{nullptr};
std::atomic<write_refusal*> g_write_refusal{nullptr};
// The test seam of whole-file writes, if any.
std::atomic<write_seam_rule*> g_write_seam{nullptr};

// How many of n bytes at position of the file open on descriptor may be
// read before the read refusal stops them (all, for any other file); error
// is then its error number, else 0.
uint64_t readable_before_refusal(int descriptor, uint64_t position, uint64_t n, int& error)
{
    error = 0;
    const read_refusal* refusal = g_read_refusal.load();
    struct stat info {};
    if (refusal == nullptr || fstat(descriptor, &info) != 0 || info.st_dev != refusal->device ||
        info.st_ino != refusal->inode || position + n <= refusal->after)
        return n;
    error = refusal->error;
    return position < refusal->after ? refusal->after - position : 0;
}

// Whether the write seam names target (as on disk), by its file name, ASCII
// case ignored.
bool seam_names(const write_seam_rule& seam, const std::string& target)
{
    return detail::folded(leaf_of(target)) == detail::folded(seam.name);
}

// The limit the tests put on a file written at target (as on disk), as its
// write begins: the write seam's when it names the file (its before_write
// called first), else the write refusal's when the file lies in its folder.
write_limit write_limit_of(const std::string& target)
{
    if (const write_seam_rule* seam = g_write_seam.load(); seam != nullptr && seam_names(*seam, target)) {
        if (seam->before_write)
            seam->before_write();
        if (seam->error != 0)
            return write_limit{seam->error, seam->refuse_after};
    }
    const write_refusal* refusal = g_write_refusal.load();
    std::string folder;
    if (refusal == nullptr || !absolute_folder_path(folder_of(target), folder))
        return {};
    const std::string& refused = refusal->folder;
    const bool inside = folder == refused ||
                        (folder.size() > refused.size() && folder.compare(0, refused.size(), refused) == 0 &&
                         (refused == "/" || folder[refused.size()] == '/'));
    return inside ? write_limit{refusal->error, refusal->after} : write_limit{};
}

// The error number the seam refuses a listing of folder (as on disk) with;
// 0 for a folder it does not name.
int refusal_of(const std::string& folder)
{
    const listing_refusal* refusal = g_listing_refusal.load();
    struct stat info {};
    if (refusal == nullptr || !stat_file(folder, info))
        return 0;
    return info.st_dev == refusal->device && info.st_ino == refusal->inode ? refusal->error : 0;
}

// Whether a process of that id runs (one of another user's counts too).
bool process_runs(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// A new, empty temporary file in folder, made with the permissions mode
// masked by the umask, as the system makes every new file. Its name starts
// with '.' so folder walks that skip dot-names never take it for content.
int create_temporary(const std::string& folder, std::string& name, mode_t mode = 0666)
{
    static std::atomic<uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder;
        if (name.back() != '/')
            name.push_back('/');
        name += kTemporaryPrefix + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            fail(errno);
            return -1;
        }
    }
    fail(EEXIST);
    return -1;
}

// Where a whole-file write goes: the existing file of that name (ignoring
// case) or a new name in the resolved folder. Fails for a folder. existing
// tells whether the target is there; info is then its status.
bool target_path(std::string_view path, std::string& target, struct stat& info, bool& existing)
{
    const resolved found = detail::resolve_path(path, true, target, info);
    if (found == resolved::missing) {
        fail(missing_error(path));
        return false;
    }
    existing = found == resolved::existing;
    if ((!target.empty() && target.back() == '/') || (existing && S_ISDIR(info.st_mode))) {
        fail(EISDIR);
        return false;
    }
    return true;
}

// Closes a temporary file and, when ok, renames it into place; otherwise,
// or when that fails, removes it. Whether the target was replaced.
bool finish_temporary(int fd, const std::string& temporary, const std::string& target, bool ok)
{
    if (::close(fd) != 0 && ok) {
        fail(errno);
        ok = false;
    }
    const std::string folder = folder_of(target);
    folder_change renaming(folder);
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        fail(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    renaming.Finish(ok ? leaf_of(target) : std::string());
    return ok;
}

// Writes size bytes (or the content of source_fd when it is not -1) under a
// temporary name beside target and renames it into place. With source_info
// (a copy) the file gets the source's times and, as cp gives a new file, the
// source's permissions masked by the umask; else it keeps the permissions of
// the file it replaces, when there is one.
bool replace_file(const std::string& target, const void* data, uint64_t size, int source_fd,
                  const struct stat* source_info, const struct stat* replaced)
{
    const std::string folder = folder_of(target);
    const write_limit limit = write_limit_of(target);
    std::string temporary;
    folder_change making_temporary(folder);
    const mode_t mode = source_info != nullptr ? (source_info->st_mode & 0777) : 0666;
    const int fd = create_temporary(folder, temporary, mode);
    making_temporary.Finish({});
    if (fd < 0)
        return false;
    bool ok = true;
    if (source_fd >= 0) {
        char buffer[1 << 16];
        uint64_t position = 0;
        for (;;) {
            int refused = 0;
            const uint64_t wanted = readable_before_refusal(source_fd, position, sizeof buffer, refused);
            if (wanted == 0) {
                fail(refused);
                ok = false;
                break;
            }
            const ssize_t n = ::read(source_fd, buffer, static_cast<size_t>(wanted));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
                ok = false;
                break;
            }
            if (n == 0)
                break;
            if (!write_all(fd, buffer, static_cast<uint64_t>(n), position, limit)) {
                ok = false;
                break;
            }
            position += static_cast<uint64_t>(n);
        }
    } else if (size > 0) {
        ok = write_all(fd, data, size, 0, limit);
    }
    if (ok && source_info) {
        const timespec times[2] = {source_info->st_atim, source_info->st_mtim};
        ok = futimens(fd, times) == 0;
        if (!ok)
            fail(errno);
    } else if (ok && replaced != nullptr && S_ISREG(replaced->st_mode)) {
        fchmod(fd, replaced->st_mode & 07777);
    }
    return finish_temporary(fd, temporary, target, ok);
}

}  // namespace

bool create_folder(std::string_view path)
{
    clear_error();
    std::string target;
    if (!resolve_for_create(path, target)) {
        fail(missing_error(path));
        return false;
    }
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    folder_change change(folder_of(target));
    bool made = ::mkdir(target.c_str(), 0777) == 0;
    // Another thread or process may have made the same folder a moment ago:
    // that is success as long as what exists now is a folder.
    struct stat info {};
    if (!made) {
        const int error = errno;
        made = error == EEXIST && ::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (!made)
            fail(error);
    }
    change.Finish(made ? leaf_of(target) : std::string());
    return made;
}

bool folder_identity(std::string_view path, uint64_t& device, uint64_t& inode)
{
    std::string actual;
    struct stat info {};
    if (!stat_existing(path, actual, info) || !S_ISDIR(info.st_mode))
        return false;
    device = static_cast<uint64_t>(info.st_dev);
    inode = static_cast<uint64_t>(info.st_ino);
    return true;
}

bool remove_folder(std::string_view path)
{
    clear_error();
    std::string actual;
    if (!resolve_existing(path, actual)) {
        fail(missing_error(path));
        return false;
    }
    while (actual.size() > 1 && actual.back() == '/')
        actual.pop_back();
    const bool removed = ::rmdir(actual.c_str()) == 0;
    if (!removed)
        fail(errno);
    if (removed) {
        forget_folder(folder_of(actual));
        forget_folder(actual);
    }
    return removed;
}

bool list_folder(std::string_view folder, std::string_view pattern,
                 std::vector<folder_entry>& out, int* error)
{
    out.clear();
    int ignored = 0;
    int& failure = error != nullptr ? *error : ignored;
    failure = 0;
    std::string actual;
    if (pattern.find('\0') != std::string_view::npos || !resolve_existing(folder, actual)) {
        failure = ENOENT;
        return false;
    }
    if (const int refused = refusal_of(actual); refused != 0) {
        failure = refused;
        return false;
    }
    DIR* dir = opendir(actual.c_str());
    if (dir == nullptr) {
        failure = errno;
        return false;
    }
    if (actual.back() != '/')
        actual.push_back('/');
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            // The end, or a listing the system broke off (an I/O error).
            failure = errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (std::strncmp(name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) == 0)
            continue;  // a whole-file write in progress, not yet a file
        if (!wildcard_match(pattern, name))
            continue;
        folder_entry item;
        item.name = name;
        if (entry->d_type == DT_DIR) {
            item.folder = true;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            item.folder = stat_file(actual + name, info) && S_ISDIR(info.st_mode);
        }
        out.push_back(std::move(item));
    }
    closedir(dir);
    if (failure != 0) {
        out.clear();
        return false;
    }
    // Byte order (std::string compares as unsigned char), never the
    // system's listing order.
    std::sort(out.begin(), out.end(),
              [](const folder_entry& a, const folder_entry& b) { return a.name < b.name; });
    return true;
}

uint64_t remove_stale_temporaries(std::string_view folder)
{
    std::string actual;
    if (!resolve_existing(folder, actual))
        return 0;
    DIR* dir = opendir(actual.c_str());
    if (dir == nullptr)
        return 0;
    if (actual.back() != '/')
        actual.push_back('/');
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
        pid_t pid = 0;
        if (temporary_owner(entry->d_name, pid) && !process_runs(pid))
            stale.push_back(actual + entry->d_name);
    }
    closedir(dir);
    uint64_t removed = 0;
    for (const std::string& path : stale)
        removed += ::unlink(path.c_str()) == 0 ? 1 : 0;
    if (removed > 0)
        forget_folder(actual);
    return removed;
}

bool remove_file(std::string_view path)
{
    clear_error();
    std::string actual;
    struct stat info {};
    if (!stat_existing(path, actual, info)) {
        fail(missing_error(path));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        fail(EISDIR);
        return false;
    }
    const bool removed = ::unlink(actual.c_str()) == 0;
    if (removed)
        forget_folder(folder_of(actual));
    else
        fail(errno);
    return removed;
}

bool copy_file(std::string_view from, std::string_view to)
{
    clear_error();
    const int source_fd = open_existing(
        from, -1, [](const std::string& name) { return open_without_waiting(name, O_RDONLY, true); });
    if (source_fd < 0)
        return false;
    struct stat info {};
    struct stat replaced {};
    bool existing = false;
    std::string target;
    bool ok = fstat(source_fd, &info) == 0;
    if (!ok)
        fail(errno);
    ok = ok && target_path(to, target, replaced, existing);
    if (ok)
        ok = replace_file(target, nullptr, 0, source_fd, &info, nullptr);
    ::close(source_fd);
    return ok;
}

int64_t file_size(std::string_view path)
{
    clear_error();
    std::string actual;
    struct stat info {};
    if (!stat_existing(path, actual, info)) {
        fail(missing_error(path));
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        fail(EISDIR);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {  // a named pipe or a device: no file to read
        fail(ENXIO);
        return -1;
    }
    // An unreadable file cannot be opened on Windows either.
    if (::access(actual.c_str(), R_OK) != 0) {
        fail(errno);
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

uint64_t windows_file_time(int64_t seconds, int64_t nanoseconds)
{
    if (seconds < -kEpochDifference)
        return 0;
    return static_cast<uint64_t>(seconds + kEpochDifference) * 10000000u +
           static_cast<uint64_t>(nanoseconds / 100);
}

uint64_t last_write_time(std::string_view path)
{
    std::string actual;
    struct stat info {};
    if (!stat_existing(path, actual, info) || S_ISDIR(info.st_mode))
        return 0;
    return windows_file_time(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

file_identity identity_of(std::string_view path)
{
    std::string actual;
    struct stat info {};
    file_identity identity;
    if (!stat_existing(path, actual, info))
        return identity;
    identity.exists = true;
    identity.folder = S_ISDIR(info.st_mode);
    identity.last_write_time = windows_file_time(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    identity.change_time = windows_file_time(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    identity.size = static_cast<int64_t>(info.st_size);
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.inode = static_cast<uint64_t>(info.st_ino);
    return identity;
}

bool set_last_write_time(std::string_view path, uint64_t windows_time)
{
    std::string actual;
    struct stat info {};
    if (!stat_existing(path, actual, info) || !S_ISREG(info.st_mode))
        return false;
    const uint64_t since_1601 = windows_time / 10000000u;
    timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(static_cast<int64_t>(since_1601) - kEpochDifference);
    times[1].tv_nsec = static_cast<long>(windows_time % 10000000u) * 100;
    return ::utimensat(AT_FDCWD, actual.c_str(), times, 0) == 0;
}

bool write_file(std::string_view path, const void* data, uint64_t size)
{
    clear_error();
    std::string target;
    struct stat replaced {};
    bool existing = false;
    if (!target_path(path, target, replaced, existing))
        return false;
    return replace_file(target, data, size, -1, nullptr, existing ? &replaced : nullptr);
}

file_replacement::~file_replacement()
{
    drop();
}

bool file_replacement::open(std::string_view path)
{
    clear_error();
    drop();
    error_ = 0;
    struct stat replaced {};
    bool existing = false;
    if (!target_path(path, target_, replaced, existing)) {
        error_ = t_file_error;
        return false;
    }
    keep_mode_ = existing && S_ISREG(replaced.st_mode);
    mode_ = static_cast<uint32_t>(replaced.st_mode & 07777);
    const write_limit limit = write_limit_of(target_);
    refused_error_ = limit.error;
    refused_after_ = limit.after;
    const std::string folder = folder_of(target_);
    folder_change making_temporary(folder);
    fd_ = create_temporary(folder, temporary_);
    making_temporary.Finish({});
    failed_ = false;
    size_ = 0;
    error_ = t_file_error;
    return fd_ >= 0;
}

bool file_replacement::append(const void* data, uint64_t n)
{
    clear_error();
    if (fd_ < 0 || failed_) {
        fail(error_);
        return false;
    }
    if (!write_all(fd_, data, n, size_, write_limit{refused_error_, refused_after_})) {
        failed_ = true;
        error_ = t_file_error;
        return false;
    }
    size_ += n;
    return true;
}

bool file_replacement::write_at(uint64_t position, const void* data, uint64_t n)
{
    clear_error();
    if (fd_ < 0 || failed_) {
        fail(error_);
        return false;
    }
    if (position > size_ || n > size_ - position) {
        failed_ = true;  // the file would not be what the caller meant
        return false;
    }
    if (refused_error_ != 0 && position + n > refused_after_) {
        failed_ = true;
        fail(refused_error_);
        error_ = t_file_error;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const size_t chunk = n > (1u << 30) ? (1u << 30) : static_cast<size_t>(n);
        const ssize_t written = ::pwrite(fd_, p, chunk, static_cast<off_t>(position));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written < 0)
                fail(errno);
            failed_ = true;
            error_ = t_file_error;
            return false;
        }
        p += written;
        position += static_cast<uint64_t>(written);
        n -= static_cast<uint64_t>(written);
    }
    return true;
}

bool file_replacement::commit()
{
    clear_error();
    if (fd_ < 0) {
        fail(error_);
        return false;
    }
    if (keep_mode_ && !failed_)
        fchmod(fd_, static_cast<mode_t>(mode_));
    // The reason of an append that failed (on whichever thread) comes first.
    fail(error_);
    const bool replaced = finish_temporary(fd_, temporary_, target_, !failed_);
    fd_ = -1;
    error_ = t_file_error;
    return replaced;
}

void file_replacement::drop()
{
    if (fd_ < 0)
        return;
    finish_temporary(fd_, temporary_, target_, false);
    fd_ = -1;
}

std::FILE* open_stream(std::string_view path, open_mode mode)
{
    // The C run time's mode strings as open flags, so that the open itself
    // cannot wait (fopen offers no such flag).
    const char* flags = "rb";
    int open_flags = O_RDONLY;
    bool creates = false;
    switch (mode) {
    case open_mode::read: break;
    case open_mode::write: flags = "wb"; open_flags = O_WRONLY | O_CREAT | O_TRUNC; creates = true; break;
    case open_mode::write_text: flags = "w"; open_flags = O_WRONLY | O_CREAT | O_TRUNC; creates = true; break;
    case open_mode::append_text: flags = "a+"; open_flags = O_RDWR | O_CREAT | O_APPEND; creates = true; break;
    case open_mode::read_write: flags = "r+b"; open_flags = O_RDWR; break;
    case open_mode::create_read_write: flags = "w+b"; open_flags = O_RDWR | O_CREAT | O_TRUNC; creates = true; break;
    }
    clear_error();
    int fd = -1;
    if (creates) {
        std::string target;
        struct stat replaced {};
        bool existing = false;
        if (!target_path(path, target, replaced, existing))
            return nullptr;
        folder_change change(folder_of(target));
        fd = open_without_waiting(target, open_flags, false, 0666);
        if (fd < 0)
            fail(errno);
        change.Finish(fd >= 0 ? leaf_of(target) : std::string());
    } else {
        fd = open_existing(path, -1, [open_flags](const std::string& name) {
            return open_without_waiting(name, open_flags, true);
        });
    }
    if (fd < 0)
        return nullptr;
    std::FILE* stream = fdopen(fd, flags);
    if (stream == nullptr) {
        fail(errno);
        ::close(fd);
    }
    return stream;
}

void close_stream(std::FILE* stream)
{
    if (stream)
        std::fclose(stream);
}

uint64_t read_stream(std::FILE* stream, void* destination, uint64_t n)
{
    clear_error();
    if (stream == nullptr || n == 0)
        return 0;
    int refused = 0;
    uint64_t wanted = n;
    if (g_read_refusal.load() != nullptr) {
        const off_t position = ftello(stream);
        wanted = readable_before_refusal(fileno(stream), position < 0 ? 0 : static_cast<uint64_t>(position), n,
                                         refused);
    }
    const size_t got = wanted > 0 ? std::fread(destination, 1, static_cast<size_t>(wanted), stream) : 0;
    if (got < wanted && std::ferror(stream))
        fail(errno);
    else if (got == wanted && refused != 0)
        fail(refused);
    return got;
}

uint64_t read_stream_at(std::FILE* stream, uint64_t position, void* destination, uint64_t n)
{
    if (stream == nullptr || position > static_cast<uint64_t>(INT64_MAX))
        return 0;
    clear_error();
    const int descriptor = fileno(stream);
    int refused = 0;
    const uint64_t wanted = readable_before_refusal(descriptor, position, n, refused);
    uint8_t* to = static_cast<uint8_t*>(destination);
    uint64_t done = 0;
    while (done < wanted) {
        const ssize_t got = pread(descriptor, to + done, static_cast<size_t>(wanted - done),
                                  static_cast<off_t>(position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(errno);
        if (got <= 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    if (done == wanted && refused != 0)
        fail(refused);
    return done;
}

uint64_t write_stream(std::FILE* stream, const void* data, uint64_t n)
{
    clear_error();
    if (stream == nullptr || n == 0)
        return 0;
    const size_t written = std::fwrite(data, 1, static_cast<size_t>(n), stream);
    if (written < n)
        fail(errno);
    return written;
}

bool flush_stream(std::FILE* stream)
{
    clear_error();
    if (stream == nullptr)
        return false;
    if (std::fflush(stream) == 0)
        return true;
    fail(errno);
    return false;
}

int64_t stream_size(std::FILE* stream)
{
    clear_error();
    if (stream == nullptr)
        return -1;
    if (fseeko(stream, 0, SEEK_END) != 0) {
        fail(errno);
        return -1;
    }
    const off_t position = ftello(stream);
    if (position < 0)
        fail(errno);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

bool seek_stream(std::FILE* stream, uint64_t position)
{
    clear_error();
    if (stream == nullptr || position > static_cast<uint64_t>(INT64_MAX))
        return false;
    if (fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0)
        return true;
    fail(errno);
    return false;
}

int last_file_error()
{
    return t_file_error;
}

scoped_listing_refusal::scoped_listing_refusal(std::string_view folder, int error)
    : refusal_(new listing_refusal), previous_(g_listing_refusal.load())
{
    std::string actual;
    struct stat info {};
    if (resolve_existing(folder, actual) && stat_file(actual, info)) {
        refusal_->device = info.st_dev;
        refusal_->inode = info.st_ino;
        refusal_->error = error;
    }
    g_listing_refusal.store(refusal_);
}

scoped_listing_refusal::~scoped_listing_refusal()
{
    g_listing_refusal.store(previous_);
    delete refusal_;
}

scoped_write_seam::scoped_write_seam(write_seam_rule rule)
    : seam_(new write_seam_rule(std::move(rule))), previous_(g_write_seam.load())
{
    g_write_seam.store(seam_);
}

scoped_write_seam::~scoped_write_seam()
{
    g_write_seam.store(previous_);
    delete seam_;
}

scoped_read_refusal::scoped_read_refusal(std::string_view file, int error, uint64_t after)
    : refusal_(new read_refusal), previous_(g_read_refusal.load())
{
    std::string actual;
    struct stat info {};
    if (resolve_existing(file, actual) && stat_file(actual, info)) {
        refusal_->device = info.st_dev;
        refusal_->inode = info.st_ino;
        refusal_->error = error;
        refusal_->after = after;
    }
    g_read_refusal.store(refusal_);
}

scoped_read_refusal::~scoped_read_refusal()
{
    g_read_refusal.store(previous_);
    delete refusal_;
}

scoped_write_refusal::scoped_write_refusal(std::string_view folder, int error, uint64_t after)
    : refusal_(new write_refusal), previous_(g_write_refusal.load())
{
    if (absolute_folder_path(folder, refusal_->folder)) {
        refusal_->error = error;
        refusal_->after = after;
    }
    g_write_refusal.store(refusal_);
}

scoped_write_refusal::~scoped_write_refusal()
{
    g_write_refusal.store(previous_);
    delete refusal_;
}

}  // namespace jxplatform

}  // namespace jx
