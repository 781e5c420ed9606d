// The file-size limit and the interruptions, each in a child process of its
// own (a limit, an ignored signal and a handler are process-wide).
#include "jx/platform/platform_signals.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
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

// The names in a folder.
std::vector<std::string> names_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
    EXPECT_EQ(names_in(t.path()), (std::vector<std::string>{"a.bin", "b.bin", "big.bin", "c.bin", "d.bin"}));

    const int killed = in_limited_child(false, body);
    ASSERT_TRUE(WIFSIGNALED(killed));
    EXPECT_EQ(WTERMSIG(killed), SIGXFSZ);
}

// A program started from a process that ignores SIGXFSZ gets the default
// action back: a write beyond the limit ends it, as it expects.
TEST(platform_signals, a_started_program_gets_the_default_action_of_the_file_size_signal)
{
    jxtest::temp_folder t;
    const std::string folder = t.path().string();
    const int status = in_limited_child(true, [&] {
        const jxplatform::process_result result =
            jxplatform::run_process("/bin/sh", {"-c", "exec head -c 8192 /dev/zero > big"}, folder);
        return result.outcome == jxplatform::process_outcome::killed && result.exit_status == SIGXFSZ ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
        {"SIGINT of a background job", SIGINT, true, false},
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
        std::string reported;
        char buffer[64];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
            reported.append(buffer, static_cast<size_t>(n));
        close(channel[0]);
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

}  // namespace
