#include "jx/foundation/user_folder.h"

#include <filesystem>
#include <string>

#include "log_test_support.h"

using namespace jx;

namespace {

std::string text_of(const string8& s)
{
    std::string out;
    for (uint64 i = 0; i < s.length; ++i)
        out.push_back(static_cast<char>(s.data[i]));
    return out;
}

class user_folder : public jxtest::log_fixture {};

// One test, since the folder is kept for the life of the process once found
// (until ForgetUserFolder).
TEST_F(user_folder, failure_is_logged_and_retried_then_the_folder_is_kept)
{
    jxsysmisc::ForgetUserFolder();  // what an earlier test (or repetition) found
    {
        jxplatform::scoped_password_entry failing(nullptr, nullptr);
        EXPECT_EQ(jxsysmisc::GetUserFolder().length, 0u);
        EXPECT_EQ(log_text(), "        0.00:   ERROR:  unable to obtain user folder\n");
    }
    const std::filesystem::path home = folder() / "home";
    std::filesystem::create_directories(home / "Documents");
    {
        jxplatform::scoped_password_entry entry(home.string().c_str(), "pilot");
        EXPECT_EQ(text_of(jxsysmisc::GetUserFolder()), home.string() + "/Documents/");
    }
    // Kept: a later failing lookup is never made.
    jxplatform::scoped_password_entry failing(nullptr, nullptr);
    EXPECT_EQ(text_of(jxsysmisc::GetUserFolder()), home.string() + "/Documents/");
    EXPECT_EQ(log_text(), "        0.00:   ERROR:  unable to obtain user folder\n");
}

}  // namespace
