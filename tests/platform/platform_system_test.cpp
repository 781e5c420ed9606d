#include "platform_system.h"

#include "platform_test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

int64_t fixed_counter()
{
    return 123456;
}

TEST(platform_clock, real_counter_is_steady_and_has_a_positive_frequency)
{
    EXPECT_GT(jxplatform::counter_frequency(), 0);
    const int64_t a = jxplatform::counter_now();
    const int64_t b = jxplatform::counter_now();
    EXPECT_LE(a, b);
}

TEST(platform_clock, seam_replaces_and_restores_the_counter)
{
    const int64_t real_frequency = jxplatform::counter_frequency();
    {
        jxplatform::scoped_clock clock(&fixed_counter, 1000);
        EXPECT_EQ(jxplatform::counter_now(), 123456);
        EXPECT_EQ(jxplatform::counter_frequency(), 1000);
        {
            jxplatform::scoped_clock zero(&fixed_counter, 0);
            EXPECT_EQ(jxplatform::counter_frequency(), 1);  // never divide by 0
        }
        EXPECT_EQ(jxplatform::counter_frequency(), 1000);
    }
    EXPECT_EQ(jxplatform::counter_frequency(), real_frequency);
    EXPECT_NE(jxplatform::counter_now(), 123456);
}

TEST(platform_concurrency, zero_counts_as_one_and_the_seam_restores)
{
    const uint32_t real = jxplatform::hardware_concurrency();
    EXPECT_GE(real, 1u);
    struct Case { uint32_t reported; uint32_t want; };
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

TEST(platform_user, documents_folder_prefers_documents_under_home)
{
    jxtest::temp_folder home;
    const std::string home_path = home.path().string();
    std::string out;
    {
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
        jxplatform::scoped_password_entry entry(with_slash.c_str(), "pilot");
        ASSERT_TRUE(jxplatform::documents_folder(out));
        EXPECT_EQ(out, home_path + "/Documents");
    }
}

TEST(platform_user, failed_lookups_are_errors_never_the_root)
{
    jxtest::temp_folder home;
    const std::string missing = home.path().string() + "/gone";
    const char* kHomes[] = {nullptr, "", "/", "relative/home", missing.c_str()};
    for (const char* h : kHomes) {
        SCOPED_TRACE(h ? h : "(null)");
        jxplatform::scoped_password_entry entry(h, nullptr);
        std::string out = "stale";
        EXPECT_FALSE(jxplatform::documents_folder(out));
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
    EXPECT_TRUE(jxplatform::user_name(name));
    EXPECT_FALSE(name.empty());
}

TEST(platform_console, message_box_is_one_line_on_standard_error)
{
    testing::internal::CaptureStderr();
    jxplatform::message_box("Tarvok Q7 Assetmill", "Oh no, you have made some mistakes, please fix them!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Tarvok Q7 Assetmill: Oh no, you have made some mistakes, please fix them!\n");
}

TEST(platform_console, standard_output_gets_the_bytes)
{
    testing::internal::CaptureStdout();
    jxplatform::write_standard_output("a\0b\n", 4);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("a\0b\n", 4));
}

}  // namespace
