// The configuration types: defaults of what a file leaves out, the record
// order of the text form, binary round trips, damaged binary files, deep
// copies.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "assetmill_config.h"
#include "assetmill_test_support.h"
#include "jx/foundation/file_system.h"
#include "jx/reflect/property_file.h"

using namespace jx;

namespace {

using jxtest::config_text;
using jxtest::member;
using jxtest::texture_settings;

// Fixture for the configuration types; every file it writes or reads lies in the fresh working
// folder the base fixture creates and removes.
class config : public jxtest::run_fixture {
protected:
    // Reads the named file into out through jx_config's type descriptor and returns whether
    // LoadFile succeeded; the tests use it for both the text form (cfg.jxc) and the binary form
    // (cfg.bin).
    bool load(const std::string& name, jx_config& out)
    {
        jx2file file;
        return file.LoadFile(jxpath::FromUtf8(name.data(), name.size()), {jx_config::GetType(), &out});
    }
};

TEST_F(config, members_the_file_leaves_out_keep_their_defaults)
{
    // The file names only the pair's input_folder and one texture settings element holding a
    // regex, so every other member checked below must come from the defaults of a new object.
    write("cfg.jxc", config_text({member("string8", "input_folder", "in/") +
                                  texture_settings({member("list_string8", "regex", ".*\\.png")})}));
    jx_config c;
    ASSERT_TRUE(load("cfg.jxc", c));
    EXPECT_TRUE(c.texture_base_type == jxstring_view("ttx_dxt"));
    EXPECT_EQ(c.base_output_folder.length, 0u);
    EXPECT_FALSE(c.single_threaded);
    EXPECT_EQ(c.verbose_mode, 0u);
    ASSERT_EQ(c.folder_pairs.count, 1u);
    const jx_config_folderpair& pair = c.folder_pairs.items[0];
    EXPECT_TRUE(pair.input_folder == jxstring_view("in/"));
    // The pair leaves output_folder out, so the pair's own default "./output/" applies rather than
    // anything derived from input_folder.
    EXPECT_TRUE(pair.output_folder == jxstring_view("./output/"));
    EXPECT_TRUE(pair.type == jxstring_view("default"));
    EXPECT_EQ(pair.recurse_level, 1024u);
    EXPECT_EQ(pair.file_types.count, 0u);
    EXPECT_FLOAT_EQ(pair.geometry_settings.collision_mesh_quality, 1.0f);
    EXPECT_EQ(pair.geometry_settings.max_points, 100u);
    ASSERT_EQ(pair.texture_settings.count, 1u);
    const jx_config_texture_settings& s = pair.texture_settings.items[0];
    ASSERT_EQ(s.regex.count, 1u);
    EXPECT_TRUE(s.regex.items[0] == jxstring_view(".*\\.png"));
    EXPECT_TRUE(s.compressed && s.flip_vertical && s.mipmaps && s.convert_normals && s.compress_file);
    EXPECT_FALSE(s.make_square || s.legacy);
    EXPECT_EQ(s.max_size, 8192u);
    EXPECT_EQ(s.type.length, 0u);
}

TEST_F(config, text_form_keeps_the_record_order)
{
    jx_config c;
    // One pair holding one default texture settings element, so the saved text also contains the
    // nested records whose order is checked.
    c.folder_pairs.AppendDefault()->texture_settings.AppendDefault();
    jx2file file;
    ASSERT_TRUE(file.SaveTextFile(jxpath(jxstring_view("out.jxc")), {jx_config::GetType(), &c}));
    const std::string text = read("out.jxc");
    // True only when both texts are found and a comes first; a missing record fails the check
    // rather than passing.
    auto before = [&](const char* a, const char* b) {
        const size_t pa = text.find(a), pb = text.find(b);
        return pa != std::string::npos && pb != std::string::npos && pa < pb;
    };
    EXPECT_TRUE(before("[base_output_folder]", "[texture_base_type]"));
    EXPECT_TRUE(before("[texture_base_type]", "[list_jx_config_folderpair][folder_pairs]"));
    EXPECT_TRUE(before("[folder_pairs]", "[continue_on_error]"));
    EXPECT_TRUE(before("[write_text_format]", "[verbose_mode]"));
    EXPECT_TRUE(before("[verbose_mode]", "[string8u][node_package_header_key]"));
    EXPECT_TRUE(before("[node_package_header_key]", "[node_package_body_key_outer]"));
    EXPECT_TRUE(before("[node_package_body_key_outer]", "[node_package_body_key_inner]"));
    EXPECT_TRUE(before("[compress_file]", "[string8u][type]"));
    EXPECT_TRUE(before("[string8u][type]", "[legacy]"));
    EXPECT_TRUE(before("[texture_settings]", "[jx_config_geometry_settings][geometry_settings]"));
    EXPECT_TRUE(before("[geometry_settings]", "[list_string8u][airports_filter]"));
    // An empty list is still written as its own record with an empty value.
    EXPECT_NE(text.find("<[list_string8][file_types][]>"), std::string::npos) << text;
}

// Values chosen to differ from the defaults, so a member lost in a round trip or a shallow copy
// shows up; the second pair sets only type.
jx_config sample()
{
    jx_config c;
    c.base_output_folder = string8("base/");
    c.verbose_mode = 2;
    c.single_threaded = true;
    jx_config_folderpair* pair = c.folder_pairs.AppendDefault();
    pair->input_folder = string8("input/");
    pair->file_types.Append(string8("png"));
    // A longer string with spaces, to check that lengths and blanks survive the binary form.
    pair->file_types.Append(string8("a longer file type"));
    pair->airports_filter.Append(string8u("LSZH"));
    pair->geometry_settings.max_points = 7;
    jx_config_texture_settings* s = pair->texture_settings.AppendDefault();
    s->regex.Append(string8(".*\\.png"));
    s->type = string8u("ttc_bu");
    s->legacy = true;
    c.folder_pairs.AppendDefault()->type = string8("xref");
    return c;
}

TEST_F(config, binary_form_round_trips_and_damaged_files_are_refused)
{
    jx_config c = sample();
    jx2file writer;
    ASSERT_TRUE(writer.SaveFile(jxpath(jxstring_view("cfg.bin")), {jx_config::GetType(), &c}));
    jx_config back;
    ASSERT_TRUE(load("cfg.bin", back));
    ASSERT_EQ(back.folder_pairs.count, 2u);
    const jx_config_folderpair& pair = back.folder_pairs.items[0];
    EXPECT_TRUE(back.base_output_folder == jxstring_view("base/"));
    EXPECT_EQ(back.verbose_mode, 2u);
    EXPECT_TRUE(back.single_threaded);
    ASSERT_EQ(pair.file_types.count, 2u);
    EXPECT_TRUE(pair.file_types.items[1] == jxstring_view("a longer file type"));
    EXPECT_TRUE(pair.airports_filter.count == 1 && pair.airports_filter.items[0] == jxstring_view("LSZH"));
    EXPECT_EQ(pair.geometry_settings.max_points, 7u);
    ASSERT_EQ(pair.texture_settings.count, 1u);
    EXPECT_TRUE(pair.texture_settings.items[0].type == jxstring_view("ttc_bu"));
    EXPECT_TRUE(pair.texture_settings.items[0].legacy);
    EXPECT_TRUE(back.folder_pairs.items[1].type == jxstring_view("xref"));

    // Every cut of the file, and a file whose string list claims a huge
    // length: refused or read partly, never read outside the file.
    const std::string bytes = read("cfg.bin");
    // Cuts of 0, 13, 26 bytes and so on, starting with an empty file; load's result is ignored, so
    // each cut only has to pass through the reader.
    for (size_t n = 0; n < bytes.size(); n += 13) {
        write("cut.bin", bytes.substr(0, n));
        jx_config partial;
        load("cut.bin", partial);
    }
    std::string damaged = bytes;
    // Finds the bytes of the first "png" string in the binary file; the write below relies on that
    // string's length field lying just before it.
    const size_t at = damaged.find("png");
    ASSERT_NE(at, std::string::npos);
    damaged[at - 8 + 6] = '\x7f';  // the length word of "png"
    write("damaged.bin", damaged);
    jx_config partial;
    load("damaged.bin", partial);
    // The damaged file may fail to load or load only partly, so the file types are checked only
    // when a pair was read; no string may claim more bytes than the whole original file holds.
    if (partial.folder_pairs.count > 0) {
        for (const string8& t : partial.folder_pairs.items[0].file_types)
            EXPECT_LE(t.length, bytes.size());
    }
}

TEST_F(config, copies_are_deep)
{
    const jx_config original = sample();
    // Copies through jx_config's copy constructor; the three changes below touch a string inside a
    // list, a list nested two levels down and the outer list itself.
    jx_config copy = original;
    copy.folder_pairs.items[0].file_types.items[0] = string8("tif");
    copy.folder_pairs.items[0].texture_settings.items[0].regex.Append(string8("x"));
    copy.folder_pairs.AppendDefault();
    EXPECT_TRUE(original.folder_pairs.items[0].file_types.items[0] == jxstring_view("png"));
    EXPECT_EQ(original.folder_pairs.items[0].texture_settings.items[0].regex.count, 1u);
    // sample() made two pairs; the pair appended to the copy must not appear here.
    EXPECT_EQ(original.folder_pairs.count, 2u);
}

}  // namespace
