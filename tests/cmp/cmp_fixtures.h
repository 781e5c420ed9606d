// cmp_fixtures.h: small pictures of the kinds block compression finds hard,
// drawn here from fixed patterns: 16x16 pixel art of a voxel game (few
// colours, hard edges, dithered noise, alpha cut-outs), a screenshot with
// text, a BRDF look-up gradient and clouds. Each is the same bytes on every
// machine. Shared by the block compression tests and their benchmark.
#pragma once

#include "cmp_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace cmpfix {

using cmptest::Image;

struct Rgb {
    uint8_t r, g, b;
};

// Folds the seed and both coordinates into one 32-bit value and hashes it; the products wrap
// modulo 2^32. The same (x, y, seed) always gives the same value, which is what keeps every
// fixture byte-identical across machines.
inline uint32_t noise(uint32_t x, uint32_t y, uint32_t seed)
{
    return cmptest::hash(seed * 0x9E3779B9u + y * 4099u + x * 131u + 7u);
}

// Index into a palette of n colours by clumped noise: neighbours often agree.
inline uint32_t clumped(uint32_t x, uint32_t y, uint32_t seed, uint32_t n)
{
    // Halving the coordinates makes each 2x2 block of pixels share one coarse index, which
    // produces the clumps.
    const uint32_t coarse = noise(x / 2, y / 2, seed) % n;
    const uint32_t fine = noise(x, y, seed + 1) % n;
    // A third noise stream picks the per-pixel index where its low two bits are zero, and the 2x2
    // block's index otherwise. This breaks up the blocky look while keeping most neighbours equal.
    return (noise(x, y, seed + 2) & 3) == 0 ? fine : coarse;
}

// Distance from (x, y) to the nearest of count cell centres of a wrapping
// 16x16 tile (seeded), and that cell's number; also the second distance.
struct Cell {
    int id;
    float d1, d2;
};

// Each call recomputes every centre from the seed, so the cost is count noise calls per pixel.
// With count 1, d2 stays at 1e9.
inline Cell cell(uint32_t x, uint32_t y, uint32_t seed, int count)
{
    // id 0 and huge distances mean the first centre examined always becomes the nearest.
    Cell c{0, 1e9f, 1e9f};
    for (int i = 0; i < count; ++i) {
        // Centres fall on multiples of 0.1 in 0..15.9, so a tile shares the same centres for every
        // pixel.
        const float cx = float(noise(uint32_t(i), 0, seed) % 160) / 10.0f;
        const float cy = float(noise(uint32_t(i), 1, seed) % 160) / 10.0f;
        // Distances are measured from the pixel centre, hence the +0.5.
        float dx = std::fabs(float(x) + 0.5f - cx), dy = std::fabs(float(y) + 0.5f - cy);
        // Taking the shorter way round the 16-pixel tile makes the pattern wrap, so repeated tiles
        // join without seams. For example, dx 15.2 becomes 0.8.
        dx = std::min(dx, 16.0f - dx);
        dy = std::min(dy, 16.0f - dy);
        const float d = std::sqrt(dx * dx + dy * dy);
        // When a new nearest is found, the old nearest is demoted to second. Without that, d2
        // would miss a centre that was once the nearest.
        if (d < c.d1) {
            c.d2 = c.d1;
            c.d1 = d;
            c.id = i;
        } else if (d < c.d2) {
            c.d2 = d;
        }
    }
    return c;
}

// A 16x16 RGBA tile; paint(x, y) gives the colour and alpha.
template <typename Paint>
Image tile(Paint paint)
{
    // The pixel storage is allocated up front and written in row-major order, four bytes per
    // pixel.
    Image img{16, 16, 4, std::vector<uint8_t>(16 * 16 * 4)};
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            // Reset before every call, so a painter that never touches its alpha argument yields
            // an opaque pixel.
            uint8_t a = 255;
            const Rgb c = paint(x, y, a);
            uint8_t* p = &img.pixels[(y * 16 + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = a;
        }
    return img;
}

struct Fixture {
    std::string name;
    Image image;
    // Read for each tile by whoever builds the fixture list; the tile pixels themselves still
    // carry an alpha channel even when this is false.
    bool alpha;  // holds transparency (a cut-out): compressed as BC3 only
};

// The 16x16 pixel-art tiles (RGBA; opaque ones have alpha 255 throughout).
inline std::vector<Fixture> pixel_art()
{
    std::vector<Fixture> out;
    // Captures out by reference and moves the image in. Fixtures appear in the order of these
    // calls, which atlas relies on when it cycles through them.
    const auto add = [&](const char* name, bool alpha, Image img) { out.push_back({name, std::move(img), alpha}); };

    add("stone", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            static const Rgb p[] = {{128, 128, 128}, {112, 112, 112}, {141, 141, 141}, {96, 96, 96}, {152, 152, 150}};
            return p[clumped(x, y, 1, 5)];
        }));
    add("sandstone", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            static const Rgb p[] = {{206, 206, 196}, {194, 193, 182}, {217, 216, 207}, {185, 183, 170}, {226, 225, 218}};
            // Horizontal bands 3 rows tall, repeating every 9 rows. Each 4-column strip shifts its
            // bands down by 0 or 1 row, so the layer edges step.
            const uint32_t layer = (y + noise(x / 4, 0, 2) % 2) / 3 % 3;
            // About one pixel in five becomes a speckle, which adds 3 or 4 to the layer index
            // modulo 5. For example, layer 1 with speckle 3 picks entry 4.
            return p[(layer + (noise(x, y, 3) % 5 == 0 ? 3 + noise(x, y, 4) % 2 : 0)) % 5];
        }));
    add("gravel", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            static const Rgb p[] = {{120, 110, 100}, {90, 85, 80}, {152, 140, 128}, {135, 120, 95}, {105, 100, 98}};
            const Cell c = cell(x, y, 5, 9);
            // A small gap between the nearest and second distances means the pixel lies near a
            // border between two stones, so it is drawn as dark grout.
            if (c.d2 - c.d1 < 0.8f)
                return Rgb{58, 52, 48};
            const Rgb base = p[c.id % 5];
            // Pixels close to a stone's centre are lightened on a random half. The largest palette
            // value is 152, so adding 40 cannot wrap a byte.
            if (c.d1 < 1.2f && noise(x, y, 6) % 2 == 0)
                return Rgb{uint8_t(base.r + 40), uint8_t(base.g + 38), uint8_t(base.b + 35)};
            return base;
        }));
    add("grass_side", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            static const Rgb dirt[] = {{134, 96, 67}, {121, 85, 58}, {150, 108, 75}, {100, 70, 50}, {160, 120, 85}};
            static const Rgb grass[] = {{96, 160, 48}, {80, 140, 40}, {112, 182, 60}, {66, 118, 34}};
            // The grass fringe is 3 to 5 rows deep, with a depth chosen for each column.
            if (y < 3 + noise(x, 0, 7) % 3)
                return grass[noise(x, y, 8) % 4];
            return dirt[clumped(x, y, 9, 5)];
        }));
    add("tnt_bottom", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            if (x == 0 || y == 0 || x == 15 || y == 15)
                return Rgb{62, 60, 58};
            // A dark cross 4 pixels wide, with sparse light flecks where x + y is a multiple of 5.
            if ((x >= 6 && x <= 9) || (y >= 6 && y <= 9))
                return (x + y) % 5 == 0 ? Rgb{215, 192, 150} : Rgb{34, 30, 30};
            return (x / 2 + y) % 4 == 0 ? Rgb{150, 26, 22} : Rgb{204, 42, 32};
        }));
    add("ore", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            static const Rgb p[] = {{128, 128, 128}, {112, 112, 112}, {141, 141, 141}};
            const Cell c = cell(x, y, 10, 4);
            // Blue ore fills a disc of radius 1.3 around each of the 4 cell centres, with a light
            // blue fleck on about one pixel in three.
            if (c.d1 < 1.3f)
                return noise(x, y, 11) % 3 == 0 ? Rgb{130, 180, 255} : Rgb{52, 108, 214};
            // A dark rim from 1.3 to 2.0 separates the ore from the stone.
            if (c.d1 < 2.0f)
                return Rgb{60, 62, 70};
            return p[clumped(x, y, 12, 3)];
        }));
    add("brick", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            static const Rgb p[] = {{150, 60, 45}, {134, 52, 40}, {168, 74, 54}};
            // Mortar fills every fourth row, plus a vertical joint every 8 columns. Alternate
            // 4-row courses shift the joints by 4 columns to give the running bond.
            if (y % 4 == 3 || (x + (y / 4 % 2) * 4) % 8 == 0)
                return Rgb{192, 186, 176};
            // Numbers each brick by its horizontal slot and its course, so all pixels of one brick
            // share one palette colour.
            const uint32_t brick = (x + (y / 4 % 2) * 4) / 8 + 3 * (y / 4);
            const Rgb b = p[noise(brick, 0, 13) % 3];
            // The smallest palette entries (134, 52, 40) stay above the subtracted amounts, so the
            // darker specks cannot wrap.
            return noise(x, y, 14) % 6 == 0 ? Rgb{uint8_t(b.r - 30), uint8_t(b.g - 14), uint8_t(b.b - 10)} : b;
        }));
    add("planks", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            static const Rgb p[] = {{160, 120, 70}, {145, 105, 60}, {176, 136, 82}};
            // Rows at y % 4 == 0 separate the planks, and the end joint alternates between x = 11
            // and x = 4 on every other pair of planks.
            if (y % 4 == 0 || (y % 8 < 4 ? x == 11 : x == 4))
                return Rgb{92, 62, 36};
            const Rgb b = p[(y / 4) % 3];
            // Dividing x by 3 makes the darker grain run in horizontal streaks 3 pixels long.
            return noise(x / 3, y, 15) % 4 == 0 ? Rgb{uint8_t(b.r - 22), uint8_t(b.g - 20), uint8_t(b.b - 14)} : b;
        }));
    add("cobble", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            static const Rgb p[] = {{130, 130, 128}, {104, 104, 104}, {150, 148, 146}, {118, 116, 112}};
            const Cell c = cell(x, y, 16, 7);
            // Two bands by the distance difference: dark mortar within 1.0 of a border, mid grey
            // up to 1.8.
            if (c.d2 - c.d1 < 1.0f)
                return Rgb{46, 46, 46};
            if (c.d2 - c.d1 < 1.8f)
                return Rgb{80, 80, 80};
            const Rgb b = p[c.id % 4];
            // Stone faces brighten within 1.0 of their centre; the largest entry, 150, plus 35
            // stays under 256.
            return c.d1 < 1.0f ? Rgb{uint8_t(b.r + 35), uint8_t(b.g + 35), uint8_t(b.b + 35)} : b;
        }));
    add("mese", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            // Two families of diagonal lines, 8 pixels apart. The 16 added before subtracting y
            // keeps the unsigned value from wrapping.
            if ((x + y) % 8 == 0 || (x + 16 - y) % 8 == 0)
                return Rgb{150, 140, 0};
            return (x * y + noise(x, y, 17) % 3) % 5 == 0 ? Rgb{255, 255, 126} : Rgb{228, 226, 0};
        }));
    add("lava", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            static const Rgb p[] = {{255, 100, 0}, {230, 60, 0}, {255, 160, 20}, {190, 30, 0}, {255, 220, 60}};
            return p[clumped(x, y, 18, 5)];
        }));
    add("wool_red", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            static const Rgb p[] = {{180, 30, 30}, {160, 25, 28}, {200, 45, 40}, {140, 20, 24}};
            // Taking % 7 then % 4 maps 0..6 to 0,1,2,3,0,1,2, so the first three colours turn up
            // about twice as often as the last.
            return p[(noise(x, y, 19) % 7) % 4];
        }));
    add("sign", false, tile([](uint32_t x, uint32_t y, uint8_t&) {
            // planks with a few letters burnt in
            static const char* kText[] = {"................", ".##.#.#..#.###..", "#...#.##.#.#....",
                                          ".#..#.#.##.#.##.", "..#.#.#..#.#..#.", "##..#.#..#.###..",
                                          "................"};
            // Seven 16-character rows of lettering occupy rows 4 to 10. The lettering is tested
            // before the frame, so it wins wherever the two overlap.
            if (y >= 4 && y < 11 && kText[y - 4][x] == '#')
                return Rgb{30, 22, 14};
            if (x == 0 || x == 15 || y == 0 || y == 15)
                return Rgb{92, 62, 36};
            // Lighter wood streaks 4 pixels wide, varying by row.
            return noise(x / 4, y, 20) % 3 == 0 ? Rgb{190, 152, 96} : Rgb{176, 136, 82};
        }));
    add("leaves", true, tile([](uint32_t x, uint32_t y, uint8_t& a) {
            static const Rgb p[] = {{40, 110, 30}, {55, 140, 40}, {30, 85, 25}, {72, 162, 52}};
            // Holes come both in 2x2 clumps and as single pixels. Their colour is set to black, so
            // the compressor sees a hard colour change under alpha 0.
            if (noise(x / 2, y / 2, 21) % 4 == 0 || noise(x, y, 22) % 7 == 0) {
                a = 0;
                return Rgb{0, 0, 0};
            }
            return p[clumped(x, y, 23, 4)];
        }));
    add("flower", true, tile([](uint32_t x, uint32_t y, uint8_t& a) {
            // The petals and centre are discs around (7, 4). The centre covers squared distances
            // up to 2, the red ring up to 10.
            const int dx = int(x) - 7, dy = int(y) - 4;
            if (dx * dx + dy * dy <= 2)
                return Rgb{250, 220, 40};
            if (dx * dx + dy * dy <= 10)
                return (x + y) % 3 == 0 ? Rgb{170, 20, 40} : Rgb{225, 40, 60};
            // A stem down column 7 from row 7, with a leaf bar on row 11 and two leaf tips on row
            // 10. The rows alternate between two greens.
            if (y >= 7 && (x == 7 || (y == 11 && x >= 4 && x <= 10) || (y == 10 && (x == 5 || x == 9))))
                return y % 2 ? Rgb{40, 130, 30} : Rgb{60, 160, 40};
            a = 0;
            return Rgb{255, 255, 255};  // painting programs keep white under transparency too
        }));
    add("glass", true, tile([](uint32_t x, uint32_t y, uint8_t& a) {
            if (x == 0 || y == 0 || x == 15 || y == 15)
                return Rgb{220, 236, 242};
            // A short two-pixel diagonal glint in the upper half.
            if ((x == y + 2 || x == y + 3) && y < 8)
                return Rgb{250, 252, 255};
            a = 0;
            return Rgb{0, 0, 0};
        }));
    add("water", true, tile([](uint32_t x, uint32_t y, uint8_t& a) {
            static const Rgb p[] = {{40, 90, 200}, {52, 104, 214}, {30, 76, 186}};
            // Every water pixel is partly transparent rather than cut out, which makes it the only
            // tile here with a single mid alpha throughout.
            a = 180;
            // Pale ripple pixels lie along curved bands, where y * 3 + x²/5 is a multiple of 9.
            if ((y * 3 + (x * x) / 5) % 9 == 0)
                return Rgb{120, 170, 240};
            return p[clumped(x, y, 24, 3)];
        }));
    add("torch", true, tile([](uint32_t x, uint32_t y, uint8_t& a) {
            // The stick is checked first, so its top two rows (5 and 6) inside the flame disc get
            // the bright tip colour and full alpha.
            if (x >= 7 && x <= 8 && y >= 5) {
                a = 255;
                return y < 7 ? Rgb{255, 230, 120} : Rgb{110, 78, 44};
            }
            const int dx = int(x) - 7, dy = int(y) - 4;
            if (dx * dx + dy * dy <= 4) {
                // Full alpha within squared distance 1 of (7, 4), and 160 for the rest of the
                // flame, out to squared distance 4.
                a = uint8_t(dx * dx + dy * dy <= 1 ? 255 : 160);
                return Rgb{255, 150, 30};
            }
            a = 0;
            return Rgb{0, 0, 0};
        }));
    return out;
}

// The next mip level: a 2x2 box, each pixel's colour counted in proportion
// to its alpha (the plain average where all four are transparent).
inline Image half(const Image& s)
{
    // Odd sizes round down, and each size keeps at least 1. For a 1-wide source, both sample
    // columns below clamp to column 0.
    Image d{std::max(1u, s.width / 2), std::max(1u, s.height / 2), s.components, {}};
    d.pixels.resize(size_t(d.width) * d.height * d.components);
    const bool alpha = s.components == 4;
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x) {
            // Clamping repeats the last column or row when the source is odd or 1 wide, so reads
            // never leave the image.
            const uint32_t xs[2] = {std::min(2 * x, s.width - 1), std::min(2 * x + 1, s.width - 1)};
            const uint32_t ys[2] = {std::min(2 * y, s.height - 1), std::min(2 * y + 1, s.height - 1)};
            int wsum = 0, asum = 0;
            int csum[4] = {}, psum[4] = {};
            for (uint32_t j = 0; j < 2; ++j)
                for (uint32_t i = 0; i < 2; ++i) {
                    // The weight is the pixel's alpha (0..255), or 1 without alpha. Fully
                    // transparent pixels then add nothing to the colour.
                    const int w = alpha ? s.at(xs[i], ys[j], 3) : 1;
                    wsum += w;
                    for (uint32_t k = 0; k < s.components; ++k) {
                        csum[k] += w * s.at(xs[i], ys[j], k);
                        // An unweighted sum kept beside the weighted one, used only when all four
                        // weights are zero.
                        psum[k] += s.at(xs[i], ys[j], k);
                    }
                    if (alpha)
                        asum += s.at(xs[i], ys[j], 3);
                }
            uint8_t* p = &d.pixels[(size_t(y) * d.width + x) * d.components];
            for (uint32_t k = 0; k < s.components; ++k)
                p[k] = uint8_t(wsum > 0 && !(alpha && k == 3) ? (csum[k] + wsum / 2) / wsum : (psum[k] + 2) / 4);
            if (alpha)
                p[3] = uint8_t((asum + 2) / 4);
        }
    return d;
}

// A 5x7 bitmap font of the letters the screenshot's text uses.
inline bool glyph(char c, int x, int y)
{
    struct Glyph {
        char c;
        const char* rows;  // 7 rows of 5
    };
    static const Glyph kGlyphs[] = {
        {'A', ".###.#...##...#######...##...##...#"}, {'D', "####.#...##...##...##...##...#####."},
        {'E', "######....#....####.#....#....#####"}, {'G', ".#####....#....#..###...##...#.####"},
        {'I', ".###...#....#....#....#....#...###."}, {'L', "#....#....#....#....#....#....#####"},
        {'M', "#...###.###.#.##...##...##...##...#"}, {'N', "#...###..##.#.##..###...##...##...#"},
        {'O', ".###.#...##...##...##...##...#.###."}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
        {'S', ".#####....#.....###.....#....#####."}, {'T', "#####..#....#....#....#....#....#.."},
        {'0', ".###.#...##..###.#.###..##...#.###."},
    };
    // Out-of-range cells are blank. This also makes the sixth column of each 6-wide cell a gap
    // between letters.
    if (x < 0 || x >= 5 || y < 0 || y >= 7)
        return false;
    // A character missing from the table draws nothing, so a space is blank.
    for (const Glyph& g : kGlyphs)
        if (g.c == c)
            return g.rows[y * 5 + x] == '#';
    return false;
}

// Coverage (0..1) of text drawn at (x0, y0) with glyph cells scale pixels a
// unit, sampled 4x4 per pixel (anti-aliased) at sub-pixel offset dx.
inline float text_coverage(const char* text, float x0, float y0, float scale, float px, float py)
{
    float covered = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            // Samples sit at quarter-pixel centres (0.125, 0.375, ...) and are converted to glyph
            // units by dividing by scale.
            const float u = (px + (float(sx) + 0.5f) / 4.0f - x0) / scale;
            const float v = (py + (float(sy) + 0.5f) / 4.0f - y0) / scale;
            // Skipped here because int() truncates toward zero, so a sample at u = -0.5 would
            // otherwise land in column 0 of the first letter.
            if (u < 0 || v < 0)
                continue;
            // Letters advance 6 units. For example, u = 13.2 gives cell 2, column 1.
            const int cell = int(u) / 6;
            // The string length is recomputed for every sample. Samples past the last letter are
            // blank.
            if (cell >= int(std::char_traits<char>::length(text)))
                continue;
            covered += glyph(text[cell], int(u) - 6 * cell, int(v)) ? 1.0f : 0.0f;
        }
    // Coverage comes in steps of 1/16, from 0 to 1.
    return covered / 16.0f;
}

// A 192x128 screenshot of a program: a title bar gradient, panels, buttons,
// a photo-like thumbnail, a chart, grey anti-aliased text and text with
// coloured sub-pixel fringes.
inline Image screenshot()
{
    const uint32_t w = 192, h = 128;
    Image img{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
    // The thumbnail reuses the generic test image with seed 31, so it carries gradients and grain
    // unlike the flat UI around it.
    const Image photo = cmptest::make_image(64, 48, 3, 31);
    static const char* kLines[] = {"TOTAL ROAD", "MISSION 0", "LOAD STATE", "SETTINGS"};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float c[3];
            if (y < 14) {  // title bar
                c[0] = 30 + 40 * float(x) / float(w);
                c[1] = 70 + 50 * float(x) / float(w);
                c[2] = 150 + 60 * float(x) / float(w);
            } else if (x < 60) {  // side panel
                c[0] = c[1] = c[2] = 236;
                if (x == 59)
                    c[0] = c[1] = c[2] = 160;
            } else {
                c[0] = c[1] = c[2] = 252;
            }
            // buttons
            if (x >= 6 && x < 54 && y >= 20 && y < 110 && (y - 20) % 22 < 18) {
                // Buttons repeat every 22 rows, 18 rows tall. The outline is their first and last
                // row and columns 6 and 53.
                const bool edge = x == 6 || x == 53 || (y - 20) % 22 == 0 || (y - 20) % 22 == 17;
                // Only the second button (rows 42 to 59) is drawn highlighted.
                const bool hot = (y - 20) / 22 == 1;
                c[0] = edge ? 120 : hot ? 200 : 226;
                c[1] = edge ? 130 : hot ? 220 : 228;
                c[2] = edge ? 150 : hot ? 255 : 232;
            }
            // thumbnail
            if (x >= 120 && x < 184 && y >= 20 && y < 68)
                for (int k = 0; k < 3; ++k)
                    c[k] = photo.at(x - 120, y - 20, uint32_t(k));
            // chart: three coloured lines over a grid
            if (x >= 66 && x < 186 && y >= 76 && y < 122) {
                if ((x - 66) % 20 == 0 || (y - 76) % 15 == 0)
                    c[0] = c[1] = c[2] = 214;
                const float t = float(x - 66);
                // Three curves as functions of the column: a sine, a falling straight line and a
                // cosine, all around rows 98 to 110.
                const float lines[3] = {98 + 14 * std::sin(t * 0.11f), 110 - 0.2f * t, 104 + 10 * std::cos(t * 0.07f)};
                static const float kColour[3][3] = {{220, 50, 40}, {40, 150, 60}, {50, 80, 220}};
                for (int l = 0; l < 3; ++l) {
                    const float d = std::fabs(float(y) - lines[l]);
                    if (d < 1.5f)
                        for (int k = 0; k < 3; ++k)
                            c[k] = c[k] + (kColour[l][k] - c[k]) * std::min(1.0f, 1.5f - d);
                }
            }
            // grey text on the buttons, dark sub-pixel text on the page
            for (int line = 0; line < 4; ++line) {
                // Text lines start 5 rows into each button (at 25 + 22·line) and are drawn in grey
                // 30. Coverage is computed at every pixel, but it is zero outside the text.
                const float cov = text_coverage(kLines[line], 10, float(25 + 22 * line), 1.0f, float(x), float(y));
                for (int k = 0; k < 3; ++k)
                    c[k] = c[k] * (1 - cov) + 30 * cov;
            }
            for (int k = 0; k < 3; ++k) {
                // Each channel samples the text a third of a pixel apart: red left, green centre,
                // blue right. Their coverages differ at letter edges, which produces coloured
                // fringes.
                const float cov =
                    text_coverage(kLines[(y / 12) % 4], 64, 18 + float((y - 18) / 12 * 12), 1.0f,
                                  float(x) + (float(k) - 1) / 3.0f, float(y));
                // Only this region of the page receives the fringed text, though the coverage is
                // computed everywhere.
                if (y >= 18 && y < 70 && x >= 62 && x < 118)
                    c[k] = c[k] * (1 - cov) + 20 * cov;
            }
            for (int k = 0; k < 3; ++k)
                img.pixels[(size_t(y) * w + x) * 3 + size_t(k)] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 255.0f)));
        }
    return img;
}

// A 128x64 code editor: a dark page, a lighter line-number gutter and lines
// of text in several colours with sub-pixel fringes, a selection band and a
// caret.
inline Image code_editor()
{
    const uint32_t w = 128, h = 64;
    Image img{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3)};
    static const char* kWords[] = {"RETURN", "LOAD", "0", "STATE", "IS", "MODE", "DATA", "TOTAL"};
    static const float kInk[][3] = {{86, 156, 214}, {206, 145, 120}, {106, 153, 85}, {220, 220, 170}, {212, 212, 212}};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t line = y / 10;
            float bg[3] = {30, 30, 30};
            if (x < 14)
                bg[0] = bg[1] = bg[2] = 37;
            if (line == 2 && x >= 14)
                bg[0] = 38, bg[1] = 79, bg[2] = 120;  // selection
            float c[3] = {bg[0], bg[1], bg[2]};
            // line number in the gutter, grey
            const char digits[2] = {char('0'), 0};
            // The digit sits 2 rows into its line, starting at x = 3, and is blended toward grey
            // 133.
            const float num = text_coverage(digits, 3, float(line * 10 + 2), 1.0f, float(x), float(y));
            for (int k = 0; k < 3; ++k)
                c[k] = c[k] * (1 - num) + 133 * num;
            // words, each its own colour, with sub-pixel fringes
            float pen = 18 + float(line % 3) * 6;
            for (uint32_t word = 0; word < 3 && x >= 14; ++word) {
                const char* text = kWords[(line * 3 + word) % 8];
                // Ink cycles through five colours, so neighbouring words on a line differ in
                // colour.
                const float* ink = kInk[(line + word * 2) % 5];
                for (int k = 0; k < 3; ++k) {
                    const float cov = text_coverage(text, pen, float(line * 10 + 2), 1.0f, float(x) + (float(k) - 1) / 3.0f,
                                                    float(y));
                    c[k] = c[k] * (1 - cov) + ink[k] * cov;
                }
                // Advances past the word, 6 units per letter, plus a 6-unit space.
                pen += float(6 * std::char_traits<char>::length(text) + 6);
            }
            if (x == 60 && line == 4)
                c[0] = c[1] = c[2] = 230;  // caret
            for (int k = 0; k < 3; ++k)
                img.pixels[(size_t(y) * w + x) * 3 + size_t(k)] = uint8_t(std::lround(std::clamp(c[k], 0.0f, 255.0f)));
        }
    return img;
}

// The named pixel-art tiles side by side (RGBA, 16 pixels high).
inline Image tile_row(const std::vector<std::string>& names)
{
    // Builds every tile again on each call. The output width is 16 per requested name.
    const std::vector<Fixture> tiles = pixel_art();
    const uint32_t w = uint32_t(16 * names.size());
    Image img{w, 16, 4, std::vector<uint8_t>(size_t(w) * 16 * 4)};
    for (size_t t = 0; t < names.size(); ++t)
        for (const Fixture& f : tiles)
            if (f.name == names[t])
                for (uint32_t y = 0; y < 16; ++y)
                    for (uint32_t x = 0; x < 16; ++x)
                        for (uint32_t k = 0; k < 4; ++k)
                            img.pixels[(size_t(y) * w + t * 16 + x) * 4 + k] = f.image.at(x, y, k);
    return img;
}

// A 128x128 atlas of the pixel-art tiles, 8 by 8 of them, in turn (RGBA).
inline Image atlas()
{
    const std::vector<Fixture> tiles = pixel_art();
    Image img{128, 128, 4, std::vector<uint8_t>(128 * 128 * 4)};
    for (uint32_t t = 0; t < 64; ++t) {
        // Steps through the list by 5. With 18 tiles and 5 sharing no factor with 18, the first 18
        // slots hold every tile once before repeating. For example, slot 4 takes tile 20 % 18 = 2.
        const Image& tile = tiles[(t * 5) % tiles.size()].image;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                for (uint32_t k = 0; k < 4; ++k)
                    img.pixels[((size_t(t / 8) * 16 + y) * 128 + (t % 8) * 16 + x) * 4 + k] = tile.at(x, y, k);
    }
    return img;
}

// A 128x128 BRDF look-up table: two smooth curved ramps in red and green,
// blue 0.
inline Image brdf_lut()
{
    const uint32_t n = 128;
    Image img{n, n, 3, std::vector<uint8_t>(size_t(n) * n * 3)};
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            // nv rises left to right, and roughness falls from near 1 at the top to near 0 at the
            // bottom. Sampling at cell centres avoids nv = 0.
            const float nv = (float(x) + 0.5f) / float(n), rough = 1.0f - (float(y) + 0.5f) / float(n);
            const float k = rough * rough / 2.0f;
            // A geometry term that is 1 at nv = 1 and approaches 0 as nv and roughness approach 0.
            // For example, rough 0.5 gives k 0.125, and at nv 0.5 g = 0.5 / 0.5625 ≈ 0.89.
            const float g = nv / (nv * (1 - k) + k);
            // Grows sharply toward grazing angles; it is about 0.03 at nv = 0.5 and 1 at nv = 0.
            const float fc = std::pow(1 - nv, 5.0f);
            // Red falls off as roughness and grazing grow. Green stays small except at grazing
            // angles, so each channel is a smooth curved ramp.
            const float scale = std::clamp(g * (1 - fc) * (1 - 0.6f * rough * rough), 0.0f, 1.0f);
            const float bias = std::clamp(g * fc * 0.9f + 0.05f * rough * (1 - nv), 0.0f, 1.0f);
            uint8_t* p = &img.pixels[(size_t(y) * n + x) * 3];
            p[0] = uint8_t(std::lround(255 * scale));
            p[1] = uint8_t(std::lround(255 * bias));
            p[2] = 0;
        }
    return img;
}

// A 128x128 sky with soft clouds: smooth blue ramps, white billows from
// value noise, a little grain.
inline Image clouds()
{
    const uint32_t n = 128;
    Image img{n, n, 3, std::vector<uint8_t>(size_t(n) * n * 3)};
    const auto value = [](float x, float y, uint32_t seed) {
        const int xi = int(std::floor(x)), yi = int(std::floor(y));
        const float fx = x - float(xi), fy = y - float(yi);
        // Lattice values in 0..1, drawn from the hash with 1024 levels. The +64 shift moves the
        // lattice indices before hashing.
        const auto at = [&](int i, int j) { return float(noise(uint32_t(i + 64), uint32_t(j + 64), seed) % 1024) / 1023.0f; };
        // The cubic smoothstep weights give the interpolation zero slope at lattice points, so no
        // creases show.
        const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        return (at(xi, yi) * (1 - sx) + at(xi + 1, yi) * sx) * (1 - sy) +
               (at(xi, yi + 1) * (1 - sx) + at(xi + 1, yi + 1) * sx) * sy;
    };
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            float f = 0, amp = 0.5f, freq = 1.0f / 24.0f;
            // Five octaves, each at double the frequency and half the amplitude, starting with
            // features about 24 pixels wide. Their amplitudes sum to 0.96875.
            for (int o = 0; o < 5; ++o, amp *= 0.5f, freq *= 2.0f)
                f += amp * value(float(x) * freq, float(y) * freq, 40u + uint32_t(o));
            // Cloud cover ramps from 0 at f = 0.45 to full at about f = 0.78, so thin noise leaves
            // clear sky.
            const float cover = std::clamp((f - 0.45f) * 3.0f, 0.0f, 1.0f);
            const float v = float(y) / float(n);
            const float sky[3] = {70 + 60 * v, 120 + 50 * v, 210 + 30 * v};
            // The densest parts (f above 0.7) darken by up to a quarter, which shades the billows.
            const float shade = 1.0f - 0.25f * std::clamp((f - 0.7f) * 4.0f, 0.0f, 1.0f);
            uint8_t* p = &img.pixels[(size_t(y) * n + x) * 3];
            for (int k = 0; k < 3; ++k) {
                // Grain adds an integer from -2 to 2, separately per channel.
                const float c = sky[k] * (1 - cover) + 250 * shade * cover + float(int(noise(x, y, 50 + uint32_t(k)) % 5) - 2);
                p[k] = uint8_t(std::lround(std::clamp(c, 0.0f, 255.0f)));
            }
        }
    return img;
}

// The colour (first three) components of an RGBA image.
inline Image rgb_of(const Image& img)
{
    Image out{img.width, img.height, 3, std::vector<uint8_t>(size_t(img.width) * img.height * 3)};
    // The source stride is its own component count, so any image with at least three components
    // works, and the extra ones are dropped.
    for (size_t i = 0; i < size_t(img.width) * img.height; ++i)
        for (int k = 0; k < 3; ++k)
            out.pixels[i * 3 + size_t(k)] = img.pixels[i * img.components + size_t(k)];
    return out;
}

}  // namespace cmpfix
