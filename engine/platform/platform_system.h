// platform_system.h: the machine as the engine sees it: the high-resolution
// counter, sleeping, the hardware concurrency, starting threads, the user's
// name and documents folder, the console and the error notice.
// Standard types only; the operating-system calls live in platform_system.cpp
// (the CPU count in platform_cpus.cpp).
//
// Test seams: the scoped_* objects below replace one machine fact for their
// lifetime (clock, hardware concurrency, thread starts, password-database
// entry) and put the real one back when they are destroyed. They do not nest
// across threads: create them on the test's thread before starting workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace jx {

namespace jxplatform {

// ---- High-resolution counter -------------------------------------------

// Current count of the steady (monotonic) counter.
int64_t counter_now();

// Counts per second of counter_now(); always positive (1e9 for the real clock).
int64_t counter_frequency();

// Suspends the calling thread for at least the given milliseconds.
void sleep_milliseconds(uint32_t milliseconds);

// ---- Hardware concurrency ----------------------------------------------

// The CPUs this process may keep busy: those of its affinity mask (taskset,
// a container's cpuset), no more than the CPU quota of its control group
// allows (quota over period, rounded up), and at least 1. Asked of the
// system once, at the first call.
uint32_t hardware_concurrency();

// ---- Threads -----------------------------------------------------------------

// Starts a thread that runs body into out (which holds no thread). False
// when the system refuses it (a process or thread limit, no memory): no
// thread runs, body is not called, and reason (when given) holds the
// system's words, such as "Resource temporarily unavailable".
bool start_thread(std::thread& out, std::function<void()> body, std::string* reason = nullptr);

// The system's words for an error number ("Permission denied").
std::string error_text(int error);

// ---- Processes -------------------------------------------------------------

// Registers reset to run in the child of every later fork of this process
// (where only the forking thread lives on), before fork returns there.
// Registrations are never removed.
void on_fork_child(void (*reset)());

// ---- User ----------------------------------------------------------------

// The user's login name from the password database. False (out empty) when
// the lookup fails.
bool user_name(std::string& out);

// The user's documents folder, UTF-8 with '/' separators and no trailing
// '/': the home folder from the password database plus "/Documents" when
// that folder exists, else the home folder itself. False (out empty) when
// the lookup fails or the home folder is missing, relative or the root.
bool documents_folder(std::string& out);

// ---- Console ---------------------------------------------------------------

// Writes bytes to standard output and flushes, so lines keep their order.
void write_standard_output(const char* text, size_t length);

// The error notice: title and text as one line ("title: text") on standard
// error.
void message_box(std::string_view title, std::string_view text);

// ---- Test seams -----------------------------------------------------------

// Replaces the counter: counter_now() calls now, counter_frequency() gives
// frequency (a value below 1 counts as 1).
class scoped_clock {
public:
    scoped_clock(int64_t (*now)(), int64_t frequency);
    ~scoped_clock();
    scoped_clock(const scoped_clock&) = delete;
    scoped_clock& operator=(const scoped_clock&) = delete;

private:
    int64_t (*previous_now_)() = nullptr;
    int64_t previous_frequency_ = 0;
};

// Makes the machine report reported_threads hardware threads (0 included:
// hardware_concurrency() then gives 1).
class scoped_hardware_concurrency {
public:
    explicit scoped_hardware_concurrency(uint32_t reported_threads);
    ~scoped_hardware_concurrency();
    scoped_hardware_concurrency(const scoped_hardware_concurrency&) = delete;
    scoped_hardware_concurrency& operator=(const scoped_hardware_concurrency&) = delete;

private:
    int64_t previous_ = -1;
};

// Lets the next `allowed` thread starts of start_thread succeed and refuses
// every later one as a process limit would (EAGAIN), until destroyed.
class scoped_thread_refusal {
public:
    explicit scoped_thread_refusal(uint32_t allowed = 0);
    ~scoped_thread_refusal();
    scoped_thread_refusal(const scoped_thread_refusal&) = delete;
    scoped_thread_refusal& operator=(const scoped_thread_refusal&) = delete;

private:
    int64_t previous_ = -1;
};

// Replaces the password-database entry of the current user. A null home or
// name makes that lookup fail.
struct password_entry_override;

class scoped_password_entry {
public:
    scoped_password_entry(const char* home, const char* name);
    ~scoped_password_entry();
    scoped_password_entry(const scoped_password_entry&) = delete;
    scoped_password_entry& operator=(const scoped_password_entry&) = delete;

private:
    password_entry_override* entry_ = nullptr;
    password_entry_override* previous_ = nullptr;
};

}  // namespace jxplatform

}  // namespace jx
