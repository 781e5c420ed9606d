// Tests of starting programs from an argument vector and of private scratch
// folders. The child programs are the system's own /bin/sh and /bin/true,
// started directly (the shell only as the program under test, given its
// script as one argument).
#include "jx/platform/platform_process.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform_test_folder.h"

using namespace jx;

namespace {

using jxplatform::process_outcome;
using jxplatform::run_process;

// The shell is named by its absolute path because run_process does not search PATH, as the "sh"
// case of refuses_what_cannot_be_started shows.
const std::string kShell = "/bin/sh";

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string, since
// the stream then yields no characters.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(platform_process, reports_exit_status)
{
    struct Case { const char* script; int status; };
    // Each script ends the shell with its own exit argument, so the reported status must match it
    // exactly; 255 is the largest status a process can exit with.
    const Case kCases[] = {
        // script          status
        { "exit 0",        0 },
        { "exit 3",        3 },
        { "exit 255",      255 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        // The script reaches the shell as one argument after "-c", and the empty working folder
        // leaves the child where the test runs.
        const auto result = run_process(kShell, {"-c", c.script}, "");
        EXPECT_EQ(result.outcome, process_outcome::exited);
        EXPECT_EQ(result.exit_status, c.status);
    }
}

TEST(platform_process, passes_arguments_literally_without_a_shell)
{
    // The shell takes "script" as $0, so $# counts the five arguments after it, the empty one
    // included; printf prints that one as an empty line, which gives the final "\n\n".
    jxtest::temp_folder folder;
    // Each argument arrives as one word, whatever it holds: the script writes
    // its argument count and each argument on a line.
    const std::vector<std::string> arguments = {
        "-c", "printf '%s\\n' \"$#\" \"$@\" > out.txt", "script",
        "two words", "$(touch pwned)", "a;b|c", "*", "",
    };
    const auto result = run_process(kShell, arguments, folder.path().string());
    ASSERT_EQ(result.outcome, process_outcome::exited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(folder.read("out.txt"), "5\ntwo words\n$(touch pwned)\na;b|c\n*\n\n");
    // A file named pwned would exist only if some argument had been expanded by a shell on its way
    // to the child.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
}

TEST(platform_process, runs_in_the_working_folder_and_discards_output)
{
    jxtest::temp_folder folder;
    // The echoes write to standard output and standard error; the test only requires the run to
    // end normally and checks where.txt.
    const auto result = run_process(kShell, {"-c", "echo noise; echo more >&2; pwd > where.txt"},
                                    folder.path().string());
    ASSERT_EQ(result.outcome, process_outcome::exited);
    const std::string where = folder.read("where.txt");
    // pwd ends its line with a newline, which substr drops; canonical on both sides removes
    // differences that come from links in the temporary folder's path.
    EXPECT_EQ(std::filesystem::canonical(where.substr(0, where.size() - 1)),
              std::filesystem::canonical(folder.path()));
}

TEST(platform_process, refuses_what_cannot_be_started)
{
    jxtest::temp_folder folder;
    // The script inside is valid, so the only reason this file can fail to start is the missing
    // execute permission the case below relies on.
    const std::string plain = folder.write("not_executable", "#!/bin/sh\nexit 0\n");
    struct Case { std::string executable; std::string working; };
    // The zero-byte case is built with length 9 so the string keeps "\0x" after "/bin/sh"; a
    // C-string constructor would cut it at /bin/sh, a program that starts.
    const Case kCases[] = {
        { folder / "missing", "" },                      // no such file
        { plain, "" },                                   // no execute permission
        { folder.path().string(), "" },                  // a folder
        { "sh", "" },                                    // PATH is not searched
        { std::string("/bin/sh\0x", 9), "" },            // zero byte in the path
        { kShell, folder / "no_such_folder" },           // missing working folder
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.executable + " in " + c.working);
        const auto result = run_process(c.executable, {"-c", "exit 0"}, c.working);
        EXPECT_EQ(result.outcome, process_outcome::not_started);
    }
    // A zero byte inside an argument is refused too: length 7 keeps the zero byte after "exit 0".
    EXPECT_EQ(run_process(kShell, {"-c", std::string("exit 0\0", 7)}, "").outcome,
              process_outcome::not_started);
}

TEST(platform_process, reports_a_child_ended_by_a_signal)
{
    // The shell sends SIGKILL to itself through $$, so it never exits; exit_status then carries
    // the signal number, 9.
    const auto result = run_process(kShell, {"-c", "kill -9 $$"}, "");
    EXPECT_EQ(result.outcome, process_outcome::killed);
    EXPECT_EQ(result.exit_status, 9);
}

TEST(platform_process, finds_the_running_program)
{
    std::string self;
    ASSERT_TRUE(jxplatform::executable_path(self));
    // The path must be absolute, starting at the root.
    EXPECT_EQ(self.front(), '/');
    EXPECT_TRUE(jxplatform::is_executable_file(self));
    EXPECT_FALSE(jxplatform::is_executable_file(""));
}

TEST(platform_temp_folder, is_private_and_removed_with_its_content)
{
    std::string kept;
    {
        // Leaving this block destroys both folders; the test then checks that the first is gone
        // with everything below it.
        jxplatform::private_temp_folder folder("jxprocess-test-");
        ASSERT_TRUE(folder.valid());
        kept = folder.path();
        struct stat info;
        ASSERT_EQ(::stat(kept.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // Only the owner may read, write and enter the folder.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_NE(std::filesystem::path(kept).filename().string().find("jxprocess-test-"), std::string::npos);

        // Content, a nested folder, and a link to something outside that
        // must survive the removal.
        jxtest::temp_folder outside;
        const std::string precious = outside.write("precious.txt", "keep");
        std::filesystem::create_directories(kept + "/a/b");
        std::ofstream(kept + "/a/b/file.bin") << "x";
        // The links point outside the folder, so removing the folder must delete the links
        // themselves rather than what they point to.
        std::filesystem::create_directory_symlink(outside.path(), kept + "/link_to_outside");
        std::filesystem::create_symlink(precious, kept + "/a/link_to_file");

        // A second folder of the same prefix, made while the first exists, must get a name of its
        // own.
        jxplatform::private_temp_folder other("jxprocess-test-");
        EXPECT_NE(other.path(), kept);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(platform_temp_folder, link_targets_outside_are_left_alone)
{
    jxtest::temp_folder outside;
    const std::string precious = outside.write("precious.txt", "keep");
    {
        jxplatform::private_temp_folder folder("jxprocess-test-");
        ASSERT_TRUE(folder.valid());
        std::filesystem::create_directory_symlink(outside.path(), folder.path() + "/dir_link");
        std::filesystem::create_symlink(precious, folder.path() + "/file_link");
    }
    // Both link targets are still intact after the folder that held the links was removed.
    EXPECT_EQ(read_all(precious), "keep");
}

TEST(platform_temp_folder, refuses_a_prefix_that_is_a_path)
{
    // A prefix holding a path step, or an embedded zero byte ("a\0b" kept by length 3), gives an
    // invalid folder.
    EXPECT_FALSE(jxplatform::private_temp_folder("../escape-").valid());
    EXPECT_FALSE(jxplatform::private_temp_folder(std::string("a\0b", 3)).valid());
}

}  // namespace
