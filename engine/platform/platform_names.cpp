// Case-insensitive lookup of existing names and Windows-style patterns.
//
// The literal path is tried first. Only on a miss is each component looked
// up in its folder ignoring ASCII case. The folded names of a folder that had
// to be scanned are cached, keyed by the folder's path and checked against
// the folder's identity and change times on every use, so a folder changed
// since (by this process or another) is scanned again. A name this process
// creates is added to the cached names instead (folder_change), so a folder
// that receives many new files is scanned once, not once per file.
//
// Lookups and changes of one folder take turns (a lock per folder key, from
// a fixed set): a change made by any thread of this process is then the only
// change between its two stamps, and the cache follows it, while a change by
// anyone else still leaves the folder's stamp different from the cached one.
#include "jx/platform/platform_file.h"
#include "jx/platform/platform_names_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <unordered_map>

#include <dirent.h>
#include <sys/stat.h>

namespace jx {

namespace jxplatform {
namespace detail {

bool system_path(std::string_view path, std::string& out)
{
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return false;
    out.assign(path.data(), path.size());
    return true;
}

void split_leaf(const std::string& path, std::string& folder, std::string& leaf)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) {
        folder.assign(1, '.');  // not = ".": GCC 12 warns falsely (-Wrestrict) at -O2
        leaf = path.substr(0, end);
    } else {
        folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        leaf = path.substr(slash + 1, end - slash - 1);
    }
}

bool folder_stamp::operator==(const folder_stamp& o) const
{
    return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
}

namespace {

struct folder_names {
    folder_stamp stamp;
    std::unordered_map<std::string, std::string> by_folded;  // folded -> on disk
};

constexpr size_t kMaxCachedFolders = 512;

// Locks that make the lookups and changes of one folder take turns; folders
// share them by the hash of their key.
constexpr size_t kFolderLocks = 64;

struct name_cache {
    std::mutex mutex;  // the table; taken inside a folder lock, never around one
    std::unordered_map<std::string, folder_names> folders;
    std::mutex folder_locks[kFolderLocks];
    std::atomic<uint64_t> scans{0};
};

// Never destroyed: lookups may still run from static destructors at exit.
name_cache& cache()
{
    static name_cache* instance = new name_cache;
    return *instance;
}

std::mutex& folder_lock(const std::string& key)
{
    return cache().folder_locks[std::hash<std::string>{}(key) % kFolderLocks];
}

// The key of a folder in the cache: no trailing '/' (but "/" itself), "."
// for the working folder.
std::string folder_key(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        folder.assign(1, '.');  // not = ".": GCC 12 warns falsely (-Wrestrict) at -O2
    return folder;
}

bool stamp_of(const std::string& folder, folder_stamp& stamp)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return true;
}

// Adds one name; among names that fold alike the smallest in byte order
// wins, so the choice does not depend on the system's listing order.
void add_name(folder_names& names, std::string_view name)
{
    std::string key = folded(name);
    auto it = names.by_folded.find(key);
    if (it == names.by_folded.end())
        names.by_folded.emplace(std::move(key), std::string(name));
    else if (name < std::string_view(it->second))
        it->second = std::string(name);
}

// Scans a folder into a folded-name table.
bool scan_folder(const std::string& folder, folder_names& names)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    cache().scans.fetch_add(1, std::memory_order_relaxed);
    names.by_folded.clear();
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        add_name(names, name);
    }
    closedir(dir);
    return true;
}

enum class lookup { no_folder, missing, found };

// Finds the on-disk spelling of name in folder (a folder key), ignoring
// ASCII case.
lookup find_in_folder(const std::string& folder, std::string_view name, std::string& actual)
{
    const std::lock_guard<std::mutex> turn(folder_lock(folder));
    folder_stamp stamp;
    if (!stamp_of(folder, stamp))
        return lookup::no_folder;
    const std::string key = folded(name);
    name_cache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.folders.find(folder);
        if (it != c.folders.end() && it->second.stamp == stamp) {
            auto hit = it->second.by_folded.find(key);
            if (hit == it->second.by_folded.end())
                return lookup::missing;
            actual = hit->second;
            return lookup::found;
        }
    }
    folder_names names;
    names.stamp = stamp;
    if (!scan_folder(folder, names))
        return lookup::no_folder;
    // The folder may have changed during the scan; then keep nothing.
    folder_stamp after;
    const bool steady = stamp_of(folder, after) && after == stamp;
    lookup result = lookup::missing;
    auto hit = names.by_folded.find(key);
    if (hit != names.by_folded.end()) {
        actual = hit->second;
        result = lookup::found;
    }
    if (steady) {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.folders.size() >= kMaxCachedFolders)
            c.folders.clear();
        c.folders[folder] = std::move(names);
    }
    return result;
}

bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Walks the components of path, ignoring case where a component is missing
// as given. With allow_new_leaf the last component may be missing and is
// then kept as given. Only called on a miss of the whole literal path.
resolved resolve_components(const std::string& literal, bool allow_new_leaf, std::string& out)
{
    // Most often only the last component is missing as given (a new output,
    // or a name in another case): its folder is looked at alone. The last
    // component is the one that is neither empty nor a trailing separator.
    size_t leaf_end = literal.size();
    while (leaf_end > 0 && literal[leaf_end - 1] == '/')
        --leaf_end;
    const size_t slash = leaf_end == 0 ? std::string::npos : literal.rfind('/', leaf_end - 1);
    const size_t leaf_start = slash == std::string::npos ? 0 : slash + 1;
    const std::string_view leaf(literal.data() + leaf_start, leaf_end - leaf_start);
    if (!leaf.empty() && leaf != "." && leaf != "..") {
        const std::string parent = literal.substr(0, leaf_start);
        std::string actual;
        switch (find_in_folder(folder_key(parent), leaf, actual)) {
        case lookup::found:
            out = parent + actual + literal.substr(leaf_end);
            return resolved::existing;
        case lookup::missing:
            if (!allow_new_leaf)
                return resolved::missing;
            out = literal;
            return resolved::new_leaf;
        case lookup::no_folder:
            break;  // the folder itself is missing as given: walk from the start
        }
    }

    std::string result;
    bool is_new = false;
    size_t i = 0;
    if (literal[0] == '/') {
        result = "/";
        i = 1;
    }
    while (i <= literal.size()) {
        size_t j = literal.find('/', i);
        if (j == std::string::npos)
            j = literal.size();
        const std::string_view component(literal.data() + i, j - i);
        if (!component.empty()) {
            std::string candidate = result;
            candidate.append(component);
            if (component == "." || component == ".." || exists(candidate)) {
                result = std::move(candidate);
            } else {
                std::string actual;
                if (find_in_folder(folder_key(result), component, actual) == lookup::found) {
                    result.append(actual);
                } else if (allow_new_leaf && j >= leaf_end) {
                    result = std::move(candidate);
                    is_new = true;
                } else {
                    return resolved::missing;
                }
            }
        }
        if (j < literal.size())
            result.push_back('/');
        i = j + 1;
    }
    out = std::move(result);
    return is_new ? resolved::new_leaf : resolved::existing;
}

}  // namespace

resolved resolve_path(std::string_view path, bool allow_new_leaf, std::string& out, struct stat& info)
{
    std::string literal;
    if (!system_path(path, literal))
        return resolved::missing;
    if (stat(literal.c_str(), &info) == 0) {
        out = std::move(literal);
        return resolved::existing;
    }
    if (errno == ENAMETOOLONG)
        return resolved::missing;
    const resolved found = resolve_components(literal, allow_new_leaf, out);
    if (found != resolved::existing)
        return found;
    // Found under another spelling; its status (it may also have gone since).
    if (stat(out.c_str(), &info) == 0)
        return resolved::existing;
    return allow_new_leaf ? resolved::new_leaf : resolved::missing;
}

void forget_folder(const std::string& folder)
{
    const std::string key = folder_key(folder);
    name_cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.folders.erase(key);
}

folder_change::folder_change(std::string folder)
    : folder_(folder_key(std::move(folder))), turn_(folder_lock(folder_))
{
    name_cache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        cached_ = c.folders.count(folder_) != 0;
    }
    // The stamp is read outside the table's lock (but in the folder's turn);
    // Finish compares it with the cache.
    if (cached_)
        cached_ = stamp_of(folder_, before_);
}

folder_change::~folder_change() = default;

void folder_change::Finish(std::string_view new_name)
{
    if (!turn_.owns_lock())
        return;  // finished before
    if (cached_) {
        folder_stamp after;
        const bool readable = stamp_of(folder_, after);
        name_cache& c = cache();
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.folders.find(folder_);
        if (it != c.folders.end()) {
            // Anything but this change (another process's, or a removal)
            // since the names were last known: they are read again on the
            // next lookup.
            if (!readable || !(it->second.stamp == before_)) {
                c.folders.erase(it);
            } else {
                it->second.stamp = after;
                if (!new_name.empty())
                    add_name(it->second, new_name);
            }
        }
    }
    turn_.unlock();
}

uint64_t folder_scans() { return cache().scans.load(std::memory_order_relaxed); }

}  // namespace detail

bool resolve_existing(std::string_view path, std::string& actual)
{
    struct stat info {};
    return detail::resolve_path(path, false, actual, info) == detail::resolved::existing;
}

bool resolve_for_create(std::string_view path, std::string& actual)
{
    struct stat info {};
    return detail::resolve_path(path, true, actual, info) != detail::resolved::missing;
}

entry_kind entry_type(std::string_view path)
{
    std::string actual;
    struct stat info {};
    if (detail::resolve_path(path, false, actual, info) != detail::resolved::existing)
        return entry_kind::missing;
    if (S_ISDIR(info.st_mode))
        return entry_kind::folder;
    return S_ISREG(info.st_mode) ? entry_kind::file : entry_kind::other;
}

namespace {

// Length of the UTF-8 sequence that starts with lead (1 for stray bytes).
size_t sequence_length(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    return 1;
}

// One character of the name for '?': a whole UTF-8 sequence, so that '?'
// matches one character as on Windows.
size_t character_length(std::string_view name, size_t at)
{
    size_t n = sequence_length(static_cast<unsigned char>(name[at]));
    size_t k = 1;
    while (k < n && at + k < name.size() &&
           (static_cast<unsigned char>(name[at + k]) & 0xC0) == 0x80)
        ++k;
    return k;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Iterative glob with one backtrack point (the last '*').
    size_t p = 0, n = 0;
    size_t star_p = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = p++;
            star_n = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n += character_length(name, n);
        } else if (p < pattern.size() && detail::fold(pattern[p]) == detail::fold(name[n])) {
            ++p;
            ++n;
        } else if (star_p != std::string_view::npos) {
            p = star_p + 1;
            star_n += character_length(name, star_n);
            n = star_n;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

}  // namespace jxplatform

}  // namespace jx
