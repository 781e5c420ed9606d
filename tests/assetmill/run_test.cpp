// Whole runs: banner, configuration checks and their messages, the base
// output folder, the summary, the error notice and the clean-up.
#include "assetmill_test_support.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "assetmill_config.h"
#include "assetmill_file_actions.h"
#include "jx/foundation/module.h"
#include "jx/reflect/node_file_module.h"
#include "jx/reflect/property_file.h"
#include "jx/reflect/registered_type.h"
#include "test_fifo.h"
#include "jx/reflect/type_ids.h"
#include "jx/foundation/user_folder.h"

using namespace jx;

namespace {

using jxtest::config_text;
using jxtest::member;
using jxtest::texture_settings;

// Adds nothing to run_fixture; each test below uses its helpers, chiefly run_with, whose result is
// the error count that the run's summary reports. The other helpers used are write, read, path,
// exists, log, log_lines and count_lines, plus the counters error_count and files_copied, which
// every test compares after a run.
class whole_run : public jxtest::run_fixture {};

// A valid pair of a folder "in/" (made) with png and txt files, output "out/".
std::string valid_pair(const std::string& input = "in/")
{
    // Concatenating member entries yields the body of one folder pair, and config_text wraps a
    // list of such bodies into a whole configuration. Callers therefore append further members,
    // such as a type or texture settings, to this string. Passing a folder that does not exist,
    // for example "missing/", gives a pair that costs exactly one counted error while the other
    // pairs still run.
    return member("string8", "input_folder", input) + member("string8", "output_folder", "out/") +
           member("list_string8", "file_types", "txt");
}

TEST_F(whole_run, missing_configuration_gives_banner_error_and_empty_summary)
{
    // With no configuration named, the run looks for the default name and fails to find it, as the
    // tail below shows. That is one counted error, so the summary and the return value both say 1.
    EXPECT_EQ(run_with(nullptr), 1u);  // the summary's error count
    // Only the start of the log is compared against this banner head, so the notice lines that
    // follow the title are not pinned here.
    const std::string expected =
        "\n"
        "// ----------------------------------------------------------------------------\n"
        "//                Tarvok Q7 Assetmill version 10.0.3\n"
        "//                                                                             \n";
    const std::string text = log();
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    // The error line is followed at once by the summary, with all four counters at zero. Comparing
    // the end of the log proves that the summary is the last thing written.
    const std::string tail =
        "ERROR:  (config file 'assetmill_config.jxc' not found. errors=1)\n"
        "\n"
        "// ----------------------------------------------------------------------------\n"
        "// SUMMARY\n"
        "// ----------------------------------------------------------------------------\n"
        "  0 files copied\n"
        "  0 textures copied\n"
        "  0 sounds converted\n"
        "  0 geometries converted\n"
        "  1 errors\n";
    // Guards the substr below: if the log were shorter than the tail, text.size() - tail.size()
    // would wrap around as an unsigned value and substr would throw instead of failing the check.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The shared counter agrees with the value run_with returned.
    EXPECT_EQ(error_count.load(), 1u);
}

// A configuration file that is a named pipe is refused at once, not waited
// on for a writer: one counted line naming it, and the summary.
TEST_F(whole_run, a_configuration_that_is_a_named_pipe_is_refused_without_waiting)
{
    // Makes a named pipe at cfg.jxc for the length of this scope. Opening a FIFO for reading
    // blocks until some writer opens it, so a run that opened the file before checking its type
    // would hang here instead of failing.
    const jxtest::scoped_fifo pipe(path("cfg.jxc"));
    ASSERT_TRUE(pipe.made());
    EXPECT_EQ(run_with("cfg.jxc"), 1u);
    // Exactly one counted line names the pipe, and the summary still ends the log with one error.
    EXPECT_EQ(count_lines("ERROR:  (config file 'cfg.jxc' is not a regular file. errors=1)"), 1) << log();
    const std::vector<std::string> lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "  1 errors");
    // The pipe reports whether anyone opened it; the run must have refused it from its type alone.
    EXPECT_FALSE(pipe.waited_on());
}

TEST_F(whole_run, the_timer_and_node_file_modules_start_in_priority_order)
{
    // The configuration is missing, yet start-up still brings up the modules, which is all this
    // test inspects.
    run_with(nullptr);
    std::vector<std::string> modules;
    // Each module is recorded as "name,priority" in list order. The expectation puts the timer, at
    // priority 1, before the file module, at priority 4.
    for (jxmodule* module : jxmodule::GetModuleList())
        modules.push_back(std::string(module->GetName()) + "," + std::to_string(module->GetPriority()));
    EXPECT_EQ(modules, (std::vector<std::string>{"jxsystimer,1", "jxfile,4"}));
    // Once the file module is up, its name table maps the text "vecnuint16" to the matching type
    // id.
    EXPECT_EQ(jxfile_type_id_of_name(string8("vecnuint16")), jxtype_id::kVecnUInt16);
}

TEST_F(whole_run, start_up_registers_the_self_test_types_first)
{
    run_with(nullptr);
    // Reads the type registry as it stands after start-up. Its first entries must be the self-test
    // types, in the order listed below.
    const jxlist<const jxregistered_type*> registry = jxtype_registry::Snapshot();
    const char* const kFirst[] = {"test_object_type", "jxfile_compressed", "test_animal", "base_class", "test_bear",
                                  "test_cat", "test_dog", "test_kitten", "member_class", "member_subclass", "bool"};
    // The total is pinned at 33 types, so any new registration changes this number and the repeat
    // check further down.
    ASSERT_EQ(registry.count, 33u);
    for (uint64 i = 0; i < std::size(kFirst); ++i)
        EXPECT_TRUE(registry.items[i]->name == jxstring_view(kFirst[i], std::strlen(kFirst[i]))) << kFirst[i];
    // A second run in the same process must not register the types again; the count stays at 33.
    run_with(nullptr);  // registered once per process
    EXPECT_EQ(jxtype_registry::Snapshot().count, 33u);
}

TEST_F(whole_run, summary_names_the_textures_no_geometry_uses)
{
    // Textures placed in this shared list before the run are listed in a section of their own in
    // the summary.
    unreferenced_textures.Append(string8("rock_a"));
    unreferenced_textures.Append(string8("rock_b"));
    // "nothing.jxc" does not exist, so the run stops at its configuration; the unused-texture
    // section is still written.
    run_with("nothing.jxc");
    const std::string rule = "// " + std::string(76, '-') + "\n";
    const std::string expected = "\n\n" + rule + "// SUMMARY OF TEXTURES NOT USED\n" + rule +
                                 "ERROR:    (texture 'rock_a' is not used by any geometry)\n"
                                 "ERROR:    (texture 'rock_b' is not used by any geometry)\n"
                                 "\n\n" + rule + "// SUMMARY\n";
    EXPECT_NE(log().find(expected), std::string::npos) << log();
    // The unused-texture lines start with ERROR but are not counted: the only counted error is the
    // missing configuration.
    EXPECT_EQ(error_count.load(), 1u);  // the missing file only
}

TEST_F(whole_run, banner_has_its_rule_title_and_notice_groups)
{
    // The banner has 17 lines. Index 0 is a newline, 1 a rule, 2 the title (not checked), and 3, 6
    // and 9 are blanks between notice groups of two, two and six lines. Index 16 is the closing
    // rule with an extra newline.
    const jxlist<jxstring_view> banner = assetmill_banner();
    ASSERT_EQ(banner.count, 17u);
    const std::string rule = "// " + std::string(76, '-') + "\n";
    const std::string blank = "//" + std::string(77, ' ') + "\n";
    // Builds a std::string from each view's pointer and length, so comparisons work on exactly
    // that many characters.
    auto at = [&](uint64 i) { return std::string(banner.items[i].data, banner.items[i].length); };
    EXPECT_EQ(at(0), "\n");
    EXPECT_EQ(at(1), rule);
    EXPECT_EQ(at(3), blank);
    EXPECT_EQ(at(6), blank);   // after two notice lines
    EXPECT_EQ(at(9), blank);   // after two more
    EXPECT_EQ(at(16), rule + "\n");  // after the last six
    // Every notice line at these indices keeps the comment prefix "//".
    for (uint64 i : {4u, 5u, 7u, 8u, 10u, 11u, 12u, 13u, 14u, 15u})
        EXPECT_EQ(at(i).substr(0, 2), "//") << i;

    // The texture line names exactly the extensions the folder jobs convert
    // as textures, ".jpeg" and ".tiff" among them.
    const std::string textures = "//    Textures:    ";
    // Index 10 is the texture line, the first of the last group of six.
    ASSERT_EQ(at(10).substr(0, textures.size()), textures);
    // The extensions after the prefix are separated by blanks, so a stream split on whitespace
    // yields one word per extension.
    std::istringstream words(at(10).substr(textures.size()));
    std::vector<std::string> listed;
    for (std::string word; words >> word;) {
        listed.push_back(word);
        // Each listed word must map to the texture action, so the banner cannot name an extension
        // that the folder jobs would treat some other way.
        EXPECT_EQ(action_of_extension(string8(word.c_str())), file_action::texture) << word;
    }
    // Both spellings of each extension must appear in the list.
    for (const char* extension : {"jpeg", "tiff", "jpg", "tif"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), extension), listed.end()) << extension;
}

TEST_F(whole_run, summary_lists_every_pair_and_counts)
{
    make_folder("in");
    write("in/a.txt");
    write("in/b.txt");
    // Two pairs share the output "out/", and the second pair's input folder does not exist. The
    // base output folder is an absolute path inside the test folder.
    write("cfg.jxc", config_text({valid_pair(), valid_pair("missing/")},
                                 member("string8", "base_output_folder", path("base") + "/")));
    run_with("cfg.jxc");
    const std::string base = path("base") + "/";
    const std::string text = log();
    // The missing folder is reported on its own line, followed by a blank line.
    EXPECT_NE(text.find("ERROR:  (input folder 'missing/' not found. errors=1)\n\n"), std::string::npos) << text;
    // The summary lists each pair by index, with its output folder joined to the base. The file
    // types line ends in two blanks. The two files come from the first pair alone, because the
    // missing folder costs an error but does not stop the other pair.
    EXPECT_NE(text.find("  input folder  0   = 'in/'\n"
                        "  output folder 0   = '" + base + "out/'\n"
                        "  file types        = 'txt'  \n"
                        "  input folder  1   = 'missing/'\n"
                        "  output folder 1   = '" + base + "out/'\n"
                        "  file types        = 'txt'  \n"
                        "  2 files copied\n"
                        "  0 textures copied\n"
                        "  0 sounds converted\n"
                        "  0 geometries converted\n"
                        "  1 errors\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(exists("base/out/a.txt"));
}

// Each check: the message it logs and whether the run still converts.
TEST_F(whole_run, configuration_checks_report_and_stop_or_go_on)
{
    // One configuration check per case. converts records whether the valid pair "in/" is still
    // converted after the check reports.
    struct check_case {
        const char* name;
        std::string config;
        std::string message;  // the whole error line
        bool converts;        // the valid pair "in/" is converted
    };
    // Every case shares the base "base/", so converts can be checked at a single path.
    const std::string base = member("string8", "base_output_folder", "base/");
    // The folder type check is case sensitive, so 'Default' stops the whole run, while texture
    // setting types are compared in lower case. A missing input folder hides the bad type of the
    // same pair, and the other pair still converts. A pair without file types stops every pair,
    // and its message gives the configuration line of that pair's entry. The unknown texture type
    // is reported already lowered to 'ttc_pvr2'. "<[fil" is too short to load at all. The last
    // case passes, with an upper-case type, an empty setting and an empty base type.
    const std::vector<check_case> cases = {
        {"bad folder type",
         config_text({valid_pair(), valid_pair() + member("string8", "type", "Default")}, base),
         "ERROR:  (type field must be 'default','place','poi' or 'xref' -> 'Default' found. errors=1)", false},
        {"missing input folder and bad type: only the folder is reported",
         config_text({valid_pair("nowhere/") + member("string8", "type", "bad"), valid_pair()}, base),
         "ERROR:  (input folder 'nowhere/' not found. errors=1)", true},
        {"a later pair without file types stops every pair",
         config_text({valid_pair(), member("string8", "input_folder", "in/")}, base),
         "ERROR:  (no file types specified for input folder 'in/' (config file 'cfg.jxc' line 10). errors=1)",
         false},  // line 10: the second pair's entry
        {"unknown texture setting type",
         config_text({valid_pair() + texture_settings({member("string8u", "type", "TTC_PVR2")})}, base),
         "ERROR:  (texture setting type field must be 'ttx_dxt','ttc_dxt','ttx_bu','ttc_bu','ttx_etc2','ttc_etc2'"
         " -> 'ttc_pvr2' found. errors=1)",
         false},
        {"a file too short to be a configuration", "<[fil", "ERROR:  (error loading config file 'cfg.jxc'. errors=1)",
         false},
        {"upper-case and empty types pass",
         config_text({valid_pair() + texture_settings({member("string8u", "type", "TTX_DXT"), ""})},
                     base + member("string8u", "texture_base_type", "")),
         "", true},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters and run state are shared across runs, so each case starts from a reset;
        // otherwise earlier errors would add to this case's counts.
        assetmill_reset_run_state();
        // Removing base/ makes the converts check reflect only this case's run.
        std::filesystem::remove_all(path("base"));
        make_folder("in");
        write("in/a.txt");
        write("cfg.jxc", c.config);
        run_with("cfg.jxc");
        // An empty message means the case expects a clean run.
        if (!c.message.empty()) {
            EXPECT_EQ(count_lines(c.message), 1) << log();
            // The named line must be the only ERROR line, so a check that reports must not also
            // trigger a second report.
            EXPECT_EQ(count_lines("ERROR:"), 1) << log();
        } else {
            EXPECT_EQ(count_lines("ERROR:"), 0) << log();
        }
        // The check's outcome decides whether the valid pair's file was written.
        EXPECT_EQ(exists("base/out/a.txt"), c.converts);
    }
}

// Empty output folders are removed only after a run with errors: a clean run
// keeps the folder it made for an image that no texture setting matched.
TEST_F(whole_run, only_a_run_with_errors_removes_the_empty_output_folders)
{
    write("in/a.png");
    // A png pair with no texture settings: no setting matches the image, so no texture is written,
    // but the run still makes the pair's output folder.
    const std::string pair =
        member("string8", "input_folder", "in/") + member("string8", "output_folder", "out/") +
        member("list_string8", "file_types", "png");
    const std::string base = member("string8", "base_output_folder", "base/");
    write("cfg.jxc", config_text({pair}, base));
    // A clean run returns zero errors.
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    ASSERT_TRUE(exists("base/out")) << log();
    // The folder the run made is kept even though it is empty.
    EXPECT_TRUE(std::filesystem::is_empty(folder() / "base/out")) << log();

    std::filesystem::remove_all(folder() / "base");
    assetmill_reset_run_state();
    // The same pair plus a pair whose input folder is missing: that one error is enough to make
    // the run remove the empty output folders it made.
    write("cfg.jxc", config_text({pair, valid_pair("missing/")}, base));
    EXPECT_EQ(run_with("cfg.jxc"), 1u) << log();
    // base/out is gone because it was empty and the run had an error.
    EXPECT_FALSE(exists("base/out")) << log();
}

// A binary configuration has no lines: a pair without file types is named by
// its input folder alone.
TEST_F(whole_run, a_pair_without_file_types_in_a_binary_configuration_is_named_by_its_folder)
{
    make_folder("in");
    // The configuration is built in memory with one pair that has only its input folder and no
    // file types.
    jx_config config;
    config.base_output_folder = string8("base/");
    config.folder_pairs.AppendDefault()->input_folder = string8("in/");
    jx2file saver;
    // Saving through jx2file writes the binary form of the configuration. The binary form has no
    // lines, so the error cannot cite a configuration line the way the text form does in the
    // checks above.
    ASSERT_TRUE(saver.SaveFile(jxpath(jxstring_view("cfg.jxc")), {jx_config::GetType(), &config}));
    EXPECT_EQ(run_with("cfg.jxc"), 1u) << log();
    // The message names the pair by its input folder only, with no "(config file ... line N)"
    // part.
    EXPECT_EQ(count_lines("ERROR:  (no file types specified for input folder 'in/'. errors=1)"), 1) << log();
}

TEST_F(whole_run, texture_setting_types_are_normalised_for_the_jobs)
{
    make_folder("in");
    // Three settings: a mixed-case type, an empty entry, and a type already in lower case. The
    // base texture type is empty as well.
    write("cfg.jxc", config_text({valid_pair() + texture_settings({member("string8u", "type", "TTC_Dxt"), "",
                                                                    member("string8u", "type", "ttx_bu")})},
                                 member("string8u", "texture_base_type", "")));
    jx_config config;
    jx2file file;
    // Loads the text configuration straight into a jx_config without a run, so that
    // check_configuration can be inspected alone.
    ASSERT_TRUE(file.LoadFile(jxpath(jxstring_view("cfg.jxc")), {jx_config::GetType(), &config}));
    // The check rewrites the settings in place. After it, each type is lower case, and the empty
    // setting holds "ttx_dxt" even though the base type stays empty.
    ASSERT_TRUE(check_configuration(config));
    const jxlist<jx_config_texture_settings>& settings = config.folder_pairs.items[0].texture_settings;
    ASSERT_EQ(settings.count, 3u);
    EXPECT_TRUE(settings.items[0].type == jxstring_view("ttc_dxt"));
    EXPECT_TRUE(settings.items[1].type == jxstring_view("ttx_dxt"));
    EXPECT_TRUE(settings.items[2].type == jxstring_view("ttx_bu"));
    EXPECT_TRUE(config.texture_base_type == jxstring_view(""));
}

TEST_F(whole_run, base_folder_from_documents_and_user_name)
{
    // Forgets any user folder found earlier, so this test's fake password entry is consulted
    // again.
    jxsysmisc::ForgetUserFolder();  // what an earlier test (or repetition) found
    make_folder("in");
    // The documents folder the run should find under the fake home.
    make_folder("home/Documents");
    {
        // No documents folder: the run stops like a failed base folder and
        // writes nothing anywhere.
        jxplatform::scoped_password_entry no_home(nullptr, "pilot");
        // The configuration sets no base output folder, so the base comes from the documents
        // folder. With no home in the entry, the base is empty and cannot be created.
        write("cfg.jxc", config_text({valid_pair()}));
        write("in/a.txt");
        EXPECT_EQ(run_with("cfg.jxc"), 1u);
        // The run stops as it does when the base output folder cannot be made; the folder is named
        // as empty.
        EXPECT_EQ(count_lines("ERROR:  (unable to create base output folder ''. errors=1)"), 1) << log();
    }
    {
        // Points the entry's home at the test folder. The base then becomes the documents folder
        // joined with a fixed subfolder name.
        jxplatform::scoped_password_entry entry(path("home").c_str(), "pilot");
        assetmill_reset_run_state();
        run_with("cfg.jxc");
        // The expected folder is written exactly as the run logs it, doubled slash included, and
        // the copied file lands beneath it.
        const std::string expected = path("home/Documents") + "//Tarvok J9/";
        EXPECT_EQ(count_lines("using output folder '" + expected + "'"), 1) << log();
        EXPECT_TRUE(exists("home/Documents/Tarvok J9/out/a.txt"));
    }
    {
        jxplatform::scoped_password_entry entry(path("home").c_str(), "pilot");
        assetmill_reset_run_state();
        // Only the upper-case %USERNAME% is replaced by the entry's user name, at every place it
        // appears. The lower-case form is left as written.
        write("cfg.jxc", config_text({valid_pair()}, member("string8", "base_output_folder",
                                                            path("") + "%USERNAME%-%username%-%USERNAME%/")));
        run_with("cfg.jxc");
        // In the expected folder name both upper-case markers became "pilot", and the lower-case
        // one stayed.
        EXPECT_TRUE(exists("pilot-%username%-pilot/out/a.txt")) << log();
    }
}

TEST_F(whole_run, unwritable_base_folder_stops_before_conversion)
{
    make_folder("in");
    write("in/a.txt");
    // The parent folders do not exist, so creating the base fails. The system's reason for that
    // failure appears in the message.
    write("cfg.jxc", config_text({valid_pair()}, member("string8", "base_output_folder", "no/such/parent/")));
    EXPECT_EQ(run_with("cfg.jxc"), 1u);
    EXPECT_EQ(count_lines("ERROR:  (unable to create base output folder 'no/such/parent/': No such file or "
                          "directory. errors=1)"),
              1)
        << log();
    // The run stops before any folder is converted.
    EXPECT_EQ(count_lines("converting folder"), 0);
}

TEST_F(whole_run, errors_remove_only_the_empty_folders_the_run_made)
{
    // Pair 0 makes out/, out/keep/ (with a file) and out/empty/ (a folder whose
    // only file fails); the user's own empty folders in the output stay.
    make_folder("in/keep");
    make_folder("in/empty");
    write("in/keep/a.txt");
    write("in/empty/b.txt");
    // An empty folder the user made inside the output; it must survive the clean-up after errors.
    make_folder("base/out/mine");       // the user's, empty
    // A folder under the base that belongs to no pair; it must survive too.
    make_folder("base/other");          // outside every pair
    write("base/out/empty/b.txt", "newer");
    // The output copy is given a later time than its source, 20 against 10, which the run counts
    // as an error and does not overwrite.
    set_time("in/empty/b.txt", 10);
    set_time("base/out/empty/b.txt", 20);  // newer than its source: an error
    write("cfg.jxc", config_text({valid_pair()}, member("string8", "base_output_folder", "base/")));
    run_with("cfg.jxc");
    // That one conflict is the run's only error, so the clean-up runs.
    EXPECT_EQ(error_count.load(), 1u) << log();
    EXPECT_TRUE(exists("base/out/keep/a.txt"));
    EXPECT_TRUE(exists("base/out/mine"));
    EXPECT_TRUE(exists("base/other"));
    // out/empty/ is not removed, because the file the run refused to overwrite is still in it.
    EXPECT_TRUE(exists("base/out/empty/b.txt"));

    // A pair whose new folders stay empty (its image is no image, so the
    // texture converter refuses it): they go, its root included; the base and
    // the user's folders stay.
    assetmill_reset_run_state();
    make_folder("in2/sub");
    // The png is written without image content, so the texture converter refuses it.
    write("in2/sub/c.png");
    // The pair's regex ".*" texture setting makes the run try to convert the png instead of
    // skipping it.
    write("cfg.jxc", config_text({member("string8", "input_folder", "in2/") +
                                  member("string8", "output_folder", "made/deeper/") +
                                  member("list_string8", "file_types", "png") +
                                  texture_settings({member("list_string8", "regex", ".*")})},
                                 member("string8", "base_output_folder", "base/")));
    run_with("cfg.jxc");
    // Two errors are counted by the end, and the image's line carries errors=2.
    EXPECT_EQ(error_count.load(), 2u) << log();
    EXPECT_EQ(count_lines("ERROR:  (cannot convert image file 'in2/sub/c.png'. errors=2)"), 1) << log();
    // Every folder the run made for this pair stayed empty, so all are removed, the pair's root
    // under base/ included.
    EXPECT_FALSE(exists("base/made"));
    EXPECT_TRUE(exists("base/other"));
    EXPECT_TRUE(exists("base/out/mine"));
}

// The end of a run that stopped at the configuration: the summary without
// any pair.
bool stopped_with_no_pair(const std::string& log)
{
    // The summary was written, yet no pair was listed and no folder converted. This is the sign
    // that the run stopped at its configuration.
    return log.find("// SUMMARY\n") != std::string::npos && log.find("input folder  0") == std::string::npos &&
           log.find("converting folder") == std::string::npos;
}

TEST_F(whole_run, configurations_that_yield_no_folder_pair_are_one_counted_error)
{
    struct no_pair_case {
        const char* name;
        std::string text;
        const char* line;  // the one counted line
    };
    // A head that opens the file, the configuration and the base folder, and closes none of them.
    // Cases append to it.
    const std::string head = "<[file][][]\n<[jx_config][][]\n" + member("string8", "base_output_folder", "base/");
    // The message when the file loads but holds no pair.
    const char* kNoPairs = "ERROR:  (config file 'cfg.jxc' holds no folder pairs. errors=1)";
    // The message when the file does not load at all.
    const char* kNotLoaded = "ERROR:  (error loading config file 'cfg.jxc'. errors=1)";
    // A lone head line, or a valid head followed by garbage, still loads and yields no pair. A
    // text cut short inside the configuration, an empty file, or a CRLF text cut short does not
    // load. Each case costs exactly one counted error.
    const std::vector<no_pair_case> cases = {
        {"no pair at all", config_text({}, member("string8", "base_output_folder", "base/")), kNoPairs},
        {"the head line alone", "<[file][][]\n", kNoPairs},
        {"cut short after the base folder", head, kNotLoaded},
        {"cut short after the pair list opens", head + "<[list_jx_config_folderpair][folder_pairs][]\n", kNotLoaded},
        {"a valid head, then garbage", head + "%%garbage ]]>>< \x01\x02 more\n", kNoPairs},
        {"an empty file", "", kNotLoaded},
        {"CRLF, cut short", "<[file][][]\r\n<[jx_config][][]\r\n<[string8][base_output_folder][base/]>\r\n",
         kNotLoaded},
    };
    for (const no_pair_case& c : cases) {
        SCOPED_TRACE(c.name);
        assetmill_reset_run_state();
        write("cfg.jxc", c.text);
        run_with("cfg.jxc");
        const std::string text = log();
        EXPECT_EQ(count_lines(c.line), 1) << text;
        EXPECT_EQ(error_count.load(), 1u) << text;
        EXPECT_TRUE(stopped_with_no_pair(text)) << text;
        // The run never reaches the base folder, so it logs none and creates none.
        EXPECT_EQ(count_lines("using output folder"), 0) << text;
        EXPECT_FALSE(exists("base")) << text;
    }
}

TEST_F(whole_run, every_cut_short_configuration_either_names_a_pair_or_is_an_error)
{
    make_folder("in");
    write("in/a.txt");
    const std::string full = config_text({valid_pair()}, member("string8", "base_output_folder", "base/"));
    // The '>' that closes the configuration object: a cut before it does not
    // load, so a pair is never read in part.
    const size_t object_close = full.rfind('>', full.rfind('>') - 1);
    // Tries every prefix length from 0 up to one byte short of the whole text. The whole text is
    // never written.
    for (size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE("cut after " + std::to_string(n) + " bytes");
        assetmill_reset_run_state();
        std::filesystem::remove_all(path("base"));
        write("cfg.jxc", full.substr(0, n));
        run_with("cfg.jxc");
        const std::string text = log();
        // Whenever a pair is listed, the cut must lie after the configuration's own '>'. Any
        // earlier cut must not load, so a pair is never read in part.
        if (text.find("input folder  0") != std::string::npos) {
            EXPECT_GT(n, object_close) << text;  // the whole pair was read
            continue;
        }
        // Any other cut is exactly one counted error with no base folder made. ASSERT stops at the
        // first cut that breaks this.
        ASSERT_EQ(error_count.load(), 1u) << text;
        ASSERT_FALSE(exists("base")) << text;
    }
}

TEST_F(whole_run, overlapping_input_and_output_folders_are_refused_before_any_conversion)
{
    // The output folder the run checks is the base joined with the output folder, as the messages
    // show, for example './in/'.
    struct overlap_case {
        const char* name;
        std::string input;
        std::string base;    // base_output_folder
        std::string output;  // output_folder
        std::string line;    // the refusal; empty: the pair runs
    };
    make_folder("in/sub");
    make_folder("elsewhere");
    // An absolute link inside elsewhere/ that leads to in/.
    std::filesystem::create_directory_symlink(path("in"), path("elsewhere/link"));
    // A relative link target, resolved from the folder holding the link, so alias/ reaches in/.
    std::filesystem::create_directory_symlink("in", path("alias"));
    // Used as an absolute base, so that joining "in//" gives the input folder written absolutely.
    const std::string here = path("");  // absolute, with a trailing '/'
    // Folders are compared as the system resolves them: through '..', through links and regardless
    // of letter case. An output folder that does not exist yet is still caught as lying inside the
    // input folder. A name that merely begins like the input folder, such as in2/, is a sibling.
    // So is in/../out/, which resolves to out/. An empty line means the pair should run.
    const std::vector<overlap_case> cases = {
        {"the same folder", "in/", "./", "in/", "ERROR:  (output folder './in/' is the input folder 'in/'. errors=1)"},
        {"the same folder without trailing slashes", "in", "./", "in", "(output folder './in/' is the input folder 'in/'."},
        {"the same folder written absolutely", "in/", here, "in//", "is the input folder 'in/'."},
        {"the same folder through ..", "in/", "in/sub/../", "../in/", "is the input folder 'in/'."},
        {"the same folder through a link", "alias/", "./", "in/", "(output folder './in/' is the input folder 'alias/'."},
        {"the same folder in other letter case", "in/", "./", "IN/", "(output folder './IN/' is the input folder 'in/'."},
        {"output inside input", "in/", "./", "in/out/",
         "ERROR:  (output folder './in/out/' lies inside input folder 'in/'. errors=1)"},
        {"output inside input, made later", "in/", "in/", "new/deeper/", "lies inside input folder 'in/'."},
        {"output inside input through a link", "in/", "elsewhere/", "link/out/", "lies inside input folder 'in/'."},
        {"output inside input, other case", "in/", "In/", "Sub/x/", "lies inside input folder 'in/'."},
        {"input inside output", "in/sub/", "./", "in/",
         "ERROR:  (input folder 'in/sub/' lies inside output folder './in/'. errors=1)"},
        {"input inside output through ..", "in/sub/", "./", "in/sub/../", "lies inside output folder './in/sub/../'."},
        {"a sibling whose name begins the same", "in/", "./", "in2/", ""},
        {"a sibling reached through ..", "in/", "./", "in/../out/", ""},
        {"the parent's sibling", "in/sub/", "./", "in/other/", ""},
    };
    for (const overlap_case& c : cases) {
        SCOPED_TRACE(c.name);
        assetmill_reset_run_state();
        write("in/a.txt");
        write("in/sub/b.txt");
        write("cfg.jxc", config_text({member("string8", "input_folder", c.input) +
                                      member("string8", "output_folder", c.output) +
                                      member("list_string8", "file_types", "txt")},
                                     member("string8", "base_output_folder", c.base)));
        run_with("cfg.jxc");
        const std::string text = log();
        // A pair that is not refused runs cleanly and copies at least one file.
        if (c.line.empty()) {
            EXPECT_EQ(error_count.load(), 0u) << text;
            EXPECT_GE(files_copied.load(), 1u) << text;
            continue;
        }
        EXPECT_EQ(error_count.load(), 1u) << text;
        // count_lines matches part of a line, so the shorter expected fragments in the cases still
        // find the one refusal.
        EXPECT_EQ(count_lines(c.line), 1) << text;
        EXPECT_EQ(count_lines("converting folder"), 0) << text;
        // A refusal happens before any copy.
        EXPECT_EQ(files_copied.load(), 0u);
    }
    // After every case, no refused output folder was created inside the input.
    EXPECT_FALSE(exists("in/out"));
    EXPECT_FALSE(exists("in/new"));
    EXPECT_FALSE(exists("in/sub/x"));
}

// The line (from 1) of the first line of text that contains needle.
size_t line_of(const std::string& text, const std::string& needle)
{
    const size_t at = text.find(needle);
    // Counts the newlines before the first match. A needle on the third line has two newlines
    // before it and gives 3. A needle that is absent gives 0, which makes any expected line citing
    // it fail.
    return at == std::string::npos ? 0 : size_t(std::count(text.begin(), text.begin() + at, '\n')) + 1;
}

std::string with_crlf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Mistakes a person makes while typing a configuration: each is a counted
// line naming it, every mistake of the file is named, and nothing is
// converted or created.
TEST_F(whole_run, configuration_mistakes_are_named_and_convert_nothing)
{
    // A case is one configuration and the counted lines it must produce. The errors=N in those
    // lines is the running count, in the order the reader meets the mistakes.
    struct mistake_case {
        const char* name;
        std::string config;
        // Each counted line (whole from its '(', or its end), "%L" standing
        // for the line of the configuration that holds the needle.
        std::vector<std::pair<std::string, std::string>> lines;  // {line, needle}
    };
    const std::string base = member("string8", "base_output_folder", "base/");
    const std::string in = member("string8", "input_folder", "in/");
    const std::string out = member("string8", "output_folder", "out/");
    const std::string txt = member("list_string8", "file_types", "txt");
    // The extra members come after the three valid ones, so they sit on the lines following
    // file_types.
    auto pair_with = [&](const std::string& members) { return config_text({in + out + txt + members}, base); };
    // input_folder with no '>' after its value.
    const std::string unclosed_input = "<[string8][input_folder][in/]\n";
    // Members given a second time, the second entries marked by a comment.
    const std::string twice = pair_with(member("list_string8", "file_types", "png") +
                                        "<[jx_config_geometry_settings][geometry_settings][]>\n"
                                        "<[jx_config_geometry_settings][geometry_settings][]  // again\n" +
                                        member("uint32", "max_points", "9") + ">\n");
    // A configuration that holds a second folder_pairs list after the first one has closed. Its
    // one pair names "out2/".
    const std::string two_lists =
        "<[file][][]\n<[jx_config][][]\n" + base + "<[list_jx_config_folderpair][folder_pairs][]\n" +
        "<[jx_config_folderpair][element][0]\n" + in + out + txt + ">\n>\n" +
        "<[list_jx_config_folderpair][folder_pairs][]  // again\n" + "<[jx_config_folderpair][element][0]\n" + in +
        member("string8", "output_folder", "out2/") + txt + ">\n>\n>\n>\n";
    // The last entry of a texture setting without its '>': the '>'s after it
    // close the setting and the list, and the pair then swallows the pairs
    // after it.
    const std::string unclosed_setting =
        "<[file][][]\n<[jx_config][][]\n" + base + "<[list_jx_config_folderpair][folder_pairs][]\n" +
        "    <[jx_config_folderpair][element][0]\n" + in + out + txt +
        "        <[list_jx_config_texture_settings][texture_settings][]\n"
        "            <[jx_config_texture_settings][element][0]\n"
        "                <[uint32][max_size][64]\n"
        "            >\n        >\n    >\n"
        "    <[jx_config_folderpair][element][1]\n" +
        in + member("string8", "output_folder", "out2/") + txt + "    >\n" +
        "    <[jx_config_folderpair][element][2]\n" + in + member("string8", "output_folder", "out3/") + txt +
        "    >\n>\n>\n>\n";
    // For 'typ' the needle is "[typ]" because the bare text "typ" occurs in "file_types", which
    // comes first. In the range cases, 4294967296 and 2147483648 are one past the largest uint32
    // and int32, -1 is below zero for a uint32, 1e39 exceeds the float32 maximum, and the empty
    // value is no number. '1' and 'yes' are rejected as truth values, while 'TRUE' passes. Of the
    // file types only the last entry, "txt", is valid, and only the fourth bad entry's line is
    // checked in full.
    const std::vector<mistake_case> cases = {
        {"unknown member of a pair",
         config_text({in + member("string8", "output_foldr", "out/") + txt}, base),
         {{"(config file 'cfg.jxc' line %L: 'output_foldr' is not a member of jx_config_folderpair. errors=1)",
           "output_foldr"}}},
        {"unknown member with a value the pair would have taken", pair_with(member("string8", "typ", "poi")),
         {{"(config file 'cfg.jxc' line %L: 'typ' is not a member of jx_config_folderpair. errors=1)", "[typ]"}}},
        {"unknown members of the configuration, a texture setting and the geometry settings",
         config_text({in + out + txt + texture_settings({member("bool", "compresed", "false")}) +
                      "<[jx_config_geometry_settings][geometry_settings][]\n" + member("uint32", "max_point", "9") +
                      ">\n"},
                     base + member("uint32", "verbose", "2")),
         {{"line %L: 'verbose' is not a member of jx_config. errors=1)", "[verbose]"},
          {"line %L: 'compresed' is not a member of jx_config_texture_settings. errors=2)", "compresed"},
          {"line %L: 'max_point' is not a member of jx_config_geometry_settings. errors=3)", "max_point"}}},
        {"a member without its '>' loses the next one",
         config_text({unclosed_input + out + txt}, base),
         {{"(config file 'cfg.jxc' line %L: 'input_folder' has no closing '>', so the entry on line " +
               std::to_string(line_of(config_text({unclosed_input + out + txt}, base), "[output_folder]")) +
               " is not read. errors=1)",
           "[input_folder]"}}},
        {"a pair without its '>' loses the next pair",
         "<[file][][]\n<[jx_config][][]\n" + base + "<[list_jx_config_folderpair][folder_pairs][]\n" +
             "<[jx_config_folderpair][element][0]\n" + in + out + txt + "<[jx_config_folderpair][element][1]\n" + in +
             member("string8", "output_folder", "out2/") + txt + ">\n>\n>\n>\n",
         {{"line %L: 'folder_pairs element 0' has no closing '>', so the entry on line 9 is not read. errors=1)",
           "[element][0]"}}},
        {"the last entry of a texture setting, with more pairs after its pair",
         unclosed_setting,
         {{"(config file 'cfg.jxc' line %L: 'max_size' has no closing '>', so the entry on line " +
               std::to_string(line_of(unclosed_setting, "[element][1]")) + " is not read. errors=1)",
           "[max_size]"}}},
        {"text where a number belongs", pair_with(member("uint32", "recurse_level", "all")),
         {{"line %L: recurse_level must be a whole number from 0 to 4294967295 -> 'all' found. errors=1)",
           "recurse_level"}}},
        {"numbers out of their type's range, and empty",
         config_text({in + out + txt + member("uint32", "recurse_level", "4294967296") +
                      texture_settings({member("int32", "skip_mipmaps", "2147483648") +
                                        member("uint32", "max_size", "-1")}) +
                      "<[jx_config_geometry_settings][geometry_settings][]\n" +
                      member("float32", "collision_mesh_quality", "1e39") + ">\n"},
                     base + member("uint32", "verbose_mode", "")),
         {{"line %L: verbose_mode must be a whole number from 0 to 4294967295 -> '' found. errors=1)",
           "verbose_mode"},
          {"line %L: recurse_level must be a whole number from 0 to 4294967295 -> '4294967296' found. errors=2)",
           "recurse_level"},
          {"line %L: skip_mipmaps must be a whole number from -2147483648 to 2147483647 -> '2147483648' found. "
           "errors=3)",
           "skip_mipmaps"},
          {"line %L: max_size must be a whole number from 0 to 4294967295 -> '-1' found. errors=4)", "max_size"},
          {"line %L: collision_mesh_quality must be a number within the range of float32 -> '1e39' found. "
           "errors=5)",
           "collision_mesh_quality"}}},
        {"truth values other than true and false",
         config_text({in + out + txt + texture_settings({member("bool", "compressed", "yes")})},
                     base + member("bool", "single_threaded", "1") + member("bool", "write_text_format", "TRUE")),
         {{"line %L: single_threaded must be true or false -> '1' found. errors=1)", "single_threaded"},
          {"line %L: compressed must be true or false -> 'yes' found. errors=2)", "[compressed]"}}},
        {"file types that name no extension",
         config_text({in + out + member("list_string8", "file_types", ".txt *.txt txt,png \"\" txt")}, base),
         {{"(file type '.txt' of input folder 'in/' is not an extension", ""},
          {"(file type '*.txt' of input folder 'in/' is not an extension", ""},
          {"(file type 'txt,png' of input folder 'in/' is not an extension", ""},
          {"(file type '' of input folder 'in/' is not an extension: letters and digits only, without '.' or '*', "
           "entries separated by blanks. errors=4)",
           ""}}},
        {"an absolute output folder",
         config_text({in + member("string8", "output_folder", "/data/snd/") + txt}, base),
         {{"(output folder '/data/snd/' of input folder 'in/' is absolute: output folders lie below the base output "
           "folder 'base/'. errors=1)",
           ""}}},
        {"a drive letter", config_text({in + member("string8", "output_folder", "C:\\snd\\") + txt}, base),
         {{"(output folder 'C:\\snd\\' of input folder 'in/' is absolute", ""}}},
        {"a value without its '[': the next line is read as its own entry",
         config_text({in + "<[string8][output_folder]out/]>\n" + member("uint32", "recurse_level", "all") + txt},
                     base),
         {{"(config file 'cfg.jxc' line %L: 'output_folder' has no '[' before its value on that line, so its value "
           "is not read. errors=1)",
           "[output_folder]"},
          {"line %L: recurse_level must be a whole number from 0 to 4294967295 -> 'all' found. errors=2)",
           "recurse_level"}}},
        {"a value without its '[' in the short form",
         config_text({in + "[output_folder]out/]\n" + out + txt}, base),
         {{"(config file 'cfg.jxc' line %L: 'output_folder' has no '[' before its value on that line, so its value "
           "is not read. errors=1)",
           "[output_folder]out/]"}}},
        {"a folder in quotes, as the lists quote their elements",
         config_text({in + member("string8", "output_folder", "\"my out/\"") + txt}, base),
         {{"(config file 'cfg.jxc' line %L: output_folder must be a folder without a double quote or a blank at its "
           "start or end -> '\"my out/\"' found. errors=1)",
           "my out/"}}},
        {"folders with a blank at an end: each one line, the input folder not looked for as well",
         config_text({member("string8", "input_folder", " in/") + out + txt},
                     member("string8", "base_output_folder", "base/ ")),
         {{"line %L: base_output_folder must be a folder without a double quote or a blank at its start or end -> "
           "'base/ ' found. errors=1)",
           "base/ "},
          {"line %L: input_folder must be a folder without a double quote or a blank at its start or end -> ' in/' "
           "found. errors=2)",
           " in/"}}},
        {"an input folder in quotes, and a bad folder type in its pair",
         config_text({member("string8", "input_folder", "\"in/\"") + out + txt + member("string8", "type", "tex")},
                     base),
         {{"line %L: input_folder must be a folder without a double quote or a blank at its start or end -> "
           "'\"in/\"' found. errors=1)",
           "\"in/\""},
          {"(type field must be 'default','place','poi' or 'xref' -> 'tex' found. errors=2)", ""}}},
        {"a member given twice in a pair", pair_with(member("string8", "output_folder", "out2/")),
         {{"(config file 'cfg.jxc' line %L: 'output_folder' was already given on line " +
               std::to_string(line_of(pair_with(member("string8", "output_folder", "out2/")), "[out/]")) +
               ": give each member of jx_config_folderpair once. errors=1)",
           "[out2/]"}}},
        {"a list and an embedded object given twice", twice,
         {{"line %L: 'file_types' was already given on line " + std::to_string(line_of(twice, "[file_types]")) +
               ": give each member of jx_config_folderpair once. errors=1)",
           "[png]"},
          {"line %L: 'geometry_settings' was already given on line " +
               std::to_string(line_of(twice, "[geometry_settings]")) +
               ": give each member of jx_config_folderpair once. errors=2)",
           "// again"}}},
        {"a second list of folder pairs", two_lists,
         {{"(config file 'cfg.jxc' line %L: 'folder_pairs' was already given on line " +
               std::to_string(line_of(two_lists, "[folder_pairs]")) + ": give each member of jx_config once. errors=1)",
           "// again"}}},
    };
    // Every case needs an existing in/, so a mistake is not hidden behind a missing folder.
    make_folder("in");
    for (const mistake_case& c : cases) {
        // Each case runs again with CRLF line ends, which must give the same lines and counts.
        for (const bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (crlf ? ", CRLF" : ""));
            assetmill_reset_run_state();
            // Clears base/ so the final check proves that this run created nothing.
            std::filesystem::remove_all(path("base"));
            write("in/a.txt");
            write("cfg.jxc", crlf ? with_crlf(c.config) : c.config);
            run_with("cfg.jxc");
            const std::string text = log();
            for (const auto& [line, needle] : c.lines) {
                // A line given from its '(' gets the ERROR prefix and must match from the start.
                // Other lines are checked as the end of a line.
                std::string want = line[0] == '(' ? "ERROR:  " + line : line;
                const size_t mark = want.find("%L");
                if (mark != std::string::npos)
                    want.replace(mark, 2, std::to_string(line_of(c.config, needle)));
                EXPECT_EQ(count_lines(want), 1) << want << "\n" << text;
            }
            // The counted errors equal the expected lines, so no mistake is counted twice and none
            // goes unmentioned.
            EXPECT_EQ(error_count.load(), c.lines.size()) << text;
            // Each told once: no warning of the reader in the same words.
            EXPECT_EQ(count_lines("has no closing '>': "), 0) << text;
            EXPECT_EQ(count_lines("has no '[' before its value on that line: "), 0) << text;
            // No folder is reported missing: a mistake in the file stops the run before any folder
            // is looked for.
            EXPECT_EQ(count_lines("not found"), 0) << text;
            EXPECT_EQ(count_lines("converting folder"), 0) << text;
            EXPECT_FALSE(exists("base")) << text;
        }
    }
}

// An entry without its '>' where only closing '>'s follow it, laid out as
// the configuration page lays it out: one counted line naming it, and
// nothing converted. The pairs read past it (top-level entries read as pairs
// of defaults) are not checked; an entry read into an object it does not
// belong to keeps its warning and counted line.
TEST_F(whole_run, an_entry_without_its_closing_bracket_before_closing_brackets_is_named)
{
    // entry is the name the message gives, needle locates that entry's line, and more lists the
    // counted lines that follow the first.
    struct short_case {
        const char* name;
        std::string config;
        std::string entry;   // the entry named
        std::string needle;  // on its line
        std::vector<std::string> more;  // further counted lines, in order
    };
    // Head, configuration, base folder and the pair list, with pair 0 and its three members left
    // open, so each case closes the rest in its own way.
    const std::string pair =
        "<[file][][]\n<[jx_config][][]\n    <[string8][base_output_folder][base/]>\n"
        "    <[list_jx_config_folderpair][folder_pairs][]\n        <[jx_config_folderpair][element][0]\n"
        "            <[string8][input_folder][in/]>\n            <[string8][output_folder][out/]>\n"
        "            <[list_string8][file_types][txt]>\n";
    // In each case one entry lacks its '>' and only closing '>'s follow, so the file ends one '>'
    // short. In two cases a member lands in the wrong object, 'max_points' in a texture setting
    // and 'airports_filter' in the geometry settings, and counts once more.
    const std::vector<short_case> cases = {
        {"the last entry of the configuration",
         pair + "        >\n    >\n    <[uint32][verbose_mode][0]\n>\n>\n", "verbose_mode", "[verbose_mode]", {}},
        {"the last entry of the last pair, with top-level entries after it",
         pair + "            <[bool][use_last_folder_as_output][false]\n        >\n    >\n"
                "    <[bool][single_threaded][false]>\n    <[uint32][verbose_mode][0]>\n>\n>\n",
         "use_last_folder_as_output", "[use_last_folder_as_output]", {}},
        {"the last pair, with top-level entries after it",
         pair + "    >\n    <[bool][single_threaded][false]>\n>\n>\n", "folder_pairs element 0", "[element][0]", {}},
        {"the last texture setting, with the geometry settings after it",
         pair + "            <[list_jx_config_texture_settings][texture_settings][]\n"
                "                <[jx_config_texture_settings][element][0]\n"
                "                    <[list_string8][regex][.*]>\n            >\n"
                "            <[jx_config_geometry_settings][geometry_settings][]\n"
                "                <[uint32][max_points][9]>\n            >\n        >\n    >\n>\n>\n",
         "texture_settings element 0", "<[jx_config_texture_settings][element][0]",
         {"'max_points' is not a member of jx_config_texture_settings. errors=2)"}},
        {"a flat list of pairs, which took a top-level entry as a pair",
         "<[file][][]\n<[jx_config][][]\n<[string8][base_output_folder][base/]>\n"
         "<[list_jx_config_folderpair][folder_pairs][]\n<[jx_config_folderpair][element][0]\n"
         "<[string8][input_folder][in/]>\n<[string8][output_folder][out/]>\n<[list_string8][file_types][txt]>\n"
         ">\n<[bool][single_threaded][false]>\n>\n>\n",
         "folder_pairs", "[folder_pairs]", {}},
        {"a flat list of texture settings, which took the pair's file types",
         "<[file][][]\n<[jx_config][][]\n<[string8][base_output_folder][base/]>\n"
         "<[list_jx_config_folderpair][folder_pairs][]\n<[jx_config_folderpair][element][0]\n"
         "<[string8][input_folder][in/]>\n<[string8][output_folder][out/]>\n"
         "<[list_jx_config_texture_settings][texture_settings][]\n<[jx_config_texture_settings][element][0]\n"
         "<[list_string8][regex][.*]>\n>\n<[list_string8][file_types][txt]>\n>\n>\n>\n>\n",
         "texture_settings", "[texture_settings]", {}},
        {"flat geometry settings, which took the pair's airports filter",
         "<[file][][]\n<[jx_config][][]\n<[string8][base_output_folder][base/]>\n"
         "<[list_jx_config_folderpair][folder_pairs][]\n<[jx_config_folderpair][element][0]\n"
         "<[string8][input_folder][in/]>\n<[string8][output_folder][out/]>\n<[list_string8][file_types][txt]>\n"
         "<[jx_config_geometry_settings][geometry_settings][]\n<[uint32][max_points][9]>\n"
         "<[list_string8u][airports_filter][]>\n>\n>\n>\n>\n",
         "geometry_settings", "[geometry_settings]",
         {"'airports_filter' is not a member of jx_config_geometry_settings. errors=2)"}},
    };
    make_folder("in");
    for (const short_case& c : cases) {
        for (const bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (crlf ? ", CRLF" : ""));
            assetmill_reset_run_state();
            write("in/a.txt");
            write("cfg.jxc", crlf ? with_crlf(c.config) : c.config);
            // The result is one counted line for the unclosed entry plus one for each member read
            // into the wrong object.
            EXPECT_EQ(run_with("cfg.jxc"), 1 + c.more.size()) << log();
            // The named entry's line is found from the LF text, and the message ends with
            // "errors=1" because it is counted first.
            EXPECT_EQ(count_lines("ERROR:  (config file 'cfg.jxc' line " + std::to_string(line_of(c.config, c.needle)) +
                                  ": '" + c.entry + "' has no closing '>', so the file ends one '>' short. errors=1)"),
                      1)
                << log();
            for (const std::string& line : c.more)
                EXPECT_EQ(count_lines(line), 1) << log();
            // Told once, as the counted line: no warning in the same words.
            EXPECT_EQ(count_lines("WARNING:  property '" + c.entry + "'"), 0) << log();
            // Each warning of a member read into the wrong object keeps its
            // counted line.
            EXPECT_EQ(count_lines("is not a member of type"), int(c.more.size())) << log();
            // Pairs read past the unclosed entry are not checked, so no complaint about missing
            // file types appears.
            EXPECT_EQ(count_lines("no file types"), 0) << log();
            EXPECT_EQ(count_lines("converting folder"), 0) << log();
            // Nothing is converted and no base folder is made.
            EXPECT_FALSE(exists("base")) << log();
        }
    }
}

// A configuration that lacks only the '>' that closes its head "<[file][][]"
// (each entry closed at its own indentation, or a text without indentation)
// reads as before: nothing is read past the configuration's own '>'. One
// warning, not counted, tells it.
TEST_F(whole_run, a_configuration_lacking_only_its_final_bracket_reads_as_before)
{
    // Closes every entry and the configuration, but never the "<[file][][]" head.
    const std::string laid_out =
        "<[file][][]\n<[jx_config][][]\n    <[string8][base_output_folder][base/]>\n"
        "    <[list_jx_config_folderpair][folder_pairs][]\n        <[jx_config_folderpair][element][0]\n"
        "            <[string8][input_folder][in/]>\n            <[string8][output_folder][out/]>\n"
        "            <[list_string8][file_types][txt]>\n            <[uint32][recurse_level][0]>\n"
        "        >\n    >\n    <[uint32][verbose_mode][1]>\n>\n";
    // Each level is indented beneath the head, and the last "    >" closes the configuration, not
    // the head.
    const std::string written =  // as the program writes its text form
        "<[file][][]\n    <[jx_config][][]\n        <[string8][base_output_folder][base/]>\n"
        "        <[list_jx_config_folderpair][folder_pairs][]\n            <[jx_config_folderpair][element][0]\n"
        "                <[string8][input_folder][in/]>\n                <[string8][output_folder][out/]>\n"
        "                <[list_string8][file_types][txt]>\n                <[uint32][recurse_level][0]>\n"
        "            >\n        >\n    >\n";
    std::string flat = config_text({valid_pair() + member("uint32", "recurse_level", "0")},
                                   member("string8", "base_output_folder", "base/"));
    // config_text ends with the head's ">\n"; dropping those two characters leaves only that '>'
    // missing.
    flat.erase(flat.size() - 2);  // its final ">\n"
    const std::pair<const char*, std::string> cases[] = {
        {"laid out as the configuration page lays it out", laid_out},
        {"as the program writes it", written},
        {"without indentation", flat},
        {"with blank lines and comments after it", laid_out + "\n\n// the end\n   \n"},
    };
    make_folder("in");
    for (const auto& [name, config] : cases) {
        for (const bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(name) + (crlf ? ", CRLF" : ""));
            assetmill_reset_run_state();
            std::filesystem::remove_all(path("base"));
            write("in/a.txt");
            write("in/sub/b.txt");
            write("cfg.jxc", crlf ? with_crlf(config) : config);
            // A missing head '>' is not an error; the run goes on.
            EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
            EXPECT_EQ(count_lines("WARNING:  the head 'file' on line 1 of 'cfg.jxc' has no closing '>': every entry is "
                                  "read all the same."),
                      1)
                << log();
            // The head warning is the only warning, and there is no error at all.
            EXPECT_EQ(count_lines("WARNING"), 1) << log();
            EXPECT_EQ(count_lines("ERROR"), 0) << log();
            EXPECT_TRUE(exists("base/out/a.txt")) << log();
            // recurse_level 0 came from inside the pair, which proves the entries before the
            // configuration's '>' were read.
            EXPECT_FALSE(exists("base/out/sub/b.txt")) << log();  // recurse_level 0 was read
        }
    }
}

// Text before an entry is no comment: the entry is read, and a warning (not
// counted) names the line.
TEST_F(whole_run, text_before_an_entry_is_a_warning_and_the_entry_is_read)
{
    write("in/a.txt");
    write("in/sub/b.txt");
    // A '#' before an entry does not comment it out; only '//' does.
    const std::string config = config_text({valid_pair() + "    # <[uint32][recurse_level][0]>\n"},
                                           member("string8", "base_output_folder", "base/"));
    write("cfg.jxc", config);
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    // The warning names the line that holds recurse_level and the ignored text '#'.
    EXPECT_EQ(count_lines("WARNING:  text '#' before the entry on line " +
                          std::to_string(line_of(config, "recurse_level")) +
                          " of 'cfg.jxc' is ignored, and the entry is read: only '//' begins a comment."),
              1)
        << log();
    EXPECT_TRUE(exists("base/out/a.txt"));
    // The depth of 0 took effect, so the entry after '#' was read.
    EXPECT_FALSE(exists("base/out/sub/b.txt"));  // recurse_level 0 was read
}

// Values read as a person writes them: a truth value with blanks around it,
// an unsigned number with a sign, a folder with a blank inside (no quotes).
TEST_F(whole_run, values_with_blanks_and_signs_read_as_their_words)
{
    write("in/a.txt");
    write("in/sub/b.txt");
    // Each value is written loosely. The input has a leading "./", the output has a blank inside,
    // the unsigned depth is " -0 ", and the truth values carry a tab, blanks and upper case.
    write("cfg.jxc", config_text({member("string8", "input_folder", "./in/") +
                                  member("string8", "output_folder", "my out/") +
                                  member("list_string8", "file_types", "txt") +
                                  member("uint32", "recurse_level", " -0 ") +
                                  member("bool", "use_last_folder_as_output", " TRUE")},
                                 member("string8", "base_output_folder", "base/") +
                                     member("bool", "single_threaded", "\ttrue ")));
    // None of these values is a mistake, so the run is clean.
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    // "./in/" by its last component "in/"; depth 0 leaves "sub/" out.
    EXPECT_TRUE(exists("base/my out/in/a.txt")) << log();
    // " -0 " was read as 0, so the subfolder was not copied.
    EXPECT_FALSE(exists("base/my out/in/sub")) << log();
    EXPECT_EQ(count_lines("WARNING"), 0) << log();
}

// A configuration as a person writes it by hand reads as meant: tabs, CRLF,
// a byte-order mark, comments, numbers with blanks or a '+', file types in
// other letter cases or beyond ASCII.
TEST_F(whole_run, hand_written_configuration_without_mistakes_runs_clean)
{
    make_folder("in");
    write("in/a.txt");
    // The extension mixes case and holds bytes beyond ASCII; the file types list matches it.
    write("in/b.D\xC3\xA4t");
    // Starts with a byte-order mark. It uses CRLF and tabs, has a comment line and a trailing
    // comment, a number written " +2 ", file types separated by a tab, and the max_points value
    // spread over three lines inside its brackets.
    const std::string text =
        "\xEF\xBB\xBF<[file][][]\r\n// made by hand\r\n<[jx_config][][]\r\n"
        "\t<[string8][base_output_folder][base/]>\r\n"
        "\t<[uint32][verbose_mode][ +2 ]>\r\n"
        "\t<[list_jx_config_folderpair][folder_pairs][]\r\n"
        "\t\t<[jx_config_folderpair][element][0]\r\n"
        "\t\t\t<[string8][input_folder][in/]>\r\n"
        "\t\t\t<[string8][output_folder][out/]>  // where it goes\r\n"
        "\t\t\t<[uint32][recurse_level][0]>\r\n"
        "\t\t\t<[list_string8][file_types][TXT\td\xC3\xA4t]>\r\n"
        "\t\t\t<[jx_config_geometry_settings][geometry_settings][]\r\n"
        "\t\t\t\t<[float32][collision_mesh_quality][0.5]>\r\n"
        "\t\t\t\t<[uint32][max_points][\r\n  12\r\n]\r\n>\r\n"
        "\t\t\t>\r\n"
        "\t\t>\r\n\t>\r\n>\r\n>\r\n";
    write("cfg.jxc", text);
    // Every one of these forms reads without a counted error.
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    // None of them draws a warning either.
    EXPECT_EQ(count_lines("WARNING"), 0) << log();
    EXPECT_TRUE(exists("base/out/a.txt"));
    // The file is matched despite its upper-case 'D'. The output file name shows that letter
    // lowered.
    EXPECT_TRUE(exists("base/out/b.d\xC3\xA4t"));
}

// Output folders are joined to the base output folder, and subfolders to
// the output folder, with the '/' a configured folder lacks; so are the
// files of an input folder to it ("in" + "a.txt" would be "ina.txt").
TEST_F(whole_run, folders_without_their_final_slash_are_joined_with_it)
{
    write("in/a.txt");
    write("in/sub/b.txt");
    struct Case {
        const char* input;
        const char* output;
        std::string base;
        const char* joined_wrongly;  // what a plain concatenation would make
    };
    // One case joins an output "out" to a base "base", both without the final '/'. The other joins
    // the files of an input "in" without it. joined_wrongly is what concatenating the strings
    // would give.
    const Case kCases[] = {
        // input  output  base      joined wrongly
        {"in/",   "out",  "base",   "baseout"},
        {"in",    "out/", "base2/", "ina.txt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.output + " " + c.base);
        assetmill_reset_run_state();
        write("cfg.jxc", config_text({member("string8", "input_folder", c.input) +
                                      member("string8", "output_folder", c.output) +
                                      member("list_string8", "file_types", "txt")},
                                     member("string8", "base_output_folder", c.base)));
        EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
        // The base as the run joins it, with a '/' added when the configured base lacks one.
        const std::string joined = c.base.back() == '/' ? c.base : c.base + "/";
        EXPECT_TRUE(exists(joined + "out/a.txt"));
        EXPECT_TRUE(exists(joined + "out/sub/b.txt"));
        // "outsub" is what joining the subfolder without its '/' would make.
        EXPECT_FALSE(exists(joined + "outsub"));
        EXPECT_FALSE(exists(c.joined_wrongly));
        // The summary shows both folders with the '/' that the configuration lacked.
        EXPECT_EQ(count_lines("  output folder 0   = '" + joined + "out/'"), 1) << log();
        EXPECT_EQ(count_lines("  input folder  0   = 'in/'"), 1) << log();
        EXPECT_EQ(count_lines("converting folder = 'in/'"), 1) << log();
        // Both files are copied: the one at the top and the one in the subfolder.
        EXPECT_EQ(count_lines("2 files copied"), 1) << log();
    }
}

// Output folders lie below the base output folder: one whose ".." leads out
// of it, as the system reaches the folders (links included), is refused as
// an absolute one is; a ".." that stays inside is fine.
TEST_F(whole_run, output_folders_that_climb_out_of_the_base_are_refused)
{
    struct climb_case {
        const char* output;  // output_folder; the base is "base/"
        const char* lands;   // where a.txt is written; null: refused
    };
    make_folder("base/deep");
    make_folder("elsewhere/inner");
    // base/link leads to elsewhere/inner, so a '..' after it reaches elsewhere/, which lies
    // outside the base.
    std::filesystem::create_directory_symlink(path("elsewhere/inner"), path("base/link"));
    // A climb is judged by where the system lands, not by the text of the path.
    // "deep/../../base/back/" leaves the base and comes back, so it is allowed. "a..b/" is just a
    // name with dots. "./" writes into the base itself.
    const climb_case cases[] = {
        {"../escape/", nullptr},
        {"sub/../../../x/", nullptr},
        {"..", nullptr},                      // joined with its '/'
        {"link/../x/", nullptr},              // the link's parent is elsewhere/
        {"./a/../out/", "base/out/a.txt"},
        {"deep/../../base/back/", "base/back/a.txt"},  // out and in again
        {"a..b/", "base/a..b/a.txt"},                   // dots in a name
        {"./", "base/a.txt"},                           // the base itself
    };
    make_folder("in");
    for (const climb_case& c : cases) {
        SCOPED_TRACE(c.output);
        assetmill_reset_run_state();
        write("in/a.txt");
        write("cfg.jxc", config_text({member("string8", "input_folder", "in/") +
                                      member("string8", "output_folder", c.output) +
                                      member("list_string8", "file_types", "txt")},
                                     member("string8", "base_output_folder", "base/")));
        run_with("cfg.jxc");
        const std::string text = log();
        // A case with a landing place runs cleanly and writes a.txt there.
        if (c.lands != nullptr) {
            EXPECT_EQ(error_count.load(), 0u) << text;
            EXPECT_TRUE(exists(c.lands)) << text;
            continue;
        }
        // The refusal names the output folder with a '/' added when it lacks one, so ".." is
        // reported as "../".
        std::string output = c.output;
        if (output.back() != '/')
            output += '/';
        EXPECT_EQ(error_count.load(), 1u) << text;
        EXPECT_EQ(count_lines("ERROR:  (output folder '" + output +
                              "' of input folder 'in/' climbs out of the base output folder 'base/': output "
                              "folders lie below it. errors=1)"),
                  1)
            << text;
        EXPECT_EQ(count_lines("converting folder"), 0) << text;
    }
    // No refused case wrote anything outside the base, whether relative to the test folder or
    // beside the link's target.
    for (const char* outside : {"escape", "x", "a.txt", "elsewhere/x", "elsewhere/a.txt"})
        EXPECT_FALSE(exists(outside)) << outside;
}

// An input folder without its final '/' is joined with it, so its subfolders
// are reached; one that names a file is a counted line, and the other pairs
// still run.
TEST_F(whole_run, input_folders_are_joined_and_a_file_is_no_input_folder)
{
    write("in/a.txt");
    write("in/sub/b.txt");
    write("other/c.txt");
    // One pair as a text. Only the input and output folders change between uses.
    auto pair = [](const std::string& input, const std::string& output) {
        return member("string8", "input_folder", input) + member("string8", "output_folder", output) +
               member("list_string8", "file_types", "txt");
    };
    // The input "in" lacks its '/'. The run adds it, so both the top file and the subfolder are
    // reached.
    write("cfg.jxc", config_text({pair("in", "out/")}, member("string8", "base_output_folder", "base/")));
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    EXPECT_TRUE(exists("base/out/a.txt"));
    EXPECT_TRUE(exists("base/out/sub/b.txt"));
    // Plain concatenation would have written "ina.txt".
    EXPECT_FALSE(exists("base/out/ina.txt"));
    EXPECT_EQ(count_lines("  input folder  0   = 'in/'"), 1) << log();

    // The name without and with the '/' give the same message, because the '/' is added before the
    // file is found.
    for (const char* file : {"in/a.txt", "in/a.txt/"}) {
        SCOPED_TRACE(file);
        assetmill_reset_run_state();
        std::filesystem::remove_all(path("base"));
        write("cfg.jxc", config_text({pair(file, "one/"), pair("other/", "two/")},
                                     member("string8", "base_output_folder", "base/")));
        // The file costs one counted error, and the second pair still runs.
        EXPECT_EQ(run_with("cfg.jxc"), 1u) << log();
        EXPECT_EQ(count_lines("ERROR:  (input folder 'in/a.txt/' is a file, not a folder. errors=1)"), 1) << log();
        EXPECT_EQ(count_lines("ERROR:"), 1) << log();
        EXPECT_TRUE(exists("base/two/c.txt"));
        // The refused pair's output folder is never made.
        EXPECT_FALSE(exists("base/one"));
        // Only other/c.txt is copied.
        EXPECT_EQ(files_copied.load(), 1u);
    }
}

TEST_F(whole_run, entries_skipped_for_their_path_length_are_counted_errors)
{
    // A folder whose path (with its '/') is 1000 units long, inside "in/";
    // the output folder "./oo/" is two units longer than "in/".
    const size_t kLimit = 1023;
    std::string deep = "in/";
    // Appends segments of 100 'd's plus a '/' while another one fits under 1000. Starting from
    // "in/" at 3 characters, nine segments give 912, and a tenth would reach 1013.
    while (deep.size() + 101 < 1000)
        deep += std::string(100, 'd') + "/";
    // Fills the rest with 'e's and a '/': 1000 - 912 - 1 = 87 of them, bringing deep to exactly
    // 1000.
    deep += std::string(1000 - deep.size() - 1, 'e') + "/";
    ASSERT_EQ(deep.size(), 1000u);
    // The output path replaces "in/" with "./oo/", which is two characters longer, so 1005 becomes
    // 1007. Both fit.
    const std::string fits = deep + "a.txt";                                         // 1005, output 1007
    // 1023 + 1 - 1000 - 4 = 20 'l's plus ".txt" gives 1024, one past the limit.
    const std::string too_long = deep + std::string(kLimit + 1 - deep.size() - 4, 'l') + ".txt";  // 1024
    // 18 'o's plus ".txt" gives 1022, which fits as input, but its output is 1024, which does not.
    const std::string output_too_long = deep + std::string(kLimit - 1 - deep.size() - 4, 'o') + ".txt";  // 1022, output 1024
    // The folder's path is already over the limit, so its files and subfolder are never reached.
    // The folder itself is counted once.
    const std::string long_folder = deep + std::string(30, 'f') + "/";                 // 1031
    ASSERT_EQ(too_long.size(), kLimit + 1);
    ASSERT_EQ(output_too_long.size(), kLimit - 1);
    write(fits);
    write(too_long);
    write(output_too_long);
    write(long_folder + "b.txt");
    write(long_folder + "deeper/c.txt");
    // A folder whose name starts with "__" is left out by rule; it is mentioned in the log but not
    // counted.
    write(deep + "__skipped" + std::string(40, 's') + "/d.txt");  // left out by the "__" rule, not for its length
    write("cfg.jxc", config_text({member("string8", "input_folder", "in/") + member("string8", "output_folder", "oo/") +
                                  member("list_string8", "file_types", "txt")},
                                 member("string8", "base_output_folder", "./")));
    run_with("cfg.jxc");
    const std::string text = log();

    // Three counted errors: the long file, the file whose output is too long, and the long folder.
    EXPECT_EQ(error_count.load(), 3u) << text;
    EXPECT_EQ(count_lines("skipped"), 4) << text;  // the "__skipped" folder is told it is left out
    EXPECT_EQ(count_lines("left out by the \"__\" rule"), 1) << text;
    // Counts lines that hold both fragments. Each match adds 1, because a true comparison converts
    // to 1.
    auto one_line_with = [&](const std::string& a, const std::string& b) {
        int n = 0;
        for (const std::string& line : log_lines())
            n += line.find(a) != std::string::npos && line.find(b) != std::string::npos;
        return n;
    };
    const std::string file_tail = "llll.txt' skipped: its path is longer than 1023 characters. errors=";
    const std::string output_tail = "oooo.txt' is longer than 1023 characters. errors=";
    const std::string folder_tail = "ffff/' skipped: its path is longer than 1023 characters. errors=";
    // The long file is named from its start, "in/dddd", up to its end, "llll.txt", and is reported
    // as skipped.
    EXPECT_EQ(one_line_with("ERROR:  (file 'in/dddd", file_tail), 1) << text;
    // The file whose output is too long gets its own wording, "is longer", without "skipped".
    EXPECT_EQ(one_line_with("ERROR:  (file 'in/dddd", output_tail), 1) << text;
    EXPECT_EQ(one_line_with("ERROR:  (folder 'in/dddd", folder_tail), 1) << text;
    // Each line names its entry shortened, so its count is never cut off.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(count_lines("characters. errors=" + std::to_string(n) + ")"), 1) << text;
    EXPECT_EQ(count_lines("  3 errors"), 1) << text;
    // Only the file that fits is copied.
    EXPECT_EQ(files_copied.load(), 1u);
    // The output path is "oo/" followed by the input path without its leading "in/".
    EXPECT_TRUE(exists("oo/" + fits.substr(3)));
}

}  // namespace
