// cmp_etc2_decode.cpp: ETC2 RGB and EAC alpha block decoding, the standard
// integer rules. Used by the tests and benchmarks to judge the encoder.
#include "cmp_blocks.h"
#include "cmp_etc2_tables.h"

namespace cmp {
namespace {

// Packs the eight block bytes with the first byte as the most significant, so bit 63 is the top
// bit of block[0]; every field position below counts from this order.
uint64_t big_endian(const uint8_t b[8])
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | b[i];
    return v;
}

// Returns width bits whose highest bit sits at position high, e.g. field(v, 39, 3) takes bits
// 39..37; width must stay below 32 for the mask to work.
inline uint32_t field(uint64_t v, int high, int width)
{
    return uint32_t(v >> (high - width + 1)) & ((1u << width) - 1u);
}

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Reads a 3-bit two's-complement delta: values 4..7 become -4..-1, so 5 gives -3.
inline int signed3(uint32_t v) { return v >= 4 ? int(v) - 8 : int(v); }
inline int widen4(uint32_t c) { return int((c << 4) | c); }
// Widens by repeating the top bits into the low ones, so 0 maps to 0 and 31 to 255; e.g. 16 gives
// 128 | 4 = 132.
inline int widen5(uint32_t c) { return int((c << 3) | (c >> 2)); }
inline int widen6(uint32_t c) { return int((c << 2) | (c >> 4)); }
inline int widen7(uint32_t c) { return int((c << 1) | (c >> 6)); }

// Pixel i = 4x + y of the block's index bits.
inline int pixel_index(uint64_t v, int i)
{
    // Each pixel has one bit in the upper 16-bit half and one in the lower half, combined into an
    // index 0..3.
    const int msb = int((v >> (16 + i)) & 1u);
    const int lsb = int((v >> i) & 1u);
    return (msb << 1) | lsb;
}

void put(uint8_t rgba[64], int x, int y, int r, int g, int b)
{
    // Output is row-major at 4 bytes per pixel, so (x=1, y=2) lands at byte 36. Alpha is set
    // opaque here, and decode_eac_alpha_block may overwrite it afterwards.
    uint8_t* p = rgba + 4 * (4 * y + x);
    p[0] = uint8_t(clamp255(r));
    p[1] = uint8_t(clamp255(g));
    p[2] = uint8_t(clamp255(b));
    p[3] = 255;
}

}  // namespace

Etc2Mode etc2_block_mode(const uint8_t block[8])
{
    const uint64_t v = big_endian(block);
    // Bit 33 is the differential flag. When it is set, the mode follows from which 5-bit base plus
    // its delta leaves 0..31, checked red, then green, then blue; e.g. red 0 with delta -1 gives
    // -1, so T mode whatever green and blue hold.
    if (field(v, 33, 1) == 0)
        return Etc2Mode::individual;
    const int r = int(field(v, 63, 5)) + signed3(field(v, 58, 3));
    const int g = int(field(v, 55, 5)) + signed3(field(v, 50, 3));
    const int b = int(field(v, 47, 5)) + signed3(field(v, 42, 3));
    if (r < 0 || r > 31)
        return Etc2Mode::t;
    if (g < 0 || g > 31)
        return Etc2Mode::h;
    if (b < 0 || b > 31)
        return Etc2Mode::planar;
    return Etc2Mode::differential;
}

void decode_etc2_rgb_block(const uint8_t block[8], uint8_t rgba[64])
{
    const uint64_t v = big_endian(block);
    const Etc2Mode mode = etc2_block_mode(block);

    if (mode == Etc2Mode::individual || mode == Etc2Mode::differential) {
        int base[2][3];
        if (mode == Etc2Mode::individual) {
            for (int k = 0; k < 3; ++k) {
                base[0][k] = widen4(field(v, 63 - 8 * k, 4));
                base[1][k] = widen4(field(v, 59 - 8 * k, 4));
            }
        } else {
            for (int k = 0; k < 3; ++k) {
                const int c = int(field(v, 63 - 8 * k, 5));
                base[0][k] = widen5(uint32_t(c));
                // The second colour is the first plus its signed delta; etc2_block_mode has
                // already sent overflowing sums to other modes, so the sum stays within 0..31
                // here.
                base[1][k] = widen5(uint32_t(c + signed3(field(v, 58 - 8 * k, 3))));
            }
        }
        const int table[2] = {int(field(v, 39, 3)), int(field(v, 36, 3))};
        const bool flip = field(v, 32, 1) != 0;
        for (int x = 0; x < 4; ++x) {
            for (int y = 0; y < 4; ++y) {
                // Without flip the subblocks are the left and right 2x4 halves; with flip they are
                // the top and bottom halves.
                const int sub = flip ? (y >= 2) : (x >= 2);
                const int m = etc1_modifier(table[sub], pixel_index(v, 4 * x + y));
                put(rgba, x, y, base[sub][0] + m, base[sub][1] + m, base[sub][2] + m);
            }
        }
        return;
    }

    if (mode == Etc2Mode::planar) {
        const int ro = widen6(field(v, 62, 6));
        const int go = widen7((field(v, 56, 1) << 6) | field(v, 54, 6));
        const int bo = widen6((field(v, 48, 1) << 5) | (field(v, 44, 2) << 3) | field(v, 41, 3));
        const int rh = widen6((field(v, 38, 5) << 1) | field(v, 32, 1));
        const int gh = widen7(field(v, 31, 7));
        const int bh = widen6(field(v, 24, 6));
        const int rv = widen6(field(v, 18, 6));
        const int gv = widen7(field(v, 12, 7));
        const int bv = widen6(field(v, 5, 6));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Planar colours interpolate in quarters with rounding from O along x toward H and
                // along y toward V; e.g. ro=0, rh=100 at x=2, y=0 gives (200 + 2) >> 2 = 50.
                // Overshoot is clamped in put.
                put(rgba, x, y,
                    (x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2,
                    (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2,
                    (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2);
            }
        }
        return;
    }

    int paint[4][3];
    if (mode == Etc2Mode::t) {
        const int c1[3] = {widen4((field(v, 60, 2) << 2) | field(v, 57, 2)), widen4(field(v, 55, 4)),
                           widen4(field(v, 51, 4))};
        const int c2[3] = {widen4(field(v, 47, 4)), widen4(field(v, 43, 4)), widen4(field(v, 39, 4))};
        // The 3-bit distance index joins bits 35..34 with bit 32.
        const int d = kEtcDistance[(field(v, 35, 2) << 1) | field(v, 32, 1)];
        for (int k = 0; k < 3; ++k) {
            paint[0][k] = c1[k];
            // In T mode, index 0 takes the first colour alone, and indices 1..3 take the second
            // colour plus the distance, unchanged, and minus the distance.
            paint[1][k] = clamp255(c2[k] + d);
            paint[2][k] = c2[k];
            paint[3][k] = clamp255(c2[k] - d);
        }
    } else {
        const uint32_t r1 = field(v, 62, 4);
        const uint32_t g1 = (field(v, 58, 3) << 1) | field(v, 52, 1);
        const uint32_t b1 = (field(v, 51, 1) << 3) | field(v, 49, 3);
        const uint32_t r2 = field(v, 46, 4);
        const uint32_t g2 = (field(v, 42, 3) << 1) | field(v, 39, 1);
        const uint32_t b2 = field(v, 38, 4);
        // The lowest distance-index bit is not stored in H mode. It comes from comparing the two
        // 12-bit colours and is 1 when the first is not smaller.
        const uint32_t order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1u : 0u;
        const int d = kEtcDistance[(field(v, 34, 1) << 2) | (field(v, 32, 1) << 1) | order];
        const int c1[3] = {widen4(r1), widen4(g1), widen4(b1)};
        const int c2[3] = {widen4(r2), widen4(g2), widen4(b2)};
        for (int k = 0; k < 3; ++k) {
            paint[0][k] = clamp255(c1[k] + d);
            paint[1][k] = clamp255(c1[k] - d);
            paint[2][k] = clamp255(c2[k] + d);
            paint[3][k] = clamp255(c2[k] - d);
        }
    }
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            const int* p = paint[pixel_index(v, 4 * x + y)];
            put(rgba, x, y, p[0], p[1], p[2]);
        }
    }
}

void decode_eac_alpha_block(const uint8_t block[8], uint8_t rgba[64])
{
    const uint64_t v = big_endian(block);
    // The alpha block holds an 8-bit base, a 4-bit multiplier and a 4-bit table. Sixteen 3-bit
    // indices follow from bit 47 downward, with pixel i starting at bit 47 - 3i.
    const int base = int(field(v, 63, 8));
    const int multiplier = int(field(v, 55, 4));
    const int table = int(field(v, 51, 4));
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            const int i = 4 * x + y;
            const int index = int(field(v, 47 - 3 * i, 3));
            // Only the alpha byte is written. The RGB decode's put sets alpha to 255, so running
            // it afterwards would erase this value. A multiplier of 0 gives every pixel the base.
            rgba[4 * (4 * y + x) + 3] = uint8_t(clamp255(base + multiplier * kEacModifiers[table][index]));
        }
    }
}

}  // namespace cmp
