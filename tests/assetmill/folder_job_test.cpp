// Folder jobs inside whole runs: the folder filter, copies and the up-to-date
// rules, lower-case output names, texture selection, missing and failing
// converters, output folders, and the limit of L jobs at once.
#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "assetmill_folder_job.h"
#include "assetmill_test_converters.h"
#include "assetmill_test_support.h"
#include "jx/foundation/file_system.h"
#include "test_fifo.h"

using namespace jx;

namespace {

using jxtest::test_converters;
using jxtest::to_std;
using jxtest::member;
using jxtest::texture_settings;

class folder_job : public jxtest::run_fixture {
protected:
    // A pair of "in/" into base "base/", output "out/", with the file types
    // and further members given.
    void write_config(const std::string& file_types, const std::string& pair_members = "",
                      const std::string& config_members = "")
    {
        write("cfg.jxc", jxtest::in_out_config(file_types, pair_members, config_members));
    }
};

// ---------------------------------------------------------------------------

TEST_F(folder_job, folder_list_filters_underscores_and_tex)
{
    for (const char* folder : {"in/a/b", "in/a/__skip/c", "in/_hidden/d", "in/x__y", "in/tex/inner", "in/ok_1",
                               "in/.git", "in/a/tex"})
        make_folder(folder);
    jx_config_folderpair pair;
    pair.input_folder = string8("in/");
    auto names = [](const jxlist<jxpath>& folders) {
        std::vector<std::string> out;
        for (const jxpath& f : folders)
            out.push_back(to_std(f));
        return out;
    };
    EXPECT_EQ(names(list_pair_folders(pair)),
              (std::vector<std::string>{"in/", "in/a/", "in/a/b/", "in/ok_1/", "in/tex/inner/"}));
    pair.recurse_level = 1;
    EXPECT_EQ(names(list_pair_folders(pair)), (std::vector<std::string>{"in/", "in/a/", "in/ok_1/"}));
    pair.recurse_level = 0;
    EXPECT_EQ(names(list_pair_folders(pair)), (std::vector<std::string>{"in/"}));
    // An input folder whose own path has "__" is converted alone.
    make_folder("x__in/sub");
    pair.input_folder = string8("x__in/");
    pair.recurse_level = 1024;
    EXPECT_EQ(names(list_pair_folders(pair)), (std::vector<std::string>{"x__in/"}));
}

// Each folder a rule leaves out is told with the rule, once: the folders
// below one left out with everything under it are not told again.
TEST_F(folder_job, folders_left_out_by_a_rule_are_told)
{
    for (const char* folder : {"in/a/__skip/c/d", "in/_hidden/d", "in/x__y", "in/tex/inner", "in/tex/__t", "in/a/tex",
                               "in/ok"})
        make_folder(folder);
    jx_config_folderpair pair;
    pair.input_folder = string8("in/");
    start_log();
    const jxlist<jxpath> folders = list_pair_folders(pair);
    EXPECT_EQ(folders.count, 4u);  // in/, in/a/, in/ok/ and in/tex/inner/
    const std::string kUnder = "\" rule: a path holding \"__\" is not converted)";
    const std::string kLead = "\" rule: a folder name beginning with '_' is not converted)";
    const std::string kTex = "\" rule: a folder named tex is not converted, its subfolders are)";
    const std::vector<std::string> kTold = {
        "  (folder 'in/_hidden/' left out by the \"/_" + kLead,
        "  (folder 'in/a/__skip/' left out by the \"__" + kUnder,
        "  (folder 'in/a/tex/' left out by the \"/tex/" + kTex,
        "  (folder 'in/tex/' left out by the \"/tex/" + kTex,
        "  (folder 'in/tex/__t/' left out by the \"__" + kUnder,
        "  (folder 'in/x__y/' left out by the \"__" + kUnder,
    };
    for (const std::string& line : kTold)
        EXPECT_EQ(count_lines(line), 1) << line << "\n" << log();
    EXPECT_EQ(count_lines("left out by the"), int(kTold.size())) << log();
    EXPECT_EQ(count_lines("ERROR:"), 0) << log();
    EXPECT_EQ(error_count.load(), 0u);
}

// A "place" folder converts no exporter geometry: each geometry file of a
// listed type is told so, without an error, on every run.
TEST_F(folder_job, geometry_files_of_place_folders_are_told_they_are_passed_over)
{
    for (const char* name : {"in/a.tgi", "in/b.TGB", "in/c.tgc", "in/d.jxc"})
        write(name);
    write_config("tgi tgb tgc jxc", member("string8", "type", "place"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        assetmill_reset_run_state();
        run_with("cfg.jxc");
        EXPECT_EQ(error_count.load(), 0u) << log();
        for (const char* name : {"in/a.tgi", "in/b.TGB", "in/c.tgc"})
            EXPECT_EQ(count_lines(std::string("  (geometry file '") + name +
                                  "' passed over: place folders convert no geometry; poi or xref folders do)"),
                      1)
                << log();
        EXPECT_EQ(count_lines("passed over"), 3) << log();
        EXPECT_EQ(geometries_converted.load(), 0u);
        EXPECT_TRUE(exists("base/out/d.jxc"));
        for (const char* output : {"base/out/a.jxb", "base/out/b.jxb", "base/out/c.jxb"})
            EXPECT_FALSE(exists(output)) << output;
    }
}

TEST_F(folder_job, copies_keep_times_and_follow_the_up_to_date_rule)
{
    write("in/Notes.TXT", "notes");
    write("in/Sub1/Data.txt", "data");
    write("in/settings.jxc", "cfg");
    write("in/empty/ignored.bin");
    write_config("txt jxc", "", member("uint32", "verbose_mode", "2"));
    run_with("cfg.jxc");
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(files_copied.load(), 3u);
    // Output names are lower case; made folders keep their case, with no twin.
    EXPECT_EQ(read("base/out/notes.txt"), "notes");
    EXPECT_EQ(read("base/out/Sub1/data.txt"), "data");
    EXPECT_FALSE(exists("base/out/sub1"));
    EXPECT_EQ(time_of("base/out/notes.txt"), time_of("in/Notes.TXT"));
    // A folder without files of the listed types: no line, no output folder.
    EXPECT_FALSE(exists("base/out/empty"));
    EXPECT_EQ(count_lines("converting folder"), 2);
    EXPECT_EQ(count_lines("  copy file Notes.TXT -> base/out/notes.txt"), 1) << log();

    // Second run: only the jxc file is copied again; equal times are up to date.
    assetmill_reset_run_state();
    run_with("cfg.jxc");
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(files_copied.load(), 1u);
    EXPECT_EQ(count_lines("  (file 'base/out/notes.txt' is up to date)"), 1) << log();
    EXPECT_EQ(count_lines("  copy file settings.jxc -> base/out/settings.jxc"), 1) << log();
}

TEST_F(folder_job, newer_copy_is_an_error_that_ends_the_file_loop)
{
    write("in/a.txt", "a");
    write("in/b.txt", "b");
    write("in/c.txt", "c");
    write("base/out/b.txt", "mine");
    set_time("in/b.txt", 10);
    set_time("base/out/b.txt", 20);
    write_config("txt");
    run_with("cfg.jxc");
    EXPECT_EQ(error_count.load(), 1u);
    EXPECT_EQ(count_lines("ERROR:  (destination file 'base/out/b.txt' is newer than 'in/b.txt'. errors=1)"), 1)
        << log();
    EXPECT_TRUE(exists("base/out/a.txt"));
    EXPECT_EQ(read("base/out/b.txt"), "mine");
    EXPECT_FALSE(exists("base/out/c.txt"));  // after the failure
    EXPECT_EQ(files_copied.load(), 1u);
}

// Under a umask of 077 (a build account that keeps its files to itself),
// what a run writes is the owner's alone: converted outputs and copies
// alike, a copy keeping its source's execute bits for the owner, as cp does.
TEST_F(folder_job, copies_and_converted_outputs_follow_the_umask)
{
    struct Case {
        const char* input;
        mode_t source;  // 0: as written
        const char* output;
        mode_t mode;
    };
    const Case kCases[] = {
        //  input             source  output                  mode
        {   "in/a.png",       0,      "base/out/a.ttx",       0600 },
        {   "in/hum.wav",     0,      "base/out/hum.tsb",     0600 },
        {   "in/notes.txt",   0644,   "base/out/notes.txt",   0600 },
        {   "in/group.txt",   0640,   "base/out/group.txt",   0600 },
        {   "in/tool.txt",    0755,   "base/out/tool.txt",    0700 },
        {   "in/cfg.jxc",     0644,   "base/out/cfg.jxc",     0600 },
        {   "in/sub/b.png",   0,      "base/out/sub/b.ttx",   0600 },
    };
    for (const Case& c : kCases) {
        write(c.input);
        if (c.source != 0)
            std::filesystem::permissions(folder() / c.input, std::filesystem::perms(c.source));
    }
    write_config("png wav txt jxc", texture_settings({member("list_string8", "regex", ".*")}));
    assetmill_run_options options;
    const assetmill_converter_table converters = test_converters();
    options.converters = &converters;
    const mode_t previous = ::umask(077);
    run_with("cfg.jxc", options);
    ::umask(previous);
    EXPECT_EQ(error_count.load(), 0u) << log();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.output);
        ASSERT_TRUE(exists(c.output)) << log();
        EXPECT_EQ(uint32(std::filesystem::status(folder() / c.output).permissions()), uint32(c.mode));
    }
}

TEST_F(folder_job, failed_copy_is_counted_and_named)
{
    // Listed inputs that cannot be copied: a link to nothing, which has no
    // time at all (so it is never taken as up to date), with the system's
    // reason, and a device, which is no regular file (and so never opened).
    struct copy_case {
        const char* target;
        const char* type;
        const char* line;  // after the file's name
    };
    const copy_case kCases[] = {
        //  link target   file type  line
        {   "nowhere",    "txt",     "': No such file or directory. errors=1)"   },
        {   "/dev/null",  "txt",     "' skipped: it is not a regular file. errors=1)" },
        {   "/dev/null",  "jxc",     "' skipped: it is not a regular file. errors=1)" },
    };
    for (const copy_case& c : kCases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.type);
        assetmill_reset_run_state();
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        make_folder("in");
        const std::string name = std::string("in/a.") + c.type;
        std::filesystem::create_symlink(c.target, folder() / name);
        write_config(c.type);
        EXPECT_EQ(run_with("cfg.jxc"), 1u);
        const char* start = std::string(c.target) == "nowhere" ? "ERROR:  (cannot copy file '" : "ERROR:  (file '";
        EXPECT_EQ(count_lines(start + name + c.line), 1) << log();
        EXPECT_EQ(files_copied.load(), 0u);
    }
}

// Named pipes named like inputs of every kind, with the converters of a real
// run: none is opened, so none holds its job waiting for a writer. Each is
// one counted line naming it; the regular files beside them are converted,
// and so are the other folder pairs.
TEST_F(folder_job, named_pipes_named_like_inputs_are_counted_and_never_waited_on)
{
    const char* const kTypes[] = {"txt", "jxc", "tsb", "tgb", "tgi", "tgc", "png", "wav", "jxb", "jxa", "bmp"};
    std::string file_types;
    std::vector<std::unique_ptr<jxtest::scoped_fifo>> pipes;
    make_folder("in");
    for (const char* type : kTypes) {
        file_types += std::string(file_types.empty() ? "" : " ") + type;
        pipes.push_back(std::make_unique<jxtest::scoped_fifo>(path(std::string("in/pipe.") + type)));
        ASSERT_TRUE(pipes.back()->made());
    }
    write("in/a.txt", "a");
    write("in2/b.txt", "b");
    pipes.push_back(std::make_unique<jxtest::scoped_fifo>(path("in2/pipe.txt")));
    write("cfg.jxc",
          jxtest::config_text({member("string8", "input_folder", "in/") + member("string8", "output_folder", "out/") +
                                   member("list_string8", "file_types", file_types) +
                                   texture_settings({member("list_string8", "regex", ".*")}),
                               member("string8", "input_folder", "in2/") +
                                   member("string8", "output_folder", "out2/") +
                                   member("list_string8", "file_types", "txt")},
                              member("string8", "base_output_folder", "base/")));
    const uint32 pipe_count = uint32(std::size(kTypes)) + 1;
    EXPECT_EQ(run_with("cfg.jxc"), pipe_count) << log();
    for (const char* name : {"in/pipe.txt", "in/pipe.jxc", "in/pipe.tsb", "in/pipe.tgb", "in/pipe.tgi", "in/pipe.tgc",
                             "in/pipe.png", "in/pipe.wav", "in/pipe.jxb", "in/pipe.jxa", "in/pipe.bmp",
                             "in2/pipe.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(count_lines(std::string("ERROR:  (file '") + name + "' skipped: it is not a regular file. errors="),
                  1)
            << log();
    }
    EXPECT_EQ(read("base/out/a.txt"), "a");
    EXPECT_EQ(read("base/out2/b.txt"), "b");
    EXPECT_EQ(files_copied.load(), 2u);
    EXPECT_EQ(count_lines("  " + std::to_string(pipe_count) + " errors"), 1) << log();
    for (const auto& pipe : pipes)
        EXPECT_FALSE(pipe->waited_on());
    // Nothing was written for them.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder() / "base"))
        if (entry.is_regular_file() && entry.path().filename() != ".assetmill_made")
            written.push_back(std::filesystem::relative(entry.path(), folder()).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"base/out/a.txt", "base/out2/b.txt"}));
}

TEST_F(folder_job, texture_selection_first_full_match_wins)
{
    write("in/Wall.png");
    write("in/floor.PNG");
    write("in/sky.tif");
    write("in/skip.bmp");
    write("in/old.ttc");
    for (const char* name : {"in/Wall.png", "in/floor.PNG", "in/sky.tif", "in/old.ttc"})
        set_time(name, -100);
    write_config("png tif bmp ttc",
                 texture_settings({
                     member("list_string8", "regex", "png") + member("uint32", "max_size", "1"),  // partial: no
                     member("list_string8", "regex", "\"Wall\\.png\" .*\\.tif") + member("uint32", "max_size", "2"),
                     member("list_string8", "regex", ".*\\.png .*\\.PNG") + member("uint32", "max_size", "3") +
                         member("string8u", "type", "ttc_dxt"),
                     member("list_string8", "regex", "old\\.ttc") + member("uint32", "max_size", "4"),
                 }));
    assetmill_run_options options;
    const assetmill_converter_table converters = test_converters();
    options.converters = &converters;
    run_with("cfg.jxc", options);
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(read("base/out/wall.ttx"), "texture 2");
    EXPECT_EQ(read("base/out/floor.ttc"), "texture 3");   // a ttc type
    EXPECT_EQ(read("base/out/sky.ttx"), "texture 2");
    EXPECT_EQ(read("base/out/old.ttc"), "texture 4");     // a ttc input
    EXPECT_FALSE(exists("base/out/skip.ttx"));            // no setting: left alone
    EXPECT_EQ(textures_copied.load(), 4u);
    EXPECT_EQ(count_lines("  converting 4 image files in parallel"), 1) << log();

    // Second run under one setting of other sizes: every texture is made
    // again with it (skip.bmp has a setting now, and floor.PNG becomes a
    // ttx); a third run finds them up to date.
    for (const uint32 expected : {5u, 0u}) {
        assetmill_reset_run_state();
        write_config("png tif bmp ttc", texture_settings({member("list_string8", "regex", ".*")}),
                     member("uint32", "verbose_mode", "2"));
        run_with("cfg.jxc", options);
        EXPECT_EQ(textures_copied.load(), expected) << log();
    }
    EXPECT_EQ(count_lines("  (file 'base/out/wall.ttx' is up to date)"), 1) << log();
    EXPECT_EQ(count_lines("  (file 'base/out/old.ttc' is up to date)"), 1) << log();
}

TEST_F(folder_job, invalid_expression_is_one_counted_error_per_job)
{
    write("in/a.png");
    write("in/b.png");
    write("in/sub/c.png");
    write_config("png", texture_settings({member("list_string8", "regex", "\"a(\" \"[\"") +
                                              member("uint32", "max_size", "1"),
                                          member("list_string8", "regex", ".*") + member("uint32", "max_size", "2")}));
    assetmill_run_options options;
    const assetmill_converter_table converters = test_converters();
    options.converters = &converters;
    run_with("cfg.jxc", options);
    // Two bad expressions, reported once in each of the two folder jobs.
    EXPECT_EQ(error_count.load(), 4u) << log();
    EXPECT_EQ(count_lines("texture setting expression 'a(' is not valid"), 2) << log();
    EXPECT_EQ(read("base/out/a.ttx"), "texture 2");
    EXPECT_EQ(read("base/out/b.ttx"), "texture 2");
    EXPECT_EQ(read("base/out/sub/c.ttx"), "texture 2");
}

TEST_F(folder_job, normal_maps_skipped_without_convert_normals)
{
    write("in/wall_Normal.png");
    write("in/x_BUMP/stone.png");
    write("in/wall.png");
    write_config("png", texture_settings({member("list_string8", "regex", ".*") +
                                          member("bool", "convert_normals", "false")}));
    assetmill_run_options options;
    const assetmill_converter_table converters = test_converters();
    options.converters = &converters;
    run_with("cfg.jxc", options);
    EXPECT_TRUE(exists("base/out/wall.ttx"));
    EXPECT_FALSE(exists("base/out/wall_normal.ttx"));
    EXPECT_FALSE(exists("base/out/x_BUMP/stone.ttx"));
    EXPECT_EQ(textures_copied.load(), 1u);
}

TEST_F(folder_job, failures_end_the_loop_and_drop_queued_images)
{
    // Type order: png first (queued), then wav (b fails), then txt (never reached).
    write("in/a.png");
    write("in/a.wav");
    write("in/b_broken.wav");
    write("in/c.wav");
    write("in/d.txt");
    write("in/other/e.png");
    write("in/other/f_broken.png");
    write_config("png wav txt", texture_settings({member("list_string8", "regex", ".*")}));
    assetmill_run_options options;
    const assetmill_converter_table converters = test_converters();
    options.converters = &converters;
    run_with("cfg.jxc", options);
    EXPECT_EQ(count_lines("ERROR:  (cannot convert wav file 'in/b_broken.wav'. errors="), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (cannot convert image file 'in/other/f_broken.png'. errors="), 1) << log();
    EXPECT_EQ(error_count.load(), 2u);
    EXPECT_TRUE(exists("base/out/a.tsb"));
    EXPECT_FALSE(exists("base/out/c.tsb"));
    EXPECT_FALSE(exists("base/out/d.txt"));
    EXPECT_FALSE(exists("base/out/a.ttx"));      // queued, then dropped
    EXPECT_TRUE(exists("base/out/other/e.ttx"));  // another job goes on
    EXPECT_EQ(sounds_converted.load(), 1u);
    EXPECT_EQ(textures_copied.load(), 1u);
}

TEST_F(folder_job, missing_converters_count_every_file)
{
    write("in/a.wav");
    write("in/b.jxb");
    write("in/c.tgi");
    write("in/d.png");
    write("in/e.jxa");
    write_config("wav jxb tgi png jxa", texture_settings({member("list_string8", "regex", ".*")}));
    assetmill_converter_table textures_only;
    textures_only.convert_texture = assetmill_builtin_converters().convert_texture;
    assetmill_run_options options;
    options.converters = &textures_only;
    run_with("cfg.jxc", options);
    // Four converters are missing; the texture converter refuses d.png, which
    // is no image (its own counted error and the job's).
    EXPECT_EQ(error_count.load(), 6u) << log();
    EXPECT_EQ(count_lines("converter in this build: file '"), 4) << log();
    EXPECT_EQ(count_lines("(cannot convert image file 'in/d.png'."), 1) << log();
    EXPECT_EQ(files_copied.load(), 0u);

    // Exporter geometry of a "place" folder: nothing, no error.
    assetmill_reset_run_state();
    write_config("tgi", member("string8", "type", "place"));
    run_with("cfg.jxc");
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_FALSE(exists("base/out/c.jxb"));
}

// Every kind of output whose name a folder takes: one counted line each,
// nothing written over it, and the files after it go on.
TEST_F(folder_job, outputs_whose_names_folders_take_are_counted_and_the_loop_goes_on)
{
    struct blocked_case {
        const char* input;
        const char* output;
    };
    const blocked_case kCases[] = {
        //  input          output (a folder)
        {   "in/a.wav",    "base/out/a.tsb" },
        {   "in/b.jxb",    "base/out/b.jxb" },
        {   "in/c.tsb",    "base/out/c.tsb" },
        {   "in/d.jxa",    "base/out/d.jxa" },
        {   "in/e.tgi",    "base/out/e.jxb" },
        {   "in/F.png",    "base/out/f.ttx" },
        {   "in/g.jxc",    "base/out/g.jxc" },
        {   "in/h.txt",    "base/out/h.txt" },
    };
    for (const blocked_case& c : kCases) {
        write(c.input);
        make_folder(c.output);
    }
    write("in/z.txt", "after");
    write_config("wav jxb tsb jxa tgi png jxc txt", texture_settings({member("list_string8", "regex", ".*")}));
    assetmill_run_options options;
    const assetmill_converter_table converters = jxtest::default_folder_test_converters();
    options.converters = &converters;
    EXPECT_EQ(run_with("cfg.jxc", options), std::size(kCases));
    for (const blocked_case& c : kCases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(count_lines(std::string("ERROR:  (file '") + c.input + "' skipped: its output '" + c.output +
                              "' is a folder. errors="),
                  1)
            << log();
        EXPECT_TRUE(std::filesystem::is_directory(folder() / c.output));
    }
    EXPECT_EQ(read("base/out/z.txt"), "after");
    EXPECT_EQ(files_copied.load(), 1u);
    EXPECT_EQ(sounds_converted.load() + textures_copied.load() + geometries_converted.load(), 0u);
}

// Two files of a folder that reach one output: the first in the folder's
// order (file types in the pair's order, names in byte order) writes it;
// the second is one counted line naming both, on every run (before, it
// found the first one's output newer and was passed over without a word).
TEST_F(folder_job, two_files_that_reach_one_output_convert_the_first_and_count_the_second)
{
    struct shared_case {
        const char* file_types;
        const char* first;
        const char* second;
        const char* output;
        const char* written;  // what the first file's converter writes
    };
    const shared_case kCases[] = {
        //  types      first          second         output              written
        {   "tgi",     "in/Cube.tgi", "in/cube.tgi", "base/out/cube.jxb", "from Cube.tgi" },
        {   "tgb tgi", "in/a.tgb",    "in/a.tgi",    "base/out/a.jxb",    "from a.tgb"    },
        {   "wav tsb", "in/s.wav",    "in/s.tsb",    "base/out/s.tsb",    "sound"         },
        {   "jxb",     "in/G.jxb",    "in/g.jxb",    "base/out/g.jxb",    "from G.jxb"    },
        {   "png tif", "in/t.png",    "in/t.tif",    "base/out/t.ttx",    "texture 8192"  },
        {   "png",     "in/U.png",    "in/u.png",    "base/out/u.ttx",    "texture 8192"  },
        {   "png",     "in/x_bump.png", "in/x_normal.png", "base/out/x_normal.ttx", "texture 8192" },
        {   "png",     "in/y_gloss.png", "in/y_reflection.png", "base/out/y_reflection.ttx", "texture 8192" },
        {   "txt",     "in/N.txt",    "in/n.txt",    "base/out/n.txt",    "first"         },
        {   "jxc",     "in/L.jxc",    "in/l.jxc",    "base/out/l.jxc",    "first"         },
    };
    const assetmill_converter_table converters = jxtest::default_folder_test_converters();
    assetmill_run_options options;
    options.converters = &converters;
    for (const shared_case& c : kCases) {
        SCOPED_TRACE(c.second);
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        write(c.first, "first");
        write(c.second, "second");
        write_config(c.file_types, texture_settings({member("list_string8", "regex", ".*")}));
        const std::string line = std::string("ERROR:  (file '") + c.second + "' skipped: its output '" + c.output +
                                 "' is the output of '" + c.first + "'. errors=1)";
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            assetmill_reset_run_state();
            EXPECT_EQ(run_with("cfg.jxc", options), 1u);
            EXPECT_EQ(count_lines(line), 1) << log();
            EXPECT_EQ(read(c.output), c.written);
        }
    }
}

// Writes "from <input path>".
bool wav_naming_its_input(const jxpath& input, const jxpath& output)
{
    jxtest::write_output(output, "from " + to_std(input));
    sounds_converted.fetch_add(1);
    return true;
}

// Two folder pairs whose inputs reach one output: the first pair's input
// writes it, the second's is one counted line naming both, on every run
// (before, the second found the first one's output newer and was passed
// over, or overwrote it, without a word). One input reached twice (a pair
// listed twice, or its folder spelled two ways) stays clean.
TEST_F(folder_job, inputs_of_two_pairs_that_reach_one_output_convert_the_first_and_count_the_second)
{
    struct pair_case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> pairs;  // {input, output}
        const char* output;  // how the second pair names the output; null: no collision
    };
    const std::vector<pair_case> kCases = {
        {"two inputs, one output", {{"in1/", "out/"}, {"in2/", "out/"}}, "base/out/"},
        {"the output spelled otherwise", {{"in1/", "out/"}, {"in2/", "./OUT"}}, "base/./out/"},
        {"the same pair twice", {{"in1/", "out/"}, {"in1/", "out/"}}, nullptr},
        {"the same input spelled otherwise", {{"in1/", "out/"}, {"./in1/", "out"}}, nullptr},
    };
    assetmill_converter_table converters = jxtest::default_folder_test_converters();
    converters.convert_wav = &wav_naming_its_input;
    assetmill_run_options options;
    options.converters = &converters;
    for (const pair_case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder() / "base");
        for (const char* input : {"in1", "in2"}) {
            write(std::string(input) + "/beep.wav", input);
            write(std::string(input) + "/notes.txt", input);
        }
        // The second pair's files are newer: a copy would replace the first's.
        set_time("in1/notes.txt", 10);
        set_time("in2/notes.txt", 20);
        std::vector<std::string> pairs;
        for (const auto& [input, output] : c.pairs)
            pairs.push_back(member("string8", "input_folder", input) + member("string8", "output_folder", output) +
                            member("list_string8", "file_types", "wav txt"));
        write("cfg.jxc", jxtest::config_text(pairs, member("string8", "base_output_folder", "base/")));
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            assetmill_reset_run_state();
            const uint32 errors = run_with("cfg.jxc", options);
            EXPECT_EQ(read("base/out/beep.tsb"), "from in1/beep.wav");
            EXPECT_EQ(read("base/out/notes.txt"), "in1");
            if (c.output == nullptr) {
                EXPECT_EQ(errors, 0u) << log();
                continue;
            }
            EXPECT_EQ(errors, 2u) << log();
            const std::string second = c.pairs[1].first;
            for (const char* name : {"beep.wav", "notes.txt"}) {
                const std::string output = std::string(c.output) + (name == std::string("beep.wav") ? "beep.tsb" : name);
                EXPECT_EQ(count_lines("ERROR:  (file '" + second + name + "' skipped: its output '" + output +
                                      "' is the output of 'in1/" + name + "'. errors="),
                          1)
                    << log();
            }
        }
    }
}

// A file type named twice lists its files twice: the same input reaches
// its output again and is found up to date, without a line.
TEST_F(folder_job, a_file_type_named_twice_is_clean)
{
    write("in/beep.wav");
    write("in/notes.txt");
    write("in/light.jxc");
    assetmill_converter_table converters = jxtest::default_folder_test_converters();
    converters.convert_wav = &wav_naming_its_input;
    assetmill_run_options options;
    options.converters = &converters;
    write_config("wav txt jxc wav txt jxc");
    EXPECT_EQ(run_with("cfg.jxc", options), 0u) << log();
    EXPECT_EQ(sounds_converted.load(), 1u);
    EXPECT_EQ(read("base/out/beep.tsb"), "from in/beep.wav");
    EXPECT_EQ(read("base/out/notes.txt"), "x");
}

// Folders of one pair that share an output folder (named by their last
// component) run one after another in list order: the first keeps the
// output on every run, and the second is the counted line.
TEST_F(folder_job, folders_of_one_pair_that_share_an_output_folder_keep_their_order)
{
    write("in/a/x/beep.wav");
    write("in/b/x/beep.wav");
    write("in/c/y/beep.wav");
    assetmill_converter_table converters = jxtest::default_folder_test_converters();
    converters.convert_wav = &wav_naming_its_input;
    assetmill_run_options options;
    options.converters = &converters;
    write_config("wav", member("bool", "use_last_folder_as_output", "true"));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        assetmill_reset_run_state();
        EXPECT_EQ(run_with("cfg.jxc", options), 1u) << log();
        EXPECT_EQ(count_lines("ERROR:  (file 'in/b/x/beep.wav' skipped: its output 'base/out/x/beep.tsb' is the "
                              "output of 'in/a/x/beep.wav'. errors=1)"),
                  1)
            << log();
        EXPECT_EQ(read("base/out/x/beep.tsb"), "from in/a/x/beep.wav");
        EXPECT_EQ(read("base/out/y/beep.tsb"), "from in/c/y/beep.wav");
    }
}

TEST_F(folder_job, output_folders_by_path_or_last_component)
{
    make_folder("base");
    make_folder("in/a/b");
    jx_config_folderpair pair;
    pair.input_folder = string8("./in/");
    pair.output_folder = string8("o/");
    const jxpath base(jxstring_view("base/"));
    EXPECT_EQ(to_std(make_output_folder(pair, jxpath(jxstring_view("./in/a/b/")), base, string8())), "base/o/a/b/");
    EXPECT_TRUE(exists("base/o/a/b"));
    pair.use_last_folder_as_output = true;
    EXPECT_EQ(to_std(make_output_folder(pair, jxpath(jxstring_view("./in/a/b/")), base, string8("x/"))),
              "base/o/x/b/");
    EXPECT_EQ(to_std(make_output_folder(pair, jxpath(jxstring_view("./in/")), base, string8())), "base/o/in/");
    // The last component needs a '/' before it: the input folder "in/" has
    // none and writes into the output folder itself.
    jx_config_folderpair top = pair;
    top.input_folder = string8("in/");
    EXPECT_EQ(to_std(make_output_folder(top, jxpath(jxstring_view("in/")), base, string8())), "base/o/");
    EXPECT_EQ(to_std(make_output_folder(top, jxpath(jxstring_view("in/a/b/")), base, string8())), "base/o/b/");

    // A level that cannot be made: a counted error and an empty path.
    write("base/blocked");
    pair.output_folder = string8("blocked/");
    EXPECT_EQ(make_output_folder(pair, jxpath(jxstring_view("./in/")), base, string8()).length, 0u);
    EXPECT_EQ(error_count.load(), 1u);
}

TEST_F(folder_job, jobs_side_by_side_share_their_first_output_level)
{
    // Every job makes base/out/ first; whichever loses the race still finds it.
    for (int i = 0; i < 24; ++i)
        write("in/f" + std::to_string(i) + "/a.txt");
    write_config("txt");
    run_with("cfg.jxc");
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(files_copied.load(), 24u);
}

TEST_F(folder_job, folder_images_by_pattern_without_extensions)
{
    for (const char* name : {"in/b.PNG", "in/a.png", "in/c.tif", "in/d.bmp", "in/e.jpg", "in/sub/f.png", "in/g.tiff"})
        write(name);
    jxlist<string8u> names;
    names.Append(string8u("kept"));
    list_folder_images(jxpath(jxstring_view("in/")), names);
    std::vector<std::string> got;
    for (const string8u& n : names)
        got.emplace_back(n.AsStringView());
    EXPECT_EQ(got, (std::vector<std::string>{"kept", "d", "a", "b", "c", "g"}));
}

// Names beyond Latin-1 cannot become engine names. A file of a listed type
// with such a name, or with a name that is not UTF-8, is one counted line
// naming it ('?' for each character above U+00FF), in every kind of folder
// this job handles; Latin-1 names, blanks included, convert as before.
TEST_F(folder_job, files_whose_names_engine_names_cannot_hold_are_counted_and_named)
{
    const std::string kBeyond = " skipped: its name holds characters beyond Latin-1, which engine names cannot hold.";
    for (const char* type : {"default", "xref", "place"}) {
        SCOPED_TRACE(type);
        assetmill_reset_run_state();
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        write("in/\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0.png");  // крыша.png
        write("in/stra\xC3\x9F" "e \xE2\x82\xAC.png");                   // straße €.png
        write("in/b\xFC.png");                                              // Latin-1 bytes, not UTF-8
        write("in/gr\xC3\xBCn.png");                                        // grün.png
        write("in/my roof.png");
        write("in/\xD0\xB4.txt");  // not a listed type: not looked at
        write_config("png", member("string8", "type", type) +
                                texture_settings({member("list_string8", "regex", "\".*\\.png\"") +
                                                  member("uint32", "max_size", "7")}));
        assetmill_run_options options;
        const assetmill_converter_table converters = test_converters();
        options.converters = &converters;
        EXPECT_EQ(run_with("cfg.jxc", options), 3u) << log();
        EXPECT_EQ(count_lines("ERROR:  (file 'in/\?\?\?\?\?.png'" + kBeyond + " errors="), 1) << log();
        EXPECT_EQ(count_lines("ERROR:  (file 'in/stra\xDF" "e ?.png'" + kBeyond + " errors="), 1) << log();
        EXPECT_EQ(count_lines("ERROR:  (file 'in/b\xFC.png' skipped: its name is not UTF-8 text. errors="), 1)
            << log();
        EXPECT_EQ(count_lines("skipped: its name"), 3) << log();
        EXPECT_EQ(count_lines("  3 errors"), 1) << log();
        // The Latin-1 names convert.
        EXPECT_EQ(read("base/out/gr\xC3\xBCn.ttx"), "texture 7");
        EXPECT_EQ(read("base/out/my roof.ttx"), "texture 7");
        EXPECT_EQ(textures_copied.load(), 2u) << log();
    }

    // A file that two file types match is named once.
    assetmill_reset_run_state();
    start_log();
    jx_config_folderpair pair;
    pair.file_types.Append(string8("png"));
    pair.file_types.Append(string8("PNG"));
    jxlist<string8u> files;
    EXPECT_TRUE(list_job_files(pair, jxpath(jxstring_view("in/")), files));
    EXPECT_EQ(files.count, 2u);  // the two Latin-1 names, each once though two types match them
    EXPECT_EQ(count_lines("skipped: its name"), 3) << log();
    EXPECT_EQ(error_count.load(), 3u);
}

// A folder whose name holds characters beyond Latin-1 is walked and written
// under its own name; the log shows each such character as '?', as it shows
// every 16-bit text.
TEST_F(folder_job, a_folder_named_beyond_latin1_converts_and_is_logged_with_question_marks)
{
    write("in/\xD0\xB4\xD0\xBE\xD0\xBC/notes.txt", "notes");  // in/дом/
    write_config("txt");
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    EXPECT_EQ(read("base/out/\xD0\xB4\xD0\xBE\xD0\xBC/notes.txt"), "notes");
    EXPECT_EQ(count_lines("converting folder = 'in/\?\?\?/'"), 1) << log();
    EXPECT_EQ(count_lines("  copy file notes.txt -> base/out/\?\?\?/notes.txt"), 1) << log();
}

// Folders whose names differ only in case are all walked, one after another
// in the order of the folder list, into the one output folder they share;
// the second of two files that meet there is the counted line naming both,
// on every run. A folder named "tex" is walked beside another spelling of its
// name, where names ignoring case make them one folder; alone it stays out,
// while "TEX" alone is walked.
TEST_F(folder_job, folders_whose_names_differ_only_in_case_are_all_walked)
{
    struct twin_case {
        const char* first;   // in byte order
        const char* second;
        const char* output;  // the folder both write into
    };
    const twin_case kCases[] = {
        //  first         second        output
        {   "in/Abc/",    "in/abc/",    "base/out/Abc/"   },
        {   "in/Tex/",    "in/tex/",    "base/out/Tex/"   },
        {   "in/TEX/",    "in/tex/",    "base/out/TEX/"   },
        {   "in/a/Sub/",  "in/a/sub/",  "base/out/a/Sub/" },
    };
    assetmill_converter_table converters = jxtest::default_folder_test_converters();
    converters.convert_wav = &wav_naming_its_input;
    assetmill_run_options options;
    options.converters = &converters;
    write_config("wav txt");
    for (const twin_case& c : kCases) {
        SCOPED_TRACE(c.second);
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        const std::string first = c.first;
        const std::string second = c.second;
        write(first + "both.wav");
        write(first + "one.wav");
        write(first + "one.txt", "first");
        write(second + "both.wav");
        write(second + "two.wav");
        write(second + "two.txt", "second");
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            assetmill_reset_run_state();
            EXPECT_EQ(run_with("cfg.jxc", options), 1u) << log();
            const std::string output = c.output;
            EXPECT_EQ(read(output + "both.tsb"), "from " + first + "both.wav");
            EXPECT_EQ(read(output + "one.tsb"), "from " + first + "one.wav");
            EXPECT_EQ(read(output + "two.tsb"), "from " + second + "two.wav");
            EXPECT_EQ(read(output + "one.txt"), "first");
            EXPECT_EQ(read(output + "two.txt"), "second");
            // The output named where it is: in the folder the first made.
            EXPECT_EQ(count_lines("ERROR:  (file '" + second + "both.wav' skipped: its output '" + output +
                                  "both.tsb' is the output of '" + first + "both.wav'. errors=1)"),
                      1)
                << log();
        }
    }

    // Alone, a folder named "tex" is left out, and its subfolders are walked.
    std::filesystem::remove_all(folder() / "in");
    std::filesystem::remove_all(folder() / "base");
    write("in/tex/alone.wav");
    write("in/tex/inner/deeper.wav");
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc", options), 0u) << log();
    EXPECT_FALSE(exists("base/out/tex/alone.tsb"));
    EXPECT_TRUE(exists("base/out/tex/inner/deeper.tsb"));

    // Only the name "tex" in lower case: alone, "TEX" is walked like any other.
    std::filesystem::remove_all(folder() / "in");
    std::filesystem::remove_all(folder() / "base");
    write("in/TEX/upper.wav");
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc", options), 0u) << log();
    EXPECT_TRUE(exists("base/out/TEX/upper.tsb")) << log();

    // Two "tex" folders whose parents differ only in case are no twins:
    // both are left out.
    std::filesystem::remove_all(folder() / "in");
    std::filesystem::remove_all(folder() / "base");
    write("in/A/tex/x.wav");
    write("in/a/tex/y.wav");
    write("in/a/z.wav");
    assetmill_reset_run_state();
    EXPECT_EQ(run_with("cfg.jxc", options), 0u) << log();
    uint32 converted = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder() / "base"))
        if (entry.path().extension() == ".tsb") {
            EXPECT_EQ(entry.path().filename(), "z.tsb") << entry.path();
            ++converted;
        }
    EXPECT_EQ(converted, 1u) << log();
}

// Names the listing cannot take are never dropped in silence: a file whose
// name holds control characters is one counted line naming it (each such
// character shown as '?'), whatever its type, and a folder whose name is not
// UTF-8 is one counted line naming it, with all it holds; unless a folder
// rule leaves it out anyway. Names with '%' reach the log as they are.
TEST_F(folder_job, names_with_control_characters_and_folders_not_utf8_are_counted_and_named)
{
    struct name_case {
        const char* file;
        const char* line;  // the counted line; null: the file converts
    };
    const name_case kCases[] = {
        {"in/a\nb.png", "ERROR:  (file 'in/a?b.png' skipped: its name holds control characters, which engine "
                        "names cannot hold. errors="},
        {"in/c\td.txt", "ERROR:  (file 'in/c?d.txt' skipped: its name holds control characters, which engine "
                        "names cannot hold. errors="},
        {"in/e\r\x1b" "f.png", "ERROR:  (file 'in/e??f.png' skipped: its name holds control characters, which "
                               "engine names cannot hold. errors="},
        {"in/b\xFC/g.png", "ERROR:  (folder 'in/b\xFC/' skipped: its name is not UTF-8 text. errors="},
        {"in/__dr\xFC" "fts/h.png", nullptr},  // left out by the "__" rule
        {"in/ok/%s%n%x.png", nullptr},
        {"in/ok/%s%n%x.txt", nullptr},
    };
    for (const name_case& c : kCases)
        write(c.file, "x");
    write_config("png txt", texture_settings({member("list_string8", "regex", ".*")}));
    assetmill_run_options options;
    const assetmill_converter_table converters = test_converters();
    options.converters = &converters;
    EXPECT_EQ(run_with("cfg.jxc", options), 4u) << log();
    for (const name_case& c : kCases) {
        if (c.line == nullptr)
            continue;
        SCOPED_TRACE(c.file);
        EXPECT_EQ(count_lines(c.line), 1) << log();
    }
    EXPECT_EQ(read("base/out/ok/%s%n%x.ttx"), "texture 8192");
    EXPECT_EQ(read("base/out/ok/%s%n%x.txt"), "x");
    EXPECT_EQ(count_lines("  copy file %s%n%x.txt -> base/out/ok/%s%n%x.txt"), 1) << log();
    EXPECT_EQ(textures_copied.load(), 1u);
    EXPECT_EQ(files_copied.load(), 1u);
    EXPECT_FALSE(exists("base/out/b\xFC"));
}

// An image whose name no texture setting matches is left alone, as a
// setting may filter on purpose, but told: one information line naming it,
// and their number in the summary; no error. In every kind of folder this
// job handles.
TEST_F(folder_job, images_no_texture_setting_matches_are_told_and_summed)
{
    for (const char* type : {"default", "place", "xref"}) {
        SCOPED_TRACE(type);
        assetmill_reset_run_state();
        std::filesystem::remove_all(folder() / "in");
        std::filesystem::remove_all(folder() / "base");
        write("in/a.png");
        write("in/B.PNG");
        write("in/x.jpeg");
        write("in/sub/c.png");
        write_config("png jpeg", member("string8", "type", type) +
                                     texture_settings({member("list_string8", "regex", "\".*\\.png\"")}));
        assetmill_run_options options;
        const assetmill_converter_table converters = test_converters();
        options.converters = &converters;
        EXPECT_EQ(run_with("cfg.jxc", options), 0u) << log();
        for (const char* image : {"in/B.PNG", "in/x.jpeg"}) {
            EXPECT_EQ(count_lines(std::string("  (image '") + image +
                                  "' matched no texture setting: not converted)"),
                      1)
                << log();
        }
        EXPECT_EQ(count_lines("matched no texture setting: not converted"), 2) << log();
        EXPECT_EQ(count_lines("  2 images matched no texture setting"), 1) << log();
        EXPECT_EQ(textures_copied.load(), 2u);
        EXPECT_FALSE(exists("base/out/b.ttx"));
        EXPECT_FALSE(exists("base/out/x.ttx"));
    }

    // One is told in the singular; none gives no summary line.
    assetmill_reset_run_state();
    std::filesystem::remove(folder() / "in/x.jpeg");
    assetmill_run_options options;
    const assetmill_converter_table converters = test_converters();
    options.converters = &converters;
    run_with("cfg.jxc", options);
    EXPECT_EQ(count_lines("  1 image matched no texture setting"), 1) << log();
    assetmill_reset_run_state();
    std::filesystem::remove(folder() / "in/B.PNG");
    run_with("cfg.jxc", options);
    EXPECT_EQ(count_lines("matched no texture setting"), 0) << log();
}

// A file that two file types match (a type named twice, or in two spellings)
// is handled once: its output is written once and counted once.
TEST_F(folder_job, a_file_two_file_types_match_is_converted_and_counted_once)
{
    struct twice_case {
        const char* file_types = "";
        uint32 textures = 0;  // converted, and counted in the summary
        uint32 copies = 0;
    };
    const twice_case kCases[] = {
        //  file types            textures  copies
        {   "png png",            2,        0 },
        {   "png PNG",            2,        0 },
        {   "png txt jxc png",    2,        2 },
        {   "jxc txt JXC Txt",    0,        2 },
    };
    write("in/a.png");
    write("in/B.png");
    write("in/notes.txt");
    write("in/light.jxc");
    const assetmill_converter_table converters = test_converters();
    assetmill_run_options options;
    options.converters = &converters;
    for (const twice_case& c : kCases) {
        SCOPED_TRACE(c.file_types);
        assetmill_reset_run_state();
        std::filesystem::remove_all(folder() / "base");
        write_config(c.file_types, texture_settings({member("list_string8", "regex", ".*")}));
        EXPECT_EQ(run_with("cfg.jxc", options), 0u) << log();
        EXPECT_EQ(textures_copied.load(), c.textures);
        EXPECT_EQ(files_copied.load(), c.copies);
        EXPECT_EQ(count_lines("  " + std::to_string(c.textures) + " textures copied"), 1) << log();
        EXPECT_EQ(count_lines("  copy file light.jxc"), c.copies != 0 ? 1 : 0) << log();
        EXPECT_EQ(count_lines("  converting 2 image files in parallel"), c.textures != 0 ? 1 : 0) << log();
    }
}

// A run killed in the middle of a whole-file write leaves its temporary file
// in the output folder; the next run over that folder removes it, and leaves
// alone those of a process that still runs.
TEST_F(folder_job, temporary_files_a_killed_run_left_are_removed_by_the_next)
{
    write("in/notes.txt", "notes");
    write("in/sub/more.txt", "more");
    const std::string ended = ".jxtmp-" + std::to_string(INT_MAX) + "-4";  // no process has that id
    const std::string running = ".jxtmp-" + std::to_string(getpid()) + "-9";
    write("base/out/" + ended, "cut short");
    write("base/out/sub/" + ended, "cut short");
    write("base/out/" + running, "being written");
    write_config("txt");
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    EXPECT_FALSE(exists("base/out/" + ended));
    EXPECT_FALSE(exists("base/out/sub/" + ended));
    EXPECT_EQ(read("base/out/" + running), "being written");
    EXPECT_EQ(read("base/out/notes.txt"), "notes");
    EXPECT_EQ(read("base/out/sub/more.txt"), "more");
}

// ---------------------------------------------------------------------------
// The limit of L folder jobs at once.
//
// Every job holds its folder until a releaser lets one go, which it does only
// while L jobs are inside at once, or until the last job has started. So the
// run gets past the limit only by starting a new job as soon as one has
// ended. A job that starts while the limit is already taken sees more than L
// jobs inside and goes on at once, so a broken limit fails the test instead
// of hanging it.

struct throttle_state {
    std::mutex mutex;
    std::condition_variable changed;
    uint32 limit = 1;
    uint32 inside = 0;
    uint32 most_inside = 0;
    uint32 tickets = 0;
    uint32 releases = 0;
    uint32 started = 0;
    uint32 total = 0;
    bool run_over = false;
    std::vector<std::string> order;
};
throttle_state* g_throttle = nullptr;

bool throttled_texture(const jxpath& input, const jxpath&, const jx_config_texture_settings&, bool,
                       std::atomic<uint32>*, std::atomic<uint32>* written)
{
    throttle_state& s = *g_throttle;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.order.push_back(to_std(input));
    ++s.inside;
    ++s.started;
    s.most_inside = std::max(s.most_inside, s.inside);
    s.changed.notify_all();
    s.changed.wait(lock, [&] { return s.tickets > 0 || s.inside > s.limit || s.started == s.total; });
    if (s.tickets > 0)
        --s.tickets;
    --s.inside;
    written->fetch_add(1);
    return true;
}

// Lets one job go each time all L jobs are inside, until the run is over.
void release_jobs(throttle_state& s)
{
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.run_over || (s.tickets == 0 && s.inside == s.limit); });
        if (s.run_over)
            return;
        ++s.tickets;
        ++s.releases;
        s.changed.notify_all();
    }
}

TEST_F(folder_job, at_most_L_jobs_run_at_once)
{
    struct limit_case {
        const char* name;
        uint32 hardware_threads;
        bool single_threaded;
        uint32 limit;
    };
    const limit_case cases[] = {
        // name                              threads  single  L
        {"single-threaded on four threads",  4,       true,   1},
        {"hardware concurrency 2",           2,       false,  2},
        {"hardware concurrency 0 counts 1",  0,       false,  1},
    };
    for (const char* folder : {"in/f1", "in/f2", "in/f3", "in/f4", "in/f5"})
        write(std::string(folder) + "/a.png");
    assetmill_converter_table converters;
    converters.convert_texture = &throttled_texture;
    assetmill_run_options options;
    options.converters = &converters;
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.name);
        assetmill_reset_run_state();
        std::filesystem::remove_all(path("base"));
        jxplatform::scoped_hardware_concurrency threads(c.hardware_threads);
        throttle_state state;
        state.limit = c.limit;
        state.total = 5;
        g_throttle = &state;
        // The input folder itself has no png: five jobs hold a folder each.
        write_config("png", texture_settings({member("list_string8", "regex", ".*")}),
                     member("bool", "single_threaded", c.single_threaded ? "true" : "false"));
        std::thread releaser(release_jobs, std::ref(state));
        run_with("cfg.jxc", options);
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.run_over = true;
            state.changed.notify_all();
        }
        releaser.join();
        EXPECT_EQ(state.most_inside, c.limit);
        EXPECT_GT(state.releases, 0u);
        EXPECT_EQ(textures_copied.load(), 5u);
        if (c.limit == 1) {
            EXPECT_EQ(state.order, (std::vector<std::string>{"in/f1/a.png", "in/f2/a.png", "in/f3/a.png",
                                                             "in/f4/a.png", "in/f5/a.png"}));
        }
        g_throttle = nullptr;
    }
}

}  // namespace
