// Whole runs over names: names that would lead out of their trees (a '\'
// in a name found on disk, an ordinary character on Linux which the engine
// takes for a folder separator, and in the configuration's name on the
// command line), with sentinel files where such names would lead that
// nothing may read, write or remove; and output folders found on disk in
// another case than the configuration and the input tree give them.
#include "assetmill/geometry_test_support.h"
#include "assetmill/texture/texture_test_support.h"
#include "assetmill_test_support.h"

#include <filesystem>
#include <set>
#include <string>

using namespace jx;

namespace {

using jxtest::member;

class names : public jxtest::run_fixture {
protected:
    // Every file below the working folder but the log and the records of
    // what outputs were made from, with its content.
    std::set<std::string> tree() const
    {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder())) {
            const std::string name = std::filesystem::relative(entry.path(), folder()).string();
            if (entry.is_regular_file() && name != "jx.log" && entry.path().filename() != ".assetmill_made")
                files.insert(name + "=" + read(name));
        }
        return files;
    }
};

// The input folder lies three folders deep, so that the names below lead to
// w/ and w/x/, beside the trees.
TEST_F(names, files_and_folders_named_with_a_backslash_are_refused_and_counted)
{
    write("w/x.txt", "outside");           // in/..\..\..\x.txt read as a path
    write("w/x/d/f.txt", "outside");       // in/..\..\d/ walked as a path
    write("w/x/y/in/..\\..\\..\\x.txt", "inner");
    write("w/x/y/in/..\\..\\d/f.txt", "inner");
    write("w/x/y/in/ok.txt", "ok");
    write("w/x/y/in/sub/a\\b.txt", "inner");
    write("cfg.jxc", jxtest::config_text({member("string8", "input_folder", "w/x/y/in/") +
                                          member("string8", "output_folder", "out/") +
                                          member("uint32", "recurse_level", "8") +
                                          member("list_string8", "file_types", "txt")},
                                         member("string8", "base_output_folder", "w/x/y/base/")));
    const std::set<std::string> before = tree();

    EXPECT_EQ(run_with("cfg.jxc"), 3u) << log();
    const std::string skipped = "' skipped: its name holds a '\\', which engine names take for a folder separator. ";
    EXPECT_EQ(count_lines("ERROR:  (file 'w/x/y/in/..\\..\\..\\x.txt" + skipped + "errors="), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (file 'w/x/y/in/sub/a\\b.txt" + skipped + "errors="), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (folder 'w/x/y/in/..\\..\\d/" + skipped + "errors="), 1) << log();
    EXPECT_EQ(count_lines("  1 files copied"), 1) << log();

    // The only file written is the copy of ok.txt; nothing else changed.
    std::set<std::string> after = tree();
    EXPECT_EQ(after.erase("w/x/y/base/out/ok.txt=ok"), 1u);
    EXPECT_EQ(after, before);
}

// A path on the command line is the name of one file: a '\' in it would be
// taken for a separator and read another file.
TEST_F(names, a_configuration_named_with_a_backslash_is_refused)
{
    write("in/a.txt", "a");
    const std::string config =
        jxtest::config_text({member("string8", "input_folder", "in/") + member("string8", "output_folder", "out/") +
                             member("list_string8", "file_types", "txt")},
                            member("string8", "base_output_folder", "base/"));
    write("cfg/x.jxc", config);     // where cfg\x.jxc would lead
    write("cfg\\x.jxc", config);    // the file named
    EXPECT_EQ(run_with("cfg\\x.jxc"), 1u);
    EXPECT_EQ(count_lines("ERROR:  (config file 'cfg\\x.jxc' refused: its name holds a '\\', which engine names "
                          "take for a folder separator. errors=1)"),
              1)
        << log();
    EXPECT_FALSE(exists("base"));
}

// The output folders exist in capitals, the configuration names them in
// lower case, and the input tree spells the level below in yet another case:
// the outputs land in the folders that exist (the new level made as the
// input spells it), under lower-case names, and every line names them there.
TEST_F(names, lines_name_outputs_in_their_folders_as_spelled_on_disk)
{
    make_folder("Base/Out/SAMPLES");
    const jxtest::bytes chain = jxtest::make_blocks(16, 16, 8, 5);
    write("in/Samples/Media/Panel.dds", jxtest::as_string(jxtest::make_dds(16, 16, 5, "DXT1", chain)));
    const jxtest::bytes height = jxtest::solid(8, 8, {90});
    write("in/Samples/Media/Stone_Bump.tga", jxtest::as_string(jxtest::make_tga(8, 8, 1, height)));
    write("in/Samples/Media/ReadMe.txt", "read me");
    write("in/Samples/Media/Crate.tgb", jxtest::grid_node_file("crate", 2));
    write("cfg.jxc", jxtest::config_text({member("string8", "input_folder", "in/") +
                                          member("string8", "output_folder", "out/") +
                                          member("uint32", "recurse_level", "2") +
                                          member("list_string8", "file_types", "dds tga txt tgb") +
                                          jxtest::texture_settings({member("list_string8", "regex", ".*")})},
                                         member("string8", "base_output_folder", "base/") +
                                             member("uint32", "verbose_mode", "2")));

    const std::string folder = "Base/Out/SAMPLES/Media/";
    for (const char* name : {"panel.ttx", "stone_normal.ttx", "readme.txt", "crate.jxb"})
        EXPECT_FALSE(exists(folder + name)) << name;
    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    for (const char* name : {"panel.ttx", "stone_normal.ttx", "readme.txt", "crate.jxb"})
        EXPECT_TRUE(exists(folder + name)) << name;
    const std::string conversion_lines[] = {
        "(dds 'in/Samples/Media/Panel.dds' keeps its 5 levels of DXT1 blocks: written as they are into the ttx "
        "texture '" + folder + "panel.ttx')",
        "(bump2normal '" + folder + "stone_normal.ttx')",
        "  copy file ReadMe.txt -> " + folder + "readme.txt",
        "  geometry '" + folder + "crate.jxb':  geom=1  materials=1",
        "  output folder 0   = 'Base/Out/'",
    };
    for (const std::string& line : conversion_lines)
        EXPECT_EQ(count_lines(line), 1) << line << "\n" << log();
    // No line names a folder as the configuration or the input spell it.
    EXPECT_EQ(count_lines("base/out"), 0) << log();
    EXPECT_EQ(count_lines("/Samples/Media/p"), 0) << log();

    EXPECT_EQ(run_with("cfg.jxc"), 0u) << log();
    for (const char* name : {"panel.ttx", "stone_normal.ttx", "readme.txt", "crate.jxb"})
        EXPECT_EQ(count_lines(std::string("  (file '") + folder + name + "' is up to date)"), 1) << name << "\n"
                                                                                                  << log();
    EXPECT_EQ(count_lines("base/out"), 0) << log();
}

}  // namespace
