// The program itself, started as a build script starts it: its exit status
// tells a run whose summary counts errors (1) from a clean one (0).
#include <string>
#include <vector>

#include "assetmill_test_support.h"
#include "test_process.h"

namespace {

class program : public jxtest::run_fixture {
protected:
    // Runs the built program in the working folder with the arguments, its
    // output going to out.txt and err.txt; its exit status, or -1 when it
    // could not be started or did not end by itself.
    int run_program(const std::vector<std::string>& arguments)
    {
        jxtest::program_run run;
        run.out_file = "out.txt";
        run.err_file = "err.txt";
        return jxtest::run_program(JX_ASSETMILL_PROGRAM, arguments, run);
    }
};

TEST_F(program, exits_with_1_when_the_summary_counts_errors_and_0_when_it_counts_none)
{
    write("in/a.txt", "a");
    write("clean.jxc", jxtest::in_out_config("txt"));
    // The copy's target is newer than its source: one counted error.
    write("late/b.txt", "b");
    write("base/late/b.txt", "mine");
    set_time("late/b.txt", 10);
    set_time("base/late/b.txt", 20);
    write("late.jxc", jxtest::config_text({jxtest::member("string8", "input_folder", "late/") +
                                           jxtest::member("string8", "output_folder", "late/") +
                                           jxtest::member("list_string8", "file_types", "txt")},
                                          jxtest::member("string8", "base_output_folder", "base/")));
    struct run_case {
        const char* what;
        std::vector<std::string> arguments;
        int status;
        const char* errors;  // the summary's last line
    };
    const run_case kCases[] = {
        {"a configuration that is not there", {"missing.jxc"}, 1, "  1 errors"},
        {"no argument and no assetmill_config.jxc", {}, 1, "  1 errors"},
        {"a clean run", {"clean.jxc"}, 0, "  0 errors"},
        {"the same run again: everything up to date", {"clean.jxc"}, 0, "  0 errors"},
        {"a run with a failed file", {"late.jxc"}, 1, "  1 errors"},
    };
    for (const run_case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_program(c.arguments), c.status) << read("out.txt") << read("err.txt");
        // The log, the summary and the notice are as they were.
        const std::vector<std::string> lines = log_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.errors);
        EXPECT_EQ(read("err.txt").find("Oh no, you have made some mistakes") != std::string::npos, c.status != 0)
            << read("err.txt");
    }
    EXPECT_EQ(read("base/out/a.txt"), "a");
    EXPECT_EQ(read("base/late/b.txt"), "mine");
}

}  // namespace
