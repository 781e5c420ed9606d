// Case-insensitive lookup of existing names and Windows-style patterns.
//
// The literal path is tried first. Only on a miss is each component looked
// up in its folder ignoring ASCII case. The folded names of a folder that had
// to be scanned are cached, keyed by the folder's path and checked against
// the folder's identity and change times on every use, so a folder changed
// since (by this process or another) is scanned again.
#include "platform_file.h"
#include "platform_names_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <dirent.h>
#include <sys/stat.h>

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

namespace {

struct folder_stamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const folder_stamp& o) const
    {
        return device == o.device && inode == o.inode &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

struct folder_names {
    folder_stamp stamp;
    std::unordered_map<std::string, std::string> by_folded;  // folded -> on disk
};

constexpr size_t kMaxCachedFolders = 512;

struct name_cache {
    std::mutex mutex;
    std::unordered_map<std::string, folder_names> folders;
};

// Never destroyed: lookups may still run from static destructors at exit.
name_cache& cache()
{
    static name_cache* instance = new name_cache;
    return *instance;
}

std::string folded(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        c = fold(c);
    return out;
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

// Scans a folder into a folded-name table; among names that fold alike the
// smallest in byte order wins, so the choice does not depend on the
// system's listing order.
bool scan_folder(const std::string& folder, folder_names& names)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    names.by_folded.clear();
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        std::string key = folded(name);
        auto it = names.by_folded.find(key);
        if (it == names.by_folded.end())
            names.by_folded.emplace(std::move(key), name);
        else if (std::strcmp(name, it->second.c_str()) < 0)
            it->second = name;
    }
    closedir(dir);
    return true;
}

// Finds the on-disk spelling of name in folder, ignoring ASCII case.
bool find_in_folder(const std::string& folder, std::string_view name, std::string& actual)
{
    folder_stamp stamp;
    if (!stamp_of(folder, stamp))
        return false;
    const std::string key = folded(name);
    name_cache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.folders.find(folder);
        if (it != c.folders.end() && it->second.stamp == stamp) {
            auto hit = it->second.by_folded.find(key);
            if (hit == it->second.by_folded.end())
                return false;
            actual = hit->second;
            return true;
        }
    }
    folder_names names;
    names.stamp = stamp;
    if (!scan_folder(folder, names))
        return false;
    // The folder may have changed during the scan; then keep nothing.
    folder_stamp after;
    const bool steady = stamp_of(folder, after) && after == stamp;
    bool found = false;
    auto hit = names.by_folded.find(key);
    if (hit != names.by_folded.end()) {
        actual = hit->second;
        found = true;
    }
    if (steady) {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.folders.size() >= kMaxCachedFolders)
            c.folders.clear();
        c.folders[folder] = std::move(names);
    }
    return found;
}

bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Walks the components of path. With allow_new_leaf the last component may
// be missing and is then kept as given.
bool resolve(std::string_view path, bool allow_new_leaf, std::string& out)
{
    std::string literal;
    if (!system_path(path, literal))
        return false;
    if (exists(literal)) {
        out = std::move(literal);
        return true;
    }
    if (errno == ENAMETOOLONG)
        return false;

    // The last component that is neither empty nor a trailing separator.
    size_t last_end = literal.size();
    while (last_end > 0 && literal[last_end - 1] == '/')
        --last_end;

    std::string result;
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
                const std::string folder = result.empty() ? std::string(".") : result;
                if (find_in_folder(folder, component, actual)) {
                    result.append(actual);
                } else if (allow_new_leaf && j >= last_end) {
                    result = std::move(candidate);
                } else {
                    return false;
                }
            }
        }
        if (j < literal.size())
            result.push_back('/');
        i = j + 1;
    }
    out = std::move(result);
    return true;
}

}  // namespace

void forget_folder(const std::string& folder)
{
    name_cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.folders.erase(folder);
}

}  // namespace detail

bool resolve_existing(std::string_view path, std::string& actual)
{
    return detail::resolve(path, false, actual);
}

bool resolve_for_create(std::string_view path, std::string& actual)
{
    return detail::resolve(path, true, actual);
}

entry_kind entry_type(std::string_view path)
{
    std::string actual;
    if (!resolve_existing(path, actual))
        return entry_kind::missing;
    struct stat info {};
    if (stat(actual.c_str(), &info) != 0)
        return entry_kind::missing;
    return S_ISDIR(info.st_mode) ? entry_kind::folder : entry_kind::file;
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
