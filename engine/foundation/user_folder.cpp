/*
 * Looks up the documents folder through the platform layer, turns it into UTF-16 units with '/'
 * separators and a trailing '/', and keeps it in a process-wide cache guarded by one mutex.
 * GetUserFolder returns the cached copy when there is one, and ForgetUserFolder empties it so the
 * next call looks the folder up again.
 */
#include "jx/foundation/user_folder.h"

#include <mutex>
#include <string>

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/platform/platform_system.h"

namespace jx {

namespace {

struct user_folder_cache {
    std::mutex mutex;
    string8 folder;  // empty until a lookup succeeded
};

// Never destroyed: callers may run during static destruction.
user_folder_cache& cached_user_folder()
{
    static user_folder_cache* cache = new user_folder_cache;
    return *cache;
}

}  // namespace

void jxsysmisc::ForgetUserFolder()
{
    user_folder_cache& cached = cached_user_folder();
    std::lock_guard<std::mutex> lock(cached.mutex);
    cached.folder.Clear();
}

string8 jxsysmisc::GetUserFolder()
{
    user_folder_cache& cached = cached_user_folder();
    std::lock_guard<std::mutex> lock(cached.mutex);
    string8& cache = cached.folder;
    // A failed lookup leaves the cache empty, so only a success is remembered and every later call
    // after a failure asks the platform again.
    if (cache.length != 0)
        return cache;
    std::string folder;
    if (!jxplatform::documents_folder(folder)) {
        jxlog_error("jxsysmisc", "unable to obtain user folder\n");
        return string8();
    }
    string8 units;
    const uint8* begin = reinterpret_cast<const uint8*>(folder.data());
    if (jxsysfile::Utf8ToUtf16(begin, begin + folder.size(), units, true) != jxsysfile::kUtfOk) {
        units.Clear();  // not UTF-8: byte for byte
        for (char c : folder)
            units.AppendUnit(static_cast<uint8>(c));
    }
    // Backslashes become slashes and the trailing '/' is added once, so "C:\Users\x" is kept as
    // "C:/Users/x/".
    for (uint64 i = 0; i < units.length; ++i)
        cache.AppendUnit(units.data[i] == '\\' ? uint16('/') : units.data[i]);
    if (cache.length == 0 || cache.data[cache.length - 1] != '/')
        cache.AppendUnit('/');
    return cache;
}

}  // namespace jx
