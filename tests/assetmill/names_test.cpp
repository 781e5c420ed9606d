// Whole runs over names that would lead out of their trees: a '\' in a name
// found on disk (an ordinary character on Linux, which the engine takes for
// a folder separator) and in the configuration's name on the command line.
// Sentinel files lie where such names would lead; nothing may read, write
// or remove them.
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

}  // namespace
