/*
 * Answers the engine's questions about the machine (clock, CPU count, thread starts, user name and
 * home) and lets tests replace each answer for a scope. Each replaceable fact lives in one atomic
 * in the anonymous namespace, and the public functions read it on every call. A scoped_*
 * constructor saves the current value and stores its own; its destructor puts the saved value
 * back, so seams must be destroyed in the reverse order of their creation. With no seam in place
 * the functions fall back to the steady clock, detail::usable_cpus, the system's thread start and
 * getpwuid_r.
 */
#include "jx/platform/platform_system.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jx/platform/platform_cpus_internal.h"

namespace jx {

namespace jxplatform {

// The has_ flags, not the strings, decide failure: has_name false makes user_name fail and
// has_home false makes documents_folder fail, even when the string is set.
struct password_entry_override {
    bool has_home = false;
    bool has_name = false;
    std::string home;
    std::string name;
};

namespace {

int64_t steady_now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// steady_now counts nanoseconds, so one second is this many counts.
constexpr int64_t kSteadyFrequency = 1000000000;

// The seams' current values. Plain atomics: set by one thread, read by any.
std::atomic<int64_t (*)()> g_clock_now{&steady_now};
std::atomic<int64_t> g_clock_frequency{kSteadyFrequency};
std::atomic<int64_t> g_reported_threads{-1};  // -1: ask the machine
// A value of 0 or more is the number of starts still allowed; -1 leaves every start to the system.
std::atomic<int64_t> g_thread_starts_left{-1};  // -1: the system decides
std::atomic<password_entry_override*> g_password_entry{nullptr};

// Reads the current user's entry from the password database.
bool read_password_entry(std::string* home, std::string* name)
{
    // sysconf gives -1 when the system has no suggestion; that and any answer below 1024 become a
    // 1024-byte buffer.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size < 1024)
        size = 1024;
    std::vector<char> buffer(static_cast<size_t>(size));
    for (int attempt = 0; attempt < 8; ++attempt) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small; each retry doubles it, so from 1024 bytes the
        // eighth and last try uses 131072 bytes, and an ERANGE there ends in false.
        if (rc == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // rc 0 with found null means the user id has no entry in the database.
        if (rc != 0 || found == nullptr)
            return false;
        if (home) {
            if (entry.pw_dir == nullptr)
                return false;
            *home = entry.pw_dir;
        }
        if (name) {
            if (entry.pw_name == nullptr)
                return false;
            *name = entry.pw_name;
        }
        return true;
    }
    return false;
}

bool is_folder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int64_t counter_now()
{
    return g_clock_now.load()();
}

int64_t counter_frequency()
{
    const int64_t frequency = g_clock_frequency.load();
    // A seam's frequency below 1 reads as 1, so callers may divide by it.
    return frequency < 1 ? 1 : frequency;
}

void sleep_milliseconds(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint32_t hardware_concurrency()
{
    // Asked once: the system answers by reading files, and the core budget
    // of the worker threads asks at every loop.
    static const uint64_t machine = detail::usable_cpus();
    const int64_t reported = g_reported_threads.load();
    // A seam of 0 makes threads 0, which is returned as 1.
    const uint64_t threads = reported >= 0 ? static_cast<uint64_t>(reported) : machine;
    if (threads == 0)
        return 1;
    return threads > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(threads);
}

bool start_thread(std::thread& out, std::function<void()> body, std::string* reason)
{
    // A refusal of the seam takes one of the starts it still allows.
    int64_t left = g_thread_starts_left.load();
    // On failure compare_exchange_weak reloads left, so a start on another thread is counted once.
    // With allowed 1, the first call turns 1 into 0 and starts; the next sees 0 and fails with
    // EAGAIN's text. The count is taken before the system is asked.
    while (left >= 0) {
        if (left == 0) {
            if (reason)
                *reason = error_text(EAGAIN);
            return false;
        }
        if (g_thread_starts_left.compare_exchange_weak(left, left - 1))
            break;
    }
    try {
        out = std::thread(std::move(body));
        return true;
    } catch (const std::system_error& e) {
        if (reason)
            *reason = e.code().message();
    } catch (const std::bad_alloc&) {
        if (reason)
            *reason = error_text(ENOMEM);
    }
    return false;
}

std::string error_text(int error)
{
    return std::generic_category().message(error);
}

void on_fork_child(void (*reset)())
{
    // Only the child handler is registered; prepare and parent are null.
    pthread_atfork(nullptr, nullptr, reset);
}

bool user_name(std::string& out)
{
    out.clear();
    if (const password_entry_override* entry = g_password_entry.load()) {
        if (!entry->has_name)
            return false;
        out = entry->name;
    } else if (!read_password_entry(nullptr, &out)) {
        out.clear();
        return false;
    }
    if (out.empty())
        return false;
    return true;
}

bool documents_folder(std::string& out)
{
    out.clear();
    std::string home;
    if (const password_entry_override* entry = g_password_entry.load()) {
        if (!entry->has_home)
            return false;
        home = entry->home;
    } else if (!read_password_entry(&home, nullptr)) {
        return false;
    }
    // Trailing slashes go but a lone '/' stays: "/home/u//" becomes "/home/u", while "/" is kept
    // so the check below rejects it.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // A missing, relative or root home would put the user's files somewhere
    // nobody asked for; that is a failed lookup.
    if (home.empty() || home[0] != '/' || home == "/" || !is_folder(home))
        return false;
    std::string documents = home + "/Documents";
    // When Documents is missing or not a folder, the home folder itself is the answer.
    out = is_folder(documents) ? documents : home;
    return true;
}

void write_standard_output(const char* text, size_t length)
{
    if (length > 0)
        std::fwrite(text, 1, length, stdout);
    // The flush runs even for an empty write.
    std::fflush(stdout);
}

void message_box(std::string_view title, std::string_view text)
{
    std::string line;
    line.reserve(title.size() + text.size() + 3);
    line.append(title);
    line.append(": ");
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The old values are read before the new ones are stored; a null now selects steady_now, and the
// frequency is stored as given for counter_frequency to clamp.
scoped_clock::scoped_clock(int64_t (*now)(), int64_t frequency)
    : previous_now_(g_clock_now.load()), previous_frequency_(g_clock_frequency.load())
{
    g_clock_frequency.store(frequency);
    g_clock_now.store(now ? now : &steady_now);
}

scoped_clock::~scoped_clock()
{
    g_clock_now.store(previous_now_);
    g_clock_frequency.store(previous_frequency_);
}

scoped_hardware_concurrency::scoped_hardware_concurrency(uint32_t reported_threads)
    : previous_(g_reported_threads.load())
{
    g_reported_threads.store(reported_threads);
}

scoped_hardware_concurrency::~scoped_hardware_concurrency()
{
    g_reported_threads.store(previous_);
}

scoped_thread_refusal::scoped_thread_refusal(uint32_t allowed)
    : previous_(g_thread_starts_left.load())
{
    g_thread_starts_left.store(allowed);
}

scoped_thread_refusal::~scoped_thread_refusal()
{
    g_thread_starts_left.store(previous_);
}

scoped_password_entry::scoped_password_entry(const char* home, const char* name)
    : entry_(new password_entry_override), previous_(g_password_entry.load())
{
    entry_->has_home = home != nullptr;
    entry_->has_name = name != nullptr;
    if (home)
        entry_->home = home;
    if (name)
        entry_->name = name;
    g_password_entry.store(entry_);
}

// The previous pointer is stored back before this entry is deleted, so later loads no longer reach
// it.
scoped_password_entry::~scoped_password_entry()
{
    g_password_entry.store(previous_);
    delete entry_;
}

}  // namespace jxplatform

}  // namespace jx
