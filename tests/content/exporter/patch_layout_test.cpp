// The vertex layout check of exporter patches, with and without the vertex
// values it is read from.

#include "jx/content/exporter/patch_layout.h"

#include <gtest/gtest.h>

using namespace jx;

namespace {

using fault = jxxglpatch_impexp_fault;

// jxcheck_vertex_layout checks the slots against the vertex size and, when given a value count,
// that at least one whole vertex is present. A values fault reports the vertex size and the count:
// 7 values for a vertex of 8 gives 8 and 7. With vertex size 2^31 - 1 the slots fit, but 24 values
// cannot hold one vertex. With a vertex of 6, texture coordinates at 6 of size 2 fault with value
// 6 and limit 2.
TEST(patch_layout, a_layout_must_fit_a_vertex_and_the_values_must_hold_one)
{
    // Position (3 at 0), normal (3 at 3), texture coordinates (2 at 6).
    const int32 sizes[kImpexpAttribSlots] = {3, 3, 0, 0, 2, 0, 0, 0};
    // The absent slots carry offset -1; with size 0 they are not checked, so no case faults on
    // them.
    const int32 offsets[kImpexpAttribSlots] = {0, 3, -1, -1, 6, -1, -1, -1};
    // Normal slot of 2^31 - 1 values at offset 3; the fault reports the offset 3 and the full size
    // as the limit.
    const int32 wide_normal[kImpexpAttribSlots] = {3, 0x7fffffff, 0, 0, 2, 0, 0, 0};
    struct Case {
        const char* what;
        int32 vertex_size;
        const int32* sizes;
        uint64 values;
        fault want;
        uint32 slot;
        int64 value;
        int64 limit;
    };
    const Case kCases[] = {
        // what                          size         sizes        values  want                slot  value        limit
        {  "one vertex",                 8,           sizes,       8,      fault::none,        0,    0,           0          },
        {  "a partial vertex after it",  8,           sizes,       13,     fault::none,        0,    0,           0          },
        {  "one value short",            8,           sizes,       7,      fault::values,      0,    8,           7          },
        {  "no values",                  8,           sizes,       0,      fault::values,      0,    8,           0          },
        {  "largest vertex size",        0x7fffffff,  sizes,       24,     fault::values,      0,    0x7fffffff,  24         },
        {  "vertex size 0",              0,           sizes,       24,     fault::vertex_size, 0,    0,           0          },
        {  "slot past a vertex of 6",    6,           sizes,       24,     fault::slot,        4,    6,           2          },
        {  "slot of 2^31 - 1 values",    8,           wide_normal, 24,     fault::slot,        1,    3,           0x7fffffff },
    };
    // All four fields are compared in every case, so a passing check must leave slot, value and
    // limit at 0.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The vertex value count goes in as the fourth argument.
        const jxxglpatch_impexp_check check = jxcheck_vertex_layout(c.vertex_size, c.sizes, offsets, c.values);
        EXPECT_EQ(check.fault, c.want);
        EXPECT_EQ(check.slot, c.slot);
        EXPECT_EQ(check.value, c.value);
        EXPECT_EQ(check.limit, c.limit);
        // Without the values only the layout counts.
        const fault layout_alone = c.want == fault::values ? fault::none : c.want;
        // Without a value count, a values fault becomes none, and every other fault stays the
        // same.
        EXPECT_EQ(jxcheck_vertex_layout(c.vertex_size, c.sizes, offsets).fault, layout_alone);
    }
}

}  // namespace
