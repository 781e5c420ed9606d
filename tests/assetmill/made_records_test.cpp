// What each output was made from: a source put back with an older time (cp
// -p, touch -d, tar x, rsync -a) or replaced by another file of the same time
// and size is seen, and its output made again from it; an unchanged tree is
// found up to date without writing anything; outputs made before records
// were kept, or touched since, are taken by their times; a damaged or
// unwritable records file costs conversions, never a wrong output.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assetmill/assetmill_test_converters.h"
#include "assetmill/texture/texture_run_fixture.h"
#include "assetmill_made_records.h"
#include "assetmill_run_state.h"
#include "assetmill_test_support.h"
#include "jx/foundation/file_system.h"

using namespace jx;

namespace {

using jxtest::to_path;
using jxtest::up_to_date_line;

jxsysfile_identity identity_of(const std::string& name)
{
    return jxsysfile::GetIdentity(to_path(name));
}

// How a source is put back.
enum class put_back {
    in_place,  // its bytes rewritten in the same file, then its time set (cp -p)
    new_file,  // a new file with the time set, moved over it (tar x, rsync -a)
    time_only, // its time set, its bytes left (touch -d)
};

class made_records_run : public jxtest::stand_in_run {
protected:
    // A fresh tree of sources written "first" at time 0, converted; then
    // edited written "second, longer" at time 100, converted again.
    void convert_then_edit(const std::string& file_types, const std::vector<const char*>& sources,
                           const std::string& edited)
    {
        std::filesystem::remove_all(path("in"));
        std::filesystem::remove_all(path("base"));
        for (const char* source : sources) {
            write(source, "first");
            set_time(source, 0);
        }
        run(file_types);
        write(edited, "second, longer");
        set_time(edited, 100);
        run(file_types);
    }

    // Puts source back as how says, with content (unless only its time is
    // set) and seconds past the fixture's moment as its time.
    void put(put_back how, const std::string& source, const std::string& content, int seconds)
    {
        if (how == put_back::in_place) {
            std::ofstream(path(source), std::ios::binary | std::ios::trunc) << content;
        } else if (how == put_back::new_file) {
            write(source + ".part", content);
            set_time(source + ".part", seconds);
            std::filesystem::rename(path(source + ".part"), path(source));
        }
        set_time(source, seconds);
    }

    // Whether the last run wrote output (it was not up to date, and is new).
    bool made_again(const std::string& output, const jxsysfile_identity& before) const
    {
        return count_lines(up_to_date_line(output)) == 0 && !(identity_of(output) == before);
    }
};

TEST_F(made_records_run, a_source_put_back_with_an_older_time_or_as_another_file_makes_its_output_again)
{
    struct Case {
        const char* what;
        put_back how;
        const char* content;  // of the source put back
        int seconds;          // its time then: the first version's was 0, the edited one's 100
    };
    // The edited version is "second, longer" of time 100.
    const Case kCases[] = {
        {"the first version in place with its time (cp -p)", put_back::in_place, "first", 0},
        {"the first version as a new file with its time (tar x, rsync -a)", put_back::new_file, "first", 0},
        {"the time set back alone (touch -d)", put_back::time_only, "", -50},
        {"other bytes of the same size in place, the same time", put_back::in_place, "secund, longer", 100},
        {"another file of the same size and time moved over it", put_back::new_file, "secund, longer", 100},
    };
    struct Kind {
        const char* file_types;
        const char* source;
        const char* output;
    };
    const Kind kKinds[] = {
        {"png", "in/checker.png", "base/out/checker.ttx"},
        {"txt", "in/notes.txt", "base/out/notes.txt"},  // copies keep their source's time
    };
    for (const Kind& k : kKinds) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(k.source) + ": " + c.what);
            convert_then_edit(k.file_types, {k.source}, k.source);
            ASSERT_EQ(count_lines(up_to_date_line(k.output)), 0) << log();

            const jxsysfile_identity before = identity_of(k.output);
            put(c.how, k.source, c.content, c.seconds);
            run(k.file_types);
            EXPECT_EQ(error_count.load(), 0u) << log();
            EXPECT_TRUE(made_again(k.output, before)) << log();
            if (std::string(k.file_types) == "txt") {
                EXPECT_EQ(read(k.output), read(k.source));
            }
            run(k.file_types);
            EXPECT_EQ(count_lines(up_to_date_line(k.output)), 1) << log();
        }
    }
}

TEST_F(made_records_run, every_converter_makes_its_output_again_when_a_source_is_put_back)
{
    struct Case {
        const char* file_types;
        std::vector<const char*> sources;  // written at time 0
        const char* restored;              // the source edited, then put back (cp -p)
        const char* output;
    };
    const Case kCases[] = {
        {"png", {"in/pic.png"}, "in/pic.png", "base/out/pic.ttx"},
        // The alpha images that specular and colour maps merge.
        {"png", {"in/x_specular.png", "in/x_specular_alpha.png"}, "in/x_specular_alpha.png",
         "base/out/x_specular.ttx"},
        {"png bmp", {"in/wall_color.png", "in/wall_alpha.bmp"}, "in/wall_alpha.bmp", "base/out/wall_color.ttx"},
        // A bump map writes its normal map.
        {"png", {"in/rock_bump.png"}, "in/rock_bump.png", "base/out/rock_normal.ttx"},
        {"wav", {"in/hum.wav"}, "in/hum.wav", "base/out/hum.tsb"},
        {"jxb", {"in/rock.jxb"}, "in/rock.jxb", "base/out/rock.jxb"},
        {"tsb", {"in/bell.tsb"}, "in/bell.tsb", "base/out/bell.tsb"},
        {"jxa", {"in/walk.jxa"}, "in/walk.jxa", "base/out/walk.jxa"},
        {"tgi", {"in/cube.tgi"}, "in/cube.tgi", "base/out/cube.jxb"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.output);
        convert_then_edit(c.file_types, c.sources, c.restored);
        EXPECT_EQ(count_lines(up_to_date_line(c.output)), 0) << log();

        const jxsysfile_identity before = identity_of(c.output);
        put(put_back::in_place, c.restored, "first", 0);
        run(c.file_types);
        EXPECT_EQ(error_count.load(), 0u) << log();
        EXPECT_TRUE(made_again(c.output, before)) << log();
        run(c.file_types);
        EXPECT_EQ(count_lines(up_to_date_line(c.output)), 1) << log();
        // A map keeps the alpha image it was made with when that goes, and
        // sees it again when it comes back otherwise.
        if (c.sources.size() > 1) {
            std::filesystem::remove(path(c.restored));
            run(c.file_types);
            EXPECT_EQ(count_lines(up_to_date_line(c.output)), 1) << log();
            write(c.restored, "third");
            set_time(c.restored, -10);
            run(c.file_types);
            EXPECT_EQ(count_lines(up_to_date_line(c.output)), 0) << log();
        }
    }
}

TEST_F(made_records_run, an_unchanged_tree_is_up_to_date_and_nothing_is_written)
{
    for (const char* source : {"in/a.png", "in/b.png", "in/hum.wav", "in/notes.txt", "in/sub/c.png"}) {
        write(source, "first");
        set_time(source, 0);
    }
    run("png wav txt");
    ASSERT_EQ(error_count.load(), 0u) << log();
    const std::vector<std::string> outputs = {"base/out/a.ttx", "base/out/b.ttx", "base/out/hum.tsb",
                                              "base/out/notes.txt", "base/out/sub/c.ttx"};
    std::vector<jxsysfile_identity> made;
    for (const std::string& output : outputs)
        made.push_back(identity_of(output));
    const jxsysfile_identity records = identity_of("base/out/.assetmill_made");
    const jxsysfile_identity sub_records = identity_of("base/out/sub/.assetmill_made");
    ASSERT_TRUE(records.exists && sub_records.exists);

    run("png wav txt");
    EXPECT_EQ(textures_copied.load() + files_copied.load() + sounds_converted.load(), 0u) << log();
    for (size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(count_lines(up_to_date_line(outputs[i])), 1) << outputs[i] << "\n" << log();
        EXPECT_TRUE(identity_of(outputs[i]) == made[i]) << outputs[i];
    }
    EXPECT_TRUE(identity_of("base/out/.assetmill_made") == records);
    EXPECT_TRUE(identity_of("base/out/sub/.assetmill_made") == sub_records);
}

TEST_F(made_records_run, outputs_made_before_records_were_kept_go_by_their_times_and_are_then_recorded)
{
    write("in/a.png", "first");
    set_time("in/a.png", 0);
    write("in/notes.txt", "notes");
    set_time("in/notes.txt", 0);
    run("png txt");
    // As an earlier version left the tree: the outputs, no records.
    std::filesystem::remove(path("base/out/.assetmill_made"));

    run("png txt");
    EXPECT_EQ(textures_copied.load() + files_copied.load(), 0u) << log();
    EXPECT_TRUE(exists("base/out/.assetmill_made"));

    // From then on a source put back is seen.
    for (const char* source : {"in/a.png", "in/notes.txt"}) {
        write(source, "other");
        set_time(source, -10);
    }
    run("png txt");
    EXPECT_EQ(textures_copied.load(), 1u) << log();
    EXPECT_EQ(files_copied.load(), 1u) << log();
    EXPECT_EQ(error_count.load(), 0u) << log();
}

TEST_F(made_records_run, an_output_that_is_not_the_file_written_goes_by_time_and_an_edited_copy_is_still_refused)
{
    write("in/a.png", "first");
    set_time("in/a.png", 0);
    write("in/b.png", "first");
    set_time("in/b.png", 0);
    run("png");
    // Put back from a backup made before its picture changed: older than it.
    const std::string first = read("base/out/a.ttx");
    const std::filesystem::file_time_type first_time = time_of("base/out/a.ttx");
    write("in/a.png", "second");  // its time now: after the texture
    run("png");
    ASSERT_EQ(textures_copied.load(), 1u) << log();
    write("base/out/a.ttx", first);
    std::filesystem::last_write_time(path("base/out/a.ttx"), first_time);
    // Touched: newer than its picture, which did not change.
    set_time("base/out/b.ttx", 50);
    run("png");
    EXPECT_EQ(textures_copied.load(), 1u) << log();
    EXPECT_EQ(count_lines(up_to_date_line("base/out/b.ttx")), 1) << log();
    // From then on the touched one is recorded as it is: its picture put
    // back is seen.
    put(put_back::in_place, "in/b.png", "other", -10);
    run("png");
    EXPECT_EQ(textures_copied.load(), 1u) << log();
    EXPECT_EQ(count_lines(up_to_date_line("base/out/b.ttx")), 0) << log();

    // A copy edited by hand is newer than its source: refused, as ever.
    write("in/notes.txt", "notes");
    set_time("in/notes.txt", 0);
    run("txt");
    write("base/out/notes.txt", "my notes");
    set_time("base/out/notes.txt", 200);
    run("txt");
    EXPECT_EQ(count_lines("ERROR:  (destination file 'base/out/notes.txt' is newer than 'in/notes.txt'. errors=1)"),
              1)
        << log();
    EXPECT_EQ(read("base/out/notes.txt"), "my notes");
}

TEST_F(made_records_run, a_damaged_records_file_is_no_record_and_is_written_anew)
{
    struct Case {
        const char* what;
        std::string records;
    };
    const Case kCases[] = {
        {"not a records file", "garbage\n1 2 3\n"},
        {"lines that are not records, and one cut short", "assetmill made 2\nx y z\n1 2 99 a.ttx\n9 9 0 a.t"},
        {"empty", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("in"));
        std::filesystem::remove_all(path("base"));
        write("in/a.png", "first");
        set_time("in/a.png", 0);
        write("in/b.png", "first");
        set_time("in/b.png", 0);
        run("png");
        write("base/out/.assetmill_made", c.records);

        // Taken by their times, and recorded again.
        run("png");
        EXPECT_EQ(textures_copied.load(), 0u) << log();
        EXPECT_EQ(read("base/out/.assetmill_made").rfind("assetmill made 2\n", 0), 0u);
        write("in/a.png", "other");
        set_time("in/a.png", -10);
        run("png");
        EXPECT_EQ(textures_copied.load(), 1u) << log();
        EXPECT_EQ(count_lines(up_to_date_line("base/out/b.ttx")), 1) << log();
    }
}

TEST_F(made_records_run, the_records_file_keeps_one_line_per_output_give_or_take_a_few)
{
    write("in/a.png", "first");
    write("in/b.png", "first");
    for (int i = 0; i < 40; ++i) {
        set_time("in/a.png", i % 2 == 0 ? 0 : 100);  // back and forth
        run("png");
        ASSERT_EQ(textures_copied.load(), i == 0 ? 2u : 1u) << i << "\n" << log();
    }
    std::ifstream in(path("base/out/.assetmill_made"));
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    EXPECT_LE(lines, 1 + 2 * 2 + 16 + 1);
}

TEST_F(made_records_run, records_that_cannot_be_written_are_told_once_per_folder_and_cost_no_output)
{
    write("in/a.png", "first");
    write("in/b.png", "first");
    make_folder("base/out/.assetmill_made");
    run("png");
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(textures_copied.load(), 2u) << log();
    EXPECT_EQ(count_lines("  (cannot note in 'base/out/.assetmill_made' what 'base/out/"), 1) << log();
    EXPECT_EQ(count_lines("was made from: Is a directory: a later run may convert it again)"), 1) << log();
}

TEST_F(made_records_run, a_records_file_that_is_a_link_is_replaced_and_nothing_is_written_through_it)
{
    struct Case {
        const char* what;
        void (*link)(const std::filesystem::path& target, const std::filesystem::path& name);
    };
    const Case kCases[] = {
        {"a symbolic link", [](const std::filesystem::path& target, const std::filesystem::path& name) {
             std::filesystem::create_symlink(target, name);
         }},
        {"a second name", [](const std::filesystem::path& target, const std::filesystem::path& name) {
             std::filesystem::create_hard_link(target, name);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("in"));
        std::filesystem::remove_all(path("base"));
        std::filesystem::remove_all(path("elsewhere"));
        write("in/a.png", "first");
        write("in/b.png", "first");
        run("png");
        // A well-formed records file outside the tree, linked in its place.
        const std::string theirs = read("base/out/.assetmill_made");
        write("elsewhere/rec", theirs);
        std::filesystem::remove(path("base/out/.assetmill_made"));
        c.link(path("elsewhere/rec"), path("base/out/.assetmill_made"));
        const std::filesystem::file_time_type elsewhere = time_of("elsewhere/rec");

        // Not read: the changed picture is seen by its time alone.
        write("in/a.png", "second");
        std::filesystem::last_write_time(path("in/a.png"),
                                         std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
        run("png");
        EXPECT_EQ(textures_copied.load(), 1u) << log();
        run("png");
        EXPECT_EQ(textures_copied.load(), 0u) << log();
        EXPECT_EQ(error_count.load(), 0u) << log();
        EXPECT_EQ(read("elsewhere/rec"), theirs);
        EXPECT_EQ(time_of("elsewhere/rec"), elsewhere);
        EXPECT_FALSE(std::filesystem::is_symlink(path("base/out/.assetmill_made")));
        EXPECT_EQ(std::filesystem::hard_link_count(path("base/out/.assetmill_made")), 1u);
        EXPECT_EQ(read("base/out/.assetmill_made").rfind("assetmill made 2\n", 0), 0u);
    }
}

// The built-in texture conversion, as the issue was seen: the picture
// edited, converted, and the old picture put back with its old time.
using restored_picture = jxtest::texture_run_fixture;

TEST_F(restored_picture, the_texture_of_the_picture_put_back_replaces_that_of_the_edited_one)
{
    write_config("tga", {jxtest::regex(".*")});
    write_tga("in/checker.tga", 16, 16, {200, 20, 20});
    set_time("in/checker.tga", 0);
    const std::string first = read("in/checker.tga");
    run();
    ASSERT_EQ(textures_copied.load(), 1u) << log();

    write_tga("in/checker.tga", 16, 16, {20, 20, 200});
    set_time("in/checker.tga", 100);
    run();
    ASSERT_EQ(textures_copied.load(), 1u) << log();
    EXPECT_NEAR(jxtest::first_pixel(ttx("base/out/checker.ttx"))[2], 200, 8);

    // cp -p: the bytes in place, the old time.
    std::ofstream(path("in/checker.tga"), std::ios::binary | std::ios::trunc) << first;
    set_time("in/checker.tga", 0);
    run();
    EXPECT_EQ(textures_copied.load(), 1u) << log();
    EXPECT_NEAR(jxtest::first_pixel(ttx("base/out/checker.ttx"))[0], 200, 8);
    run();
    EXPECT_EQ(textures_copied.load(), 0u) << log();
}

}  // namespace
