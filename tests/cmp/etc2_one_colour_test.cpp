// ETC2 blocks of one colour: every grey comes back exactly, every colour as
// the nearest colour a one-colour block can hold, with no pattern; in single
// blocks, in whole RGB and RGBA images, and with slight noise on top. The
// colours one-colour blocks hold are found by laying out every such block
// field by field and decoding it.
#include "jx/cmp/cmp_blocks.h"
#include "cmp_test_util.h"
#include "jx/cmp/compressonator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 64>;

Rgba flat(int r, int g, int b)
{
    Rgba px;
    for (int i = 0; i < 16; ++i) {
        px[4 * i] = uint8_t(r);
        px[4 * i + 1] = uint8_t(g);
        px[4 * i + 2] = uint8_t(b);
        px[4 * i + 3] = 255;
    }
    return px;
}

struct Field {
    int high, width;
    uint64_t value;
};

// Sets fields (high bit, width, value) of the big-endian 64-bit block value.
void put(std::array<uint8_t, 8>& block, std::initializer_list<Field> fields)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | block[size_t(i)];
    for (const Field& f : fields) {
        const uint64_t mask = ((uint64_t(1) << f.width) - 1) << (f.high - f.width + 1);
        v = (v & ~mask) | ((f.value << (f.high - f.width + 1)) & mask);
    }
    for (int i = 0; i < 8; ++i)
        block[size_t(i)] = uint8_t(v >> (56 - 8 * i));
}

// Every pixel's 2-bit index q.
void put_all_indices(std::array<uint8_t, 8>& block, int q)
{
    put(block, {{31, 16, q >> 1 ? 0xFFFFu : 0u}, {15, 16, q & 1 ? 0xFFFFu : 0u}});
}

// Sets the free bits to the first of the given settings under which the
// block decodes in the wanted mode (the caller's check of the mode tells
// when none does).
bool force_mode(std::array<uint8_t, 8>& block, cmp::Etc2Mode wanted,
                std::initializer_list<std::initializer_list<Field>> settings)
{
    for (const auto& s : settings) {
        put(block, s);
        if (cmp::etc2_block_mode(block.data()) == wanted)
            return true;
    }
    return false;
}

// The set of colours that some one-colour ETC2 block decodes to: every
// individual and differential block with both halves alike and one index
// everywhere, every T block with its two colours alike and one index
// everywhere, every planar block with O = H = V. (An H block of one colour
// is a T block's colour too.) Each block is decoded and must be flat.
class OneColours {
public:
    OneColours() : bits_(size_t(1) << 18, 0)
    {
        std::array<uint8_t, 8> b{};
        for (int t = 0; t < 8; ++t)
            for (int q = 0; q < 4; ++q) {
                for (int r = 0; r < 32; ++r)
                    for (int g = 0; g < 32; ++g)
                        for (int bl = 0; bl < 32; ++bl) {
                            b.fill(0);
                            put(b, {{63, 5, uint64_t(r)}, {55, 5, uint64_t(g)}, {47, 5, uint64_t(bl)}, {39, 3, uint64_t(t)},
                                    {36, 3, uint64_t(t)}, {33, 1, 1}});
                            put_all_indices(b, q);
                            add(b, cmp::Etc2Mode::differential);
                            if (r < 16 && g < 16 && bl < 16) {
                                b.fill(0);
                                put(b, {{63, 4, uint64_t(r)}, {59, 4, uint64_t(r)}, {55, 4, uint64_t(g)},
                                        {51, 4, uint64_t(g)}, {47, 4, uint64_t(bl)}, {43, 4, uint64_t(bl)},
                                        {39, 3, uint64_t(t)}, {36, 3, uint64_t(t)}});
                                put_all_indices(b, q);
                                add(b, cmp::Etc2Mode::individual);
                            }
                        }
            }
        for (int d = 0; d < 8; ++d)
            for (int q = 0; q < 4; ++q)
                for (int c = 0; c < 4096; ++c) {
                    const uint64_t r = uint64_t(c >> 8), g = uint64_t((c >> 4) & 15), bl = uint64_t(c & 15);
                    b.fill(0);
                    put(b, {{60, 2, r >> 2}, {57, 2, r & 3}, {55, 4, g}, {51, 4, bl}, {47, 4, r}, {43, 4, g},
                            {39, 4, bl}, {35, 2, uint64_t(d >> 1)}, {33, 1, 1}, {32, 1, uint64_t(d & 1)}});
                    put_all_indices(b, q);
                    force_mode(b, cmp::Etc2Mode::t, {{{63, 3, 7}, {58, 1, 0}}, {{63, 3, 0}, {58, 1, 1}}});
                    add(b, cmp::Etc2Mode::t);
                }
        for (uint64_t r = 0; r < 64; ++r)
            for (uint64_t g = 0; g < 128; ++g)
                for (uint64_t bl = 0; bl < 64; ++bl) {
                    b.fill(0);
                    put(b, {{62, 6, r}, {56, 1, g >> 6}, {54, 6, g & 63}, {48, 1, bl >> 5}, {44, 2, (bl >> 3) & 3},
                            {41, 3, bl & 7}, {38, 5, r >> 1}, {33, 1, 1}, {32, 1, r & 1}, {31, 7, g}, {24, 6, bl},
                            {18, 6, r}, {12, 7, g}, {5, 6, bl}});
                    bool forced = false;
                    for (uint64_t rf = 0; rf < 2 && !forced; ++rf)
                        for (uint64_t gf = 0; gf < 2 && !forced; ++gf)
                            forced = force_mode(b, cmp::Etc2Mode::planar,
                                                {{{63, 1, rf}, {55, 1, gf}, {47, 3, 7}, {42, 1, 0}},
                                                 {{63, 1, rf}, {55, 1, gf}, {47, 3, 0}, {42, 1, 1}}});
                    add(b, cmp::Etc2Mode::planar);
                }
        EXPECT_EQ(wrong_, 0) << "blocks of another mode or not of one colour";
    }

    bool holds(int r, int g, int b) const
    {
        const size_t i = (size_t(r) << 16) | (size_t(g) << 8) | size_t(b);
        return (bits_[i >> 6] >> (i & 63)) & 1u;
    }

    // The squared distance from (r, g, b) to the nearest colour held, and
    // one such colour.
    struct Nearest {
        int distance = 1 << 30;
        std::array<int, 3> colour{};
    };
    Nearest nearest(int r, int g, int b) const
    {
        for (int radius = 0;; ++radius) {
            Nearest best;
            for (int dr = -radius; dr <= radius; ++dr)
                for (int dg = -radius; dg <= radius; ++dg)
                    for (int db = -radius; db <= radius; ++db) {
                        const int x = r + dr, y = g + dg, z = b + db;
                        const int d = dr * dr + dg * dg + db * db;
                        if (x >= 0 && x < 256 && y >= 0 && y < 256 && z >= 0 && z < 256 && d < best.distance &&
                            holds(x, y, z))
                            best = {d, {x, y, z}};
                    }
            // Anything outside the cube is farther than radius in some channel.
            if (best.distance <= radius * radius)
                return best;
        }
    }

private:
    // Decodes a block and adds its colour; counts blocks of another mode or
    // not flat.
    void add(const std::array<uint8_t, 8>& block, cmp::Etc2Mode mode)
    {
        uint8_t out[64];
        cmp::decode_etc2_rgb_block(block.data(), out);
        bool flat_block = cmp::etc2_block_mode(block.data()) == mode;
        for (int i = 1; i < 16; ++i)
            flat_block = flat_block && out[4 * i] == out[0] && out[4 * i + 1] == out[1] && out[4 * i + 2] == out[2];
        wrong_ += flat_block ? 0 : 1;
        const size_t i = (size_t(out[0]) << 16) | (size_t(out[1]) << 8) | size_t(out[2]);
        bits_[i >> 6] |= uint64_t(1) << (i & 63);
    }

    std::vector<uint64_t> bits_;
    int wrong_ = 0;
};

const OneColours& one_colours()
{
    static const OneColours set;
    return set;
}

// Colours to try: the cube's corners, colours near the clamps, hashed
// colours, and for each hashed colour the nearest colour held (which must
// come back exactly).
std::vector<std::array<int, 3>> test_colours()
{
    std::vector<std::array<int, 3>> colours = {
        {0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 255, 0},
        {0, 255, 255}, {255, 0, 255},   {0, 119, 255}, {1, 254, 128},   {127, 127, 128}, {3, 250, 7},
        {200, 30, 40}, {20, 60, 220},   {128, 64, 32}, {250, 250, 249}, {5, 4, 3},       {90, 140, 235},
    };
    for (uint32_t i = 0; i < 300; ++i) {
        const uint32_t h = cmptest::hash(i * 31 + 7);
        const std::array<int, 3> c = {int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255)};
        colours.push_back(c);
        colours.push_back(one_colours().nearest(c[0], c[1], c[2]).colour);
    }
    return colours;
}

int distance(const uint8_t* rgb, int r, int g, int b)
{
    return (rgb[0] - r) * (rgb[0] - r) + (rgb[1] - g) * (rgb[1] - g) + (rgb[2] - b) * (rgb[2] - b);
}

// The block's pixels must all be one colour; returns its squared distance
// to (r, g, b).
int flat_distance(const uint8_t rgba[64], int r, int g, int b)
{
    for (int i = 1; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(rgba[4 * i + k], rgba[k]) << "pixel " << i << " channel " << k;
    return distance(rgba, r, g, b);
}

TEST(Etc2OneColour, every_grey_comes_back_exactly)
{
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        const Rgba px = flat(v, v, v);
        uint8_t block[8], out[64];
        cmp::encode_etc2_rgb_block(px.data(), block);
        cmp::decode_etc2_rgb_block(block, out);
        EXPECT_EQ(flat_distance(out, v, v, v), 0);
    }
}

TEST(Etc2OneColour, colours_take_the_nearest_colour_a_block_holds)
{
    const OneColours& held = one_colours();
    int exact = 0;
    for (const auto& c : test_colours()) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << "," << c[2]);
        const Rgba px = flat(c[0], c[1], c[2]);
        uint8_t block[8], out[64];
        cmp::encode_etc2_rgb_block(px.data(), block);
        cmp::decode_etc2_rgb_block(block, out);
        const int want = held.nearest(c[0], c[1], c[2]).distance;
        EXPECT_EQ(flat_distance(out, c[0], c[1], c[2]), want);
        exact += want == 0;
    }
    EXPECT_GT(exact, 300);  // the nearest colours held come back exactly
}

// Whole images of 8x8 tiles of one colour each, as RGB and as RGBA: every
// grey (with every alpha) and the test colours. Each tile must decode to
// one colour, the nearest held, and its alpha exactly.
TEST(Etc2OneColour, flat_tiles_of_rgb_and_rgba_images)
{
    const OneColours& held = one_colours();
    std::vector<std::array<int, 4>> tiles;
    for (int v = 0; v < 256; ++v)
        tiles.push_back({v, v, v, 255 - v});
    int n = 0;
    for (const auto& c : test_colours())
        tiles.push_back({c[0], c[1], c[2], n++ % 256});
    const uint32_t across = 16, down = uint32_t(tiles.size() + across - 1) / across;
    for (const uint32_t components : {3u, 4u}) {
        SCOPED_TRACE(testing::Message() << components << " components");
        cmptest::Image img{across * 8, down * 8, components, {}};
        img.pixels.assign(size_t(img.width) * img.height * components, 0);
        for (uint32_t y = 0; y < img.height; ++y)
            for (uint32_t x = 0; x < img.width; ++x) {
                const size_t t = size_t(y / 8) * across + x / 8;
                for (uint32_t k = 0; k < components; ++k)
                    img.pixels[(size_t(y) * img.width + x) * components + k] =
                        t < tiles.size() ? uint8_t(tiles[t][k]) : uint8_t(0);
            }
        CMP_ERROR result = CMP_ERR_GENERIC;
        const bool rgba = components == 4;
        const std::vector<uint8_t> blocks = cmptest::convert(
            cmptest::swapped_for_compressor(img), img.width, img.height, components,
            rgba ? CMP_FORMAT_RGBA_8888 : CMP_FORMAT_RGB_888, rgba ? CMP_FORMAT_ETC2_RGBA : CMP_FORMAT_ETC2_RGB, &result);
        ASSERT_EQ(result, CMP_OK);
        const std::vector<uint8_t> decoded =
            cmptest::decode(rgba ? cmptest::Codec::etc2_rgba : cmptest::Codec::etc2_rgb, blocks, img.width, img.height);
        for (size_t t = 0; t < tiles.size(); ++t) {
            const auto& c = tiles[t];
            SCOPED_TRACE(testing::Message() << "tile " << t << ": " << c[0] << "," << c[1] << "," << c[2] << "," << c[3]);
            const uint32_t x0 = uint32_t(t % across) * 8, y0 = uint32_t(t / across) * 8;
            const uint8_t* first = &decoded[(size_t(y0) * img.width + x0) * 4];
            int off = 0;
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 8; ++x) {
                    const uint8_t* p = &decoded[(size_t(y0 + y) * img.width + x0 + x) * 4];
                    off += p[0] != first[0] || p[1] != first[1] || p[2] != first[2];
                    if (rgba) {
                        EXPECT_EQ(p[3], c[3]) << "alpha at " << x << "," << y;
                    }
                }
            EXPECT_EQ(off, 0) << "pixels unlike the tile's first";
            EXPECT_EQ(distance(first, c[0], c[1], c[2]), held.nearest(c[0], c[1], c[2]).distance);
        }
    }
}

// A flat colour that a block holds, with a little noise on top that leaves
// the mean where it was, is served at least as well as by that flat colour:
// the noise costs no more than itself.
TEST(Etc2OneColour, slight_noise_on_a_held_colour_costs_no_more_than_the_noise)
{
    std::vector<std::array<int, 3>> bases;
    for (int v = 0; v < 256; v += 3)
        bases.push_back({v, v, v});
    for (const auto& c : test_colours())
        if (one_colours().holds(c[0], c[1], c[2]))
            bases.push_back(c);
    for (size_t n = 0; n < bases.size(); ++n) {
        const auto& c = bases[n];
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << "," << c[2]);
        for (uint32_t pattern = 0; pattern < 4; ++pattern) {
            // Pixel i and pixel 15 - i get opposite noise: pattern 0 one
            // level on one pair in green, the others -1, 0 or +1 on every
            // pair (channels at 0 or 255 stay flat).
            int noise[16][3] = {};
            for (int i = 0; i < 8; ++i)
                for (int k = 0; k < 3; ++k) {
                    const int d = pattern == 0 ? (i == 5 && k == 1 ? 1 : 0)
                                               : int(cmptest::hash(uint32_t(n * 977 + pattern * 61 + i * 3 + k)) % 3) - 1;
                    noise[i][k] = c[size_t(k)] > 0 && c[size_t(k)] < 255 ? d : 0;
                    noise[15 - i][k] = -noise[i][k];
                }
            Rgba px = flat(c[0], c[1], c[2]);
            int noise_err = 0;
            for (int i = 0; i < 16; ++i)
                for (int k = 0; k < 3; ++k) {
                    px[size_t(4 * i + k)] = uint8_t(c[size_t(k)] + noise[i][k]);
                    noise_err += noise[i][k] * noise[i][k];
                }
            uint8_t block[8], out[64];
            cmp::encode_etc2_rgb_block(px.data(), block);
            cmp::decode_etc2_rgb_block(block, out);
            int err = 0;
            for (int i = 0; i < 16; ++i)
                for (int k = 0; k < 3; ++k)
                    err += (out[4 * i + k] - px[size_t(4 * i + k)]) * (out[4 * i + k] - px[size_t(4 * i + k)]);
            EXPECT_LE(err, noise_err) << "pattern " << pattern;
        }
    }
}

}  // namespace
