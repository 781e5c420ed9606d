// Whole runs on a machine that says no: worker threads that the system
// refuses to start, folders that it refuses to list, and a disk that is
// full.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "assetmill/texture/texture_test_support.h"
#include "assetmill_test_support.h"
#include "jx/platform/platform_file.h"
#include "jx/platform/platform_system.h"

using namespace jx;

namespace {

using jxtest::member;
using jxtest::texture_settings;

class refusals : public jxtest::run_fixture {
protected:
    // A gradient image of w x h pixels as a BMP file.
    void write_image(const std::string& name, uint32_t w, uint32_t h)
    {
        jxtest::bytes rgb;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x)
                rgb.insert(rgb.end(), {uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((x + y) & 0xff)});
        }
        const jxtest::bytes file = jxtest::make_bmp(w, h, rgb);
        write(name, std::string(file.begin(), file.end()));
    }

    bool logged(const std::string& line) const
    {
        for (const std::string& l : log_lines()) {
            if (l == line)
                return true;
        }
        return false;
    }
};

// The files a run over the tree below writes, and their bytes.
const char* const kOutputs[] = {"base/out/a.ttx", "base/out/b.ttx", "base/out/notes.txt", "base/out/sub/c.ttx",
                                "base/out/sub/more.txt"};

#if !defined(__SANITIZE_THREAD__)
// (ThreadSanitizer refuses threads in the child of a process with threads.)
TEST_F(refusals, a_run_whose_threads_are_all_refused_converts_everything_on_the_calling_thread)
{
    write_image("in/a.bmp", 128, 64);
    write_image("in/b.bmp", 64, 64);
    write_image("in/sub/c.bmp", 32, 16);
    write("in/notes.txt", "notes");
    write("in/sub/more.txt", "more");
    write("cfg.jxc", jxtest::in_out_config("bmp txt", texture_settings({member("list_string8", "regex", ".*")})));

    // With every thread the run asks for.
    ASSERT_EQ(run_with("cfg.jxc"), 0u) << log();
    std::vector<std::string> written;
    for (const char* output : kOutputs) {
        ASSERT_TRUE(exists(output)) << output;
        written.push_back(read(output));
    }
    std::filesystem::remove_all(path("base"));

    // Again, in a process of its own (whose worker threads for loops start
    // afresh), where the system refuses every thread: no worker of the
    // folder pair's pool, none for the images and the blocks of a level.
    assetmill_reset_run_state();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(120);  // a run that waits for workers that never come
        const jxplatform::scoped_thread_refusal refusal(0);
        _exit(run_with("cfg.jxc") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << log();
    EXPECT_EQ(WEXITSTATUS(status), 0) << log();

    // Each refusal is told; the work ran on the calling thread, to the same
    // bytes, and the summary was written.
    for (const char* number : {"1001", "1002", "1003", "1004"})
        EXPECT_TRUE(logged(std::string("ERROR:  (unable to start worker thread ") + number +
                           ": Resource temporarily unavailable)"))
            << log();
    EXPECT_TRUE(logged("ERROR:  (no worker thread of the background low queue could start: its jobs run on the "
                       "submitting thread)"));
    EXPECT_TRUE(logged("ERROR:  (unable to start the worker threads: the work runs on fewer threads)")) << log();
    EXPECT_TRUE(logged("  3 textures copied")) << log();
    EXPECT_EQ(log_lines().back(), "  0 errors");
    for (size_t i = 0; i < std::size(kOutputs); ++i)
        EXPECT_TRUE(read(kOutputs[i]) == written[i]) << kOutputs[i];
}
#endif

TEST_F(refusals, a_folder_the_system_will_not_list_is_a_counted_error_on_every_run)
{
    struct Case {
        const char* what;
        std::string pair_members;  // of the "in/" -> "out/" pair
        const char* locked;
        int error;
        std::vector<std::string> lines;    // the error lines, in order
        std::vector<std::string> outputs;  // what is written below base/out/
    };
    const std::string depth_0 = member("uint32", "recurse_level", "0");
    const Case kCases[] = {
        {"a subfolder met by the walk", "", "in/a", EACCES,
         {"ERROR:  (cannot read folder 'in/a/': Permission denied. errors=1)"},
         {"top.txt", "b/b.txt", "b/deeper/d.txt"}},
        {"a folder two levels down", "", "in/b/deeper", EIO,
         {"ERROR:  (cannot read folder 'in/b/deeper/': Input/output error. errors=1)"},
         {"top.txt", "a/a.txt", "a/inner/i.txt", "b/b.txt"}},
        {"the input folder, walked", "", "in", EMFILE,
         {"ERROR:  (cannot read folder 'in/': Too many open files. errors=1)"}, {}},
        {"the input folder, listed by its job", depth_0, "in", ENOMEM,
         {"ERROR:  (cannot read folder 'in/': Cannot allocate memory. errors=1)"}, {}},
        {"the deepest folder walked, listed by its job", member("uint32", "recurse_level", "1"), "in/a", EACCES,
         {"ERROR:  (cannot read folder 'in/a/': Permission denied. errors=1)"}, {"top.txt", "b/b.txt"}},
        {"a folder the rules leave out", "", "in/__old", EACCES, {},
         {"top.txt", "a/a.txt", "a/inner/i.txt", "b/b.txt", "b/deeper/d.txt"}},
        {"the input folder of a place", depth_0 + member("string8", "type", "poi"), "in", EACCES,
         {"ERROR:  (cannot read folder 'in/': Permission denied. errors=1)"}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("in"));
        std::filesystem::remove_all(path("base"));
        for (const char* name : {"in/top.txt", "in/a/a.txt", "in/a/inner/i.txt", "in/b/b.txt", "in/b/deeper/d.txt",
                                 "in/__old/o.txt"})
            write(name, name);
        write("cfg.jxc", jxtest::in_out_config("txt", c.pair_members));
        const jxplatform::scoped_listing_refusal refusal(path(c.locked), c.error);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            assetmill_reset_run_state();
            EXPECT_EQ(run_with("cfg.jxc"), uint32(c.lines.size()));
            std::vector<std::string> lines;
            for (const std::string& line : log_lines()) {
                if (line.rfind("ERROR:", 0) == 0)
                    lines.push_back(line);
            }
            EXPECT_EQ(lines, c.lines) << log();
            std::vector<std::string> outputs;
            if (exists("base/out")) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(path("base/out"))) {
                    if (entry.is_regular_file() && entry.path().filename() != ".assetmill_made")
                        outputs.push_back(entry.path().lexically_relative(path("base/out")).string());
                }
            }
            std::sort(outputs.begin(), outputs.end());
            std::vector<std::string> want = c.outputs;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(outputs, want);
        }
    }
}

// The numbers of the lines that show "errors=N", in the order logged.
std::vector<uint32> counted_numbers(const std::vector<std::string>& lines)
{
    std::vector<uint32> numbers;
    const std::string mark = " errors=";
    for (const std::string& line : lines) {
        const size_t at = line.find(mark);
        if (at != std::string::npos)
            numbers.push_back(uint32(std::stoul(line.substr(at + mark.size()))));
    }
    return numbers;
}

// The example run (its configuration, the content of examples/ and the
// working folder two levels below, as the demo runs it) on a disk that is
// full below the run's output folder: every file it writes fails. Each
// failure is counted once, with the system's reason: the counted lines are
// numbered 1 to N, none missing and none twice, and the summary says N.
// Once there is room again the same run writes every output without error.
TEST_F(refusals, the_example_run_on_a_full_disk_counts_each_failure_once_and_the_summary_counts_them)
{
    std::filesystem::create_directory_symlink(std::string(JX_TEST_SOURCE_DIR) + "/examples", path("examples"));
    make_folder("build/demo");
    std::filesystem::current_path(path("build/demo"));
    const std::string config = std::string(JX_TEST_SOURCE_DIR) + "/examples/assetmill_config.jxc";
    const auto lines_of_run = [&] {
        std::vector<std::string> lines;
        std::istringstream in(read("build/demo/jx.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.size() >= jxtest::kPrefixWidth ? line.substr(jxtest::kPrefixWidth) : "");
        return lines;
    };
    const auto text_of = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    };

    uint32 errors = 0;
    {
        const jxplatform::scoped_write_refusal full(path("build/demo/output"), ENOSPC);
        errors = run_with(config.c_str());
    }
    std::vector<std::string> lines = lines_of_run();
    ASSERT_FALSE(lines.empty());
    EXPECT_GT(errors, 1u) << text_of(lines);
    EXPECT_EQ(lines.back(), "  " + std::to_string(errors) + " errors");
    std::vector<uint32> numbers = counted_numbers(lines);
    std::sort(numbers.begin(), numbers.end());
    std::vector<uint32> want(errors);
    for (uint32 i = 0; i < errors; ++i)
        want[i] = i + 1;
    EXPECT_EQ(numbers, want) << text_of(lines);
    uint32 told = 0;
    for (const std::string& line : lines)
        told += line.find("No space left on device") != std::string::npos ? 1 : 0;
    EXPECT_GT(told, 0u) << text_of(lines);
    // Nothing was written but folders (the run removed those it made).
    if (std::filesystem::exists(path("build/demo/output"))) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path("build/demo/output")))
            EXPECT_FALSE(entry.is_regular_file()) << entry.path();
    }

    assetmill_reset_run_state();
    EXPECT_EQ(run_with(config.c_str()), 0u) << text_of(lines_of_run());
    EXPECT_TRUE(counted_numbers(lines_of_run()).empty());
    EXPECT_TRUE(std::filesystem::exists(path("build/demo/output/models/crate.jxb")));
    EXPECT_TRUE(std::filesystem::exists(path("build/demo/output/sounds/click.tsb")));
}

}  // namespace
