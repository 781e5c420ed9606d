// texture_value_test.cpp: type and target codes and names, level sizes and
// mip counts, the RGB widening of old files, and the reflected members of a
// texture file.
#include "jx/scene/texture_value.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>

#include <string>

#include "jx/reflect/member_descriptor.h"
#include "jx/reflect/property_file.h"
#include "jx/reflect/type_descriptor.h"

using namespace jx;

using namespace scene_test;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each case's byte count must match in both the 32- and 64-bit forms. For 6x5 under code 12, each
// side rounds up to 2 blocks of 4, and 64 bytes over four blocks is 16 a block. Codes 0, 1 and 2
// give 1, 2 and 4 bytes a pixel, so 5x3 is 15, 30 and 60.
TEST(texture_value, level_sizes_follow_the_type_table) {
    struct Case { uint32 w, h, type, want; };
    const Case kCases[] = {
        //  w    h   type  bytes
        {   6,   5,  12,   64  },   // four DXT5 blocks
        {   4,   4,  16,   32  },   // PVRTC 4 bpp at its 8x8 minimum
        {   4,   4,  18,   32  },   // PVRTC 2 bpp at its 16x8 minimum
        {   5,   3,   0,   15  },
        {   5,   3,   1,   30  },
        {   5,   3,   2,   60  },
        {   2,   2,   6,   64  },   // rgba 32f
        {   2,   2,   9,   32  },   // rgba 16f
        {   1,   1,  10,    8  },   // one DXT1 block
        {   9,   9,  15,  144  },   // nine RGTC2 blocks
        {  32,  16,  17,  256  },
        {   8,   8,  22,   64  },   // ETC2 RGBA
        {   3,   3,  27,   36  },   // basisu counts as RGBA pixels
        {   3,   3,  99,   36  },   // unknown codes too
    };
    for (const Case& c : kCases) {
        // The trace names the size and code of a failing case, since the loop otherwise reports
        // every case at the same line.
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " type " + std::to_string(c.type));
        EXPECT_EQ(jxtexture_level_size(c.w, c.h, c.type), c.want);
        EXPECT_EQ(jxtexture_level_size64(c.w, c.h, c.type), c.want);
    }
}

// A chain halves the larger side down to 1, so 256x64 has 9 levels (256 to 1) and 5x3 has 3. Code
// 21 ends after seven levels, 256 down to 4, while code 12 goes on to 1x1.
TEST(texture_value, mip_counts_and_chain_sizes) {
    EXPECT_EQ(jxtexture_mip_count(256, 64, 2), 9);
    EXPECT_EQ(jxtexture_mip_count(1, 1, 2), 1);
    EXPECT_EQ(jxtexture_mip_count(256, 256, 21), 7);
    EXPECT_EQ(jxtexture_mip_count(256, 256, 12), 9);
    EXPECT_EQ(jxtexture_mip_count(5, 3, 2), 3);  // 5x3, 2x1, 1x1
    // ETC chains keep level 0 even when the sides are under 4.
    for (int32 side : {1, 2, 3, 4}) {
        EXPECT_EQ(jxtexture_mip_count(side, side, 20), 1) << side;
        EXPECT_EQ(jxtexture_data_size(side, side, 20, true), 8u) << side;
    }
    // Each block is 8 bytes, so the three-level chain is 24 and level 0 alone, below, is 8.
    EXPECT_EQ(jxtexture_data_size(4, 4, 10, true), 24u);   // 4x4, 2x2, 1x1: one block each
    EXPECT_EQ(jxtexture_data_size(4, 4, 10, false), 8u);
    // 4x2 at 4 bytes a pixel is 32, then 2x1 is 8 and 1x1 is 4.
    EXPECT_EQ(jxtexture_data_size(4, 2, 2, true), 32u + 8u + 4u);
    EXPECT_EQ(jxtexture_data_size(16, 16, 22, true), 256u + 64u + 16u);  // 16x16, 8x8, 4x4
    // Sizes from files are checked in 64 bits, where the 32-bit form wraps.
    EXPECT_EQ(jxtexture_data_size64(65535, 65535, 2, false), 65535ull * 65535ull * 4ull);
    // 65535 squared times 4 is about 1.7e10, past 2^32; the full chain adds the smaller levels to
    // level 0, so it must come out larger than level 0 alone.
    EXPECT_GT(jxtexture_data_size64(65535, 65535, 2, true), jxtexture_data_size64(65535, 65535, 2, false));
}

TEST(texture_value, components_by_code) {
    // Code 27 and the unknown code 99 give 4 components, matching their RGBA pixel sizes in the
    // level table.
    EXPECT_EQ(jxtexture_components(27), 4u);
    EXPECT_EQ(jxtexture_components(24), 2u);
    EXPECT_EQ(jxtexture_components(99), 4u);
    EXPECT_EQ(jxtexture_components(10), 3u);
    EXPECT_EQ(jxtexture_components(14), 1u);
}

// Whatever the constructor's arguments, the type is 2 and the target 0, with the names of those
// codes. A move carries usercode and path and empties the source's path and type name. The mutex
// is not carried over: the new one starts unlocked.
TEST(texture_value, constructs_with_type_2_and_its_names) {
    jxtexturevalue value(7, 1, 0, 2.0f, 1, -3.0f, jxpath(jxstring_view("a/b.ttx")));
    EXPECT_EQ(value.type, 2u);
    EXPECT_EQ(value.target, 0u);
    EXPECT_EQ(value.type_name, jxstring_view("type_rgba"));
    EXPECT_EQ(value.target_name, jxstring_view("target_2d"));
    EXPECT_EQ(value.reserved2, -1);
    EXPECT_EQ(value.anisotropy, 0.0f);
    EXPECT_EQ(value.usercode, 7u);
    EXPECT_EQ(value.uvscale, 2.0f);

    jxtexturevalue moved(std::move(value));
    EXPECT_EQ(moved.usercode, 7u);
    EXPECT_EQ(moved.path, jxpath(jxstring_view("a/b.ttx")));
    EXPECT_TRUE(value.path.IsEmpty());
    EXPECT_TRUE(value.type_name.IsEmpty());
    EXPECT_TRUE(moved.mutex.try_lock());
    moved.mutex.unlock();
}

// Each code is turned into names, then both codes are overwritten with 99, so UpdateCodes must
// recover them from the names alone. Codes not marked read_back come back as 2 and leave an
// "unknown typename" line in that code's log folder, made fresh for each code.
TEST(texture_value, names_and_codes_round_trip_for_every_code_read_back) {
    for (uint32 code = 0; code < kTextureTypeCount; ++code) {
        scoped_log_folder folder;
        const bool read_back = kTextureTypes[code].read_back;
        for (uint32 target = 0; target < kTextureTargetCount; ++target) {
            jxtexturevalue value;
            value.type = code;
            value.target = target;
            value.UpdateNames();
            value.type = 99;
            value.target = 99;
            value.UpdateCodes();
            EXPECT_EQ(value.type, read_back ? code : 2u) << code;
            EXPECT_EQ(value.target, target);
        }
        EXPECT_EQ(contains(folder.Text(), "unknown typename"), !read_back) << code;
    }
    // A code outside the table keeps the old name.
    jxtexturevalue value;
    // 40 and 9 lie outside the tables, so UpdateNames leaves the names of a default-constructed
    // value in place.
    value.type = 40;
    value.target = 9;
    value.UpdateNames();
    EXPECT_EQ(value.type_name, jxstring_view("type_rgba"));
    EXPECT_EQ(value.target_name, jxstring_view("target_2d"));
}

// Older names map to their codes without a message. An unread, wrongly cased or empty type name
// gives code 2 and a log line naming it and the texture's path. An unknown target name gives
// target 0 and no log text at all.
TEST(texture_value, older_names_and_unknown_names) {
    struct Case { const char* name; uint32 code; bool message; };
    const Case kCases[] = {
        //  name                                code  message
        {   "type_alpha",                       0,    false },
        {   "type_1d_rgb_32f",                  5,    false },
        {   "type_1d_comp_s3tc_dxt5_rgba",      12,   false },
        {   "type_1d_comp_etc2_rgba",           22,   false },
        {   "type_1d_buffer",                   26,   false },
        {   "type_r_32f",                       2,    true  },   // written, never read back
        {   "TYPE_R",                           2,    true  },   // case matters
        {   "",                                 2,    true  },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        scoped_log_folder folder;
        jxtexturevalue value(0, 0, 0, 1.0f, 0, 0.0f, jxpath(jxstring_view("tex/stone.ttx")));
        value.type_name = string8u(c.name);
        value.target_name = string8u("target_nowhere");
        value.UpdateCodes();
        EXPECT_EQ(value.type, c.code);
        EXPECT_EQ(value.target, 0u);
        const std::string log = folder.Text();
        EXPECT_EQ(contains(log, std::string("(unknown typename '") + c.name + "' for texture 'tex/stone.ttx')"),
                  c.message)
            << log;
        EXPECT_FALSE(contains(log, "target_nowhere"));
    }
}

// type_rgb data is widened to 4 bytes a pixel with alpha 255, so six bytes become two pixels. A
// trailing part pixel is filled with zeros, so {9, 8} becomes {9, 8, 0, 255}. The type becomes 2
// while the name stays.
TEST(texture_value, rgb_data_becomes_rgba) {
    struct Case { std::vector<uint8> in; std::vector<uint8> want; };
    const Case kCases[] = {
        { {1, 2, 3, 4, 5, 6},          {1, 2, 3, 255, 4, 5, 6, 255} },
        { {},                          {} },
        { {1, 2, 3, 4},                {1, 2, 3, 255, 4, 0, 0, 255} },  // cut-short last pixel
        { {9, 8},                      {9, 8, 0, 255} },
    };
    for (const Case& c : kCases) {
        jxtexturevalue value;
        value.type_name = string8u("type_rgb");
        value.data.AppendRange(c.in.data(), c.in.size());
        value.UpdateCodes();
        EXPECT_EQ(value.type, 2u);
        EXPECT_EQ(value.type_name, jxstring_view("type_rgb"));  // names are not updated
        EXPECT_EQ(std::vector<uint8>(value.data.begin(), value.data.end()), c.want);
    }
}

// SetData takes the caller's list by swapping, so the 16 bytes of 7 move in and the caller gets
// back the value's old one-byte list. Code 12 names the type type_rgba_s3tc_dxt5.
TEST(texture_value, set_data_swaps_the_lists) {
    jxtexturevalue value;
    value.data.Append(uint8(1));
    jxlist<uint8> bytes(16, uint8(7));
    value.SetData(12, 0, 4, 4, 1, bytes, 1);
    EXPECT_EQ(value.data.Count(), 16u);
    ASSERT_EQ(bytes.Count(), 1u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(value.type_name, jxstring_view("type_rgba_s3tc_dxt5"));
    EXPECT_EQ(value.width, 4);
    EXPECT_EQ(value.nummipmap, 1);
}

// The reflected type lists exactly seven members in file order and creates no instance.
TEST(texture_value, reflects_the_members_of_a_texture_file_in_order) {
    const jxtype_descriptor* type = jxtexturevalue::GetType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->name, jxstring_view("jxtexturevalue"));
    EXPECT_EQ(type->CreateInstance(), nullptr);
    const char* kNames[] = {"type", "target", "width", "height", "depth", "nummipmap", "data"};
    ASSERT_EQ(type->members.Count(), 7u);
    for (uint64 i = 0; i < 7; ++i)
        EXPECT_EQ(std::string(type->members[i]->name.data, type->members[i]->name.length), kNames[i]) << i;
}

}  // namespace
