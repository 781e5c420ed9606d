// Exporter patches: the layout check that decides whether a patch can be
// read safely, and the slot, vertex and face attribute readers.

#include "jx/content/exporter/patch_impexp.h"

#include <gtest/gtest.h>

#include <functional>

#include "exporter_test_support.h"

using namespace jx;

namespace {

using exporter_test::triangle_patch;
using fault = jxxglpatch_impexp_fault;

// Each case applies its change to a fresh one-triangle patch, and CheckLayout must report the
// wanted fault. Slot, value and limit are compared only when a fault is wanted. An index fault
// gives the bad index and the count of whole vertices: with 23 values only 2 vertices fit, so
// index 2 fails with limit 2. A slot fault gives the offset and the size, so a normal moved to
// offset 6 reports 6 and 3. Face counts and a short face attribute list never fault.
TEST(patch_impexp, layout_check_finds_what_would_be_read_out_of_bounds)
{
    struct Case {
        const char* what;
        // The edit applied to the triangle before the check; an empty lambda leaves the valid
        // triangle as it is.
        std::function<void(jxxglpatch_impexp&)> change;
        fault want;
        // The slot CheckLayout names for a slot fault, and 0 for the other faults in these cases.
        uint32 slot;
        // The offending number: an index, an offset, or the vertex size (-8) for a vertex size
        // fault.
        int64 value;
        // The bound the value broke: the whole-vertex count for index faults, the slot size for
        // slot faults.
        int64 limit;
    };
    const Case kCases[] = {
        {"valid triangle", [](jxxglpatch_impexp&) {}, fault::none, 0, 0, 0},
        {"short face attributes", [](jxxglpatch_impexp& p) { p.face_attrib_list.Clear(); }, fault::none, 0, 0, 0},
        {"fewer faces than the indices hold", [](jxxglpatch_impexp& p) { p.num_faces = 0; }, fault::none, 0, 0, 0},
        {"trailing values", [](jxxglpatch_impexp& p) { p.vertex_list.Append(5.0); }, fault::none, 0, 0, 0},
        {"empty patch", [](jxxglpatch_impexp& p) { p = jxxglpatch_impexp(); }, fault::none, 0, 0, 0},
        {"vertices without faces",
         [](jxxglpatch_impexp& p) { p.num_faces = 0; p.index_list.Clear(); p.vertex_format_size = 0; },
         fault::none, 0, 0, 0},
        {"vertex size 0", [](jxxglpatch_impexp& p) { p.vertex_format_size = 0; }, fault::vertex_size, 0, 0, 0},
        {"negative vertex size", [](jxxglpatch_impexp& p) { p.vertex_format_size = -8; }, fault::vertex_size, 0, -8, 0},
        // The index list decides the triangles; the written count is not read.
        {"faces without indices", [](jxxglpatch_impexp& p) { p.index_list.Clear(); }, fault::none, 0, 0, 0},
        {"one face more than the indices hold", [](jxxglpatch_impexp& p) { p.num_faces = 2; }, fault::none, 0, 0, 0},
        {"huge face count", [](jxxglpatch_impexp& p) { p.num_faces = 0xFFFFFFFFu; }, fault::none, 0, 0, 0},
        {"index at the vertex count", [](jxxglpatch_impexp& p) { p.index_list.items[1] = 3; }, fault::index, 0, 3, 3},
        {"index beyond faces checked too", [](jxxglpatch_impexp& p) { p.index_list.Append(7); }, fault::index, 0, 7, 3},
        {"vertex list cut short", [](jxxglpatch_impexp& p) { p.vertex_list.RemoveLast(); }, fault::index, 0, 2, 2},
        {"normal past the vertex", [](jxxglpatch_impexp& p) { p.vertex_attrib_offset[1] = 6; }, fault::slot, 1, 6, 3},
        {"negative offset", [](jxxglpatch_impexp& p) { p.vertex_attrib_offset[4] = -1; }, fault::slot, 4, -1, 2},
        {"negative size", [](jxxglpatch_impexp& p) { p.vertex_attrib_size[7] = -2; }, fault::slot, 7, 0, -2},
        {"slot wider than the vertex", [](jxxglpatch_impexp& p) { p.vertex_attrib_size[6] = 9; }, fault::slot, 6, 0, 9},
        {"absent slot with any offset",
         [](jxxglpatch_impexp& p) { p.vertex_attrib_offset[2] = 1000; p.vertex_attrib_offset[3] = -5; },
         fault::none, 0, 0, 0},
        {"slot ending at the vertex end", [](jxxglpatch_impexp& p) { p.vertex_attrib_size[1] = 5; }, fault::none, 0, 0, 0},
    };
    // Every patch starts from the same valid triangle, so each case tests exactly one change.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxxglpatch_impexp patch = triangle_patch(0);
        c.change(patch);
        const jxxglpatch_impexp_check check = patch.CheckLayout();
        EXPECT_EQ(check.fault, c.want);
        if (c.want != fault::none) {
            EXPECT_EQ(check.slot, c.slot);
            EXPECT_EQ(check.value, c.value);
            EXPECT_EQ(check.limit, c.limit);
        }
    }
}

// HasAttribute(slot, floats) asks for at least floats values in the slot, and they must end inside
// the vertex of 8. Slot 5 holds 1 value at offset 7, which ends at 8, so asking 1 passes and
// asking 2 fails. Asking 0 values, a slot of size 0, or slot 8 (past kImpexpAttribSlots) is
// refused.
TEST(patch_impexp, attributes_are_readable_only_with_enough_values_inside_a_vertex)
{
    jxxglpatch_impexp patch = triangle_patch(0);
    // Size 0 must make the slot absent even though offset 0 would read the position values.
    patch.vertex_attrib_size[2] = 0;  // absent colour at offset 0, as files write it
    patch.vertex_attrib_offset[2] = 0;
    patch.vertex_attrib_size[5] = 1;  // one value where two are wanted
    patch.vertex_attrib_offset[5] = 7;
    struct Case { uint32 slot; uint32 floats; bool want; };
    const Case kCases[] = {
        {0, 3, true},
        {1, 3, true},
        {2, 1, false},  // size 0: the position is not read as a colour
        {4, 2, true},
        {4, 3, false},
        {5, 1, true},
        {5, 2, false},
        {1, 0, false},
        {8, 1, false},
    };
    // Each failing case is traced with its slot and value count.
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " floats " << c.floats);
        EXPECT_EQ(patch.HasAttribute(c.slot, c.floats), c.want);
    }
    // Offset 6 plus 3 values ends at 9, past the vertex size of 8, although the slot size of 3 is
    // enough.
    patch.vertex_attrib_offset[1] = 6;  // three values from 6 leave the vertex of 8
    EXPECT_FALSE(patch.HasAttribute(1, 3));
}

// GetVertexCount counts only whole vertices: 25 values / 8 gives 3, and a vertex size of 0 or
// below gives 0. GetFaceAttribute returns the stored entry, or 0 for any face past the list, up to
// the largest uint64.
TEST(patch_impexp, vertex_count_and_face_attributes_stay_inside_the_lists)
{
    jxxglpatch_impexp patch = triangle_patch(0);
    patch.vertex_list.Append(1.0);  // a value short of a fourth vertex
    EXPECT_EQ(patch.GetVertexCount(), 3u);
    patch.vertex_format_size = 0;
    EXPECT_EQ(patch.GetVertexCount(), 0u);
    patch.vertex_format_size = -3;
    EXPECT_EQ(patch.GetVertexCount(), 0u);

    patch.face_attrib_list.items[0] = 5;
    EXPECT_EQ(patch.GetFaceAttribute(0), 5u);
    EXPECT_EQ(patch.GetFaceAttribute(1), 0u);
    EXPECT_EQ(patch.GetFaceAttribute(~uint64(0)), 0u);
}

}  // namespace
