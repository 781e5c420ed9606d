// Private files: read and appended to only when the name alone reaches a
// regular file, so that a link planted where a program keeps its own
// bookkeeping never sends a read or a write elsewhere.
#include "jx/platform/platform_file.h"
#include "jx/platform/platform_names_internal.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jx {

namespace jxplatform {

namespace {

using detail::clear_error;
using detail::fail;

// Opens the entry that path names, as it is spelled on disk, without
// following a link in its last component and without waiting on a pipe or
// a device (detail::open_without_waiting). -1 with errno ENOENT when there
// is none; ELOOP for a symbolic link, EISDIR for a folder, EMLINK for a file
// of several names, ENXIO for anything else that is no regular file.
int open_private(std::string_view path, int flags)
{
    std::string name;
    if (!detail::system_path(path, name)) {
        errno = ENOENT;
        return -1;
    }
    // O_NOFOLLOW on a link gives ELOOP; the rest as for any read.
    int fd = detail::open_without_waiting(name, flags | O_NOFOLLOW, true);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        // Another spelling of the name (the literal one missing).
        std::string actual;
        if (!resolve_existing(path, actual)) {
            // A link that leads nowhere is still an entry of that name.
            struct stat info {};
            errno = ::lstat(name.c_str(), &info) == 0 ? ELOOP : ENOENT;
            return -1;
        }
        fd = detail::open_without_waiting(actual, flags | O_NOFOLLOW, true);
    }
    struct stat info {};
    if (fd >= 0 && (fstat(fd, &info) != 0 || info.st_nlink != 1)) {
        // A file removed since it was opened has no name left.
        const int refused = info.st_nlink > 1 ? EMLINK : info.st_nlink == 1 ? errno : ENOENT;
        ::close(fd);
        errno = refused;
        return -1;
    }
    return fd;
}

bool not_private_error(int error)
{
    return error == ELOOP || error == EISDIR || error == EMLINK || error == ENXIO;
}

}  // namespace

private_file read_private_file(std::string_view path, std::string& out)
{
    clear_error();
    out.clear();
    const int fd = open_private(path, O_RDONLY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return private_file::missing;
        fail(error);
        return not_private_error(error) ? private_file::not_private : private_file::failed;
    }
    // Sized once from what the file holds now (it may still grow).
    if (struct stat info {}; fstat(fd, &info) == 0 && info.st_size > 0)
        out.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            ::close(fd);
            out.clear();
            return private_file::failed;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return private_file::read;
}

bool append_private_file(std::string_view path, const void* data, uint64_t size)
{
    clear_error();
    const int fd = open_private(path, O_WRONLY | O_APPEND);
    if (fd < 0) {
        fail(errno);
        return false;
    }
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        const size_t chunk = size > (1u << 30) ? (1u << 30) : static_cast<size_t>(size);
        const ssize_t n = ::write(fd, p, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            ok = false;
            break;
        }
        p += n;
        size -= static_cast<uint64_t>(n);
    }
    if (::close(fd) != 0 && ok) {
        fail(errno);
        ok = false;
    }
    return ok;
}

}  // namespace jxplatform

}  // namespace jx
