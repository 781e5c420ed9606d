// Saving converted geometry inside whole runs: a text twin that the text
// form cannot hold is a counted error on every run, never a twin that reads
// back otherwise.
#include "assetmill/assetmill_test_support.h"
#include "assetmill/geometry_test_support.h"

#include <string>

using namespace jx;

namespace {

using jxtest::member;

class geometry_save : public jxtest::run_fixture {};

// A material named with ']' (which ends a value in the text form) would be
// read back from the twin cut at it: the twin is not written, the geometry
// file is, and the run counts the error each time, since the missing twin
// keeps the geometry due.
TEST_F(geometry_save, a_twin_whose_names_the_text_form_cannot_hold_is_a_counted_error_on_every_run)
{
    jxtest::node_tree tree = jxtest::geometry_tree();
    const jxtest::corner_grid grid = jxtest::make_corner_grid(2);
    jxtest::add_patch(jxtest::add_geometry(tree, "crate", 1), 0, grid.vertices, grid.indices);
    jxtest::add_material(tree, "wood]old", 0, "lit");
    write("in/crate.tgb", jxtest::node_file_content(tree, jxtest::node_form::binary));
    write("cfg.jxc", jxtest::in_out_config("tgb", "", member("bool", "write_text_format", "true")));

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        assetmill_reset_run_state();
        EXPECT_EQ(run_with("cfg.jxc"), 1u) << log();
        EXPECT_EQ(count_lines("ERROR:  (jx2file: cannot save 'base/out/crate.jxb.txt' as text: the value of "
                              "'material_list[0].name' holds ']', which ends a value in the text form)"),
                  1)
            << log();
        EXPECT_EQ(count_lines("ERROR:  (geometry text file save 'base/out/crate.jxb.txt' failed. errors=1)"), 1)
            << log();
        EXPECT_TRUE(exists("base/out/crate.jxb"));
        EXPECT_FALSE(exists("base/out/crate.jxb.txt"));
    }
}

}  // namespace
