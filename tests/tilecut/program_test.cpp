// The program itself, started as a shell starts it: a log file it cannot
// write, the file-size limit of `ulimit -f`, a run stopped by SIGINT or
// SIGTERM, and little memory: wherever the heap runs out it ends as
// documented.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jx/foundation/memory.h"
#include "test_process.h"
#include "tilecut_test_support.h"

using namespace jx;

namespace {

namespace fs = std::filesystem;

// Noise: a tile of it stays as large as its pixels when packed.
uint8_t noise(uint32_t x, uint32_t y, uint32_t c)
{
    uint32_t h = x * 73856093u ^ y * 19349663u ^ c * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<uint8_t>(h ^ (h >> 15));
}

class program : public tilecut_test::run_fixture {
protected:
    // Runs the built program in the working folder with the arguments, under
    // a file-size limit when one is given, its standard output read into out
    // (a pipe: the limit holds for files only) and its standard error going
    // to err.txt; its wait status.
    int run(const std::vector<std::string>& arguments, uint64_t file_size_limit = 0)
    {
        jxtest::program_start start;
        start.run.err_file = "err.txt";
        start.file_size_limit = file_size_limit;
        return jxtest::run_program_reading(JX_TILECUT_PROGRAM, arguments, start, out);
    }

    std::string out;  // standard output of the last run

    std::string read(const std::string& name) const
    {
        std::ifstream in(Folder() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The last line of a text, without its '\n'.
    static std::string last_line(const std::string& text)
    {
        const size_t end = text.size() > 0 && text.back() == '\n' ? text.size() - 1 : text.size();
        const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
        return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
    }

    // The names in a folder of the working folder, sorted.
    std::vector<std::string> names_in(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Folder() / folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The exit status a shell shows for a tilecut code.
int status_of(tilecut_status status)
{
    return static_cast<int>(status) & 0xFF;
}

// A log file that cannot be written (a folder in its place, a full disk, one
// that reaches the file-size limit during the run) is told on standard error
// with the system's reason, its line replaces "done", and the exit code says
// it; the tiles are written all the same.
TEST_F(program, a_log_file_that_cannot_be_written_is_told_and_shown_in_the_exit_code)
{
    struct Case {
        const char* what;
        void (*block)(const fs::path& file);
        uint64_t file_size_limit;
        const char* reason;
    };
    const Case kCases[] = {
        {"a folder named jx.log", [](const fs::path& file) { fs::create_directory(file); }, 0, "Is a directory"},
        {"a full disk", [](const fs::path& file) { fs::create_symlink("/dev/full", file); }, 0,
         "No space left on device"},
        // The banner and usage fit, the lines of 64 tiles do not.
        {"a log that fills during the run", [](const fs::path&) {}, 4096, "File too large"},
    };
    tilecut_test::write_tga(Folder() / "pano.tga", 64, 1, 3);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder() / "jx.log");
        fs::remove_all(Folder() / "tiles");
        fs::create_directory(Folder() / "tiles");
        c.block(Folder() / "jx.log");
        const int status = run({"pano.tga", "1", "1", "-uncompressed", "-folderoutput=tiles/"}, c.file_size_limit);
        ASSERT_TRUE(WIFEXITED(status)) << read("err.txt");
        EXPECT_EQ(WEXITSTATUS(status), status_of(tilecut_status::log_not_written));
        const std::string reason = c.reason;
        EXPECT_EQ(read("err.txt"),
                  "cannot write the log file 'jx.log': " + reason + "; the rest of the log is on standard output only\n");
        EXPECT_EQ(last_line(out).substr(16), "ERROR:  cannot write the log file 'jx.log': " + reason);
        EXPECT_NE(out.find("created 64 pano's\n"), std::string::npos);
        EXPECT_EQ(names_in("tiles").size(), 64u);
        if (c.file_size_limit != 0) {
            // The file holds the run up to the failure.
            const std::string log = read("jx.log");
            EXPECT_EQ(log.size(), c.file_size_limit);
            EXPECT_EQ(out.compare(0, log.size(), log), 0);
        }
    }
}

// Under `ulimit -f 1024` a tile larger than 1 MiB fails as on a full disk:
// its line, the count of failed tiles and their exit code; the tile written
// before stays, no temporary file is left, and the run is not killed.
TEST_F(program, a_tile_beyond_the_file_size_limit_fails_as_on_a_full_disk)
{
    tilecut_test::write_tga(Folder() / "pano.tga", 512, 512, 4, noise);
    fs::create_directory(Folder() / "tiles");
    std::ofstream(Folder() / "tiles" / "pano.ttx") << "earlier tile";
    const int status = run({"pano.tga", "512", "512", "-uncompressed", "-folderoutput=tiles/"}, 1024 * 1024);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), status_of(tilecut_status::tiles_failed)) << out;
    EXPECT_EQ(read("tiles/pano.ttx"), "earlier tile");
    EXPECT_EQ(names_in("tiles"), std::vector<std::string>{"pano.ttx"});
    EXPECT_EQ(last_line(read("jx.log")).substr(16), "ERROR:  1 of 1 tiles failed");
    EXPECT_EQ(read("err.txt"), "");
}

// SIGINT or SIGTERM, while the log's output is stuck (nobody reads standard
// output): one line on standard error and at the end of jx.log, and the run
// ends as killed by that signal (a shell shows 130 or 143).
TEST_F(program, an_interrupted_run_says_so_and_ends_by_its_signal)
{
    // Lines of far more tiles than the pipe holds.
    tilecut_test::write_tga(Folder() / "pano.tga", 160, 1, 3);
    const std::vector<std::string> arguments{"pano.tga", "1", "1", "-uncompressed", "-folderoutput=tiles/"};
    pid_t interrupted = 0;
    fs::create_directory(Folder() / "tiles");
    for (const int signal_number : {SIGINT, SIGTERM}) {
        const std::string name = signal_number == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(name);
        jxtest::program_start start;
        start.run.err_file = "err.txt";
        int output = -1;  // a pipe full after a few dozen lines
        const pid_t pid = jxtest::start_program_into_pipe(JX_TILECUT_PROGRAM, arguments, start, output, 4096);
        ASSERT_GT(pid, 0);
        interrupted = pid;
        // Read until the tiles are being made, then no more: the lines of the
        // remaining tiles are far more than the pipe holds, so the run cannot
        // end by itself.
        std::string shown;
        ASSERT_TRUE(jxtest::read_until(output, "creating", shown)) << shown;
        kill(pid, signal_number);
        const int status = jxtest::wait_program(pid);
        close(output);
        ASSERT_TRUE(WIFSIGNALED(status)) << read("err.txt");
        EXPECT_EQ(WTERMSIG(status), signal_number);
        const std::string told = "run interrupted by " + name + ": the next run finishes the work";
        EXPECT_EQ(read("err.txt"), told + "\n");
        const std::string log = read("jx.log");
        EXPECT_EQ(last_line(log).substr(16), "ERROR:  " + told) << log;
        EXPECT_EQ(log.back(), '\n');
    }
    // The next run finishes the work, and removes what a tile being written
    // when the run was stopped left (here made sure of).
    std::ofstream(Folder() / "tiles" / (".jxtmp-" + std::to_string(interrupted) + "-999")) << "partial";
    const int status = run(arguments);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out;
    const std::vector<std::string> names = names_in("tiles");
    EXPECT_EQ(names.size(), 160u);
    for (const std::string& name : names)
        EXPECT_EQ(name.find(".jxtmp"), std::string::npos) << name;
}

// Under a small address space (as ulimit -v sets it), wherever the heap runs
// out (start-up, the main thread, a tile's task), the run ends with one of
// its own exit statuses (0, or a negative status with its ERROR line) or the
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
    tilecut_test::write_tga(Folder() / "pano.tga", 512, 256, 3);
    std::set<int> endings;
    // Every megabyte where start-up runs out, then coarser steps.
    for (uint64_t megabytes = 8; megabytes <= 64; megabytes += megabytes < 24 ? 1 : 4) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        std::filesystem::remove_all(Folder() / "output");
        std::filesystem::create_directory(Folder() / "output");
        jxtest::program_run run;
        run.out_file = "out.txt";
        run.err_file = "err.txt";
        run.address_space = megabytes << 20;
        const jxtest::program_end end = jxtest::run_program_to_end(JX_TILECUT_PROGRAM, {"pano.tga", "128", "128"}, run);
        std::ifstream err_in(Folder() / "err.txt", std::ios::binary);
        const std::string err(std::istreambuf_iterator<char>(err_in), {});
        std::ifstream out_in(Folder() / "out.txt", std::ios::binary);
        const std::string out(std::istreambuf_iterator<char>(out_in), {});
        ASSERT_TRUE(end.exited) << "signal " << end.signal << "\n" << err;
        endings.insert(end.status);
        EXPECT_EQ(err.find("terminate called"), std::string::npos) << err;
        if (end.status == 0) {
            EXPECT_NE(out.find("created 8 pano's"), std::string::npos) << out << err;
        } else if (end.status == kOutOfMemoryExitCode) {
            EXPECT_NE(err.find("jxsysmemory: out of memory ("), std::string::npos) << err;
        } else if (end.status == 127) {
            EXPECT_NE(err.find("error while loading shared libraries"), std::string::npos) << err;
        } else {
            // A negative status, as the shell shows it (256 + status).
            EXPECT_GE(end.status, 256 + static_cast<int>(tilecut_status::log_not_written)) << err;
            EXPECT_LE(end.status, 256 + static_cast<int>(tilecut_status::no_input)) << err;
            EXPECT_NE(out.find("ERROR"), std::string::npos) << out << err;
        }
    }
    // The limits reach from too little to load to enough to cut.
    EXPECT_TRUE(endings.count(0) != 0) << "no limit let the run complete";
}

}  // namespace
