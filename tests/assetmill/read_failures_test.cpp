// Inputs whose reads fail, at their first byte or partway through, as a
// failing disk or a refused permission makes them: whatever the input's
// kind, a line of the run names the file with the system's reason, the
// failure is counted, and nothing is written for it.
#include <filesystem>
#include <string>
#include <vector>

#include <cerrno>

#include "assetmill/geometry_test_support.h"
#include "assetmill/wav_test_support.h"
#include "assetmill_run_state.h"
#include "assetmill_test_support.h"
#include "jx/platform/platform_file.h"

using namespace jx;

namespace {

using jxtest::member;

// Bytes that are no file of any kind: what a first read that fails never
// gets to.
std::string noise(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

class read_failures : public jxtest::run_fixture {};

TEST_F(read_failures, every_input_kind_names_the_file_with_the_system_reason)
{
    struct Kind {
        const char* name;
        std::string content;
        uint64 after;  // the bytes read before the reads fail
    };
    const std::string junk = noise(4096);
    const Kind kKinds[] = {
        {"a.png", junk, 0}, {"a.tga", junk, 0}, {"a.bmp", junk, 0}, {"a.jpg", junk, 0},
        {"a.tif", junk, 0}, {"a.dds", junk, 0}, {"a.ttx", junk, 0}, {"a.jxt", junk, 0},
        {"a.ttc", junk, 0}, {"a.jxb", junk, 0}, {"a.tsb", junk, 0}, {"a.jxa", junk, 0},
        {"a.tgi", junk, 0}, {"a.tgt", junk, 0}, {"a.tgc", junk, 0}, {"a.txt", junk, 0},
        {"a.jxc", junk, 0}, {"a.wav", junk, 0}, {"a.tgb", junk, 0},
        // Partway through a file that would convert.
        {"hum.wav", wav_test::wav_file(1, 16, 8000, std::string(4000, '\x10')), 100},
        {"watchtower.tgb", jxtest::grid_node_file("field", 4), 100},
    };
    struct Refusal {
        int error;
        const char* reason;
    };
    const Refusal kRefusals[] = {{EIO, "Input/output error"}, {EACCES, "Permission denied"}};
    for (const Kind& k : kKinds) {
        for (const Refusal& r : kRefusals) {
            const std::string input = std::string("in/") + k.name;
            SCOPED_TRACE(input + ": " + r.reason);
            assetmill_reset_run_state();
            std::filesystem::remove_all(folder() / "in");
            std::filesystem::remove_all(folder() / "base");
            write(input, k.content);
            const std::string extension = std::filesystem::path(k.name).extension().string().substr(1);
            write("cfg.jxc", jxtest::in_out_config(extension, jxtest::texture_settings({member(
                                                                  "list_string8", "regex", ".*")})));
            {
                const jxplatform::scoped_read_refusal refusal(path(input), r.error, k.after);
                EXPECT_GE(run_with("cfg.jxc"), 1u) << log();
            }
            int named = 0;
            for (const std::string& line : log_lines()) {
                named += line.rfind("ERROR:", 0) == 0 && line.find("'" + input + "'") != std::string::npos &&
                         line.find(r.reason) != std::string::npos;
            }
            EXPECT_GE(named, 1) << log();
            bool written = false;
            if (std::filesystem::exists(folder() / "base")) {
                for (const auto& entry : std::filesystem::recursive_directory_iterator(folder() / "base"))
                    written = written || entry.is_regular_file();
            }
            EXPECT_FALSE(written) << log();
        }
    }
}

// The two lines the issue was seen with, whole.
TEST_F(read_failures, a_sound_and_a_node_geometry_cut_off_by_the_disk_say_why)
{
    write("in/snd/engine_hum.wav", wav_test::wav_file(1, 16, 8000, std::string(4000, '\x10')));
    write("in/geo/watchtower.tgb", jxtest::grid_node_file("field", 4));
    write("cfg.jxc", jxtest::in_out_config("wav tgb", member("uint32", "recurse_level", "1")));
    struct Case {
        const char* input;
        const char* line;
    };
    const Case kCases[] = {
        {"in/snd/engine_hum.wav",
         "ERROR:  (failed to load sound 'in/snd/engine_hum.wav'. errorcode=526 (Input/output error). errors="},
        {"in/geo/watchtower.tgb", "ERROR:  (error loading geometry 'in/geo/watchtower.tgb': Input/output error)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        assetmill_reset_run_state();
        std::filesystem::remove_all(folder() / "base");
        {
            const jxplatform::scoped_read_refusal refusal(path(c.input), EIO, 100);
            EXPECT_GE(run_with("cfg.jxc"), 1u) << log();
        }
        EXPECT_EQ(count_lines(c.line), 1) << log();
    }
}

}  // namespace
