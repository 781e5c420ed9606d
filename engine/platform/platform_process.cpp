// platform_process.cpp: posix_spawn with an argument vector, mkdtemp scratch
// folders, and the ending of both when the process is interrupted.
#include "jx/platform/platform_process.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <mutex>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform_temp_internal.h"

extern char** environ;

namespace jx {

namespace jxplatform {

namespace {

bool has_zero(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

// ---- What end_started_programs ends ----------------------------------------
// Plain lock-free atomics, so that a signal handler may read and change them.

constexpr size_t kKnownSlots = 1024;
constexpr int kStartWaitLimit = 2000;  // milliseconds

// The programs run_process waits for, by process id; 0: a free slot.
std::atomic<pid_t> g_programs[kKnownSlots];
// The scratch folders that exist. Whoever removes a folder (its owner, or
// end_started_programs) first claims its slot; end_started_programs may take
// over a removal its owner has begun, and the owner then waits until it is
// done (its path must stay valid till then) before it lets the slot go.
enum folder_state : int {
    kFree,
    kTaking,          // being filled in
    kHeld,            // the folder exists; path names it
    kOwnerRemoving,   // its owner removes it
    kEndRemoving,     // end_started_programs removes it
    kRemoved,         // end_started_programs removed it
};

struct folder_slot {
    std::atomic<int> state{kFree};
    std::atomic<const char*> path{nullptr};
};

folder_slot g_folders[kKnownSlots];

std::atomic<bool> g_ending{false};
// Starts under way (a program, a folder) that are not yet in the slots.
std::atomic<int> g_starting{0};
thread_local bool t_starting = false;

// A start, from before it looks at g_ending until what it started is in a
// slot (or nothing was started). The interruptions wait on this thread
// meanwhile: another thread takes them, or this one once the start is known.
class start_section {
public:
    start_section()
    {
        sigset_t interruptions;
        sigemptyset(&interruptions);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&interruptions, signal);
        pthread_sigmask(SIG_BLOCK, &interruptions, &previous_);
        t_starting = true;
        g_starting.fetch_add(1);
    }
    ~start_section() { end(); }
    start_section(const start_section&) = delete;
    start_section& operator=(const start_section&) = delete;

    void end()
    {
        if (!t_starting)
            return;
        g_starting.fetch_sub(1);
        t_starting = false;
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t previous_;
};

// Puts a program into a free slot; its index, or -1 when every slot is taken.
long take_program_slot(pid_t pid)
{
    for (size_t i = 0; i < kKnownSlots; ++i) {
        pid_t expected = 0;
        if (g_programs[i].compare_exchange_strong(expected, pid))
            return static_cast<long>(i);
    }
    return -1;
}

// Puts a folder into a free slot; its index, or -1 when every slot is taken.
long take_folder_slot(const char* path)
{
    for (size_t i = 0; i < kKnownSlots; ++i) {
        int expected = kFree;
        if (g_folders[i].state.compare_exchange_strong(expected, kTaking)) {
            g_folders[i].path.store(path);
            g_folders[i].state.store(kHeld);
            return static_cast<long>(i);
        }
    }
    return -1;
}

void sleep_one_millisecond()
{
    timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
}

// The search for the scratch folders of ended runs, made once per process
// for each prefix and temporary folder, before the first folder is made
// there; nothing (an empty result) for every later folder.
temp_sweep sweep_once(std::string_view prefix)
{
    static std::mutex mutex;
    static std::vector<std::string> searched;
    const std::string key = temp_folder_base() + "/" + std::string(prefix);
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& done : searched)
            if (done == key)
                return {};
        searched.push_back(key);
    }
    return remove_abandoned_temp_folders(prefix);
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
        // The child gets the default action of SIGXFSZ and SIGPIPE back,
        // which this process may ignore (ignore_file_size_signal,
        // ignore_broken_pipe_signal), and no blocked signal.
        sigset_t defaults;
        sigset_t none;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGXFSZ);
        sigaddset(&defaults, SIGPIPE);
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
    start_section starting;
    if (g_ending.load())
        return result;
    // glibc reports a failed file action or exec in the child as an error
    // here (the child is then already reaped).
    pid_t child = 0;
    if (posix_spawn(&child, executable.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0)
        return result;
    const long slot = take_program_slot(child);
    starting.end();

    // Waited for without reaping it: until the slot is let go, its process
    // id cannot name another process, so end_started_programs may kill it.
    siginfo_t info{};
    int waited;
    do {
        waited = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
    } while (waited < 0 && errno == EINTR);
    pid_t expected = child;
    // A slot that end_started_programs took is its to reap.
    if (slot < 0 || g_programs[slot].compare_exchange_strong(expected, 0)) {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (waited != 0)
        return result;
    if (info.si_code == CLD_EXITED) {
        result.outcome = process_outcome::exited;
        result.exit_status = info.si_status;
    } else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
        result.outcome = process_outcome::killed;
        result.exit_status = info.si_status;
    }
    return result;
}

void end_started_programs()
{
    const int saved = errno;
    g_ending.store(true);
    // A start on another thread ends with its program in a slot, or with
    // nothing started; one on this thread cannot go on.
    if (!t_starting) {
        for (int waited = 0; g_starting.load() != 0 && waited < kStartWaitLimit; ++waited)
            sleep_one_millisecond();
    }
    pid_t ended[kKnownSlots];
    size_t count = 0;
    for (std::atomic<pid_t>& program : g_programs) {
        const pid_t pid = program.exchange(0);
        if (pid > 0 && ::kill(pid, SIGKILL) == 0)
            ended[count++] = pid;
    }
    for (size_t i = 0; i < count; ++i) {
        while (::waitpid(ended[i], nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (folder_slot& folder : g_folders) {
        int state = folder.state.load();
        while ((state == kHeld || state == kOwnerRemoving) && !folder.state.compare_exchange_weak(state, kEndRemoving)) {
        }
        if (state != kHeld && state != kOwnerRemoving)
            continue;
        detail::remove_folder_now(folder.path.load());
        folder.state.store(kRemoved);
    }
    errno = saved;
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
    swept_ = sweep_once(prefix);
    std::string pattern = temp_folder_base() + "/" + std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX";
    start_section starting;
    if (g_ending.load())
        return;
    if (::mkdtemp(pattern.data()) != nullptr) {  // mkdtemp makes the folder 0700
        path_ = pattern;
        lock_ = detail::lock_new_temp_folder(path_);
        slot_ = take_folder_slot(path_.c_str());
    }
}

private_temp_folder::~private_temp_folder()
{
    if (path_.empty())
        return;
    // The lock is let go once the folder is gone, so that no search takes
    // it for abandoned while it is being removed.
    if (slot_ < 0) {
        detail::remove_folder_now(path_.c_str());
    } else {
        folder_slot& slot = g_folders[slot_];
        int state = kHeld;
        bool removed = false;
        if (slot.state.compare_exchange_strong(state, kOwnerRemoving)) {
            detail::remove_folder_now(path_.c_str());
            state = kOwnerRemoving;
            removed = slot.state.compare_exchange_strong(state, kFree);
        }
        if (!removed) {
            // end_started_programs removes it: the path stays valid until it
            // is gone.
            while (slot.state.load() != kRemoved)
                sleep_one_millisecond();
            slot.state.store(kFree);
        }
    }
    if (lock_ >= 0)
        ::close(lock_);
}

}  // namespace jxplatform

}  // namespace jx
