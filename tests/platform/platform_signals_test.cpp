// The file-size limit, broken pipes and the interruptions, each in a child
// process of its own (a limit, an ignored signal and a handler are
// process-wide).
#include "jx/platform/platform_signals.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jx/platform/platform_file.h"
#include "jx/platform/platform_process.h"
#include "platform_test_folder.h"

using namespace jx;

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kLimit = 4096;  // bytes a file may reach in the child

// Runs body in a child process under the file-size limit (with SIGXFSZ
// ignored first when ignore is set) and returns its wait status; the body's
// result is the child's exit code.
int in_limited_child(bool ignore, const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = kLimit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(100);
        if (ignore)
            jxplatform::ignore_file_size_signal();
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// What a descriptor gives until its end; then it is closed.
std::string read_to_end(int descriptor)
{
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(descriptor);
    return text;
}

// With SIGXFSZ ignored, a write beyond the limit fails as on a full disk:
// every whole-file write refuses it, keeps the file it would have replaced
// and leaves no temporary file, and the process goes on. Without, the limit
// kills the process.
TEST(platform_signals, a_write_beyond_the_file_size_limit_fails_and_keeps_the_old_file)
{
    jxtest::temp_folder t;
    t.write("big.bin", std::string(2 * kLimit, 'b'));
    const std::string large(2 * kLimit, 'x');
    const std::string small(kLimit / 2, 's');
    const auto body = [&] {
        int failures = 0;
        // Each refused, with "old" kept; a write below the limit succeeds.
        failures |= jxplatform::write_file(t / "a.bin", large.data(), large.size()) ? 1 : 0;
        jxplatform::file_replacement replacement;
        failures |= replacement.open(t / "b.bin") && !replacement.append(large.data(), large.size()) &&
                            !replacement.commit()
                        ? 0
                        : 2;
        failures |= jxplatform::copy_file(t / "big.bin", t / "c.bin") ? 4 : 0;
        failures |= jxplatform::write_file(t / "d.bin", small.data(), small.size()) ? 0 : 8;
        return failures;
    };
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        t.write(name, "old");

    const int status = in_limited_child(true, body);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        EXPECT_EQ(t.read(name), "old") << name;
    EXPECT_EQ(t.read("d.bin"), small);
    EXPECT_EQ(jxtest::names_in(t.path()), (std::vector<std::string>{"a.bin", "b.bin", "big.bin", "c.bin", "d.bin"}));

    const int killed = in_limited_child(false, body);
    ASSERT_TRUE(WIFSIGNALED(killed));
    EXPECT_EQ(WTERMSIG(killed), SIGXFSZ);
}

// A program started from a process that ignores SIGXFSZ or SIGPIPE gets the
// default action back: a write beyond the limit, or to a pipe nobody reads,
// ends it, as it expects.
TEST(platform_signals, a_started_program_gets_the_default_action_of_the_ignored_signals)
{
    struct Case {
        const char* what;
        void (*ignore)();
        const char* script;
        int signal;
    };
    const Case kCases[] = {
        {"SIGXFSZ", &jxplatform::ignore_file_size_signal, "exec head -c 8192 /dev/zero > big", SIGXFSZ},
        {"SIGPIPE", &jxplatform::ignore_broken_pipe_signal, "kill -PIPE $$; exit 0", SIGPIPE},
    };
    jxtest::temp_folder t;
    const std::string folder = t.path().string();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const int status = in_limited_child(false, [&] {
            c.ignore();
            const jxplatform::process_result result = jxplatform::run_process("/bin/sh", {"-c", c.script}, folder);
            return result.outcome == jxplatform::process_outcome::killed && result.exit_status == c.signal ? 0 : 1;
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// With SIGPIPE ignored, a write to a pipe whose reader has gone fails with
// EPIPE, and the process goes on.
TEST(platform_signals, a_write_to_a_pipe_without_reader_fails_when_the_signal_is_ignored)
{
    for (const bool ignore : {true, false}) {
        SCOPED_TRACE(ignore ? "ignored" : "default");
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGPIPE, SIG_DFL);
            if (ignore)
                jxplatform::ignore_broken_pipe_signal();
            int ends[2];
            if (pipe(ends) != 0)
                _exit(100);
            close(ends[0]);
            const bool failed = !jxplatform::write_raw(ends[1], "x", 1) && errno == EPIPE;
            _exit(failed ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (ignore) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGPIPE);
        }
    }
}

// The report runs once, then the process ends as killed by the signal; a
// signal ignored from the start stays ignored.
TEST(platform_signals, an_interruption_is_reported_then_ends_the_process)
{
    struct Case {
        const char* what;
        int signal;
        bool ignored_before;
        bool killed;
    };
    const Case kCases[] = {
        {"SIGINT", SIGINT, false, true},
        {"SIGTERM", SIGTERM, false, true},
        {"SIGHUP", SIGHUP, false, true},
        {"SIGINT of a background job", SIGINT, true, false},
        {"SIGHUP under nohup", SIGHUP, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            static int report_to;
            report_to = channel[1];
            signal(c.signal, c.ignored_before ? SIG_IGN : SIG_DFL);
            jxplatform::on_interruption([](int signal) {
                const char* name = jxplatform::signal_name(signal);
                jxplatform::write_raw(report_to, name, std::strlen(name));
            });
            raise(c.signal);
            _exit(0);
        }
        close(channel[1]);
        const std::string reported = read_to_end(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (c.killed) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signal);
            EXPECT_EQ(reported, c.what);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(reported, "");
        }
    }
}

// An interruption ends the programs the process runs (here a shell that
// would sleep for ten minutes) and removes the scratch folders they work in,
// before the process ends by its signal.
TEST(platform_signals, an_interruption_ends_the_started_programs_and_removes_their_scratch_folders)
{
    jxtest::temp_folder t;
    const std::string started = t / "started";
    ASSERT_EQ(mkfifo(started.c_str(), 0600), 0);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        alarm(60);  // a test that fails ends instead of waiting
        setenv("TMPDIR", t.path().c_str(), 1);
        signal(SIGTERM, SIG_DFL);
        jxplatform::on_interruption([](int) {});
        std::thread worker([&] {
            jxplatform::private_temp_folder scratch("jxtest-");
            std::ofstream(scratch.path() + "/work") << "half done";
            jxplatform::run_process("/bin/sh", {"-c", "echo $$ > '" + started + "'; exec sleep 600"}, scratch.path());
        });
        // The shell's process id, once it runs.
        std::ifstream in(started);
        std::string pid;
        std::getline(in, pid);
        jxplatform::write_raw(channel[1], pid.data(), pid.size());
        raise(SIGTERM);
        _exit(0);  // not reached
    }
    close(channel[1]);
    const std::string reported = read_to_end(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    ASSERT_FALSE(reported.empty());
    const pid_t program = static_cast<pid_t>(std::stol(reported));
    const bool gone = kill(program, 0) != 0 && errno == ESRCH;
    EXPECT_TRUE(gone) << "the shell " << program << " still runs";
    if (!gone)
        kill(program, SIGKILL);
    EXPECT_EQ(jxtest::names_in(t.path()), (std::vector<std::string>{"started"}));
}

}  // namespace
