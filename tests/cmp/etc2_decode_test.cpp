// The ETC2 / EAC decoder the encoder tests rely on, checked against fixed
// blocks and against reference ETC1 data with its decoded pixels.
#include "jx/cmp/cmp_blocks.h"
#include "test_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> read_file(const std::string& path) { return jxtest_read_file(path); }

TEST(Etc2Decode, individual_block_of_known_pixels)
{
    // R1 = 15, R2 = 0, tables 0, flip 0, every index 0 (+2).
    const uint8_t block[8] = {0xF0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t rgba[64];
    cmp::decode_etc2_rgb_block(block, rgba);
    EXPECT_EQ(cmp::etc2_block_mode(block), cmp::Etc2Mode::individual);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p = rgba + 4 * (4 * y + x);
            EXPECT_EQ(p[0], x < 2 ? 255 : 2);
            EXPECT_EQ(p[1], 2);
            EXPECT_EQ(p[2], 2);
            EXPECT_EQ(p[3], 255);
        }
}

TEST(Etc2Decode, differential_block_without_deltas_ignores_flip)
{
    uint8_t a[8] = {0x80, 0x40, 0xC0, 0x4A, 0x13, 0x57, 0x9B, 0xDF};  // tables 2 and 2, diff 1, flip 0
    uint8_t b[8];
    std::copy(a, a + 8, b);
    b[3] |= 1;  // flip 1
    uint8_t pa[64], pb[64];
    cmp::decode_etc2_rgb_block(a, pa);
    cmp::decode_etc2_rgb_block(b, pb);
    EXPECT_EQ(cmp::etc2_block_mode(a), cmp::Etc2Mode::differential);
    EXPECT_EQ(std::vector<uint8_t>(pa, pa + 64), std::vector<uint8_t>(pb, pb + 64));
}

TEST(Etc2Decode, eac_constant_blocks)
{
    struct Case {
        uint8_t block[8];
        uint8_t alpha;
    };
    const Case kCases[] = {
        {{0xFF, 0x1D, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24}, 255},
        {{0x00, 0x1D, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24}, 0},
    };
    for (const Case& c : kCases) {
        uint8_t rgba[64] = {};
        cmp::decode_eac_alpha_block(c.block, rgba);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(rgba[4 * i + 3], c.alpha);
    }
}

TEST(Etc2Decode, eac_index_order_is_column_by_column)
{
    // Base 100, multiplier 2, table 0; pixel (0,0) index 7 (+14 -> 128),
    // pixel (0,1) index 4 (+2 -> 104), every other pixel index 0 (-3 -> 94).
    const uint8_t block[8] = {100, 0x20, 0xF0, 0x00, 0, 0, 0, 0};
    uint8_t rgba[64] = {};
    cmp::decode_eac_alpha_block(block, rgba);
    EXPECT_EQ(rgba[4 * 0 + 3], 128);
    EXPECT_EQ(rgba[4 * 4 + 3], 104);  // x 0, y 1
    EXPECT_EQ(rgba[4 * 1 + 3], 94);   // x 1, y 0
}

// Builds a block from (high bit, width, value) fields of the big-endian
// 64-bit block value.
struct Field {
    int high, width;
    uint64_t value;
};

std::vector<uint8_t> build(std::initializer_list<Field> fields)
{
    uint64_t v = 0;
    for (const Field& f : fields)
        v |= f.value << (f.high - f.width + 1);
    std::vector<uint8_t> out(8);
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(v >> (56 - 8 * i));
    return out;
}

TEST(Etc2Decode, t_h_and_planar_blocks_from_their_fields)
{
    uint8_t rgba[64];
    // T: R field 0b11111 + dR 0b010 overflows. C1 = (0b1110 from bits 60..59
    // and 57..56, G1 2, B1 3), C2 = (4, 5, 6), distance index 0b011 -> 16.
    // Pixel (0,0) index 0 (C1), pixel (1,0) index 1 (C2 + d), pixel (0,1)
    // index 3 (C2 - d), the rest index 2 (C2).
    const std::vector<uint8_t> t = build({{63, 3, 7}, {60, 2, 3}, {58, 1, 0}, {57, 2, 2}, {55, 4, 2},
                                          {51, 4, 3}, {47, 4, 4}, {43, 4, 5}, {39, 4, 6}, {35, 2, 1},
                                          {33, 1, 1}, {32, 1, 1},
                                          // msb bits 16+i, lsb bits i; i = 4x + y
                                          {16 + 0, 1, 0}, {0, 1, 0}, {16 + 4, 1, 0}, {4, 1, 1},
                                          {16 + 1, 1, 1}, {1, 1, 1}});
    ASSERT_EQ(cmp::etc2_block_mode(t.data()), cmp::Etc2Mode::t);
    cmp::decode_etc2_rgb_block(t.data(), rgba);
    // Pixels other than the three named have index 0 too (msb 0, lsb 0) = C1.
    EXPECT_EQ(rgba[0], 0xEE); EXPECT_EQ(rgba[1], 0x22); EXPECT_EQ(rgba[2], 0x33);
    EXPECT_EQ(rgba[4], 0x44 + 16); EXPECT_EQ(rgba[5], 0x55 + 16); EXPECT_EQ(rgba[6], 0x66 + 16);
    EXPECT_EQ(rgba[16], 0x44 - 16); EXPECT_EQ(rgba[17], 0x55 - 16); EXPECT_EQ(rgba[18], 0x66 - 16);

    // H: R 0b0xxxx stays in range (R1 = 9 at 62..59, G1 high bits 0b001
    // as dR = +1); G field 0b000 + c, dG sign 1 overflows below 0.
    // C1 = (9, 2, 5), C2 = (1, 2, 3): C1 > C2, so the distance index low bit
    // is 1; bits 34, 32 = 1, 0 -> index 0b101 -> 32. All pixels index 1 (C1 - d).
    const std::vector<uint8_t> h = build({{63, 1, 0}, {62, 4, 9}, {58, 3, 1}, {55, 3, 0}, {52, 1, 0},
                                          {51, 1, 0}, {50, 1, 1}, {49, 3, 5}, {46, 4, 1}, {42, 3, 1},
                                          {39, 1, 0}, {38, 4, 3}, {34, 1, 1}, {33, 1, 1}, {32, 1, 0},
                                          {15, 16, 0xFFFF}});
    ASSERT_EQ(cmp::etc2_block_mode(h.data()), cmp::Etc2Mode::h);
    cmp::decode_etc2_rgb_block(h.data(), rgba);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(rgba[4 * i + 0], 0x99 - 32);
        EXPECT_EQ(rgba[4 * i + 1], 0x22 - 32);
        EXPECT_EQ(rgba[4 * i + 2], 0x55 - 32);
    }

    // Planar: O = (32, 64, 16) -> widened (130, 129, 65); H = V = O except
    // RH = 48 (widened 195): red grows by (195 - 130) / 4 per column.
    const std::vector<uint8_t> p = build({{63, 1, 0}, {62, 6, 32}, {56, 1, 1}, {55, 1, 0}, {54, 6, 0},
                                          {48, 1, 0}, {47, 3, 0}, {44, 2, 2}, {42, 1, 1}, {41, 3, 0},
                                          {38, 5, 48 >> 1}, {33, 1, 1}, {32, 1, 0}, {31, 7, 64},
                                          {24, 6, 16}, {18, 6, 32}, {12, 7, 64}, {5, 6, 16}});
    ASSERT_EQ(cmp::etc2_block_mode(p.data()), cmp::Etc2Mode::planar);
    cmp::decode_etc2_rgb_block(p.data(), rgba);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* q = rgba + 4 * (4 * y + x);
            EXPECT_EQ(q[0], (x * (195 - 130) + 4 * 130 + 2) >> 2);
            EXPECT_EQ(q[1], 129);
            EXPECT_EQ(q[2], 65);
        }
}

// The reference ETC1 levels decode exactly to the reference pixels; the RGB
// half of the reference ETC2 RGBA levels holds the same colour blocks.
TEST(Etc2Decode, matches_reference_levels)
{
    const std::string dir = jxtest_data_path("basis/");
    struct Level {
        const char* name;
        uint32_t width, height;
    };
    const Level kLevels[] = {
        {"grad64.L0", 64, 64},          {"noise100x60a.L0", 100, 60},  {"noise100x60am.L1", 50, 30},
        {"odd5x3a.L0", 5, 3},           {"odd5x3a.L1", 2, 1},           {"smooth256x128a.L0", 256, 128},
        {"grey48x40.L0", 48, 40},       {"flat96x32m.L0", 96, 32},      {"px1.L0", 1, 1},
    };
    for (const Level& level : kLevels) {
        SCOPED_TRACE(level.name);
        const std::vector<uint8_t> etc1 = read_file(dir + level.name + ".etc1");
        const std::vector<uint8_t> etc2 = read_file(dir + level.name + ".etc2");
        const std::vector<uint8_t> want = read_file(dir + level.name + ".rgba");
        const uint32_t bw = (level.width + 3) / 4, bh = (level.height + 3) / 4;
        ASSERT_EQ(etc1.size(), size_t(bw) * bh * 8);
        ASSERT_EQ(etc2.size(), size_t(bw) * bh * 16);
        ASSERT_EQ(want.size(), size_t(level.width) * level.height * 4);
        for (uint32_t by = 0; by < bh; ++by)
            for (uint32_t bx = 0; bx < bw; ++bx) {
                const size_t b = size_t(by) * bw + bx;
                uint8_t from1[64], from2[64];
                cmp::decode_etc2_rgb_block(etc1.data() + b * 8, from1);
                cmp::decode_etc2_rgb_block(etc2.data() + b * 16 + 8, from2);
                cmp::decode_eac_alpha_block(etc2.data() + b * 16, from2);
                for (uint32_t y = 0; y < 4; ++y)
                    for (uint32_t x = 0; x < 4; ++x) {
                        const uint32_t px = bx * 4 + x, py = by * 4 + y;
                        if (px >= level.width || py >= level.height)
                            continue;
                        const uint8_t* w = want.data() + (size_t(py) * level.width + px) * 4;
                        const int p = 4 * (4 * int(y) + int(x));
                        for (int k = 0; k < 3; ++k) {
                            ASSERT_EQ(from1[p + k], w[k]) << px << "," << py;
                            ASSERT_EQ(from2[p + k], w[k]) << px << "," << py;
                        }
                        ASSERT_NEAR(from2[p + 3], w[3], 8) << px << "," << py;
                    }
            }
    }
}

}  // namespace
