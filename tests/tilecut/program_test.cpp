// The tilecut program itself, started as a build script starts it, with
// little memory: wherever the heap runs out it ends as documented.
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "memory.h"
#include "test_process.h"
#include "tilecut_test_support.h"

namespace {

using tilecut_test::run_fixture;

class program : public run_fixture {};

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
            EXPECT_GE(end.status, 256 + static_cast<int>(tilecut_status::unknown_option)) << err;
            EXPECT_LE(end.status, 256 + static_cast<int>(tilecut_status::no_input)) << err;
            EXPECT_NE(out.find("ERROR"), std::string::npos) << out << err;
        }
    }
    // The limits reach from too little to load to enough to cut.
    EXPECT_TRUE(endings.count(0) != 0) << "no limit let the run complete";
}

}  // namespace
