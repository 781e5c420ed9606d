/*
 * Tests the module registry and start-up log against the fake clock and private log folder of
 * jxtest::log_fixture. A module registers itself when it is constructed, as the count in
 * GetModuleList shows, and InitModules sorts the registered modules by priority, logs them, then
 * runs each Init and logs the result. The destruction of any module empties the whole registry.
 * The rest checks the timer module's frequency and seconds, and that messages logged from static
 * destructors still reach jx.log.
 */
#include "jx/foundation/module.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "log_test_support.h"
#include "jx/foundation/timer.h"

using namespace jx;

namespace {

// The prefix is 16 columns: the time right-aligned in 12 columns ("0.00" after 8 spaces), then ':'
// and 3 spaces, matching SetColumnWidth(16) and the counter set to 0 in SetUp.
constexpr char kPrefix[] = "        0.00:   ";  // tag off, width 16, time 0

// Records the order in which modules run Init, so tests can compare it with the logged order;
// SetUp clears it.
std::vector<std::string>& started()
{
    static std::vector<std::string> names;
    return names;
}

class test_module : public jxmodule {
public:
    // Init returns result, and a result of 1 counts as success; the failing-module test passes -1
    // to get the error line.
    test_module(const char* name, int32 priority, int32 result = 1)
        : name_(name), priority_(priority), result_(result)
    {
    }
    int32 Init() override
    {
        // The name is recorded before the result is returned, so a module that fails still shows
        // in the start order.
        started().push_back(name_);
        return result_;
    }
    const char* GetName() override { return name_; }
    int32 GetPriority() override { return priority_; }

private:
    const char* name_;
    int32 priority_;
    int32 result_;
};

class modules : public jxtest::log_fixture {
protected:
    void SetUp() override
    {
        log_fixture::SetUp();
        // Each test then starts with only the modules it constructs itself, and an empty registry
        // makes InitModules log nothing at all.
        jxmodule::GetModuleList().Clear();  // the fixture's own timer is gone
        started().clear();
    }
};

TEST_F(modules, no_modules_log_nothing)
{
    jxmodule::InitModules();
    EXPECT_EQ(log_text(), "");
    EXPECT_TRUE(started().empty());
}

TEST_F(modules, one_module_is_listed_and_started)
{
    test_module a("a", 3);
    jxmodule::InitModules();
    // Each "(name,priority)" entry is followed by a space, so the list line ends in " \n".
    EXPECT_EQ(log_text(), std::string(kPrefix) + "(1 modules) (a,3) \n" + kPrefix + "init modules=done\n");
    EXPECT_EQ(started(), std::vector<std::string>{"a"});
}

TEST_F(modules, modules_start_by_ascending_priority)
{
    test_module file("jxfile", 4);
    test_module timer("timer", 1);
    test_module negative("early", -2);
    jxmodule::InitModules();
    EXPECT_EQ(log_text(), std::string(kPrefix) + "(3 modules) (early,-2) (timer,1) (jxfile,4) \n" +
                              kPrefix + "init modules=done\n");
    EXPECT_EQ(started(), (std::vector<std::string>{"early", "timer", "jxfile"}));
}

TEST_F(modules, two_equal_priorities_change_places)
{
    test_module first("first", 2);
    test_module second("second", 2);
    jxmodule::InitModules();
    // Equal priorities do not keep construction order: "second" runs before "first".
    EXPECT_EQ(started(), (std::vector<std::string>{"second", "first"}));
}

TEST_F(modules, a_failing_module_is_reported_and_start_up_goes_on)
{
    test_module a("a", 1);
    test_module b("b", 2, -1);
    test_module c("c", 3);
    jxmodule::InitModules();
    // The failure goes on the "init modules=" line, and "done" follows on a new prefixed line.
    EXPECT_EQ(log_text(), std::string(kPrefix) + "(3 modules) (a,1) (b,2) (c,3) \n" + kPrefix +
                              "init modules=ERROR:  (module init b failed)\n" + kPrefix + "done\n");
    EXPECT_EQ(started(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(modules, destroying_any_module_empties_the_registry)
{
    test_module keep("keep", 1);
    {
        test_module gone("gone", 2);
        EXPECT_EQ(jxmodule::GetModuleList().count, 2u);
    }
    // Destroying "gone" also drops "keep", which is still alive, so InitModules below logs
    // nothing.
    EXPECT_EQ(jxmodule::GetModuleList().count, 0u);
    jxmodule::InitModules();
    EXPECT_EQ(log_text(), "");
    EXPECT_TRUE(started().empty());
}

TEST_F(modules, compare_priority)
{
    test_module low("low", 1);
    test_module high("high", 5);
    jxmodule* a = &low;
    jxmodule* b = &high;
    EXPECT_EQ(jxmodule::ComparePriority(a, b), -1);
    EXPECT_EQ(jxmodule::ComparePriority(b, a), 1);
    EXPECT_EQ(jxmodule::ComparePriority(a, a), 0);
    // SecondHook is not overridden here, and the base version gives 1.
    EXPECT_EQ(low.SecondHook(), 1);
}

TEST_F(modules, timer_module_logs_its_frequency_and_counts_seconds)
{
    // Constructing this registers the timer at priority 1, and its Init logs f=100, the rate of
    // the fixture's fake clock.
    struct timer_module : jxsystimer {} timer;
    EXPECT_STREQ(timer.GetName(), "jxsystimer");
    EXPECT_EQ(timer.GetPriority(), 1);
    jxmodule::InitModules();
    EXPECT_EQ(log_text(), std::string(kPrefix) + "(1 modules) (jxsystimer,1) \n" + kPrefix +
                              "init modules=(jxsystimer=f=100) done\n");
    // 2.5 seconds sets the counter to 250, and 250 counts at 100 per second read back as 2.5,
    // logged as "2.50".
    set_time(2.5);
    EXPECT_DOUBLE_EQ(jxsystimer::GetTime(), 2.5);
    jxlog_info("t", "later\n");
    EXPECT_NE(log_text().find("        2.50:   later\n"), std::string::npos);
}

TEST(timer, time_is_zero_before_the_timer_module_starts)
{
    // A fresh process, where nothing has started the timer.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if GetTime is exactly 0.0.
    EXPECT_EXIT(std::exit(jxsystimer::GetTime() == 0.0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(timer, sleep_returns)
{
    jxsystimer::Sleep(0);
    jxsystimer::Sleep(1);
}

// Logs from its destructor, which runs during static destruction.
struct late_logger {
    ~late_logger() { jxlog_info("t", "(late message)\n"); }
};

TEST(log_exit, messages_from_static_destructors_are_still_written)
{
    // In a fresh process the object below is constructed before the log's
    // state, so it is destroyed after any static state of the log would be.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again from the original folder, so the
    // folder's name must not depend on anything but that folder.
    const std::filesystem::path folder = std::filesystem::current_path() / "log_exit_test_folder";
    // Clearing any earlier jx.log keeps a stale "(late message)" from passing the check below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder);  // the child starts in the original folder
            static late_logger logger;
            jxsysdebug::Setup(false, false);
            jxlog_info("t", "(first message)\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::ifstream in(folder / "jx.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("(late message)"), std::string::npos) << text;
    std::filesystem::remove_all(folder);
}

}  // namespace
