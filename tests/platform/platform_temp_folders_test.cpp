// The scratch folders that ended runs leave in the temporary folder: those of
// a run killed by SIGKILL (a child process of the test, really killed) are
// removed by the next search, those of a running process never, nor any name
// that only looks like one, nor what a link points to.
#include "jx/platform/platform_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform_test_folder.h"

using namespace jx;

namespace {

namespace fs = std::filesystem;

const std::string kPrefix = "jxsweep-";

// TMPDIR names a folder for the length of a test; its earlier value after.
class scoped_tmpdir {
public:
    explicit scoped_tmpdir(const std::string& folder)
    {
        if (const char* value = std::getenv("TMPDIR"))
            previous_ = value;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~scoped_tmpdir()
    {
        if (previous_)
            setenv("TMPDIR", previous_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    scoped_tmpdir(const scoped_tmpdir&) = delete;
    scoped_tmpdir& operator=(const scoped_tmpdir&) = delete;

private:
    std::optional<std::string> previous_;
};

// A child process that makes count scratch folders of prefix, each holding a
// file, and then waits; ended by SIGKILL (kill(), or when the object goes).
class scratch_run {
public:
    scratch_run(const std::string& prefix, int count)
    {
        int channel[2];
        if (pipe(channel) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(channel[0]);
            alarm(60);  // a test that fails ends instead of waiting
            std::vector<std::unique_ptr<jxplatform::private_temp_folder>> folders;
            std::string paths;
            for (int i = 0; i < count; ++i) {
                folders.push_back(std::make_unique<jxplatform::private_temp_folder>(prefix));
                if (!folders.back()->valid())
                    _exit(1);
                std::ofstream(folders.back()->path() + "/image.png") << "half done";
                paths += folders.back()->path() + "\n";
            }
            if (write(channel[1], paths.data(), paths.size()) != ssize_t(paths.size()))
                _exit(1);
            close(channel[1]);
            for (;;)
                pause();
        }
        close(channel[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, size_t(n));
        close(channel[0]);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            folders_.push_back(text.substr(at, end - at));
    }
    ~scratch_run() { kill(); }
    scratch_run(const scratch_run&) = delete;
    scratch_run& operator=(const scratch_run&) = delete;

    // The folders it made, while it runs and after.
    const std::vector<std::string>& folders() const { return folders_; }

    void kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::vector<std::string> folders_;
};

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the last change of path (not followed when a link) days back.
void age(const std::string& path, int days)
{
    const time_t then = time(nullptr) - time_t(days) * 24 * 60 * 60;
    const timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(platform_temp_folders, removes_the_folders_of_a_killed_run_and_leaves_a_running_ones)
{
    jxtest::temp_folder t;
    const std::string outside = t.write("outside/precious.txt", "keep");
    fs::create_directory(t / "tmp");
    scoped_tmpdir tmpdir(t / "tmp");

    scratch_run running(kPrefix, 2);
    scratch_run killed(kPrefix, 2);
    ASSERT_EQ(running.folders().size(), 2u);
    ASSERT_EQ(killed.folders().size(), 2u);
    // While both run, nothing is theirs to take.
    EXPECT_EQ(jxplatform::remove_abandoned_temp_folders(kPrefix).removed, 0u);
    EXPECT_EQ(jxtest::names_in(t / "tmp").size(), 4u);

    killed.kill();
    // What the killed run left holds links to a file and a folder outside
    // and a folder of its own.
    const std::string& dead = killed.folders()[0];
    fs::create_symlink(outside, dead + "/file_link");
    fs::create_directory_symlink(t / "outside", dead + "/folder_link");
    fs::create_directories(dead + "/a/b");
    std::ofstream(dead + "/a/b/level.bin") << "x";

    const jxplatform::temp_sweep swept = jxplatform::remove_abandoned_temp_folders(kPrefix);
    EXPECT_EQ(swept.removed, 2u);
    EXPECT_EQ(swept.folder, t / "tmp");
    for (const std::string& folder : killed.folders())
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << folder;
    for (const std::string& folder : running.folders())
        EXPECT_EQ(read_all(folder + "/image.png"), "half done") << folder;
    EXPECT_EQ(read_all(outside), "keep");
    EXPECT_EQ(jxtest::names_in(t / "outside"), std::vector<std::string>{"precious.txt"});

    // Once the other run has ended too, its folders go as well.
    running.kill();
    EXPECT_EQ(jxplatform::remove_abandoned_temp_folders(kPrefix).removed, 2u);
    EXPECT_TRUE(jxtest::names_in(t / "tmp").empty());
}

// Names beside a killed run's folders: only a private folder of this user
// named as a scratch folder of the prefix, whose owner has ended (or which
// has no owner's lock and has not changed for a day), is removed.
TEST(platform_temp_folders, removes_nothing_that_only_looks_like_an_abandoned_folder)
{
    jxtest::temp_folder t;
    const std::string tmp = t / "tmp";
    fs::create_directory(tmp);
    scoped_tmpdir tmpdir(tmp);
    scratch_run killed(kPrefix, 2);
    ASSERT_EQ(killed.folders().size(), 2u);
    killed.kill();

    // A link named as the killed run's first folder, to that folder moved
    // aside; the second made open to others.
    const std::string link_name = fs::path(killed.folders()[0]).filename().string();
    const std::string moved = t / "moved";
    fs::rename(killed.folders()[0], moved);
    fs::create_directory_symlink(moved, killed.folders()[0]);
    age(killed.folders()[0], 2);
    const std::string open_name = fs::path(killed.folders()[1]).filename().string();
    ASSERT_EQ(chmod(killed.folders()[1].c_str(), 0755), 0);

    const std::string self = std::to_string(getpid());
    struct Case { std::string name; bool folder; int days; bool removed; };
    const Case kCases[] = {
        // name                           folder  days  removed
        { kPrefix + "abcdef",             true,   2,    true  },  // older naming, unchanged for a day
        { kPrefix + "abcdeg",             true,   0,    false },  // older naming, may be in use
        { kPrefix + "99999999-abcdef",    true,   2,    true  },  // no lock, unchanged for a day
        { kPrefix + "99999999-abcdeg",    true,   0,    false },  // no lock yet: being made
        { kPrefix + self + "-abcdef",     true,   2,    false },  // this process's
        { kPrefix + "123-abcdef",         false,  2,    false },  // a file
        { kPrefix + "0123-abcdef",        true,   2,    false },  // not a name it makes
        { kPrefix + "123-abcdefg",        true,   2,    false },
        { kPrefix + "123-abc.ef",         true,   2,    false },
        { kPrefix + "123abcdef",          true,   2,    false },
        { kPrefix,                        true,   2,    false },
        { "other-123-abcdef",             true,   2,    false },  // another prefix
        { "123-abcdef",                   true,   2,    false },  // no prefix
    };
    for (const Case& c : kCases) {
        const std::string path = tmp + "/" + c.name;
        if (c.folder)
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        else
            std::ofstream(path) << "data";
        age(path, c.days);
    }
    // An empty prefix searches nothing.
    EXPECT_EQ(jxplatform::remove_abandoned_temp_folders("").removed, 0u);

    EXPECT_EQ(jxplatform::remove_abandoned_temp_folders(kPrefix).removed, 2u);
    std::vector<std::string> kept = {link_name, open_name};
    for (const Case& c : kCases)
        if (!c.removed)
            kept.push_back(c.name);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(jxtest::names_in(tmp), kept);
    EXPECT_EQ(read_all(moved + "/image.png"), "half done");
    EXPECT_EQ(read_all(killed.folders()[1] + "/image.png"), "half done");
}

// A process searches before its first folder of a prefix, and not again.
TEST(platform_temp_folders, the_first_folder_of_a_prefix_removes_what_killed_runs_left)
{
    jxtest::temp_folder t;
    scoped_tmpdir tmpdir(t.path().string());
    scratch_run first(kPrefix, 2);
    first.kill();

    jxplatform::private_temp_folder folder(kPrefix);
    ASSERT_TRUE(folder.valid());
    EXPECT_EQ(folder.swept().removed, 2u);
    EXPECT_EQ(folder.swept().folder, t.path().string());
    EXPECT_EQ(fs::path(folder.path()).parent_path(), t.path());
    EXPECT_EQ(fs::path(folder.path()).filename().string().rfind(kPrefix + std::to_string(getpid()) + "-", 0), 0u)
        << folder.path();
    EXPECT_EQ(jxtest::names_in(t.path()), std::vector<std::string>{fs::path(folder.path()).filename().string()});

    scratch_run second(kPrefix, 1);
    second.kill();
    jxplatform::private_temp_folder next(kPrefix);
    ASSERT_TRUE(next.valid());
    EXPECT_EQ(next.swept().removed, 0u);
    EXPECT_TRUE(next.swept().folder.empty());
    EXPECT_TRUE(fs::exists(second.folders().at(0)));
}

}  // namespace
