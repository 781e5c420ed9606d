// Sources that change while their output is made: a source rewritten or
// replaced between the read and the write (here: as the output's write
// begins) leaves the output older than itself, with an information line, so
// the next run makes the output again; outputs whose sources did not change
// keep the time they were written.
#include <filesystem>
#include <string>
#include <vector>

#include "assetmill/assetmill_test_converters.h"
#include "assetmill/texture/texture_run_fixture.h"
#include "assetmill_run_state.h"
#include "assetmill_test_support.h"
#include "jx/foundation/file_system.h"
#include "jx/platform/platform_file.h"

using namespace jx;

namespace {

using jxtest::to_path;
using jxtest::up_to_date_line;

uint64 time_of_file(const std::string& name)
{
    return jxsysfile::GetLastWriteTime(to_path(name));
}

std::string changed_line(const std::string& source, const std::string& output)
{
    return "  (file '" + source + "' changed while it was converted: '" + output +
           "' is converted again on the next run)";
}

// A seam that rewrites a source, once, as the write of the output named
// output_name begins, giving it seconds past the fixture's moment as its
// time (the sources were written at 0).
class changed_sources : public jxtest::stand_in_run {
protected:
    jxplatform::write_seam_rule change_as_written(const std::string& output_name, const std::string& source,
                                                  int seconds, const std::string& content)
    {
        return {output_name, 0, 0, [this, source, seconds, content] {
                    if (changes_++ != 0)
                        return;
                    write(source, content);
                    set_time(source, seconds);
                }};
    }

    int changes_ = 0;
};

TEST_F(changed_sources, every_converter_leaves_its_output_due_when_a_source_changed_before_the_write)
{
    struct Case {
        const char* file_types;
        std::vector<const char*> sources;  // written at time 0
        const char* changed;               // the source rewritten as the output is written
        int new_time;                      // its time then
        const char* output;
    };
    const Case kCases[] = {
        // A newer picture, still older than the output would be.
        {"png", {"in/pic.png"}, "in/pic.png", 1, "base/out/pic.ttx"},
        // An older file moved over the picture.
        {"png", {"in/pic.png"}, "in/pic.png", -100, "base/out/pic.ttx"},
        // The alpha images that specular and colour maps merge.
        {"png", {"in/x_specular.png", "in/x_specular_alpha.png"}, "in/x_specular_alpha.png", 1,
         "base/out/x_specular.ttx"},
        {"png bmp", {"in/wall_color.png", "in/wall_alpha.bmp"}, "in/wall_alpha.bmp", 1, "base/out/wall_color.ttx"},
        // A bump map writes its normal map.
        {"png", {"in/rock_bump.png"}, "in/rock_bump.png", 1, "base/out/rock_normal.ttx"},
        {"wav", {"in/hum.wav"}, "in/hum.wav", 1, "base/out/hum.tsb"},
        {"jxb", {"in/rock.jxb"}, "in/rock.jxb", 1, "base/out/rock.jxb"},
        {"tsb", {"in/bell.tsb"}, "in/bell.tsb", 1, "base/out/bell.tsb"},
        {"jxa", {"in/walk.jxa"}, "in/walk.jxa", 1, "base/out/walk.jxa"},
        {"tgi", {"in/cube.tgi"}, "in/cube.tgi", 1, "base/out/cube.jxb"},
        // Copies keep their source's time, which is then the old one.
        {"txt", {"in/notes.txt"}, "in/notes.txt", 1, "base/out/notes.txt"},
        {"txt", {"in/notes.txt"}, "in/notes.txt", -100, "base/out/notes.txt"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.output) + " after " + c.changed + " at " + std::to_string(c.new_time));
        std::filesystem::remove_all(path("in"));
        std::filesystem::remove_all(path("base"));
        for (const char* source : c.sources) {
            write(source, "first");
            set_time(source, 0);
        }
        const std::string output = c.output;
        changes_ = 0;
        {
            const jxplatform::scoped_write_seam seam(change_as_written(
                std::filesystem::path(output).filename().string(), c.changed, c.new_time, "second, longer"));
            run(c.file_types);
        }
        EXPECT_EQ(changes_, 1);
        EXPECT_EQ(error_count.load(), 0u) << log();
        ASSERT_TRUE(exists(output)) << log();
        EXPECT_EQ(count_lines(changed_line(c.changed, output)), 1) << log();
        EXPECT_LT(time_of_file(output), time_of_file(c.changed));
        for (const char* source : c.sources)
            EXPECT_LT(time_of_file(output), time_of_file(source)) << source;

        // The next run makes it again, and the one after finds it up to date.
        run(c.file_types);
        EXPECT_EQ(error_count.load(), 0u) << log();
        EXPECT_EQ(count_lines(up_to_date_line(output)), 0) << log();
        EXPECT_EQ(count_lines("changed while it was converted"), 0) << log();
        if (std::string(c.file_types) == "txt") {
            EXPECT_EQ(read(output), "second, longer");
        }
        run(c.file_types);
        EXPECT_EQ(count_lines(up_to_date_line(output)), 1) << log();
    }
}

TEST_F(changed_sources, outputs_of_unchanged_sources_keep_the_time_they_were_written)
{
    for (const char* source : {"in/a.png", "in/b.png", "in/hum.wav", "in/notes.txt"}) {
        write(source, "first");
        set_time(source, 0);
    }
    {
        const jxplatform::scoped_write_seam seam(change_as_written("b.ttx", "in/b.png", 1, "second"));
        run("png wav txt");
    }
    EXPECT_EQ(count_lines("changed while it was converted"), 1) << log();
    EXPECT_LT(time_of_file("base/out/b.ttx"), time_of_file("in/b.png"));
    // Written now, long after their sources' fixed moment.
    for (const char* output : {"base/out/a.ttx", "base/out/hum.tsb"})
        EXPECT_GT(time_of_file(output), time_of_file("in/a.png") + 10'000'000ull * 3600) << output;
    EXPECT_EQ(time_of_file("base/out/notes.txt"), time_of_file("in/notes.txt"));
}

// The built-in texture conversion of a picture replaced while it converts
// (as `cp new.bmp in/big.bmp` while the run reads it): the texture of the old
// picture is left older than the new one, and the next run converts the new
// picture.
using replaced_picture = jxtest::texture_run_fixture;

TEST_F(replaced_picture, the_next_run_converts_the_picture_that_replaced_it)
{
    write_tga("in/big.tga", 64, 64, {10, 20, 30});
    set_time("in/big.tga", 0);
    write_config("tga", {jxtest::regex(".*")});
    {
        const jxplatform::scoped_write_seam seam({"big.ttx", 0, 0, [this] {
                                                      write_tga("in/big.tga", 64, 64, {200, 100, 50});
                                                      set_time("in/big.tga", 1);
                                                  }});
        run();
    }
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(count_lines(changed_line("in/big.tga", "base/out/big.ttx")), 1) << log();
    EXPECT_NEAR(jxtest::first_pixel(ttx("base/out/big.ttx"))[0], 10, 8);
    EXPECT_LT(time_of_file("base/out/big.ttx"), time_of_file("in/big.tga"));

    run();
    EXPECT_EQ(textures_copied.load(), 1u) << log();
    EXPECT_NEAR(jxtest::first_pixel(ttx("base/out/big.ttx"))[0], 200, 8);
    EXPECT_GT(time_of_file("base/out/big.ttx"), time_of_file("in/big.tga"));
    run();
    EXPECT_EQ(textures_copied.load(), 0u) << log();
}

}  // namespace
