/*
 * Tests the platform layer's system queries: the tick counter, the count of usable CPUs, thread
 * starting, the user's name and documents folder, and console output. Seams such as scoped_clock,
 * scoped_hardware_concurrency, scoped_thread_refusal and scoped_password_entry replace a value for
 * their lifetime and bring back the earlier one when they go; the clock test shows that they nest.
 * The CPU count is checked two ways: against the calling thread's real affinity mask, and through
 * detail::cgroup_cpu_limit, which is given the texts of the process's group list and mount table.
 * The mount points in those texts lie in a temporary folder, where each case writes its quota
 * files.
 */
#include "jx/platform/platform_system.h"
#include "jx/platform/platform_cpus_internal.h"

#include "platform_test_folder.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace jx;

namespace {

// Returns a constant, so a test can tell the seam's counter from the real one by its value.
int64_t fixed_counter()
{
    return 123456;
}

TEST(platform_clock, real_counter_is_steady_and_has_a_positive_frequency)
{
    EXPECT_GT(jxplatform::counter_frequency(), 0);
    const int64_t a = jxplatform::counter_now();
    const int64_t b = jxplatform::counter_now();
    // Two successive reads must not go backwards.
    EXPECT_LE(a, b);
}

TEST(platform_clock, seam_replaces_and_restores_the_counter)
{
    const int64_t real_frequency = jxplatform::counter_frequency();
    {
        // scoped_clock installs the counter function and the frequency for the lifetime of the
        // object.
        jxplatform::scoped_clock clock(&fixed_counter, 1000);
        EXPECT_EQ(jxplatform::counter_now(), 123456);
        EXPECT_EQ(jxplatform::counter_frequency(), 1000);
        {
            jxplatform::scoped_clock zero(&fixed_counter, 0);
            EXPECT_EQ(jxplatform::counter_frequency(), 1);  // never divide by 0
        }
        // Leaving the inner seam brings back 1000, the outer seam's value, not the real frequency,
        // so seams restore like a stack.
        EXPECT_EQ(jxplatform::counter_frequency(), 1000);
    }
    EXPECT_EQ(jxplatform::counter_frequency(), real_frequency);
    // With both seams gone the real counter answers again; it is not expected to read exactly
    // 123456.
    EXPECT_NE(jxplatform::counter_now(), 123456);
}

TEST(platform_concurrency, zero_counts_as_one_and_the_seam_restores)
{
    const uint32_t real = jxplatform::hardware_concurrency();
    EXPECT_GE(real, 1u);
    struct Case { uint32_t reported; uint32_t want; };
    // A reported count of 0 becomes 1, and any other count passes unchanged; each seam lives for
    // one iteration, so after the loop the real count is back.
    const Case kCases[] = {
        // reported  want
        {  0,        1  },
        {  1,        1  },
        {  6,        6  },
        {  64,       64 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.reported);
        jxplatform::scoped_hardware_concurrency seam(c.reported);
        EXPECT_EQ(jxplatform::hardware_concurrency(), c.want);
    }
    EXPECT_EQ(jxplatform::hardware_concurrency(), real);
}

// Confines the calling thread to some CPUs for its lifetime.
class scoped_affinity {
public:
    // Saves the calling thread's mask (pid 0 names the calling thread), and the destructor
    // restores it, so a test that narrows the mask leaves the thread as it found it; the return
    // values are not checked.
    scoped_affinity() { sched_getaffinity(0, sizeof original_, &original_); }
    ~scoped_affinity() { sched_setaffinity(0, sizeof original_, &original_); }

    // The CPUs of the mask the thread had, in order.
    std::vector<int> original() const
    {
        std::vector<int> cpus;
        // Visits every CPU number a cpu_set_t can hold and collects the set ones in ascending
        // order.
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &original_))
                cpus.push_back(cpu);
        }
        return cpus;
    }

    // Replaces the calling thread's mask with exactly the given CPUs; it returns false when the
    // kernel refuses the mask.
    bool confine(const std::vector<int>& cpus)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : cpus)
            CPU_SET(cpu, &set);
        return sched_setaffinity(0, sizeof set, &set) == 0;
    }

private:
    // The mask saved at construction, restored by the destructor.
    cpu_set_t original_;
};

TEST(platform_concurrency, the_cpus_are_those_of_the_affinity_mask_at_most)
{
    scoped_affinity affinity;
    const std::vector<int> all = affinity.original();
    ASSERT_FALSE(all.empty());
    // affinity_cpus counts the mask exactly; usable_cpus and hardware_concurrency may report
    // fewer, but never more.
    EXPECT_EQ(jxplatform::detail::affinity_cpus(), all.size());
    EXPECT_LE(jxplatform::detail::usable_cpus(), all.size());
    EXPECT_LE(jxplatform::hardware_concurrency(), all.size());
    // Narrows the mask to the first CPU, then the first two, of the original mask, as far as that
    // mask has them.
    for (size_t n = 1; n <= 2 && n <= all.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(affinity.confine(std::vector<int>(all.begin(), all.begin() + n)));
        EXPECT_EQ(jxplatform::detail::affinity_cpus(), n);
        const uint32_t usable = jxplatform::detail::usable_cpus();
        EXPECT_GE(usable, 1u);
        EXPECT_LE(usable, n);  // a quota may allow fewer
    }
}

TEST(platform_concurrency, a_control_group_quota_limits_the_cpus)
{
    jxtest::temp_folder t;
    const std::string root = t.path().string();
    // Mount lines of a cgroup v2 hierarchy, a v1 cpu hierarchy mounted at
    // its root group, and one mounted at a container's group.
    const std::string v2 = "41 31 0:38 / " + root + "/v2 rw,relatime shared:9 - cgroup2 cgroup2 rw\n";
    // Mount-table fields: mount id, parent id, device, the mount's root inside the hierarchy,
    // mount point, options, "-", type, source and super options; for a v1 hierarchy the
    // controllers are read from the super options, in either order.
    const std::string v1 = "32 31 0:29 / " + root + "/cpu rw,relatime - cgroup cgroup rw,cpu,cpuacct\n";
    const std::string v1_container = "32 31 0:29 /docker/x " + root + "/cpu rw - cgroup cgroup rw,cpuacct,cpu\n";
    const std::string memory_only = "35 31 0:32 / " + root + "/memory rw - cgroup cgroup rw,memory\n";
    struct Case {
        const char* what;
        std::string proc_cgroup;
        std::string mountinfo;
        std::vector<std::pair<std::string, std::string>> files;  // below the temporary folder
        // 0 means no limit was found.
        uint32_t want;
    };
    // Quota divided by period, rounded up: 150000/100000 gives 2, 100001/100000 gives 2 and
    // 50000/100000 gives 1. "max", -1 and unreadable text give 0. Walking from the group up to the
    // root keeps the smallest quota: 400000, 100000 and 800000 give 1. A v1 mount rooted at
    // /docker/x finds the group's files at the mount point itself; /elsewhere also resolves there,
    // giving 2. With v1 and v2 together the smaller quota wins, and "\040" in a mount point stands
    // for a blank.
    const Case kCases[] = {
        {"v2 quota of one and a half CPUs", "0::/app\n", v2, {{"v2/app/cpu.max", "150000 100000\n"}}, 2},
        {"v2 without a quota", "0::/app\n", v2, {{"v2/app/cpu.max", "max 100000\n"}}, 0},
        {"v2 quota of a parent group", "0::/a/b\n", v2,
         {{"v2/a/b/cpu.max", "max 100000\n"}, {"v2/a/cpu.max", "300000 100000\n"}}, 3},
        {"v2 smallest quota on the way up", "0::/a/b\n", v2,
         {{"v2/a/b/cpu.max", "400000 100000\n"}, {"v2/a/cpu.max", "100000 100000\n"}, {"v2/cpu.max", "800000 100000"}},
         1},
        {"v2 quota a hair above a CPU", "0::/\n", v2, {{"v2/cpu.max", "100001 100000\n"}}, 2},
        {"v2 unreadable quota", "0::/app\n", v2, {{"v2/app/cpu.max", "lots\n"}}, 0},
        {"v1 quota of half a CPU", "4:memory:/m\n2:cpu,cpuacct:/docker/x\n", memory_only + v1,
         {{"cpu/docker/x/cpu.cfs_quota_us", "50000\n"}, {"cpu/docker/x/cpu.cfs_period_us", "100000\n"}}, 1},
        {"v1 without a quota", "2:cpu,cpuacct:/docker/x\n", v1,
         {{"cpu/docker/x/cpu.cfs_quota_us", "-1\n"}, {"cpu/docker/x/cpu.cfs_period_us", "100000\n"}}, 0},
        {"v1 mounted at the container's group", "2:cpu,cpuacct:/docker/x\n", v1_container,
         {{"cpu/cpu.cfs_quota_us", "300000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}}, 3},
        {"a group outside the mount's root", "2:cpu,cpuacct:/elsewhere\n", v1_container,
         {{"cpu/cpu.cfs_quota_us", "200000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}}, 2},
        {"v1 and v2 side by side: the smaller", "2:cpu,cpuacct:/g\n0::/g\n", v2 + v1,
         {{"cpu/g/cpu.cfs_quota_us", "400000"}, {"cpu/g/cpu.cfs_period_us", "100000"}, {"v2/g/cpu.max", "200000 100000"}},
         2},
        {"v1 quota beside a v2 hierarchy without one", "2:cpu,cpuacct:/g\n0::/g\n", v2 + v1,
         {{"cpu/g/cpu.cfs_quota_us", "400000"}, {"cpu/g/cpu.cfs_period_us", "100000"}}, 4},
        {"a mount point with a blank", "0::/app\n",
         "41 31 0:38 / " + root + "/my\\040groups rw - cgroup2 cgroup2 rw\n",
         {{"my groups/app/cpu.max", "200000 100000\n"}}, 2},
        {"no cpu hierarchy mounted", "4:memory:/m\n", memory_only, {{"memory/m/cpu.max", "100000 100000"}}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so files written for an earlier case cannot
        // supply a quota.
        std::filesystem::remove_all(t.path());
        std::filesystem::create_directories(t.path());
        for (const auto& [name, content] : c.files)
            t.write(name, content);
        EXPECT_EQ(jxplatform::detail::cgroup_cpu_limit(c.proc_cgroup, c.mountinfo), c.want);
    }
}

TEST(platform_threads, a_refused_thread_never_runs_and_says_why)
{
    std::atomic<int> ran{0};
    std::thread started;
    // start_thread runs the function on a new thread, which it stores in the given std::thread.
    ASSERT_TRUE(jxplatform::start_thread(started, [&ran] { ran.fetch_add(1); }));
    started.join();
    {
        // Two more starts are let through, then every one is refused.
        const jxplatform::scoped_thread_refusal refusal(2);
        // With refusal(2), iterations 0 and 1 start and iterations 2 and 3 are refused; a refused
        // start leaves the thread not joinable and gives the system's text for EAGAIN as the
        // reason.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            std::thread thread;
            std::string reason;
            const bool ok = jxplatform::start_thread(thread, [&ran] { ran.fetch_add(1); }, &reason);
            EXPECT_EQ(ok, i < 2);
            EXPECT_EQ(thread.joinable(), ok);
            if (ok)
                thread.join();
            else
                EXPECT_EQ(reason, "Resource temporarily unavailable");
        }
    }
    std::thread after;
    ASSERT_TRUE(jxplatform::start_thread(after, [&ran] { ran.fetch_add(1); }));
    after.join();
    // One thread before the refusal, two let through and one after make 4, so no refused function
    // ever ran.
    EXPECT_EQ(ran.load(), 4);
}

TEST(platform_user, documents_folder_prefers_documents_under_home)
{
    jxtest::temp_folder home;
    const std::string home_path = home.path().string();
    std::string out;
    {
        // While the entry lives, lookups of the current user see this home folder and the name
        // "pilot".
        jxplatform::scoped_password_entry entry(home_path.c_str(), "pilot");
        ASSERT_TRUE(jxplatform::documents_folder(out));
        EXPECT_EQ(out, home_path);  // no Documents folder: the home itself
        std::filesystem::create_directory(home.path() / "Documents");
        ASSERT_TRUE(jxplatform::documents_folder(out));
        EXPECT_EQ(out, home_path + "/Documents");
        ASSERT_TRUE(jxplatform::user_name(out));
        EXPECT_EQ(out, "pilot");
    }
    {
        // A trailing separator of the home folder is not doubled.
        const std::string with_slash = home_path + "/";
        // The home path now ends in a separator, and the result must still contain only one before
        // "Documents".
        jxplatform::scoped_password_entry entry(with_slash.c_str(), "pilot");
        ASSERT_TRUE(jxplatform::documents_folder(out));
        EXPECT_EQ(out, home_path + "/Documents");
    }
}

TEST(platform_user, failed_lookups_are_errors_never_the_root)
{
    jxtest::temp_folder home;
    const std::string missing = home.path().string() + "/gone";
    // A null, empty, root, relative or missing home must each make the lookup fail.
    const char* kHomes[] = {nullptr, "", "/", "relative/home", missing.c_str()};
    for (const char* h : kHomes) {
        SCOPED_TRACE(h ? h : "(null)");
        // The name is null as well, so user_name has nothing to report in any case.
        jxplatform::scoped_password_entry entry(h, nullptr);
        std::string out = "stale";
        EXPECT_FALSE(jxplatform::documents_folder(out));
        // A failed lookup clears out rather than leaving "stale" behind.
        EXPECT_TRUE(out.empty());
        out = "stale";
        EXPECT_FALSE(jxplatform::user_name(out));
        EXPECT_TRUE(out.empty());
    }
}

TEST(platform_user, real_password_database_answers)
{
    // The build machine has a password entry for the current user.
    std::string name;
    // This test reads the real password database, with no seam in place.
    EXPECT_TRUE(jxplatform::user_name(name));
    EXPECT_FALSE(name.empty());
}

TEST(platform_console, message_box_is_one_line_on_standard_error)
{
    testing::internal::CaptureStderr();
    // The expected text is the title, ": ", the message and a newline, written to standard error.
    jxplatform::message_box("Tarvok Q7 Assetmill", "Oh no, you have made some mistakes, please fix them!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Tarvok Q7 Assetmill: Oh no, you have made some mistakes, please fix them!\n");
}

TEST(platform_console, standard_output_gets_the_bytes)
{
    testing::internal::CaptureStdout();
    // The length of 4 carries the zero byte, so all four bytes must come through and output must
    // not stop at the zero.
    jxplatform::write_standard_output("a\0b\n", 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("a\0b\n", 4));
}

}  // namespace
