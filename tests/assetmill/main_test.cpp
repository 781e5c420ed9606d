// The program itself, started as a build script starts it: its exit status
// tells a run whose summary counts errors (1) from a clean one (0), it keeps
// to the CPUs it may use, and it ends as documented however little memory
// it has.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <sched.h>

#include "assetmill/texture/texture_test_support.h"
#include "assetmill_test_support.h"
#include "memory.h"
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

// Confined to one CPU (as by taskset -c or a container's cpuset), a run
// starts one worker and writes what a run on every CPU writes.
TEST_F(program, a_run_confined_to_one_cpu_starts_one_worker_and_writes_the_same_bytes)
{
    jxtest::bytes rgb;
    for (uint32_t i = 0; i < 128 * 64; ++i)
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i / 128), uint8_t(i * 7)});
    const jxtest::bytes image = jxtest::make_bmp(128, 64, rgb);
    write("in/a.bmp", std::string(image.begin(), image.end()));
    write("in/sub/b.bmp", std::string(image.begin(), image.end()));
    write("cfg.jxc", jxtest::in_out_config("bmp", jxtest::texture_settings({jxtest::member("list_string8", "regex",
                                                                                           ".*")})));
    const char* const kOutputs[] = {"base/out/a.ttx", "base/out/sub/b.ttx"};

    ASSERT_EQ(run_program({"cfg.jxc"}), 0) << read("out.txt");
    std::vector<std::string> written;
    for (const char* output : kOutputs)
        written.push_back(read(output));
    std::filesystem::remove_all(path("base"));

    // The program inherits the mask of the thread that starts it.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int status = run_program({"cfg.jxc"});
    sched_setaffinity(0, sizeof all, &all);
    ASSERT_EQ(status, 0) << read("out.txt");

    const std::vector<std::string> lines = log_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "num threads=1:  fth=0  bth=0  btl=1"), lines.end())
        << read("jx.log");
    for (size_t i = 0; i < std::size(kOutputs); ++i)
        EXPECT_TRUE(read(kOutputs[i]) == written[i]) << kOutputs[i];
}

// Under a small address space (as ulimit -v sets it), wherever the heap runs
// out (the program's start-up, its main thread, a worker), the run ends as
// the program says: its summary with exit status 0 or 1, or the
// out-of-memory line with exit status 3; never an abort. Below what the
// system's loader needs for the program's libraries, the loader says so
// (127) before the program runs. The sanitizers reserve far more address
// space than any of these limits before the program starts: only a build
// without them can show this.
TEST_F(program, under_any_small_address_space_a_run_ends_as_documented)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's reserved address space exceeds the limits";
#endif
    jxtest::bytes rgb;
    for (uint32_t i = 0; i < 256 * 256; ++i)
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i / 256), uint8_t(i * 7)});
    const jxtest::bytes image = jxtest::make_bmp(256, 256, rgb);
    write("in/a.bmp", std::string(image.begin(), image.end()));
    write("in/notes.txt", "notes");
    write("cfg.jxc", jxtest::in_out_config("bmp txt", jxtest::texture_settings({jxtest::member("list_string8",
                                                                                               "regex", ".*")})));
    std::set<int> endings;
    // Every megabyte where start-up runs out, then coarser steps.
    for (uint64_t megabytes = 8; megabytes <= 64; megabytes += megabytes < 24 ? 1 : 4) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        std::filesystem::remove_all(path("base"));
        std::filesystem::remove(path("jx.log"));
        jxtest::program_run run;
        run.out_file = "out.txt";
        run.err_file = "err.txt";
        run.address_space = megabytes << 20;
        const jxtest::program_end end = jxtest::run_program_to_end(JX_ASSETMILL_PROGRAM, {"cfg.jxc"}, run);
        const std::string err = read("err.txt");
        ASSERT_TRUE(end.exited) << "signal " << end.signal << "\n" << err;
        endings.insert(end.status);
        EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
        switch (end.status) {
        case 0:
        case 1: {
            const std::string out = read("out.txt");
            EXPECT_NE(out.find("// SUMMARY"), std::string::npos) << out << err;
            break;
        }
        case kOutOfMemoryExitCode:
            EXPECT_NE(err.find("jxsysmemory: out of memory ("), std::string::npos) << err;
            break;
        case 127:
            EXPECT_NE(err.find("error while loading shared libraries"), std::string::npos) << err;
            break;
        default:
            ADD_FAILURE() << "exit status " << end.status << "\n" << err;
        }
    }
    // The limits reach from too little to load to enough to convert.
    EXPECT_TRUE(endings.count(0) != 0) << "no limit let the run complete";
}

}  // namespace
