// log_test_support.h: runs a test in its own working folder (so "jx.log" is
// private to it), with a fixed clock and a closed, emptied log.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "jx/foundation/log.h"
#include "jx/platform/platform_system.h"
#include "jx/foundation/timer.h"

using namespace jx;

namespace jxtest {

// The fake counter: 100 counts per second.
inline int64_t& fake_counter()
{
    static int64_t counter = 0;
    return counter;
}

inline int64_t read_fake_counter()
{
    return fake_counter();
}

// An empty folder of that name in the working folder, for the child of a
// death test, which runs the test's body again from the working folder.
inline std::filesystem::path child_folder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::current_path() / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// In the child of a death test: works in folder, with the log set up as a
// run sets it up (no tags, prefix of 16 columns, "jx.log" emptied).
inline void start_child_log(const std::filesystem::path& folder)
{
    std::filesystem::current_path(folder);
    jxsysdebug::SetShowTag(false);
    jxsysdebug::SetColumnWidth(16);
    jxsysdebug::Setup(false, false);
}

class log_fixture : public ::testing::Test {
protected:
    log_fixture() : clock_(&read_fake_counter, 100)
    {
        std::random_device seed;
        for (;;) {
            folder_ = std::filesystem::temp_directory_path() / ("jxlog-" + std::to_string(seed()));
            if (std::filesystem::create_directory(folder_))
                break;
        }
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }

    ~log_fixture() override
    {
        jxsysdebug::Setup(false, false);
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void SetUp() override
    {
        // Start the timer on the fake clock at 0.
        fake_counter() = 0;
        {
            struct local_timer : jxsystimer {} timer;
            timer.Init();
        }
        jxsysdebug::SetShowTag(false);
        jxsysdebug::SetColumnWidth(16);
        jxsysdebug::Debug(false, "test", "\n", {});  // ends any open line
        jxsysdebug::Setup(false, false);             // empties jx.log
    }

    // Seconds on the fake clock (two decimals exact).
    void set_time(double seconds) { fake_counter() = static_cast<int64_t>(seconds * 100 + 0.5); }

    std::string log_text() const
    {
        std::ifstream in(folder_ / "jx.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    const std::filesystem::path& folder() const { return folder_; }

private:
    jxplatform::scoped_clock clock_;
    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

}  // namespace jxtest
