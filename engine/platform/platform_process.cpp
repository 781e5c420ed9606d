// platform_process.cpp: posix_spawn with an argument vector, mkdtemp scratch
// folders and their removal (no link followed).
#include "jx/platform/platform_process.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace jx {

namespace jxplatform {

namespace {

bool has_zero(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// Removes path and, for a folder, everything below it; links are unlinked.
void remove_tree(const std::string& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    if (DIR* dir = ::opendir(path.c_str())) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                names.emplace_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : names)
            remove_tree(path + "/" + name);
    }
    ::rmdir(path.c_str());
}

// Holds the spawn attributes and file actions for one start.
struct spawn_setup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool have_actions = false;
    bool have_attributes = false;
    bool ready = false;

    explicit spawn_setup(std::string_view working_folder)
    {
        have_actions = posix_spawn_file_actions_init(&actions) == 0;
        have_attributes = posix_spawnattr_init(&attributes) == 0;
        if (!have_actions || !have_attributes)
            return;
        // The child gets the default action of SIGXFSZ back, which this
        // process may ignore (ignore_file_size_signal), and no blocked signal.
        sigset_t defaults;
        sigset_t none;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGXFSZ);
        sigemptyset(&none);
        ready = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0 &&
                posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
                posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0 &&
                posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
        if (ready && !working_folder.empty())
            ready = posix_spawn_file_actions_addchdir_np(&actions, std::string(working_folder).c_str()) == 0;
    }
    ~spawn_setup()
    {
        if (have_actions)
            posix_spawn_file_actions_destroy(&actions);
        if (have_attributes)
            posix_spawnattr_destroy(&attributes);
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;
};

}  // namespace

bool is_executable_file(std::string_view path)
{
    if (path.empty() || has_zero(path))
        return false;
    const std::string name(path);
    struct stat info;
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(name.c_str(), X_OK) == 0;
}

process_result run_process(const std::string& executable, const std::vector<std::string>& arguments,
                           std::string_view working_folder)
{
    process_result result;
    if (!is_executable_file(executable) || has_zero(working_folder))
        return result;
    for (const std::string& argument : arguments)
        if (has_zero(argument))
            return result;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    spawn_setup setup(working_folder);
    if (!setup.ready)
        return result;
    // glibc reports a failed file action or exec in the child as an error
    // here (the child is then already reaped).
    pid_t child = 0;
    if (posix_spawn(&child, executable.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0)
        return result;

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child)
        return result;
    if (WIFEXITED(status)) {
        result.outcome = process_outcome::exited;
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.outcome = process_outcome::killed;
        result.exit_status = WTERMSIG(status);
    }
    return result;
}

bool executable_path(std::string& out)
{
    out.clear();
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer)
        return false;
    out.assign(buffer, size_t(n));
    return true;
}

private_temp_folder::private_temp_folder(std::string_view prefix)
{
    if (has_zero(prefix) || prefix.find('/') != std::string_view::npos)
        return;
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/')
        base = tmp;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string pattern = base + "/" + std::string(prefix) + "XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)  // mkdtemp makes the folder 0700
        path_ = pattern;
}

private_temp_folder::~private_temp_folder()
{
    if (!path_.empty())
        remove_tree(path_);
}

}  // namespace jxplatform

}  // namespace jx
