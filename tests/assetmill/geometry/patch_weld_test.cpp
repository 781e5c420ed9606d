// Welding of a whole patch.
#include "geometry/patch_weld.h"

#include <gtest/gtest.h>

#include "assetmill/geometry/patch_fixtures.h"

using namespace jx;

namespace {

// The exporter's form of a patch: one vertex per face corner.
jxxglpatch unindexed(const jxxglpatch& indexed)
{
    // The output takes the fixture layout, so every vertex is 8 floats. Each index list entry i
    // copies the vertex it names and becomes index i.
    jxxglpatch patch;
    jxtest::set_fixture_layout(patch);
    for (uint64 i = 0; i < indexed.index_list.Count(); ++i) {
        patch.vertices.AppendRange(indexed.vertices.items + uint64(indexed.index_list[i]) * 8, 8);
        patch.index_list.Append(uint32(i));
    }
    patch.num_faces = indexed.num_faces;
    return patch;
}

// The 7 x 5 grid has 24 quads, giving 48 triangles and 144 corners. Welding must merge these back
// to the grid's 35 vertices with the same faces, windings and vertex values.
TEST(PatchWeld, welds_the_corners_of_an_exporter_patch)
{
    const jxxglpatch grid = jxtest::grid_patch(7, 5);
    jxxglpatch patch = unindexed(grid);
    // A strip present before welding must be discarded and its storage released, as the capacity
    // check below shows.
    patch.strip_index_list.AppendRange(std::vector<uint32>{0, 1, 2, 3}.data(), 4);
    weld_patch(patch);
    EXPECT_EQ(patch.GetVertexCount(), 35u);
    EXPECT_EQ(patch.num_faces, grid.num_faces);
    EXPECT_EQ(patch.index_list.Count(), 3u * patch.num_faces);
    EXPECT_TRUE(patch.strip_index_list.IsEmpty());
    EXPECT_EQ(patch.strip_index_list.Capacity(), 0u);
    EXPECT_EQ(jxtest::drawn_triangles(patch), jxtest::drawn_triangles(grid));
    EXPECT_EQ(jxtest::vertex_set(patch), jxtest::vertex_set(grid));
    EXPECT_EQ(patch.vf_size, 8);
}

TEST(PatchWeld, collapsed_triangles_leave_the_face_count)
{
    // The third corner lies 0.00005 from the first: the triangle collapses.
    jxxglpatch patch = jxtest::indexed_patch({{0, 0, 0}, {1, 0, 0}, {0.00005f, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 3});
    // Slot 6 holds u = x * 0.5, which is 0.000025 for this vertex. Zeroing it leaves the position
    // as the only difference from vertex 0, so the two weld. The merge leaves 3 vertices, and the
    // remaining triangle is renumbered 0, 1, 2.
    patch.vertices[2 * 8 + 6] = 0;  // the same texture coordinates as the first corner
    weld_patch(patch);
    EXPECT_EQ(patch.num_faces, 1u);
    EXPECT_EQ(patch.GetVertexCount(), 3u);
    EXPECT_EQ(std::vector<uint32>(patch.index_list.begin(), patch.index_list.end()), (std::vector<uint32>{0, 1, 2}));
}

TEST(PatchWeld, leaves_alone_what_it_cannot_weld)
{
    jxxglpatch patch = jxtest::indexed_patch({{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    patch.strip_index_list.Append(7);
    // Vertices 0 and 1 are identical, but with vf_size 0 nothing is welded: the 3 vertices of 8
    // floats (24) and the stray strip remain.
    patch.vf_size = 0;
    weld_patch(patch);
    EXPECT_EQ(patch.vertices.Count(), 24u);
    EXPECT_EQ(patch.num_faces, 1u);
    EXPECT_EQ(patch.strip_index_list.Count(), 1u);

    // An empty patch with its layout ends empty.
    jxxglpatch empty;
    jxtest::set_fixture_layout(empty);
    // The strip list is cleared even when there are no vertices to weld.
    empty.strip_index_list.Append(7);
    weld_patch(empty);
    EXPECT_TRUE(empty.vertices.IsEmpty());
    EXPECT_TRUE(empty.index_list.IsEmpty());
    EXPECT_TRUE(empty.strip_index_list.IsEmpty());
    EXPECT_EQ(empty.num_faces, 0u);
}

}  // namespace
