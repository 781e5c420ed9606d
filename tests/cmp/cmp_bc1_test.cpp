// The BC1 encoder's fits (BC1, and the colour of BC3 weighted by alpha): the
// cluster fit against an exhaustive search of its splits, and the decoded
// quality on pixel art, its small mip levels, screenshots and gradients
// against the better of a peer encoder's two modes, measured once and stored.
#include "cmp_fixtures.h"
#include "cmp_test_util.h"
#include "jx/cmp/cmp_bc1_cluster.h"
#include "jx/cmp/compressonator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using cmptest::Codec;
using cmptest::Image;

enum class Fmt { bc1, bc3 };

// The pictures by name: the pixel-art tiles (RGBA), rows of them, and the
// larger pictures (RGB; "atlas" RGBA, "atlas_rgb" its colour).
Image picture(const std::string& name)
{
    for (const cmpfix::Fixture& f : cmpfix::pixel_art())
        if (f.name == name)
            return f.image;
    if (name == "strip")
        return cmpfix::tile_row({"stone", "sandstone", "planks", "wool_red", "sign", "gravel", "mese", "tnt_bottom"});
    if (name == "softstrip")
        return cmpfix::tile_row({"stone", "sandstone", "planks", "wool_red", "sandstone", "stone", "wool_red", "planks"});
    if (name == "atlas")
        return cmpfix::atlas();
    if (name == "atlas_rgb")
        return cmpfix::rgb_of(cmpfix::atlas());
    if (name == "screenshot")
        return cmpfix::screenshot();
    if (name == "code")
        return cmpfix::code_editor();
    if (name == "clouds")
        return cmpfix::clouds();
    if (name == "brdf_lut")
        return cmpfix::brdf_lut();
    ADD_FAILURE() << "no picture " << name;
    return {};
}

// Decoded colour PSNR of our blocks, through CMP_ConvertTexture as the
// texture encoder calls it and decoded by libsquish: BC1 of the colour
// (three components, bytes swapped as the texture encoder swaps them), or
// BC3 of RGBA with the colour error of every pixel weighted by its alpha.
double our_psnr(const Image& img, Fmt fmt)
{
    const Image rgba{img.width, img.height, 4, cmptest::to_rgba(img)};
    std::vector<uint8_t> decoded;
    if (fmt == Fmt::bc1) {
        const Image rgb = cmpfix::rgb_of(rgba);
        const std::vector<uint8_t> blocks = cmptest::convert(cmptest::swapped_for_compressor(rgb), rgb.width,
                                                             rgb.height, 3, CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1);
        decoded = cmptest::decode(Codec::bc1, blocks, img.width, img.height);
    } else {
        const std::vector<uint8_t> blocks =
            cmptest::convert(rgba.pixels, img.width, img.height, 4, CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5);
        decoded = cmptest::decode(Codec::bc3, blocks, img.width, img.height);
    }
    return cmptest::visible_colour_psnr(fmt == Fmt::bc3 ? rgba : cmpfix::rgb_of(rgba), decoded);
}

// Pixel art and its 8x8 and 4x4 mip levels (the alpha-weighted box of
// cmpfix::half), rows of tiles wider than 64 pixels (fitted adaptively, not
// thoroughly), an atlas, screenshots and gradients: BC1 and BC3 colour at
// least as good as the better of nvcompress's default and -fast modes, less
// 0.3 dB. Those were measured with nvcompress 2.0.8 (Debian libnvtt-bin):
// each level image written as an RGBA PNG, "nvcompress -nomips -bc1|-bc3
// [-fast]" (for the pictures with transparency also with -alpha, the better
// kept), the DDS decoded by libsquish and scored as our_psnr scores ours;
// the default mode's figures vary from run to run, the best of three is
// stored. The last column is what our encoder reached before its second fit.
TEST(CmpBc1, reaches_the_better_peer_mode_on_every_picture)
{
    struct Case {
        const char* picture;
        int level;
        Fmt fmt;
        double peer_default, peer_fast;  // dB
    };
    const Case kCases[] = {
        // picture    level format default -fast      before
        {"stone",      0, Fmt::bc1, 38.29, 38.27},  // 37.13
        {"stone",      0, Fmt::bc3, 30.10, 38.27},  // 37.10
        {"stone",      1, Fmt::bc1, 36.72, 36.72},  // 35.45
        {"stone",      1, Fmt::bc3, 29.31, 36.72},  // 35.45
        {"sandstone",  0, Fmt::bc1, 41.84, 40.60},  // 40.74
        {"sandstone",  2, Fmt::bc1, 43.91, 43.07},  // 42.79
        {"gravel",     1, Fmt::bc1, 32.04, 31.47},  // 31.32
        {"gravel",     1, Fmt::bc3, 24.66, 31.47},  // 30.13
        {"grass_side", 0, Fmt::bc1, 29.29, 28.47},  // 28.85
        {"tnt_bottom", 0, Fmt::bc1, 20.02, 19.27},  // 19.69
        {"tnt_bottom", 0, Fmt::bc3, 17.77, 19.27},  // 18.82
        {"tnt_bottom", 1, Fmt::bc1, 24.61, 24.22},  // 24.14
        {"ore",        1, Fmt::bc1, 28.65, 28.21},  // 28.34
        {"ore",        2, Fmt::bc1, 32.07, 31.72},  // 31.73
        {"planks",     0, Fmt::bc1, 39.97, 39.08},  // 39.11
        {"planks",     1, Fmt::bc1, 36.54, 36.17},  // 35.79
        {"planks",     1, Fmt::bc3, 31.46, 36.17},  // 35.79
        {"mese",       1, Fmt::bc1, 27.95, 27.34},  // 27.41
        {"lava",       1, Fmt::bc1, 26.36, 26.02},  // 25.96
        {"wool_red",   0, Fmt::bc1, 40.87, 40.48},  // 40.14
        {"wool_red",   0, Fmt::bc3, 32.78, 40.48},  // 40.14
        {"sign",       0, Fmt::bc3, 25.00, 33.45},  // 33.10
        {"sign",       1, Fmt::bc1, 32.97, 32.65},  // 32.39
        {"sign",       1, Fmt::bc3, 24.39, 32.65},  // 31.70
        {"sign",       2, Fmt::bc1, 39.05, 39.05},  // 36.75
        {"sign",       2, Fmt::bc3, 28.58, 39.05},  // 36.75
        {"leaves",     2, Fmt::bc3, 30.07, 36.44},  // 35.70
        {"flower",     0, Fmt::bc3, 26.07, 17.64},  // 25.21
        {"flower",     1, Fmt::bc3, 31.03, 19.43},  // 30.63
        {"strip",      0, Fmt::bc1, 26.36, 25.67},  // 26.05
        {"softstrip",  0, Fmt::bc1, 40.04, 39.50},  // 39.05
        {"softstrip",  0, Fmt::bc3, 31.22, 39.50},  // 39.04
        {"atlas_rgb",  1, Fmt::bc1, 30.11, 29.73},  // 29.73
        {"atlas_rgb",  0, Fmt::bc1, 27.45, 26.82},  // 27.20
        {"atlas",      0, Fmt::bc3, 21.06, 26.09},  // 26.39
        {"screenshot", 0, Fmt::bc1, 29.41, 29.74},  // 30.11
        {"screenshot", 0, Fmt::bc3, 19.62, 29.74},  // 29.78
        {"code",       0, Fmt::bc1, 29.94, 29.83},  // 29.88
        {"code",       0, Fmt::bc3, 23.41, 29.83},  // 29.58
        {"clouds",     0, Fmt::bc1, 31.74, 41.34},  // 41.41
        {"brdf_lut",   0, Fmt::bc1, 42.70, 45.57},  // 46.86
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.picture << " level " << c.level << (c.fmt == Fmt::bc1 ? " BC1" : " BC3"));
        Image img = picture(c.picture);
        for (int l = 0; l < c.level; ++l)
            img = cmpfix::half(img);
        EXPECT_GE(our_psnr(img, c.fmt), std::max(c.peer_default, c.peer_fast) - 0.3);
    }
}

// Weights, colours and an axis at random; the error of quantised end points
// over the set, each colour taking the nearest of the four interpolated
// (unrounded) palette entries, in double.
struct RandomSet {
    cmp::ColourSet set;
    float axis[3];
};

RandomSet random_set(uint32_t seed)
{
    RandomSet r;
    const uint32_t h = cmptest::hash(seed * 977u + 3u);
    r.set.n = 2 + int(h % 15);
    const bool counts = (h >> 8) % 2 == 0;
    const int clumps = 1 + int((h >> 9) % 4);  // colours near 1 to 4 centres
    for (int c = 0; c < r.set.n; ++c) {
        const uint32_t v = cmptest::hash(seed * 131u + uint32_t(c));
        const int centre = c % clumps;
        for (int k = 0; k < 3; ++k) {
            const int base = int(cmptest::hash(seed * 7u + uint32_t(centre * 3 + k)) % 256);
            r.set.c[c][k] = float(std::clamp(base + int((v >> (8 * k)) % 41) - 20, 0, 255));
        }
        r.set.w[c] = float(counts ? 1 + (v >> 24) % 4 : 1 + (v >> 24) % 255);
    }
    for (int k = 0; k < 3; ++k)
        r.axis[k] = float(int(cmptest::hash(seed * 53u + uint32_t(k)) % 200) - 100) / 100.0f;
    return r;
}

int expand(int q, int bits) { return bits == 5 ? (q << 3) | (q >> 2) : (q << 2) | (q >> 4); }

double palette_error(const cmp::ColourSet& set, const int e0[3], const int e1[3])
{
    double total = 0;
    for (int c = 0; c < set.n; ++c) {
        double best = std::numeric_limits<double>::max();
        for (const double alpha : {1.0, 2.0 / 3.0, 1.0 / 3.0, 0.0}) {
            double d2 = 0;
            for (int k = 0; k < 3; ++k) {
                const int bits = k == 1 ? 6 : 5;
                const double p = alpha * expand(e0[k], bits) + (1 - alpha) * expand(e1[k], bits);
                d2 += (p - set.c[c][k]) * (p - set.c[c][k]);
            }
            best = std::min(best, d2);
        }
        total += set.w[c] * best;
    }
    return total;
}

// The least error any split of the ordered colours reaches with its
// least-squares end points rounded to 5:6:5, found by trying every split.
double best_split_error(const RandomSet& r)
{
    const cmp::ColourSet& s = r.set;
    std::vector<int> order(size_t(s.n));
    for (int c = 0; c < s.n; ++c)
        order[size_t(c)] = c;
    const auto along = [&](int c) {
        return double(s.c[c][0]) * r.axis[0] + double(s.c[c][1]) * r.axis[1] + double(s.c[c][2]) * r.axis[2];
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return along(a) < along(b); });
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i <= s.n; ++i)
        for (int j = i; j <= s.n; ++j)
            for (int m = j; m <= s.n; ++m) {
                if ((i > 0) + (j > i) + (m > j) + (s.n > m) < 2)
                    continue;
                double aa = 0, bb = 0, ab = 0, ax[3] = {0, 0, 0}, bx[3] = {0, 0, 0};
                for (int p = 0; p < s.n; ++p) {
                    const double alpha = p < i ? 1.0 : p < j ? 2.0 / 3.0 : p < m ? 1.0 / 3.0 : 0.0;
                    const int c = order[size_t(p)];
                    aa += s.w[c] * alpha * alpha;
                    bb += s.w[c] * (1 - alpha) * (1 - alpha);
                    ab += s.w[c] * alpha * (1 - alpha);
                    for (int k = 0; k < 3; ++k) {
                        ax[k] += s.w[c] * alpha * s.c[c][k];
                        bx[k] += s.w[c] * (1 - alpha) * s.c[c][k];
                    }
                }
                const double det = aa * bb - ab * ab;
                int e0[3], e1[3];
                for (int k = 0; k < 3; ++k) {
                    const int top = k == 1 ? 63 : 31;
                    const double a = std::clamp((ax[k] * bb - bx[k] * ab) / det, 0.0, 255.0);
                    const double b = std::clamp((bx[k] * aa - ax[k] * ab) / det, 0.0, 255.0);
                    e0[k] = int(a * top / 255.0 + 0.5);
                    e1[k] = int(b * top / 255.0 + 0.5);
                }
                // the split's own error with these end points
                double err = 0;
                for (int p = 0; p < s.n; ++p) {
                    const double alpha = p < i ? 1.0 : p < j ? 2.0 / 3.0 : p < m ? 1.0 / 3.0 : 0.0;
                    const int c = order[size_t(p)];
                    for (int k = 0; k < 3; ++k) {
                        const int bits = k == 1 ? 6 : 5;
                        const double d = alpha * expand(e0[k], bits) + (1 - alpha) * expand(e1[k], bits) - s.c[c][k];
                        err += s.w[c] * d * d;
                    }
                }
                best = std::min(best, err);
            }
    return best;
}

// The vectorised search misses no split: its end points do at least as well
// as the best split an exhaustive search finds, on sets of 2 to 16 colours
// weighted by pixel counts or by alpha, and it refuses a set of one colour.
TEST(CmpBc1, cluster_fit_finds_the_best_split)
{
    for (uint32_t seed = 0; seed < 300; ++seed) {
        const RandomSet r = random_set(seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << r.set.n << " colours");
        int e0[3], e1[3];
        ASSERT_TRUE(cmp::cluster_fit4(r.set, r.axis, e0, e1));
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(e0[k], k == 1 ? 63 : 31);
            EXPECT_LE(e1[k], k == 1 ? 63 : 31);
        }
        const double best = best_split_error(r);
        EXPECT_LE(palette_error(r.set, e0, e1), best * (1 + 1e-5) + 1e-3);
    }
    cmp::ColourSet one;
    one.n = 1;
    one.c[0][0] = one.c[0][1] = one.c[0][2] = 90;
    one.w[0] = 16;
    const float axis[3] = {1, 1, 1};
    int e0[3] = {-1, -1, -1}, e1[3] = {-1, -1, -1};
    EXPECT_FALSE(cmp::cluster_fit4(one, axis, e0, e1));
    EXPECT_EQ(e0[0], -1);
}

}  // namespace
