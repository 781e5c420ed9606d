// A patch's attribute slots: the vertex format built from them, adding and
// removing attributes, reading and writing single vertex attributes.

#include <gtest/gtest.h>

#include <vector>

#include "jx/scene/patch.h"

using namespace jx;

namespace {

struct slot_layout {
    int32 slot;
    int32 size;
    int32 offset;
};

// A patch of n vertices with these slots; vertex v's float i is v*100 + i.
jxxglpatch make_patch(int32 vf_size, std::initializer_list<slot_layout> slots, uint32 n)
{
    // Slots left out of the list keep the patch's default size and offset. The fill v*100 + i lets
    // a test read the vertex and float index off a value: vertex 1, float 6 holds 106.
    jxxglpatch p;
    p.vf_size = vf_size;
    for (const slot_layout& s : slots) {
        p.vertex_attrib_size[s.slot] = s.size;
        p.vertex_attrib_offset[s.slot] = s.offset;
    }
    for (uint32 v = 0; v < n; ++v) {
        for (int32 i = 0; i < vf_size; ++i)
            p.vertices.Append(float32(v * 100 + i));
    }
    return p;
}

// Position (3 at 0), normal (3 at 3), colour (4 at 6), texture coordinates (2 at 10).
jxxglpatch full_patch(uint32 n = 2)
{
    // The four slots sum to 3+3+4+2 = 12 floats with no gap, which matches vf_size 12. Slot 3 is
    // absent.
    return make_patch(12, {{0, 3, 0}, {1, 3, 3}, {2, 4, 6}, {4, 2, 10}}, n);
}

std::vector<float32> vertex(const jxxglpatch& p, uint32 v)
{
    // Copies the vf_size floats that start at v*vf_size. There is no bounds check, so v must be
    // below the vertex count.
    return std::vector<float32>(p.vertices.items + v * p.vf_size, p.vertices.items + (v + 1) * p.vf_size);
}

TEST(vertex_format, packs_the_present_slots_in_offset_order)
{
    const jxxglpatch p = full_patch();
    const jxxglvertex_format& f = p.GetVertexFormat();
    EXPECT_EQ(f.count, 4u);
    // 12 floats of 4 bytes each.
    EXPECT_EQ(f.stride, 48u);
    EXPECT_EQ(f.mask, 0x17u);
    EXPECT_EQ(f.packed, 0x4800583C30ull);
    const uint32 expected[4] = {0x00030500, 0x0C030501, 0x18040502, 0x28020504};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.descriptors[i], expected[i]) << i;
    EXPECT_EQ(f.descriptors[4], kVertexDescriptorDefault);  // unused descriptors keep their value
}

TEST(vertex_format, byte_offsets_follow_the_sorted_order_not_the_float_offsets)
{
    // Texture coordinates first, then position, a gap, colour, normal.
    const jxxglpatch p = make_patch(16, {{4, 2, 0}, {0, 3, 2}, {2, 4, 7}, {1, 3, 12}}, 1);
    const jxxglvertex_format& f = p.GetVertexFormat();
    EXPECT_EQ(f.count, 4u);
    const uint32 expected[4] = {0x00020504, 0x08030500, 0x14040502, 0x24030501};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.descriptors[i], expected[i]) << i;
    // The stride is 48 even though vf_size is 16. It counts only the floats of the present slots,
    // 2+3+4+3 = 12, times 4 bytes, so the unused floats are left out.
    EXPECT_EQ(f.stride, 48u);
    // slot 4: 2*16 + 0; slot 0: 3*16 + 8; slot 2: 4*16 + 20; slot 1: 3*16 + 36.
    EXPECT_EQ(f.packed, (0x20ull << 32) | (0x54ull << 16) | (0x54ull << 8) | 0x38ull);
}

TEST(vertex_format, component_byte_sizes_by_type)
{
    // Each case holds a type id, a component count and the byte size expected for that pair. Type
    // 8 gives 0 bytes.
    struct Case { uint32 type, components, bytes; };
    const Case kCases[] = {
        {0, 3, 3}, {1, 3, 6}, {2, 2, 4}, {3, 1, 2}, {4, 4, 8}, {5, 3, 12}, {6, 2, 4}, {7, 4, 4}, {8, 4, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(jxvertex_attribute_bytes(c.type, c.components), c.bytes) << c.type;
}

TEST(vertex_format, a_patch_without_attributes_builds_an_empty_format_every_time)
{
    jxxglpatch p;
    // A default patch's format already has stride 0 and preset descriptors before any build.
    EXPECT_EQ(p.vertex_format.stride, 0u);
    EXPECT_EQ(p.vertex_format.descriptors[7], 0x00030500u);
    const jxxglvertex_format& f = p.GetVertexFormat();
    EXPECT_EQ(f.count, 0u);
    EXPECT_EQ(f.stride, 0u);
    // The format is a cache: a slot set afterwards shows only after a reset.
    p.vertex_attrib_offset[0] = 0;
    p.vertex_attrib_size[0] = 3;
    EXPECT_EQ(p.GetVertexFormat().stride, 12u);  // stride was 0, so it is built again
    p.vertex_attrib_offset[1] = 3;
    p.vertex_attrib_size[1] = 3;
    EXPECT_EQ(p.GetVertexFormat().stride, 12u);  // stale
    p.vertex_format.Reset();
    EXPECT_EQ(p.GetVertexFormat().stride, 24u);
}

TEST(patch_attributes, add_appends_zeros_to_every_vertex)
{
    // Adding a slot places it at the old vf_size, so slot 5 lands at 12 and vf_size becomes 14.
    // Each of the 2 vertices gains two zeros: count and capacity are both 2*14 = 28. The format's
    // stride becomes 14*4 = 56.
    jxxglpatch p = full_patch(2);
    const std::vector<float32> before1 = vertex(p, 1);
    EXPECT_TRUE(p.AddVertexAttribute(5, 2));
    EXPECT_EQ(p.vf_size, 14);
    EXPECT_EQ(p.vertex_attrib_offset[5], 12);
    EXPECT_EQ(p.vertex_attrib_size[5], 2);
    EXPECT_EQ(p.vertices.count, 28u);
    EXPECT_EQ(p.vertices.capacity, 28u);
    std::vector<float32> want = before1;
    want.push_back(0);
    want.push_back(0);
    EXPECT_EQ(vertex(p, 1), want);
    EXPECT_EQ(p.GetVertexFormat().count, 5u);
    EXPECT_EQ(p.GetVertexFormat().stride, 56u);
    // A slot that is already present is refused, and vf_size stays the same.
    EXPECT_FALSE(p.AddVertexAttribute(5, 2));
    EXPECT_EQ(p.vf_size, 14);
}

TEST(patch_attributes, add_with_an_invalid_component_count_leaves_the_slot_absent)
{
    // A size of 0 still records the offset 12 but leaves the size at 0. The slot stays absent, so
    // a later add of slot 6 succeeds: size 5 is treated the same way, and size 1 finally grows
    // vf_size from 12 to 13.
    jxxglpatch p = full_patch(2);
    EXPECT_TRUE(p.AddVertexAttribute(6, 0));
    EXPECT_EQ(p.vertex_attrib_offset[6], 12);
    EXPECT_EQ(p.vertex_attrib_size[6], 0);
    EXPECT_FALSE(p.HasVertexAttribute(6));
    EXPECT_EQ(p.vf_size, 12);
    EXPECT_EQ(p.vertices.count, 24u);
    EXPECT_TRUE(p.AddVertexAttribute(6, 5));  // five is not a count either
    EXPECT_TRUE(p.AddVertexAttribute(6, 1));  // still absent, so it can be added
    EXPECT_EQ(p.vf_size, 13);
}

TEST(patch_attributes, add_builds_a_layout_on_an_empty_patch)
{
    // On an empty patch the offsets accumulate from 0: slot 0 gets 0 and slot 4 gets 3. No floats
    // are appended because there are no vertices, and the stride is 5*4 = 20.
    jxxglpatch p;
    EXPECT_TRUE(p.AddVertexAttribute(0, 3));
    EXPECT_TRUE(p.AddVertexAttribute(4, 2));
    EXPECT_EQ(p.vf_size, 5);
    EXPECT_EQ(p.vertex_attrib_offset[4], 3);
    EXPECT_EQ(p.vertices.count, 0u);
    EXPECT_EQ(p.GetVertexFormat().stride, 20u);
}

TEST(patch_attributes, unsound_patches_are_refused_untouched)
{
    struct Case {
        const char* what;
        int32 vf_size;
        uint32 floats;
        uint8 slot;
    };
    const Case kCases[] = {
        {"floats without a vertex size", 0, 6, 1},
        {"negative vertex size", -3, 6, 1},
        {"slot beyond the eighth", 3, 6, 8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxxglpatch p;
        p.vf_size = c.vf_size;
        for (uint32 i = 0; i < c.floats; ++i)
            p.vertices.Append(float32(i));
        EXPECT_FALSE(p.AddVertexAttribute(c.slot, 2));
        EXPECT_EQ(p.vertices.count, c.floats);
        EXPECT_EQ(p.vf_size, c.vf_size);
        // The vertex count is floats / vf_size when vf_size is positive and 0 otherwise. The
        // slot-8 case gives 6/3 = 2, and the other two cases give 0.
        EXPECT_EQ(p.GetVertexCount(), 0u + (c.vf_size > 0 ? c.floats / uint32(c.vf_size) : 0u));
    }
}

TEST(patch_attributes, remove_takes_the_floats_out_and_moves_later_slots)
{
    // Removing colour (4 floats at 6) shrinks vf_size from 12 to 8. Slot 4 moves from 10 to 6,
    // while slot 1 at 3 lies before the removed range and stays put. Vertex 1 keeps 100..105 and
    // 110..111, and the capacity shrinks to 2*8 = 16.
    jxxglpatch p = full_patch(2);
    EXPECT_TRUE(p.RemoveVertexAttribute(2));
    EXPECT_EQ(p.vf_size, 8);
    EXPECT_EQ(p.vertex_attrib_offset[2], -1);
    EXPECT_EQ(p.vertex_attrib_size[2], 0);
    EXPECT_EQ(p.vertex_attrib_offset[4], 6);
    EXPECT_EQ(p.vertex_attrib_offset[1], 3);
    EXPECT_EQ(vertex(p, 1), (std::vector<float32>{100, 101, 102, 103, 104, 105, 110, 111}));
    EXPECT_EQ(p.vertices.capacity, 16u);
    EXPECT_EQ(p.GetVertexFormat().count, 3u);
    EXPECT_EQ(p.GetVertexFormat().stride, 32u);
    // Removing it again fails because the slot is absent, and slot 9 is out of range.
    EXPECT_FALSE(p.RemoveVertexAttribute(2));
    EXPECT_FALSE(p.RemoveVertexAttribute(9));
}

TEST(patch_attributes, remove_refuses_a_slot_reaching_past_the_vertex)
{
    // Slot 2 covers floats 2..5, past vf_size 4, so its removal is refused. Removing slot 0 then
    // leaves 4-3 = 1 float per vertex, so 3 floats in total.
    jxxglpatch p = make_patch(4, {{0, 3, 0}, {2, 4, 2}}, 3);
    EXPECT_FALSE(p.RemoveVertexAttribute(2));
    EXPECT_EQ(p.vf_size, 4);
    EXPECT_EQ(p.vertices.count, 12u);
    EXPECT_TRUE(p.RemoveVertexAttribute(0));
    EXPECT_EQ(p.vf_size, 1);
    EXPECT_EQ(p.vertices.count, 3u);
}

TEST(patch_attributes, positions_and_colours)
{
    // With three vertices, vertex 2's position is floats 0..2, which hold 200..202. Vertex 1's
    // colour is floats 6..9, which hold 106..109.
    const jxxglpatch p = full_patch(3);
    const vector3_float32 pos = p.GetVertexPosition(2);
    EXPECT_EQ(pos.x, 200);
    EXPECT_EQ(pos.z, 202);
    const vector4_float32 c = p.GetVertexColor(1);
    EXPECT_EQ(c.x, 106);
    EXPECT_EQ(c.w, 109);

    struct Case {
        int32 size;
        int32 offset;
        vector4_float32 want;
    };
    // A colour of 1 to 3 floats fills the missing components, alpha included, with 0. An absent
    // colour, or one that reaches past the vertex (3+4 = 7 > 6), reads as (0, 0, 0, 1).
    const Case kCases[] = {
        {0, -1, {0, 0, 0, 1}},    // no colour
        {0, 1, {0, 0, 0, 1}},     // an offset but no size
        {1, 1, {101, 0, 0, 0}},
        {2, 1, {101, 102, 0, 0}},
        {3, 1, {101, 102, 103, 0}},  // alpha 0, not 1
        {4, 1, {101, 102, 103, 104}},
        {4, 3, {0, 0, 0, 1}},     // reaches past the vertex
    };
    for (const Case& k : kCases) {
        // The trace label is size*10 + offset, so size 4 at offset 1 shows as 41.
        SCOPED_TRACE(k.size * 10 + k.offset);
        const jxxglpatch q = make_patch(6, {{2, k.size, k.offset}}, 2);
        const vector4_float32 got = q.GetVertexColor(1);
        EXPECT_EQ(got.x, k.want.x);
        EXPECT_EQ(got.y, k.want.y);
        EXPECT_EQ(got.z, k.want.z);
        EXPECT_EQ(got.w, k.want.w);
    }
}

TEST(patch_attributes, reads_outside_the_vertices_give_neutral_values)
{
    // These reads return neutral values instead of failing: a position of 0, and a colour with
    // alpha 1.
    const jxxglpatch p = full_patch(2);
    EXPECT_EQ(p.GetVertexPosition(2).x, 0);  // beyond the count
    EXPECT_EQ(p.GetVertexColor(2).w, 1);
    const jxxglpatch no_position = make_patch(3, {{1, 3, 0}}, 2);
    EXPECT_FALSE(no_position.HasPositions());
    EXPECT_EQ(no_position.GetVertexPosition(1).x, 0);
    // A position at float 2 needs floats 2..4, but vf_size is 4, so HasPositions is false and the
    // read gives 0.
    const jxxglpatch misfit = make_patch(4, {{0, 3, 2}}, 2);
    EXPECT_FALSE(misfit.HasPositions());
    EXPECT_EQ(misfit.GetVertexPosition(1).z, 0);
    const jxxglpatch short_position = make_patch(4, {{0, 1, 0}}, 2);  // one float: no position
    EXPECT_FALSE(short_position.HasPositions());
    EXPECT_EQ(short_position.GetVertexPosition(1).x, 0);
    // With vf_size 0 the count is 0, and no division by zero is done.
    const jxxglpatch zero_size = make_patch(0, {{0, 3, 0}}, 0);
    EXPECT_EQ(zero_size.GetVertexCount(), 0u);
}

TEST(patch_attributes, writers_of_slots_3_and_5)
{
    jxxglpatch p = full_patch(2);
    const float32 weights[2] = {7, 8};
    // Slot 3 is absent, so the write is ignored and vertex 1 still matches a fresh full_patch.
    p.SetVertexAttribute<3>(1, weights);  // slot 3 absent: nothing
    EXPECT_EQ(vertex(p, 1), vertex(full_patch(2), 1));
    // The two adds grow vf_size from 12 to 14 and then 15. Slot 3 sits at floats 12..13 and slot 5
    // at float 14, giving 2*15 = 30 floats in total.
    ASSERT_TRUE(p.AddVertexAttribute(3, 2));
    ASSERT_TRUE(p.AddVertexAttribute(5, 1));
    p.SetVertexAttribute<3>(1, weights);
    const float32 five = 9;
    p.SetVertexAttribute<5>(0, &five);
    // Vertex 2 does not exist among the two vertices, so the write is dropped and the count stays
    // at 30.
    p.SetVertexAttribute<5>(2, &five);  // beyond the count: nothing
    EXPECT_EQ(vertex(p, 1)[12], 7);
    EXPECT_EQ(vertex(p, 1)[13], 8);
    EXPECT_EQ(vertex(p, 1)[14], 0);
    EXPECT_EQ(vertex(p, 0)[14], 9);
    EXPECT_EQ(p.vertices.count, 30u);
}

TEST(patch_attributes, flipping_v_twice_restores_it)
{
    // Texture coordinates sit at float 3, so v is float 4 of each 5-float vertex: items[4] belongs
    // to vertex 0 and items[9] to vertex 1. The flip maps v to 1 - v, so 0.25 becomes 0.75 and 1
    // becomes 0. Applying it twice restores the values.
    jxxglpatch p = make_patch(5, {{0, 3, 0}, {4, 2, 3}}, 2);
    p.vertices.items[4] = 0.25f;
    p.vertices.items[9] = 1.0f;
    p.FlipTexCoord0V();
    EXPECT_EQ(p.vertices.items[4], 0.75f);
    EXPECT_EQ(p.vertices.items[9], 0.0f);
    EXPECT_EQ(p.vertices.items[3], 3.0f);  // u untouched
    p.FlipTexCoord0V();
    EXPECT_EQ(p.vertices.items[4], 0.25f);
    EXPECT_EQ(p.vertices.items[9], 1.0f);

    // A one-component texture slot has no v, so nothing changes.
    jxxglpatch one = make_patch(4, {{0, 3, 0}, {4, 1, 3}}, 2);
    one.FlipTexCoord0V();
    EXPECT_EQ(vertex(one, 1), (std::vector<float32>{100, 101, 102, 103}));
    // v would be float 4, one past vf_size 4, so the flip is skipped for every vertex.
    jxxglpatch past = make_patch(4, {{4, 2, 3}}, 2);  // v would lie in the next vertex
    past.FlipTexCoord0V();
    EXPECT_EQ(vertex(past, 0), (std::vector<float32>{0, 1, 2, 3}));
}

}  // namespace
