// The legacy texture and DDS readers over bytes: block flips, every level of
// every size turned upside down, level walks, alpha removal, and the
// refusal of every malformed header, size and length without over-reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jx/scene/s3tc_decode.h"
#include "texture/texture_readers.h"
#include "texture_test_support.h"

using namespace jx;

namespace {

using jxtest::bytes;
using jxtest::make_blocks;
using jxtest::make_dds;
using jxtest::make_legacy;
using jxtest::put32;

bytes data_of(const jxtexture& t)
{
    const jxlist<uint8>& d = t.GetData();
    return bytes(d.items, d.items + d.count);
}

texture_read_result read_dds(const bytes& file, bool remove_alpha = false)
{
    return read_dds_texture_bytes(file.data(), file.size(), remove_alpha);
}

texture_read_result read_legacy(const bytes& file)
{
    return read_legacy_texture_bytes(file.data(), file.size(), jxpath::FromUtf8("old.jxt", 7));
}

bytes flip_rows(const bytes& rgba, uint32_t w, uint32_t h)
{
    bytes out(rgba.size());
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(out.data() + size_t(y) * w * 4, rgba.data() + size_t(h - 1 - y) * w * 4, size_t(w) * 4);
    return out;
}

TEST(block_flips, mirror_the_rows_of_each_block)
{
    bytes dxt1 = {1, 2, 3, 4, 10, 11, 12, 13, 5, 6, 7, 8, 20, 21, 22, 23};
    flip_dxt1_blocks(dxt1.data(), 2);
    EXPECT_EQ(dxt1, (bytes{1, 2, 3, 4, 13, 12, 11, 10, 5, 6, 7, 8, 23, 22, 21, 20}));

    bytes dxt3 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    flip_dxt3_blocks(dxt3.data(), 1);
    EXPECT_EQ(dxt3, (bytes{6, 7, 4, 5, 2, 3, 0, 1, 8, 9, 10, 11, 15, 14, 13, 12}));

    // DXT5: alpha rows of 12 bits 0xABC, 0xDEF, 0x123, 0x456 (row 0 lowest).
    const uint64_t rows = 0xABCull | 0xDEFull << 12 | 0x123ull << 24 | 0x456ull << 36;
    bytes dxt5 = {0xE0, 0xE1, 0, 0, 0, 0, 0, 0, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int j = 0; j < 6; ++j)
        dxt5[2 + j] = uint8_t(rows >> (8 * j));
    flip_dxt5_blocks(dxt5.data(), 1);
    uint64_t flipped = 0;
    for (int j = 0; j < 6; ++j)
        flipped |= uint64_t(dxt5[2 + j]) << (8 * j);
    EXPECT_EQ(flipped, 0x456ull | 0x123ull << 12 | 0xDEFull << 24 | 0xABCull << 36);
    EXPECT_EQ(dxt5[0], 0xE0);
    EXPECT_EQ(dxt5[1], 0xE1);
    EXPECT_EQ(dxt5[15], 12);
}

// Decodes one level of a DDS format (colour and alpha) into RGBA rows.
bytes decode_level(const char* fourcc, const uint8_t* blocks, size_t count, uint32_t w, uint32_t h)
{
    bytes pixels(size_t(w) * h * 4);
    const std::string code(fourcc);
    if (code == "DXT1") {
        EXPECT_TRUE(s3tc_decode_dxt1(blocks, count, w, h, pixels.data(), pixels.size()));
        return pixels;
    }
    EXPECT_TRUE(s3tc_decode_dxt35_colour(blocks, count, w, h, pixels.data(), pixels.size()));
    if (code == "DXT3")
        EXPECT_TRUE(s3tc_decode_dxt3_alpha(blocks, count, w, h, pixels.data(), pixels.size()));
    else
        EXPECT_TRUE(s3tc_decode_dxt5_alpha(blocks, count, w, h, pixels.data(), pixels.size()));
    return pixels;
}

uint32_t block_bytes_of(const char* fourcc)
{
    return std::string(fourcc) == "DXT1" ? 8 : 16;
}

// Checks every level of a read DDS file against the stored one: its pixel
// rows come out in reverse order.
void expect_every_level_upside_down(const char* fourcc, uint32_t width, uint32_t height, int32_t levels,
                                    uint32_t seed = 1)
{
    const uint32_t block = block_bytes_of(fourcc);
    const bytes data = make_blocks(width, height, block, uint32_t(levels), seed);
    const texture_read_result r = read_dds(make_dds(width, height, levels, fourcc, data));
    ASSERT_EQ(r.status, texture_read_status::ok);
    ASSERT_EQ(r.texture.GetMipmapCount(), levels);
    const bytes out = data_of(r.texture);
    ASSERT_EQ(out.size(), data.size());
    size_t offset = 0;
    for (uint32_t i = 0, w = width, h = height; i < uint32_t(levels); ++i) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const size_t n = size_t((w + 3) / 4) * ((h + 3) / 4) * block;
        const bytes before = decode_level(fourcc, data.data() + offset, n, w, h);
        const bytes after = decode_level(fourcc, out.data() + offset, n, w, h);
        EXPECT_EQ(after, flip_rows(before, w, h));
        offset += n;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

TEST(dds_reader, every_level_comes_out_upside_down)
{
    // Odd block-row counts (12 high), one block row (4 high), a full chain
    // down to 2 and 1 pixels high, levels 3 pixels high, and widths that are
    // not multiples of 4: every pixel row of every level is turned.
    struct Case { uint32_t w, h; int32_t levels; };
    const Case kCases[] = {
        {8, 12, 1}, {32, 4, 1}, {256, 256, 9}, {64, 16, 7}, {16, 64, 7}, {20, 12, 1},
        {8, 3, 1},  {8, 2, 1},  {8, 1, 1},     {6, 8, 1},   {10, 16, 1}, {2, 8, 1},
        {1, 16, 1}, {13, 4, 1}, {3, 3, 1},
    };
    for (const char* fourcc : {"DXT1", "DXT3", "DXT5"}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(fourcc) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
            expect_every_level_upside_down(fourcc, c.w, c.h, c.levels, c.w * 31 + c.h);
        }
    }
}

TEST(dds_reader, low_levels_exchange_rows_inside_their_blocks)
{
    // A level 2 pixels high exchanges index rows 0 and 1 of each block and
    // keeps its endpoints and its padding rows; 1 pixel high stays as it is.
    bytes dxt1 = {1, 2, 3, 4, 10, 11, 12, 13, 5, 6, 7, 8, 20, 21, 22, 23};
    const texture_read_result two = read_dds(make_dds(8, 2, 1, "DXT1", dxt1));
    ASSERT_EQ(two.status, texture_read_status::ok);
    EXPECT_EQ(data_of(two.texture), (bytes{1, 2, 3, 4, 11, 10, 12, 13, 5, 6, 7, 8, 21, 20, 22, 23}));
    const texture_read_result one = read_dds(make_dds(8, 1, 1, "DXT1", dxt1));
    ASSERT_EQ(one.status, texture_read_status::ok);
    EXPECT_EQ(data_of(one.texture), dxt1);

    // DXT5, 2 high: alpha rows 0 and 1 (12 bits each) change places, the
    // endpoints and rows 2 and 3 stay.
    const uint64_t rows = 0xABCull | 0xDEFull << 12 | 0x123ull << 24 | 0x456ull << 36;
    bytes dxt5 = {0xE0, 0xE1, 0, 0, 0, 0, 0, 0, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int j = 0; j < 6; ++j)
        dxt5[2 + j] = uint8_t(rows >> (8 * j));
    const bytes out = data_of(read_dds(make_dds(4, 2, 1, "DXT5", dxt5)).texture);
    ASSERT_EQ(out.size(), 16u);
    uint64_t exchanged = 0;
    for (int j = 0; j < 6; ++j)
        exchanged |= uint64_t(out[2 + j]) << (8 * j);
    EXPECT_EQ(exchanged, 0xDEFull | 0xABCull << 12 | 0x123ull << 24 | 0x456ull << 36);
    EXPECT_EQ(bytes(out.begin() + 8, out.end()), (bytes{8, 9, 10, 11, 13, 12, 14, 15}));
    EXPECT_EQ(out[0], 0xE0);
    EXPECT_EQ(out[1], 0xE1);
}

TEST(dds_reader, remove_alpha_keeps_the_colour_halves_as_dxt1)
{
    const bytes data = make_blocks(16, 16, 16, 5);
    const texture_read_result plain = read_dds(make_dds(16, 16, 5, "DXT5", data));
    const texture_read_result r = read_dds(make_dds(16, 16, 5, "DXT5", data), true);
    ASSERT_EQ(r.status, texture_read_status::ok);
    EXPECT_EQ(plain.texture.GetTypeCode(), 12u);
    EXPECT_EQ(r.texture.GetTypeCode(), 10u);
    const bytes full = data_of(plain.texture);
    const bytes colour = data_of(r.texture);
    ASSERT_EQ(colour.size() * 2, full.size());
    for (size_t b = 0; b < colour.size() / 8; ++b)
        EXPECT_EQ(std::memcmp(colour.data() + b * 8, full.data() + b * 16 + 8, 8), 0) << b;
    // DXT1 has no alpha half to drop.
    EXPECT_EQ(read_dds(make_dds(16, 16, 1, "DXT1", make_blocks(16, 16, 8, 1)), true).texture.GetTypeCode(), 10u);
}

TEST(dds_reader, level_counts_follow_the_data)
{
    // A partial chain keeps its real count; a count past the full chain stops
    // at 1x1; counts below 1 are one level; trailing bytes are not levels.
    struct Case { int32_t count; uint32_t stored_levels; int32_t want; };
    const Case kCases[] = {{3, 3, 3}, {40, 7, 7}, {0, 1, 1}, {-5, 1, 1}, {1, 7, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.count);
        const texture_read_result r = read_dds(make_dds(64, 64, c.count, "DXT3", make_blocks(64, 64, 16, c.stored_levels)));
        ASSERT_EQ(r.status, texture_read_status::ok);
        EXPECT_EQ(r.texture.GetMipmapCount(), c.want);
        EXPECT_EQ(size_t(r.texture.GetData().count), make_blocks(64, 64, 16, uint32_t(c.want)).size());
    }
}

TEST(dds_reader, refuses_malformed_files)
{
    const bytes good = make_dds(32, 32, 6, "DXT1", make_blocks(32, 32, 8, 6));
    struct Case { const char* what; bytes file; texture_read_status want; };
    std::vector<Case> cases;
    cases.push_back({"more levels than data", make_dds(32, 32, 6, "DXT1", make_blocks(32, 32, 8, 5)),
                     texture_read_status::short_data});
    cases.push_back({"header only", make_dds(32, 32, 1, "DXT1", {}), texture_read_status::too_small_or_large});
    cases.push_back({"zero width", make_dds(0, 32, 1, "DXT1", bytes(64)), texture_read_status::bad_size});
    cases.push_back({"zero sizes", make_dds(0, 0, 1, "DXT1", bytes(64)), texture_read_status::bad_size});
    cases.push_back({"absurd width", make_dds(0xFFFFFFFFu, 4, 1, "DXT1", bytes(64)), texture_read_status::bad_size});
    cases.push_back({"huge level", make_dds(1u << 30, 1u << 30, 1, "DXT5", bytes(64)), texture_read_status::short_data});
    cases.push_back({"other code", make_dds(32, 32, 1, "DX10", bytes(512)), texture_read_status::unsupported_type});
    bytes no_flag = good;
    put32(no_flag, 80, 0x40);
    cases.push_back({"no four-character-code flag", no_flag, texture_read_status::unsupported_type});
    bytes bad_magic = good;
    bad_magic[0] = 'X';
    cases.push_back({"magic", bad_magic, texture_read_status::bad_magic});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const texture_read_result r = read_dds(c.file);
        EXPECT_EQ(r.status, c.want);
        EXPECT_TRUE(r.texture.IsEmpty());
    }

    // Every cut-short prefix, each in its own allocation.
    for (size_t n = 0; n < good.size(); ++n) {
        std::unique_ptr<uint8_t[]> prefix(new uint8_t[n ? n : 1]);
        std::memcpy(prefix.get(), good.data(), n);
        EXPECT_TRUE(read_dds_texture_bytes(prefix.get(), n, false).texture.IsEmpty()) << n;
    }
    // One extra byte is not part of any level and is dropped.
    bytes longer = good;
    longer.push_back(7);
    const texture_read_result r = read_dds(longer);
    ASSERT_EQ(r.status, texture_read_status::ok);
    EXPECT_EQ(r.texture.GetData().count, good.size() - 128);
}

TEST(legacy_reader, reads_plain_payloads)
{
    // Seed 0: the payload as stored, here a full RGBA chain of 2x2 (20 bytes).
    bytes chain(20);
    for (size_t i = 0; i < chain.size(); ++i)
        chain[i] = uint8_t(i * 7);
    texture_read_result r = read_legacy(make_legacy(4, 2, 2, chain));
    ASSERT_EQ(r.status, texture_read_status::ok);
    EXPECT_EQ(r.texture.GetTypeCode(), 2u);
    EXPECT_EQ(r.texture.GetMipmapCount(), 2);
    EXPECT_EQ(data_of(r.texture), chain);

    // Type 3: 2x2 RGB, 12 bytes: RGBA with alpha 255, one level (no chain).
    const bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    r = read_legacy(make_legacy(3, 2, 2, rgb));
    ASSERT_EQ(r.status, texture_read_status::ok);
    EXPECT_EQ(r.texture.GetTypeCode(), 2u);
    EXPECT_EQ(r.texture.GetMipmapCount(), 1);
    EXPECT_EQ(data_of(r.texture), (bytes{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));

    // The type table.
    struct Case { int32_t legacy; uint32_t engine; uint32_t bytes_4x4; };
    const Case kCases[] = {{1, 0, 16}, {2, 1, 32}, {12, 10, 8}, {13, 11, 16}, {14, 12, 16}, {18, 13, 8},
                           {26, 15, 16}, {27, 14, 8}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.legacy);
        r = read_legacy(make_legacy(c.legacy, 4, 4, bytes(c.bytes_4x4, 9)));
        ASSERT_EQ(r.status, texture_read_status::ok);
        EXPECT_EQ(r.texture.GetTypeCode(), c.engine);
        EXPECT_EQ(r.texture.GetMipmapCount(), 1);
    }
}

TEST(legacy_reader, header_lengths_are_taken_within_the_file)
{
    const bytes payload(20, 5);
    // A header length below 32 asks for more than follows offset 32: only
    // what exists is read.
    texture_read_result r = read_legacy(make_legacy(4, 2, 2, payload, 0));
    ASSERT_EQ(r.status, texture_read_status::ok);
    EXPECT_EQ(data_of(r.texture), payload);
    r = read_legacy(make_legacy(4, 2, 2, payload, -2000000000));
    ASSERT_EQ(r.status, texture_read_status::ok);
    EXPECT_EQ(data_of(r.texture), payload);
    // A larger header length shortens the payload: 16 bytes is level 0 only.
    r = read_legacy(make_legacy(4, 2, 2, payload, 36));
    ASSERT_EQ(r.status, texture_read_status::ok);
    EXPECT_EQ(r.texture.GetMipmapCount(), 1);
    // Past the end of the file: refused.
    EXPECT_EQ(read_legacy(make_legacy(4, 2, 2, payload, 100)).status, texture_read_status::bad_header_length);
}

TEST(legacy_reader, refuses_malformed_files)
{
    struct Case { const char* what; bytes file; texture_read_status want; };
    std::vector<Case> cases;
    cases.push_back({"unsupported type", make_legacy(5, 4, 4, bytes(64)), texture_read_status::unsupported_type});
    cases.push_back({"negative type", make_legacy(-1, 4, 4, bytes(64)), texture_read_status::unsupported_type});
    cases.push_back({"zero width", make_legacy(4, 0, 4, bytes(64)), texture_read_status::bad_size});
    cases.push_back({"negative height", make_legacy(4, 4, -4, bytes(64)), texture_read_status::bad_size});
    cases.push_back({"huge sizes", make_legacy(4, 1 << 30, 1 << 30, bytes(64)), texture_read_status::short_data});
    cases.push_back({"short level 0", make_legacy(4, 4, 4, bytes(63)), texture_read_status::short_data});
    cases.push_back({"scrambled", make_legacy(4, 4, 4, bytes(64), 32, 77), texture_read_status::scrambled});
    bytes magic = make_legacy(4, 4, 4, bytes(64));
    magic[0] ^= 1;
    cases.push_back({"magic", magic, texture_read_status::bad_magic});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const texture_read_result r = read_legacy(c.file);
        EXPECT_EQ(r.status, c.want);
        EXPECT_TRUE(r.texture.IsEmpty());
    }
    EXPECT_EQ(read_legacy(make_legacy(9, 4, 4, bytes(64))).legacy_type, 9);

    const bytes good = make_legacy(12, 8, 8, bytes(32 + 8 + 8 + 8, 3));
    ASSERT_EQ(read_legacy(good).texture.GetMipmapCount(), 4);
    for (size_t n = 0; n < good.size(); ++n) {
        std::unique_ptr<uint8_t[]> prefix(new uint8_t[n ? n : 1]);
        std::memcpy(prefix.get(), good.data(), n);
        const texture_read_result r = read_legacy_texture_bytes(prefix.get(), n, jxpath::FromUtf8("p", 1));
        // Prefixes hold fewer levels, or none.
        if (!r.texture.IsEmpty())
            EXPECT_LT(r.texture.GetMipmapCount(), 4) << n;
        else
            EXPECT_NE(r.status, texture_read_status::ok) << n;
    }
}

}  // namespace
