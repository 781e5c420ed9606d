// The strip choice of a patch: generator runs, meshoptimizer, thresholds.
#include "geometry/patch_strips.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/log_test_support.h"
#include "assetmill/geometry/patch_fixtures.h"
#include "geometry/strip_generator.h"
#include "geometry/stripper.h"
#include "jx/foundation/string8.h"

using namespace jx;

namespace {

const string8 kName("roof");

// Each case records the drawn triangles, the vertex multiset and the index count, runs the build,
// and checks that a strip is kept exactly when expected. The vertices must come back only
// reordered, and the triangle list must still draw the same faces. A kept strip must also decode
// to those faces on its own.
TEST(PatchStrips, a_strip_stands_for_exactly_the_patch_triangles)
{
    struct Case {
        const char* name;
        jxxglpatch patch;
        bool strip;  // whether a strip saves enough
    };
    // The second case is a 3 x 3 grid numbered so that vertex 0 is the centre point (1,1,0), which
    // six of its eight triangles share.
    Case cases[] = {
        {"grid", jxtest::grid_patch(9, 7), true},
        {"grid with vertex 0 inside", jxtest::indexed_patch({{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0},
                                                             {2, 1, 0}, {0, 2, 0}, {1, 2, 0}, {2, 2, 0}},
                                                            {1, 2, 0, 1, 0, 4, 2, 3, 5, 2, 5, 0, 4, 0, 7, 4, 7, 6,
                                                             0, 5, 8, 0, 8, 7}),
         true},
        // Faces wound against their neighbours: the generator's strips turn
        // some of them round and are refused; meshoptimizer's strip keeps
        // every winding.
        {"grid with turned quads", jxtest::grid_patch(9, 7, 3), true},
        {"fan", jxtest::indexed_patch({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}},
                                      {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}),
         true},
        // Four indices from the generator and three from meshoptimizer are
        // both above 98% of three.
        {"single triangle", jxtest::indexed_patch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}), false},
        {"two separate triangles",
         jxtest::indexed_patch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {0, 1, 2, 3, 4, 5}),
         false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // drawn_triangles rotates each triangle to its smallest corner and collects them in a
        // multiset. The comparison therefore ignores triangle order and starting corner but still
        // sees a turned winding.
        const auto before = jxtest::drawn_triangles(c.patch);
        const auto vertices_before = jxtest::vertex_set(c.patch);
        // This count is the baseline for the 98% test. For the 9 x 7 grid it is 48 quads, 96
        // triangles, 288 indices, so a strip must be under 282.24. For the fan it is 12, so the
        // strip may have at most 11.
        const uint64 indices = c.patch.index_list.Count();
        // With verbose false the build writes no strip report.
        build_patch_strips(c.patch, kName, false);
        EXPECT_EQ(!c.patch.strip_index_list.IsEmpty(), c.strip);
        // Vertices may be reordered, never changed; the triangle list stays
        // beside the strip and agrees with it.
        EXPECT_EQ(jxtest::vertex_set(c.patch), vertices_before);
        // While the index list is non-empty, drawn_triangles reads it rather than the strip, so
        // this checks the triangle list kept beside the strip.
        EXPECT_EQ(jxtest::drawn_triangles(c.patch), before);
        EXPECT_EQ(c.patch.num_faces * 3, c.patch.index_list.Count());
        if (c.strip) {
            EXPECT_LT(float64(c.patch.strip_index_list.Count()), 0.98 * float64(indices));
            // Once the index list is freed, drawn_triangles falls back on the strip. The same
            // multiset then proves that the strip draws every original face with its winding.
            c.patch.FreeIndexList();
            EXPECT_EQ(jxtest::drawn_triangles(c.patch), before);
        }
    }
}

// Two independent builds of identical patches must agree on both the strip and the vertex order.
// Any randomness inside the build must therefore be seeded the same way each time.
TEST(PatchStrips, the_same_patch_gives_the_same_strip)
{
    // A 12 x 5 grid with every fourth quad turned mixes windings, so both strip sources are
    // exercised.
    jxxglpatch a = jxtest::grid_patch(12, 5, 4);
    jxxglpatch b = jxtest::grid_patch(12, 5, 4);
    build_patch_strips(a, kName, false);
    build_patch_strips(b, kName, false);
    EXPECT_EQ(std::vector<uint32>(a.strip_index_list.begin(), a.strip_index_list.end()),
              std::vector<uint32>(b.strip_index_list.begin(), b.strip_index_list.end()));
    EXPECT_EQ(std::vector<float32>(a.vertices.begin(), a.vertices.end()),
              std::vector<float32>(b.vertices.begin(), b.vertices.end()));
}

TEST(PatchStrips, the_generator_strip_is_kept_over_a_longer_meshoptimizer_strip)
{
    // A consistent grid: the generator's strip is the shorter, so the patch
    // keeps its own vertex order and triangle list.
    jxxglpatch patch = jxtest::grid_patch(10, 10);
    const std::vector<float32> vertices(patch.vertices.begin(), patch.vertices.end());
    const std::vector<uint32> triangles(patch.index_list.begin(), patch.index_list.end());
    jxlist<uint32> generator;
    int32 strips = 0, length = 0;
    // The 10 x 10 grid has 100 vertices and 81 quads, giving 162 triangles. This direct
    // sequential-tie run is the strip the build is expected to reproduce. The strip count and
    // length it reports are not checked here.
    run_stripper(100, 162, triangles.data(), kStripTieSequential, generator, strips, length);
    build_patch_strips(patch, kName, false);
    EXPECT_EQ(std::vector<uint32>(patch.strip_index_list.begin(), patch.strip_index_list.end()),
              std::vector<uint32>(generator.begin(), generator.end()));
    // Keeping the generator's strip leaves the vertex order and the triangle list exactly as they
    // were, because no reordering is applied.
    EXPECT_EQ(std::vector<float32>(patch.vertices.begin(), patch.vertices.end()), vertices);
    EXPECT_EQ(std::vector<uint32>(patch.index_list.begin(), patch.index_list.end()), triangles);
}

TEST(PatchStrips, meshoptimizer_step_alone)
{
    // With a reference strip of 5 indices nothing beats it; with none the
    // stripifier's strip of the grid is taken with the reordered vertices.
    jxxglpatch patch = jxtest::grid_patch(6, 6);
    const auto before = jxtest::drawn_triangles(patch);
    jxlist<uint32> reference;
    // The 6 x 6 grid has 50 triangles (150 indices), and no strip of it can be as short as this
    // 5-index reference. The meshoptimizer step therefore keeps nothing.
    reference.AppendRange(std::vector<uint32>{0, 1, 2, 3, 4}.data(), 5);
    build_patch_strips_meshopt(patch, reference, kName, false);
    EXPECT_TRUE(patch.strip_index_list.IsEmpty());
    EXPECT_EQ(jxtest::drawn_triangles(patch), before);

    // An empty reference sets no length to beat, so the stripifier's result is taken.
    build_patch_strips_meshopt(patch, jxlist<uint32>(), kName, false);
    ASSERT_FALSE(patch.strip_index_list.IsEmpty());
    // The strip is checked against the patch's current index list. That list must have been
    // rewritten along with the reordered vertices, or the comparison would fail.
    EXPECT_TRUE(check_strip_triangles(patch.index_list.items, patch.num_faces, patch.strip_index_list));
    patch.FreeIndexList();
    EXPECT_EQ(jxtest::drawn_triangles(patch), before);
}

// Each case breaks the vertex layout in one way. The meshoptimizer step must then return without a
// strip and leave the vertex and index data untouched.
TEST(PatchStrips, patches_meshoptimizer_cannot_take_are_left_alone)
{
    struct Case {
        const char* name;
        void (*spoil)(jxxglpatch&);
    };
    // An offset of 6 with size 3 puts the position in slots 6 to 8, one float past vf_size 8. The
    // other cases remove the position slot or make the vertex size zero.
    const Case kCases[] = {
        {"position slot outside the vertex", [](jxxglpatch& p) { p.vertex_attrib_offset[0] = 6; }},
        {"no position slot", [](jxxglpatch& p) { p.vertex_attrib_size[0] = 0; p.vertex_attrib_offset[0] = -1; }},
        {"vf_size 0", [](jxxglpatch& p) { p.vf_size = 0; }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        jxxglpatch patch = jxtest::grid_patch(5, 5);
        c.spoil(patch);
        const std::vector<float32> vertices(patch.vertices.begin(), patch.vertices.end());
        const std::vector<uint32> triangles(patch.index_list.begin(), patch.index_list.end());
        build_patch_strips_meshopt(patch, jxlist<uint32>(), kName, false);
        EXPECT_TRUE(patch.strip_index_list.IsEmpty());
        EXPECT_EQ(std::vector<float32>(patch.vertices.begin(), patch.vertices.end()), vertices);
        EXPECT_EQ(std::vector<uint32>(patch.index_list.begin(), patch.index_list.end()), triangles);
    }
}

// The fixture captures the log so that the tests below can search its text.
class PatchStripsLog : public jxtest::log_fixture {};

TEST_F(PatchStripsLog, an_index_beyond_the_vertices_leaves_the_patch_without_strip)
{
    jxxglpatch patch = jxtest::grid_patch(5, 5);
    // The 5 x 5 grid has vertices 0 to 24, so 25 is just past the end. The expected message names
    // both the index and the count.
    patch.index_list[7] = 25;
    const std::vector<uint32> triangles(patch.index_list.begin(), patch.index_list.end());
    build_patch_strips(patch, kName, true);
    EXPECT_TRUE(patch.strip_index_list.IsEmpty());
    // A rejected patch keeps its triangle list as it was, including the bad index.
    EXPECT_EQ(std::vector<uint32>(patch.index_list.begin(), patch.index_list.end()), triangles);
    EXPECT_NE(log_text().find("geometry 'roof' -> (vertex index 25 beyond the 25 vertices: no strip)\n"),
              std::string::npos)
        << log_text();
}

TEST_F(PatchStripsLog, degenerate_triangles_are_reported_and_left_out)
{
    jxxglpatch patch = jxtest::grid_patch(6, 4);
    const auto before = jxtest::drawn_triangles(patch);
    // The first two corners repeat vertex 3, so this triangle has no area.
    const uint32 degenerate[3] = {3, 3, 7};
    patch.index_list.AppendRange(degenerate, 3);
    // The face count is raised to keep num_faces * 3 equal to the index count after the append.
    patch.num_faces += 1;
    build_patch_strips(patch, kName, false);
    ASSERT_FALSE(patch.strip_index_list.IsEmpty());
    patch.FreeIndexList();
    // Comparing with the triangles taken before the append shows that the strip draws every real
    // face and leaves the degenerate one out.
    EXPECT_EQ(jxtest::drawn_triangles(patch), before);
    EXPECT_NE(log_text().find("WARNING:  degenerate triangle for object 'roof'.\n"), std::string::npos) << log_text();
}

TEST_F(PatchStripsLog, a_patch_without_triangles_gets_no_strip)
{
    // Three vertices and an empty triangle list give zero faces.
    jxxglpatch patch = jxtest::indexed_patch({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    build_patch_strips(patch, kName, true);
    EXPECT_TRUE(patch.strip_index_list.IsEmpty());
    EXPECT_TRUE(patch.index_list.IsEmpty());
    EXPECT_EQ(patch.GetVertexCount(), 3u);
    EXPECT_NE(log_text().find("geometry 'roof' -> (strip v1 (3,0) -> ni=     0 -> nsi=     0 (UNABLE TO CREATE STRIP))\n"),
              std::string::npos)
        << log_text();
}

TEST_F(PatchStripsLog, verbose_reports_the_strip)
{
    // A 4 x 3 grid has 12 vertices and 6 quads, giving 12 triangles and 36 indices, which are the
    // numbers the report must show.
    jxxglpatch patch = jxtest::grid_patch(4, 3);
    build_patch_strips(patch, kName, true);
    ASSERT_FALSE(patch.strip_index_list.IsEmpty());
    const std::string want = "geometry 'roof' -> (verts=12  indices=36) -> (strip_indices=" +
                             std::to_string(patch.strip_index_list.Count()) + ")\n";
    EXPECT_NE(log_text().find(want), std::string::npos) << log_text();
}

}  // namespace
