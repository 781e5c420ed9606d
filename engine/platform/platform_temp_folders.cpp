// platform_temp_folders.cpp: where scratch folders are made, the owner's
// lock each one holds, their removal without following a link, and the
// search for the folders that ended runs left behind.
#include "jx/platform/platform_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform_temp_internal.h"

namespace jx {

namespace jxplatform {

namespace {

// The owner's lock in a scratch folder, and the name it has until it is
// locked: a folder holding kLockName belongs to whoever holds its lock.
constexpr char kLockName[] = ".owner";
constexpr char kLockPending[] = ".owner-new";
// Levels of folders inside a scratch folder that a removal goes down.
constexpr int kRemovalDepth = 16;
// How long a scratch folder without a lock (of the older naming, or whose
// owner was killed while making it) stays unchanged before it counts as
// abandoned: far longer than any program works in one.
constexpr time_t kUnlockedAge = 24 * 60 * 60;  // seconds
// The random part mkdtemp puts at the end of a name.
constexpr size_t kRandomLength = 6;

// Removes everything in the folder open on descriptor folder, folders inside
// down to depth more levels, with async-signal-safe calls only. Links are
// removed, never followed.
void remove_contents(int folder, int depth)
{
    alignas(8) char entries[1024];
    // A listing may skip names while they are removed: it is read again
    // while a pass removes something and something is left.
    for (int pass = 0; pass < 16; ++pass) {
        bool found = false;
        bool removed = false;
        ::lseek(folder, 0, SEEK_SET);
        for (ssize_t n; (n = ::getdents64(folder, entries, sizeof entries)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const dirent64* entry = reinterpret_cast<const dirent64*>(entries + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                    continue;
                found = true;
                if (::unlinkat(folder, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR || depth == 0)
                    continue;
                const int inner = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner >= 0) {
                    remove_contents(inner, depth - 1);
                    ::close(inner);
                }
                removed = ::unlinkat(folder, name, AT_REMOVEDIR) == 0 || removed;
            }
        }
        if (!found || !removed)
            break;
    }
}

bool is_random_part(std::string_view text)
{
    if (text.size() != kRandomLength)
        return false;
    for (const char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

enum class scratch_name {
    other,    // not a scratch folder's name
    owned,    // "<prefix><process id>-XXXXXX"
    unowned,  // "<prefix>XXXXXX", the older naming, which names no owner
};

// What a name in the temporary folder is to the scratch folders of prefix;
// pid is the owner's process id of an owned one.
scratch_name read_scratch_name(std::string_view name, std::string_view prefix, pid_t& pid)
{
    if (!name.starts_with(prefix))
        return scratch_name::other;
    name.remove_prefix(prefix.size());
    if (is_random_part(name))
        return scratch_name::unowned;
    size_t digits = 0;
    long long value = 0;
    while (digits < name.size() && digits < 10 && name[digits] >= '0' && name[digits] <= '9')
        value = value * 10 + (name[digits++] - '0');
    if (digits == 0 || name[0] == '0' || value > INT_MAX || name.size() != digits + 1 + kRandomLength ||
        name[digits] != '-' || !is_random_part(name.substr(digits + 1)))
        return scratch_name::other;
    pid = static_cast<pid_t>(value);
    return scratch_name::owned;
}

// Whether the scratch folder open on descriptor folder (info: its status) is
// abandoned: its owner's lock can be taken (lock then holds it), or it holds
// no lock and has not changed for kUnlockedAge. A lock that cannot be
// opened or tried for another reason keeps the folder.
bool is_abandoned(int folder, const struct stat& info, time_t now, int& lock)
{
    lock = ::openat(folder, kLockName, O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lock < 0)
        return errno == ENOENT && now - info.st_mtime >= kUnlockedAge;
    struct stat lock_info;
    return ::fstat(lock, &lock_info) == 0 && S_ISREG(lock_info.st_mode) && ::flock(lock, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

namespace detail {

void remove_folder_now(const char* path)
{
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        remove_contents(folder, kRemovalDepth);
        ::close(folder);
    }
    ::rmdir(path);
}

int lock_new_temp_folder(const std::string& path)
{
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    int lock = ::openat(folder, kLockPending, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock >= 0 &&
        (::flock(lock, LOCK_EX | LOCK_NB) != 0 || ::renameat(folder, kLockPending, folder, kLockName) != 0)) {
        ::unlinkat(folder, kLockPending, 0);
        ::close(lock);
        lock = -1;
    }
    ::close(folder);
    return lock;
}

}  // namespace detail

std::string temp_folder_base()
{
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/')
        base = tmp;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

temp_sweep remove_abandoned_temp_folders(std::string_view prefix)
{
    temp_sweep result;
    result.folder = temp_folder_base();
    if (prefix.empty() || prefix.find('\0') != std::string_view::npos || prefix.find('/') != std::string_view::npos)
        return result;
    DIR* dir = ::opendir(result.folder.c_str());
    if (dir == nullptr)
        return result;
    const int base = ::dirfd(dir);
    const pid_t self = ::getpid();
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        pid_t owner = 0;
        const scratch_name kind = read_scratch_name(entry->d_name, prefix, owner);
        if (kind == scratch_name::unowned || (kind == scratch_name::owned && owner != self))
            candidates.emplace_back(entry->d_name);
    }
    const time_t now = ::time(nullptr);
    for (const std::string& name : candidates) {
        // Not a link, not another user's, and as private as scratch folders
        // are made; one removed meanwhile is passed over.
        const int folder = ::openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        struct stat info;
        int lock = -1;
        if (::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
            (info.st_mode & 077) == 0 && is_abandoned(folder, info, now, lock)) {
            remove_contents(folder, kRemovalDepth);
            if (::unlinkat(base, name.c_str(), AT_REMOVEDIR) == 0)
                ++result.removed;
        }
        if (lock >= 0)
            ::close(lock);
        ::close(folder);
    }
    ::closedir(dir);
    return result;
}

}  // namespace jxplatform

}  // namespace jx
