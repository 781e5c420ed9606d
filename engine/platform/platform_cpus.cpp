// platform_cpus.cpp: counting the CPUs a process may use: sched_getaffinity
// for the mask that taskset or a container's cpuset gives, the cgroup files
// for the quota of a container limited to so many CPUs.
#include "jx/platform/platform_cpus_internal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace jx {

namespace jxplatform::detail {
namespace {

// Reads a small file (a /proc or cgroup file) whole; false when it cannot be
// read.
bool read_small_file(const std::string& path, std::string& out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
}

// The next line of text (without its line end); false at the end.
bool next_line(std::string_view& text, std::string_view& line)
{
    if (text.empty())
        return false;
    const size_t end = text.find('\n');
    line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return true;
}

// The next field of a line separated by sep; false when none is left.
bool next_field(std::string_view& line, char sep, std::string_view& field)
{
    if (line.empty())
        return false;
    const size_t end = line.find(sep);
    field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    return true;
}

// Whether a comma-separated list holds the token.
bool has_token(std::string_view list, std::string_view token)
{
    std::string_view item;
    while (next_field(list, ',', item)) {
        if (item == token)
            return true;
    }
    return false;
}

// A path field of mountinfo, whose blanks and backslashes are written as
// octal escapes ("\040").
std::string unescape(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// A control-group hierarchy as mounted: the group at the mount's root and the
// folder it is mounted on.
struct group_mount {
    std::string root;
    std::string point;
};

// The mount of the cgroup v2 hierarchy (v2), or of the v1 hierarchy that
// holds the cpu controller; false when there is none.
bool find_mount(std::string_view mountinfo, bool v2, group_mount& out)
{
    std::string_view line;
    while (next_line(mountinfo, line)) {
        // "id parent major:minor root point options [optional...] - type source super-options"
        const size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        std::string_view before = line.substr(0, dash);
        std::string_view after = line.substr(dash + 3);
        std::string_view fields[5];
        bool whole = true;
        for (std::string_view& field : fields)
            whole = whole && next_field(before, ' ', field);
        std::string_view type, source, options;
        if (!whole || !next_field(after, ' ', type) || !next_field(after, ' ', source))
            continue;
        next_field(after, ' ', options);
        const bool wanted = v2 ? type == "cgroup2" : type == "cgroup" && has_token(options, "cpu");
        if (!wanted)
            continue;
        out.root = unescape(fields[3]);
        out.point = unescape(fields[4]);
        return true;
    }
    return false;
}

// The process's group in the v2 hierarchy (v2), or in the v1 hierarchy of
// the cpu controller, from /proc/self/cgroup ("id:controllers:path" lines);
// false when it names none.
bool find_group(std::string_view proc_cgroup, bool v2, std::string& out)
{
    std::string_view line;
    while (next_line(proc_cgroup, line)) {
        std::string_view id, controllers;
        if (!next_field(line, ':', id) || !next_field(line, ':', controllers))
            continue;
        const bool wanted = v2 ? id == "0" && controllers.empty() : has_token(controllers, "cpu");
        if (wanted) {
            out = std::string(line);  // the rest: the path may hold ':'
            return true;
        }
    }
    return false;
}

// The folder a hierarchy is mounted on, without a trailing '/'.
std::string mount_folder(const group_mount& mount)
{
    std::string folder = mount.point;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The folder of a group below its mount. A group outside the mount's root
// (a mount of another namespace) is taken as the root itself.
std::string group_folder(const group_mount& mount, const std::string& group)
{
    std::string_view below = group;
    if (mount.root != "/") {
        const bool inside = below.substr(0, mount.root.size()) == mount.root &&
                            (below.size() == mount.root.size() || below[mount.root.size()] == '/');
        below = inside ? below.substr(mount.root.size()) : std::string_view();
    }
    std::string folder = mount_folder(mount);
    while (!below.empty() && below.back() == '/')
        below.remove_suffix(1);
    if (!below.empty() && below.front() != '/')
        folder.push_back('/');
    folder.append(below);
    return folder;
}

bool parse_number(std::string_view text, int64_t& out)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// CPUs of a quota: quota over period rounded up, at least 1; 0 for no quota.
uint32_t cpus_of_quota(int64_t quota, int64_t period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    const int64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return cpus > int64_t(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(std::max<int64_t>(cpus, 1));
}

// cgroup v2: "cpu.max" holds "max period" or "quota period".
uint32_t v2_quota(const std::string& folder)
{
    std::string text;
    if (!read_small_file(folder + "/cpu.max", text))
        return 0;
    std::string_view rest = text;
    std::string_view quota_text, period_text;
    int64_t quota = 0, period = 0;
    if (!next_field(rest, ' ', quota_text) || !next_field(rest, ' ', period_text) ||
        !parse_number(quota_text, quota) || !parse_number(period_text, period))
        return 0;  // "max": no quota
    return cpus_of_quota(quota, period);
}

// cgroup v1: "cpu.cfs_quota_us" (-1 for none) and "cpu.cfs_period_us".
uint32_t v1_quota(const std::string& folder)
{
    std::string quota_text, period_text;
    int64_t quota = 0, period = 0;
    if (!read_small_file(folder + "/cpu.cfs_quota_us", quota_text) ||
        !read_small_file(folder + "/cpu.cfs_period_us", period_text) || !parse_number(quota_text, quota) ||
        !parse_number(period_text, period))
        return 0;
    return cpus_of_quota(quota, period);
}

// The smallest quota from the process's group up to the mount's root; 0
// when none is set.
uint32_t hierarchy_limit(std::string_view proc_cgroup, std::string_view mountinfo, bool v2)
{
    group_mount mount;
    std::string group;
    if (!find_mount(mountinfo, v2, mount) || !find_group(proc_cgroup, v2, group))
        return 0;
    std::string folder = group_folder(mount, group);
    const std::string top = mount_folder(mount);
    uint32_t limit = 0;
    for (;;) {
        const uint32_t quota = v2 ? v2_quota(folder) : v1_quota(folder);
        if (quota != 0 && (limit == 0 || quota < limit))
            limit = quota;
        const size_t slash = folder.rfind('/');
        if (folder.size() <= top.size() || slash == std::string::npos || slash < top.size())
            break;
        folder.resize(slash);
    }
    return limit;
}

}  // namespace

uint32_t affinity_cpus()
{
    // The mask may be larger than a cpu_set_t on machines of many CPUs.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr)
            return 0;
        const size_t bytes = CPU_ALLOC_SIZE(cpus);
        const int rc = sched_getaffinity(0, bytes, set);
        const int error = errno;
        const int count = rc == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (rc == 0)
            return static_cast<uint32_t>(count);
        if (error != EINVAL)
            return 0;
    }
    return 0;
}

uint32_t cgroup_cpu_limit(std::string_view proc_cgroup, std::string_view mountinfo)
{
    const uint32_t v2 = hierarchy_limit(proc_cgroup, mountinfo, true);
    const uint32_t v1 = hierarchy_limit(proc_cgroup, mountinfo, false);
    if (v1 == 0 || v2 == 0)
        return std::max(v1, v2);
    return std::min(v1, v2);
}

uint32_t usable_cpus()
{
    uint32_t cpus = affinity_cpus();
    if (cpus == 0)
        cpus = std::thread::hardware_concurrency();
    std::string proc_cgroup, mountinfo;
    if (read_small_file("/proc/self/cgroup", proc_cgroup) && read_small_file("/proc/self/mountinfo", mountinfo)) {
        const uint32_t limit = cgroup_cpu_limit(proc_cgroup, mountinfo);
        if (limit != 0 && (cpus == 0 || limit < cpus))
            cpus = limit;
    }
    return std::max<uint32_t>(cpus, 1);
}

}  // namespace jxplatform::detail

}  // namespace jx
