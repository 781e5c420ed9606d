// What an output was made with besides its sources: the example tree
// converted under one configuration and then under another holds the same
// bytes as a clean conversion under the second; a change that shapes no
// output converts and writes nothing; outputs of an earlier conversion are
// made again once; a geometry file's companions are made again when a run
// was stopped between writing it and them.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "assetmill_made_with.h"
#include "assetmill_run_state.h"
#include "assetmill_test_support.h"
#include "jx/foundation/sha1.h"

using namespace jx;

namespace {

// Text with every occurrence of from replaced by to (which must occur).
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The example configuration as it ships.
std::string example_config()
{
    std::ifstream in(std::string(JX_TEST_SOURCE_DIR) + "/examples/assetmill_config.jxc", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The default pair's second texture setting (every png, bmp and dds file but
// sign.png), as the example configuration writes it.
const std::string kDefaultTextures = "<[uint32][max_size][1024]>";

class example_tree : public jxtest::run_fixture {
protected:
    example_tree()
    {
        std::filesystem::create_directory_symlink(std::string(JX_TEST_SOURCE_DIR) + "/examples", path("examples"));
    }

    // Runs the configuration text in the working folder build/<work> (as the
    // demo runs from build/demo); the run's error count.
    uint32 run_in(const std::string& work, const std::string& config)
    {
        make_folder("build/" + work);
        write("build/" + work + "/cfg.jxc", config);
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(path("build/" + work));
        assetmill_reset_run_state();
        const uint32 errors = run_with("cfg.jxc");
        std::filesystem::current_path(previous);
        return errors;
    }

    std::string log_of(const std::string& work) const { return read("build/" + work + "/jx.log"); }

    // Every file under build/<work>/output but the records, by relative name.
    std::map<std::string, std::string> outputs_of(const std::string& work) const
    {
        std::map<std::string, std::string> files;
        const std::filesystem::path root = path("build/" + work + "/output");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().filename() == ".assetmill_made")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[std::filesystem::relative(entry.path(), root).string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }

    // The outputs (records included) outside the place folders, which are
    // written on every run, with their identities.
    std::map<std::string, std::filesystem::file_time_type> stamps_of(const std::string& work) const
    {
        std::map<std::string, std::filesystem::file_time_type> stamps;
        const std::filesystem::path root = path("build/" + work + "/output");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string name = std::filesystem::relative(entry.path(), root).string();
            if (entry.is_regular_file() && name.rfind("poi/", 0) != 0)
                stamps[name] = entry.last_write_time();
        }
        return stamps;
    }

    // Names of the outputs whose bytes differ between two trees, or that one
    // of them lacks.
    static std::vector<std::string> differences(const std::map<std::string, std::string>& a,
                                                const std::map<std::string, std::string>& b)
    {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : a) {
            const auto found = b.find(name);
            if (found == b.end() || found->second != bytes)
                names.push_back(name);
        }
        for (const auto& [name, bytes] : b) {
            if (a.count(name) == 0)
                names.push_back(name);
        }
        return names;
    }
};

TEST_F(example_tree, a_setting_that_shapes_outputs_gives_the_bytes_of_a_clean_conversion)
{
    struct Case {
        const char* what;
        std::string from;  // in the example configuration
        std::string to;
    };
    const Case kCases[] = {
        {"max_size 1024 -> 4", kDefaultTextures, "<[uint32][max_size][4]>"},
        {"texture_base_type ttx_dxt -> ttx_etc2", "<[string8u][texture_base_type][ttx_dxt]>",
         "<[string8u][texture_base_type][ttx_etc2]>"},
        {"mipmaps false", kDefaultTextures, kDefaultTextures + "<[bool][mipmaps][false]>"},
        {"compress_file false", kDefaultTextures, kDefaultTextures + "<[bool][compress_file][false]>"},
        {"flip_vertical false", kDefaultTextures, kDefaultTextures + "<[bool][flip_vertical][false]>"},
        {"geometry max_points 16 -> 8", "<[uint32][max_points][16]>", "<[uint32][max_points][8]>"},
        {"geometry flip_texcoord0_y", "<[uint32][max_points][16]>",
         "<[uint32][max_points][16]><[bool][flip_texcoord0_y][true]>"},
    };
    const std::string original = example_config();
    ASSERT_EQ(run_in("first", original), 0u) << log_of("first");
    const std::map<std::string, std::string> first = outputs_of("first");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string changed = replaced(original, c.from, c.to);
        std::filesystem::remove_all(path("build/again"));
        std::filesystem::copy(path("build/first"), path("build/again"),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        // cp -a: the copy keeps its times, and is a tree of new files whose
        // records (which name the sources, not the outputs) still hold.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path("build/first/output"))) {
            const std::filesystem::path twin =
                path("build/again/output") / std::filesystem::relative(entry.path(), path("build/first/output"));
            std::filesystem::last_write_time(twin, entry.last_write_time());
        }
        ASSERT_EQ(run_in("again", original), 0u) << log_of("again");
        ASSERT_EQ(textures_copied.load(), 0u) << log_of("again");

        ASSERT_EQ(run_in("again", changed), 0u) << log_of("again");
        std::filesystem::remove_all(path("build/clean"));
        ASSERT_EQ(run_in("clean", changed), 0u) << log_of("clean");
        const std::map<std::string, std::string> clean = outputs_of("clean");
        EXPECT_FALSE(differences(first, clean).empty()) << "the change shapes no output";
        EXPECT_EQ(differences(outputs_of("again"), clean), std::vector<std::string>()) << log_of("again");
    }
}

TEST_F(example_tree, a_change_that_shapes_no_output_converts_and_writes_nothing)
{
    const std::string original = example_config();
    struct Case {
        const char* what;
        std::string from;
        std::string to;
    };
    const Case kCases[] = {
        {"a comment", "<[jx_config][][]", "// another word\n<[jx_config][][]"},
        {"verbose_mode", "<[uint32][verbose_mode][1]>", "<[uint32][verbose_mode][2]>"},
        {"single_threaded", "<[bool][single_threaded][false]>", "<[bool][single_threaded][true]>"},
        {"continue_on_error", "<[bool][single_threaded][false]>",
         "<[bool][single_threaded][false]><[bool][continue_on_error][true]>"},
        {"an expression that matches the same files", ".*\\.png .*\\.bmp .*\\.dds", ".*\\.(png|bmp|dds)"},
        {"the legacy flag", kDefaultTextures, kDefaultTextures + "<[bool][legacy][true]>"},
    };
    ASSERT_EQ(run_in("tree", original), 0u) << log_of("tree");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto before = stamps_of("tree");
        ASSERT_EQ(run_in("tree", replaced(original, c.from, c.to)), 0u) << log_of("tree");
        EXPECT_EQ(textures_copied.load() + sounds_converted.load() + files_copied.load(), 0u) << log_of("tree");
        EXPECT_EQ(stamps_of("tree"), before) << log_of("tree");
    }
}

TEST_F(example_tree, outputs_of_an_earlier_conversion_are_made_again_once)
{
    const std::string config = example_config();
    ASSERT_EQ(run_in("tree", config), 0u) << log_of("tree");
    const uint32 textures = textures_copied.load();
    const uint32 sounds = sounds_converted.load();
    ASSERT_GT(textures, 0u);

    // The records as a version that numbered no conversions wrote them: the
    // output's time and size, then the sources and the name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path("build/tree/output"))) {
        if (entry.path().filename() != ".assetmill_made")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line, earlier = "assetmill made 1\n";
        std::getline(in, line);
        ASSERT_EQ(line, "assetmill made 2");
        while (std::getline(in, line)) {
            // time size conversion settings count ... -> time size count ...
            size_t at = line.find(' ');
            at = line.find(' ', at + 1);
            const size_t end = line.find(' ', line.find(' ', at + 1) + 1);
            earlier += line.substr(0, at) + line.substr(end) + "\n";
        }
        in.close();
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << earlier;
    }
    const auto before = stamps_of("tree");
    ASSERT_EQ(run_in("tree", config), 0u) << log_of("tree");
    EXPECT_EQ(textures_copied.load(), textures) << log_of("tree");
    EXPECT_EQ(sounds_converted.load(), sounds) << log_of("tree");
    // Copies are their sources' bytes whichever version made them.
    for (const auto& [name, stamp] : stamps_of("tree")) {
        if (name == "readme.txt")
            EXPECT_EQ(before.at(name), stamp) << name;
        else
            EXPECT_NE(before.at(name), stamp) << name;
    }

    const auto after = stamps_of("tree");
    ASSERT_EQ(run_in("tree", config), 0u) << log_of("tree");
    EXPECT_EQ(textures_copied.load() + sounds_converted.load(), 0u) << log_of("tree");
    EXPECT_EQ(stamps_of("tree"), after);
}

// The bytes each conversion makes of the example tree, with the number of
// the conversion that makes them. When a row fails, the conversion now
// makes other bytes of the same sources and settings: raise its number in
// assetmill_made_with.cpp (so that the outputs an earlier version made are
// made again), and put the new number and digest here.
TEST_F(example_tree, each_conversion_makes_the_bytes_its_number_stands_for)
{
    struct Case {
        conversion_kind kind;
        uint32 number;
        const char* base_type;  // the configuration's texture_base_type
        const char* output;     // under output/
        const char* sha1;
    };
    const Case kCases[] = {
        //  kind                               number  base type    output                           SHA-1
        {   conversion_kind::texture_dxt,      1,      "ttx_dxt",   "textures/checker.ttx",          "9a22f8a0b90030588a7489c8b32b4362cd34b1a3" },
        {   conversion_kind::texture_dxt,      1,      "ttx_dxt",   "textures/sky_gradient.ttx",     "b4de29415a7b0763c73850d781f275e02a51f911" },
        {   conversion_kind::texture_dxt,      1,      "ttx_dxt",   "materials/stone_normal.ttx",    "4b2ea56829954228d9d510111ba82b8dd49844e4" },
        {   conversion_kind::texture_dxt,      1,      "ttx_dxt",   "materials/sign.ttc",            "665cbf32e9861c899fc0c79923cc8f7df6d51c27" },
        {   conversion_kind::texture_dxt,      1,      "ttx_dxt",   "materials/panel.ttx",           "04b68ce355c01baabc953be689b4388559cd6069" },
        {   conversion_kind::texture_etc2,     1,      "ttx_etc2",  "textures/checker.ttx",          "6c50f12df961d51bb0ef96a2dfbf123c1dad77e5" },
        {   conversion_kind::texture_etc2,     1,      "ttx_etc2",  "textures/sky_gradient.ttx",     "cd23501e4d7b217eea8fa8f5aec2f97ca1c79b0b" },
        {   conversion_kind::texture_basis,    1,      "ttx_bu",    "textures/checker.ttx",          "4a5df217185b8fef224f440cfc4d2da558190dd2" },
        {   conversion_kind::geometry_default, 1,      "ttx_dxt",   "models/bench.jxb",              "036cd0e98a06b937254c195122edfb8f7b379ab5" },
        {   conversion_kind::geometry_default, 1,      "ttx_dxt",   "models/watchtower.jxb",         "efd763d1f59c5eed32add581d0cf60957cf31e25" },
        {   conversion_kind::geometry_place,   1,      "ttx_dxt",   "xref/hangar/hangar.jxb",        "300cccabf18f310fff99957b8c7937a2a1575c65" },
        {   conversion_kind::geometry_place,   1,      "ttx_dxt",   "xref/hangar/hangar.jxi",        "e6bfc71355929955b6ee1cc3694c1d9e35ebb11f" },
        {   conversion_kind::sound,            1,      "ttx_dxt",   "sounds/engine_hum.tsb",         "3dccb0bf59ee0df02136d545d2d27e25ed98a8a0" },
        {   conversion_kind::sound_resave,     1,      "ttx_dxt",   "sounds/click.tsb",              "41b75ac727b97c4d7522b574c710a97e6fb63b23" },
        {   conversion_kind::geometry_resave,  1,      "ttx_dxt",   "models/crate.jxb",              "6ed3342460802f35311c4acbf2ab0b7adb660a3c" },
    };
    const std::string original = example_config();
    std::map<std::string, std::map<std::string, std::string>> trees;  // base type -> outputs
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.base_type) + " " + c.output);
        if (trees.count(c.base_type) == 0) {
            const std::string work = std::string("numbers_") + c.base_type;
            const std::string config = replaced(original, "<[string8u][texture_base_type][ttx_dxt]>",
                                                std::string("<[string8u][texture_base_type][") + c.base_type + "]>");
            ASSERT_EQ(run_in(work, config), 0u) << log_of(work);
            trees[c.base_type] = outputs_of(work);
        }
        const auto& outputs = trees[c.base_type];
        const auto found = outputs.find(c.output);
        ASSERT_NE(found, outputs.end());
        const jxsha1_result sha(found->second.data(), found->second.size());
        std::string hex;
        for (const uint8 byte : sha.digest) {
            const char digits[] = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        EXPECT_EQ(conversion_number(c.kind), c.number) << "a number was raised: put the new digest here too";
        EXPECT_EQ(hex, c.sha1) << "the conversion makes other bytes: raise its number";
    }
}

// The numbers of the conversions are what the records compare; a kind's
// digest never equals another kind's, and a setting that shapes its output
// changes it.
TEST(made_with, kinds_and_shaping_settings_give_other_digests_and_the_rest_does_not)
{
    jx_config_texture_settings setting;
    setting.type = "ttx_dxt";
    const made_with dxt = made_with_texture(setting);
    EXPECT_EQ(dxt.conversion, conversion_number(conversion_kind::texture_dxt));

    jx_config_texture_settings same = setting;
    same.regex.Append(string8(".*\\.png"));
    same.legacy = true;
    EXPECT_EQ(made_with_texture(same), dxt);

    jx_config_texture_settings smaller = setting;
    smaller.max_size = 4;
    EXPECT_NE(made_with_texture(smaller), dxt);
    jx_config_texture_settings etc2 = setting;
    etc2.type = "ttx_etc2";
    EXPECT_NE(made_with_texture(etc2).settings, dxt.settings);

    jx_config_folderpair pair;
    pair.type = string8("default");
    const made_with geometry = made_with_geometry(pair);
    jx_config_folderpair summary = pair;
    summary.geometry_settings.write_object_summary = true;
    summary.input_folder = string8("elsewhere/");
    summary.texture_settings.Append(setting);
    EXPECT_EQ(made_with_geometry(summary), geometry);
    jx_config_folderpair xref = pair;
    xref.type = string8("xref");
    EXPECT_NE(made_with_geometry(xref), geometry);
    jx_config_folderpair fewer = pair;
    fewer.geometry_settings.max_points = 8;
    EXPECT_NE(made_with_geometry(fewer), geometry);

    for (int i = 0; i < int(conversion_kind::count); ++i) {
        for (int j = i + 1; j < int(conversion_kind::count); ++j)
            EXPECT_NE(made_with_kind(conversion_kind(i)).settings, made_with_kind(conversion_kind(j)).settings);
    }
}

}  // namespace

namespace {

// A run stopped between writing a geometry file and its companions, as a
// kill right after the geometry file is renamed into place leaves the tree:
// the new geometry file, the companion and the records of the run before.
class stopped_run : public jxtest::run_fixture {
protected:
    // Copies a file of examples/ into the working folder.
    void copy_example(const std::string& example, const std::string& name) const
    {
        std::ifstream in(std::string(JX_TEST_SOURCE_DIR) + "/examples/" + example, std::ios::binary);
        write(name, std::string(std::istreambuf_iterator<char>(in), {}));
    }

    uint32 run(const std::string& config)
    {
        write("cfg.jxc", config);
        assetmill_reset_run_state();
        return run_with("cfg.jxc");
    }
};

TEST_F(stopped_run, companions_older_than_their_geometry_file_are_made_again_when_its_source_changed_unseen)
{
    using jxtest::member;
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> sources;  // example -> name
        const char* edited;
        const char* from;  // an edit that keeps the source's size
        const char* to;
        std::string config;
        const char* companion;
    };
    const Case kCases[] = {
        {"a text twin",
         {{"content/models/bench.tgi", "in/bench.tgi"}},
         "in/bench.tgi",
         "1 0 4 0 0 1]",
         "1 0 5 0 0 1]",
         jxtest::in_out_config("tgi", "", member("bool", "write_text_format", "true")),
         "base/out/bench.jxb.txt"},
        {"a scene summary",
         {{"xref/hangar/hangar.tgi", "in/hangar.tgi"},
          {"xref/hangar/hangar_bump.png", "in/hangar_bump.png"},
          {"xref/hangar/hangar_color.png", "in/hangar_color.png"}},
         "in/hangar.tgi",
         "[-6 -4 0 0 0 -1",
         "[-7 -4 0 0 0 -1",
         jxtest::in_out_config("tgi png",
                               member("string8", "type", "xref") +
                                   jxtest::texture_settings({member("list_string8", "regex", ".*\\.png")}) +
                                   "<[jx_config_geometry_settings][geometry_settings][]\n" +
                                   member("bool", "write_object_summary", "true") + ">\n"),
         "base/out/hangar.jxi"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("in"));
        std::filesystem::remove_all(path("base"));
        for (const auto& [example, name] : c.sources) {
            copy_example(example, name);
            set_time(name, 0);
        }
        ASSERT_EQ(run(c.config), 0u) << log();
        const std::string first = read(c.companion);
        const std::filesystem::file_time_type first_time = time_of(c.companion);
        const std::string records = read("base/out/.assetmill_made");

        // Edited without a trace in its time or size.
        const std::string source = read(c.edited);
        const size_t at = source.find(c.from);
        ASSERT_NE(at, std::string::npos);
        write(c.edited, source.substr(0, at) + c.to + source.substr(at + std::strlen(c.from)));
        set_time(c.edited, 0);
        ASSERT_EQ(run(c.config), 0u) << log();
        const std::string second = read(c.companion);
        ASSERT_NE(second, first);

        // Stopped once the geometry file was in place.
        write(c.companion, first);
        std::filesystem::last_write_time(path(c.companion), first_time);
        write("base/out/.assetmill_made", records);
        ASSERT_EQ(run(c.config), 0u) << log();
        EXPECT_EQ(read(c.companion), second) << log();
        const std::filesystem::file_time_type made = time_of(c.companion);
        ASSERT_EQ(run(c.config), 0u) << log();
        EXPECT_EQ(time_of(c.companion), made) << log();
        EXPECT_EQ(geometries_converted.load(), 0u) << log();
    }
}

}  // namespace
