// cmp_etc2_internal.h: what the parts of the ETC2 RGB encoder share (library
// internal): the block's bit fields, the pixels with the weight of each
// pixel's error, and each mode's search.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cmp::etc2 {

inline int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int clamp255(int v) { return clamp_int(v, 0, 255); }
inline int widen4(int c) { return (c << 4) | c; }
inline int widen5(int c) { return (c << 3) | (c >> 2); }
inline int widen6(int c) { return (c << 2) | (c >> 4); }
inline int widen7(int c) { return (c << 1) | (c >> 6); }
inline int quant4(float v) { return clamp_int(int(v * (15.0f / 255.0f) + 0.5f), 0, 15); }
inline int quant5(float v) { return clamp_int(int(v * (31.0f / 255.0f) + 0.5f), 0, 31); }
inline int sq(int v) { return v * v; }

// Errors are summed squared channel differences, each pixel's times its
// weight; this stands for "no candidate yet" (above any block's error).
constexpr int kNoError = 1 << 30;

// Blocks of at most this many colours (among the pixels that count) are
// searched widely at a lower error, their colours taken as the clusters of
// the T and H search.
constexpr int kFewColours = 6;

// 64-bit block value, big-endian in memory.
struct Bits {
    uint64_t v = 0;
    void set(int high, int width, uint32_t value)
    {
        const int low = high - width + 1;
        const uint64_t mask = ((uint64_t(1) << width) - 1) << low;
        v = (v & ~mask) | ((uint64_t(value) << low) & mask);
    }
    uint32_t get(int high, int width) const { return uint32_t(v >> (high - width + 1)) & ((1u << width) - 1u); }
    void set_index(int x, int y, int q)  // pixel i = 4x + y
    {
        const int i = 4 * x + y;
        set(16 + i, 1, uint32_t(q >> 1));
        set(i, 1, uint32_t(q & 1));
    }
    void store(uint8_t out[8]) const
    {
        for (int i = 0; i < 8; ++i)
            out[i] = uint8_t(v >> (56 - 8 * i));
    }
};

// The 16 pixels of a block (raster order, pixel 4y + x) and the weight of
// each one's error: 1 for all of a plain block, the alpha (0 to 255) for
// colour under alpha. A pixel of weight 0 takes no part. Weighted errors
// stay below 2^30 (16 pixels of at most 3 * 255^2 times 255).
struct Pixels {
    int c[16][3];
    int w[16];
    float wf[16];       // the weights as floats
    bool weighted;      // false: every weight 1
    int total;          // the summed weights (16 for a plain block)

    // An error bound set for plain blocks (sums over 16 pixels of weight 1),
    // for this block's weights: in proportion to their mean.
    int scaled(int bound) const
    {
        return weighted ? int(std::min<int64_t>(int64_t(bound) * total / 16, kNoError)) : bound;
    }
};

void set_all_indices(Bits& b, const int index[16]);

// Sets the free bits of a 5-bit value so that value + delta leaves 0..31
// (T, H and planar modes are told by that overflow), or stays within it.
void force_overflow(Bits& b, int free_hi, int free_width, int value_low, int sign, int delta_low);
void avoid_overflow(Bits& b, int free_bit, int delta_sign);

// ---- the modes' searches; each replaces its result when it finds a lower
// error than the one the result holds.

struct Etc1Result {
    Bits bits;
    int err = kNoError;
};
// Differential (and individual where the subblock colours lie too far
// apart), both flips, subblock means as bases; then the winner refined.
void try_etc1(const Pixels& px, Etc1Result& best);
// The wider search for blocks still fitted poorly: per subblock a base for
// each table by least squares, pairs of them, single steps, and exact
// per-channel bases for the winner (see cmp_etc2.cpp). The individual mode
// is tried only where the subblock means lie too far apart for a
// differential pair, and only the two most promising pairs get single
// steps, unless every_mode.
void try_etc1_wide(const Pixels& px, Etc1Result& best, bool every_mode);

struct PlanarResult {
    Bits bits;
    int err = kNoError;
};
PlanarResult try_planar(const Pixels& px);
Bits planar_bits(const int q[3][3]);

// A T or H block with what refinement needs: the mode, the two 4-bit
// colours as stored, the distance index and the pixel indices.
struct TwoColourResult {
    Bits bits;
    int err = kNoError;
    bool t_mode = true;
    int c1[3] = {}, c2[3] = {};
    int distance = 0;
    int index[16] = {};
};
// Two colour groups split along the principal axis, every distance.
void try_t_h(const Pixels& px, TwoColourResult& best);
// The wider search: colours from the block's clusters offset by each
// distance, every pairing, then single steps of each colour (see
// cmp_etc2.cpp).
void try_t_h_wide(const Pixels& px, TwoColourResult& best);
Bits t_bits(const int c1[3], const int c2[3], int di, const int index[16]);

}  // namespace cmp::etc2
