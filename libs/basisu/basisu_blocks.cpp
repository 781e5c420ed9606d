/*
 * Turns one decoded ETC1S block (endpoint plus selector entry) into an 8-byte ETC1, BC1, BC4 or
 * EAC block. ETC1 is a direct repacking of bits. BC4 and EAC use the value of each selector
 * directly when one or two selectors are present, and otherwise take endpoints and an index map
 * from the constant fit tables. BC1 takes one of three paths: a single-colour lookup, a
 * nearest-endpoint case for the widest table, or per-channel fit rows merged over candidate
 * selector mappings. build_bc1_tables must run before any BC1 block is written; the fit rows build
 * themselves on first use under std::call_once.
 */
#include "basisu_blocks.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace basist {

// Row t is an endpoint's intensity table: selector k adds kETC1SModifiers[t][k] to each expanded
// base channel, and the sum is then clamped to 0..255.
const int kETC1SModifiers[8][4] = {
    {-8, -2, 2, 8},     {-17, -5, 5, 17},   {-29, -9, 9, 29},   {-42, -13, 13, 42},
    {-60, -18, 18, 60}, {-80, -24, 24, 80}, {-106, -33, 33, 106}, {-183, -47, 47, 183},
};

const int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12},
    {-2, -5, -8, -13, 1, 4, 7, 12}, {-2, -4, -6, -13, 1, 3, 5, 12},
    {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},
    {-2, -6, -8, -10, 1, 5, 7, 9},  {-2, -5, -8, -10, 1, 4, 7, 9},
    {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},
    {-4, -6, -8, -9, 3, 5, 7, 8},   {-3, -5, -7, -9, 2, 4, 6, 8},
};

const uint8_t kAlphaRanges[4][2] = {{0, 3}, {1, 3}, {0, 2}, {1, 2}};

// These are copied whole when a file has no alpha. write_eac_block also reuses the last seven
// bytes of kOpaqueEACBlock for blocks with a single selector.
const uint8_t kOpaqueBC4Block[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
const uint8_t kOpaqueEACBlock[8] = {0xFF, 0x1D, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24};

namespace {

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Widens a 5-bit channel to 8 bits by repeating its top bits: 16 gives 128 | 4 = 132, and 31 gives
// 255. expand6 does the same for 6 bits.
int expand5(int c) { return (c << 3) | (c >> 2); }
int expand6(int c) { return (c << 2) | (c >> 4); }

// BC1 tables (see build_bc1_tables).
struct bc1_pair {
    uint8_t h = 0;
    uint8_t l = 0;
};
struct bc1_fit {
    // err is the summed squared 8-bit distance over the selectors of the range; it is UINT32_MAX
    // until a candidate has been scored.
    uint8_t lo = 0;
    uint8_t hi = 0;
    uint32_t err = 0;
};

constexpr uint32_t kNumRanges = 6;
constexpr uint32_t kNumMaps = 10;

// Used-selector ranges of the BC1 tables.
const uint8_t kBC1Ranges[kNumRanges][2] = {{0, 3}, {1, 3}, {0, 2}, {1, 2}, {2, 3}, {0, 1}};

// Candidate mappings of ETC1S selector k to a linear BC1 position (0 = low
// endpoint, 3 = high endpoint, 1 and 2 the thirds between).
const uint8_t kBC1Maps[kNumMaps][4] = {
    {0, 0, 1, 1}, {0, 0, 1, 2}, {0, 0, 1, 3}, {0, 0, 2, 3}, {0, 1, 1, 1},
    {0, 1, 2, 2}, {0, 1, 2, 3}, {0, 2, 3, 3}, {1, 2, 2, 2}, {1, 2, 3, 3},
};

// Linear position to BC1 index (four-colour mode, colour0 = low endpoint).
const uint8_t kLinearToBC1[4] = {0, 2, 3, 1};
// BC1 index after swapping the two endpoints.
const uint8_t kSwappedBC1[4] = {1, 0, 3, 2};

// Filled by build_bc1_tables and indexed by an 8-bit channel value. g_one* hold the single-colour
// endpoint pairs; g_near* hold the nearest 5- or 6-bit code.
bc1_pair g_one5[256];
bc1_pair g_one6[256];
uint8_t g_near5[256];
uint8_t g_near6[256];

// For each 8-bit v, scores every (l, h) by the distance from the two-thirds point (2h + l)/3 to v,
// plus 3% of the spread. A pair 255 apart pays 765/100 = 7, so a tighter pair wins near-ties. Only
// a strictly smaller score replaces the best.
void build_one_colour(bc1_pair* table, int bits) {
    const int max = (1 << bits) - 1;
    for (int v = 0; v < 256; ++v) {
        int best = INT_MAX;
        for (int l = 0; l <= max; ++l) {
            const int xl = bits == 5 ? expand5(l) : expand6(l);
            for (int h = 0; h <= max; ++h) {
                const int xh = bits == 5 ? expand5(h) : expand6(h);
                const int err = std::abs((2 * xh + xl) / 3 - v) + (std::abs(xh - xl) * 3) / 100;
                if (err < best) {
                    best = err;
                    table[v].h = uint8_t(h);
                    table[v].l = uint8_t(l);
                }
            }
        }
    }
}

// Ties keep the smaller code: for 5 bits, v = 4 is 4 away from both 0 and 8, and gives 0.
void build_nearest(uint8_t* table, int bits) {
    const int max = (1 << bits) - 1;
    for (int v = 0; v < 256; ++v) {
        int best = INT_MAX;
        for (int h = 0; h <= max; ++h) {
            const int err = std::abs((bits == 5 ? expand5(h) : expand6(h)) - v);
            if (err < best) {
                best = err;
                table[v] = uint8_t(h);
            }
        }
    }
}

// Best endpoint pair per used-selector range and selector mapping for one
// intensity table t and 5-bit base c, with endpoints of the given width.
// Rows are built on first use: a texture touches only some of them.
struct bc1_fit_row {
    std::once_flag once;
    bc1_fit fits[kNumRanges][kNumMaps];
};
// Indexed [t][5-bit base]. The 6-bit set serves green, which has a 5-bit ETC1S base but 6-bit BC1
// endpoints.
bc1_fit_row g_rows5[8][32];
bc1_fit_row g_rows6[8][32];

// Brute force. v holds the four ETC1S values of base c under table t. For each range, every (lo,
// hi) pair builds the linear palette p. Each of the ten maps then sums the squared distances of
// the range's selectors to their mapped entries. With 64 x 64 pairs per range for 6 bits, rows are
// built only when first used.
void build_fit_row(bc1_fit (&fits)[kNumRanges][kNumMaps], int bits, int t, int c) {
    const int max = (1 << bits) - 1;
    int v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = clamp255(expand5(c) + kETC1SModifiers[t][k]);
    for (uint32_t r = 0; r < kNumRanges; ++r) {
        const int klo = kBC1Ranges[r][0];
        const int khi = kBC1Ranges[r][1];
        bc1_fit* best = fits[r];
        for (uint32_t m = 0; m < kNumMaps; ++m)
            best[m] = bc1_fit{0, 0, UINT32_MAX};
        for (int hi = 0; hi <= max; ++hi) {
            for (int lo = 0; lo <= max; ++lo) {
                int p[4];
                p[0] = bits == 5 ? expand5(lo) : expand6(lo);
                p[3] = bits == 5 ? expand5(hi) : expand6(hi);
                p[1] = (2 * p[0] + p[3]) / 3;
                p[2] = (p[0] + 2 * p[3]) / 3;
                uint32_t d[4][4];
                for (int k = klo; k <= khi; ++k)
                    for (int j = 0; j < 4; ++j)
                        d[k][j] = uint32_t((v[k] - p[j]) * (v[k] - p[j]));
                for (uint32_t m = 0; m < kNumMaps; ++m) {
                    uint32_t err = 0;
                    for (int k = klo; k <= khi; ++k)
                        err += d[k][kBC1Maps[m][k]];
                    if (err < best[m].err)
                        best[m] = bc1_fit{uint8_t(lo), uint8_t(hi), err};
                }
            }
        }
    }
}

// Concurrent first callers block until a single build finishes, so the fits returned are always
// complete.
const bc1_fit (&fit_row(int bits, int t, int c))[kNumRanges][kNumMaps] {
    bc1_fit_row& row = bits == 5 ? g_rows5[t][c] : g_rows6[t][c];
    std::call_once(row.once, [&] { build_fit_row(row.fits, bits, t, c); });
    return row.fits;
}

uint16_t rgb565(int r, int g, int b) { return uint16_t((r << 11) | (g << 5) | b); }

// Writes a BC1 block whose pixel indices come from a per-selector table.
void put_bc1(uint8_t* out, uint16_t c0, uint16_t c1, const etc1s_selector& s,
             const uint8_t index_of_selector[4]) {
    out[0] = uint8_t(c0);
    out[1] = uint8_t(c0 >> 8);
    out[2] = uint8_t(c1);
    out[3] = uint8_t(c1 >> 8);
    for (uint32_t y = 0; y < 4; ++y) {
        uint32_t row = 0;
        for (uint32_t x = 0; x < 4; ++x)
            row |= uint32_t(index_of_selector[s.at(x, y)]) << (2 * x);
        out[4 + y] = uint8_t(row);
    }
}

void put_bc1_fill(uint8_t* out, uint16_t c0, uint16_t c1, uint8_t fill) {
    out[0] = uint8_t(c0);
    out[1] = uint8_t(c0 >> 8);
    out[2] = uint8_t(c1);
    out[3] = uint8_t(c1 >> 8);
    // The same fill in all four rows gives every pixel the same index: 0x00 gives index 0, 0x55
    // index 1, 0xAA index 2 and 0xFF index 3.
    std::memset(out + 4, fill, 4);
}

// Pairs not listed, such as 2..3 or 0..1, fall back to column 0, the full range 0..3.
uint32_t alpha_range_column(const etc1s_selector& s) {
    for (uint32_t r = 0; r < 4; ++r)
        if (s.lo == kAlphaRanges[r][0] && s.hi == kAlphaRanges[r][1])
            return r;
    return 0;
}

}  // namespace

// For each selector k in lo..hi, takes the first nearest modifier index i and stores it at bits 3k
// of map, summing the squared errors. Selectors outside lo..hi keep index 0.
eac_fit search_eac_fit(const int values[4], uint32_t lo, uint32_t hi) {
    eac_fit best;
    uint32_t best_err = UINT32_MAX;
    for (int base = 0; base < 256; ++base) {
        for (int mult = 1; mult < 16; ++mult) {
            for (int table = 0; table < 16; ++table) {
                uint32_t err = 0;
                uint32_t map = 0;
                for (uint32_t k = lo; k <= hi; ++k) {
                    int best_d = INT_MAX;
                    uint32_t best_i = 0;
                    for (uint32_t i = 0; i < 8; ++i) {
                        const int d = std::abs(clamp255(base + mult * kEACModifiers[table][i]) - values[k]);
                        if (d < best_d) {
                            best_d = d;
                            best_i = i;
                        }
                    }
                    err += uint32_t(best_d * best_d);
                    map |= best_i << (3 * k);
                }
                if (err < best_err) {
                    best_err = err;
                    best.base = uint8_t(base);
                    best.multiplier = uint8_t(mult);
                    best.table = uint8_t(table);
                    best.map = uint16_t(map);
                }
            }
        }
    }
    return best;
}

void build_bc1_tables() {
    build_one_colour(g_one5, 5);
    build_one_colour(g_one6, 6);
    build_nearest(g_near5, 5);
    build_nearest(g_near6, 6);
}

void etc1s_block_colours(const etc1s_endpoint& e, uint8_t colours[4][3]) {
    const int base[3] = {expand5(e.r), expand5(e.g), expand5(e.b)};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            colours[k][c] = uint8_t(clamp255(base[c] + kETC1SModifiers[e.t][k]));
}

// Bytes 0..2 carry the 5-bit base with a zero delta. Byte 3 puts t into both codeword fields and
// sets the differential bit. kETC1Code turns ascending selector order into ETC1's 2-bit pixel
// code: the high bit goes to the upper 16-bit plane and the low bit to the lower plane. Pixels are
// numbered down columns (4x + y), and the word is stored big-endian.
void write_etc1_block(const etc1s_endpoint& e, const etc1s_selector& s, uint8_t* out) {
    static const uint32_t kETC1Code[4] = {3, 2, 0, 1};
    out[0] = uint8_t(e.r << 3);
    out[1] = uint8_t(e.g << 3);
    out[2] = uint8_t(e.b << 3);
    out[3] = uint8_t((e.t << 5) | (e.t << 2) | 0x02);
    uint32_t word = 0;
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t q = kETC1Code[s.at(x, y)];
            const uint32_t i = 4 * x + y;
            word |= ((q >> 1) << (16 + i)) | ((q & 1) << i);
        }
    }
    out[4] = uint8_t(word >> 24);
    out[5] = uint8_t(word >> 16);
    out[6] = uint8_t(word >> 8);
    out[7] = uint8_t(word);
}

void write_bc1_block(const etc1s_endpoint& e, const etc1s_selector& s, bool forbid_three_colour,
                     uint8_t* out) {
    uint8_t colours[4][3];
    etc1s_block_colours(e, colours);

    if (s.lo == s.hi) {
        // One colour: the endpoint pair whose two-thirds point hits it best.
        const uint8_t* c = colours[s.lo];
        uint16_t c0 = rgb565(g_one5[c[0]].h, g_one6[c[1]].h, g_one5[c[2]].h);
        uint16_t c1 = rgb565(g_one5[c[0]].l, g_one6[c[1]].l, g_one5[c[2]].l);
        // Index 2 in four-colour mode lies two-thirds of the way from c1 to c0, the point g_one
        // was fitted to.
        uint8_t fill = 0xAA;
        // Equal endpoints would select three-colour mode, so the pair is split. Black becomes 1/0
        // with every pixel on index 1; any other colour lowers c1 by one, and every pixel goes to
        // index 0.
        if (forbid_three_colour && c0 == c1) {
            if (c0 == 0) {
                c0 = 1;
                c1 = 0;
                fill = 0x55;
            } else {
                c1 = uint16_t(c0 - 1);
                fill = 0x00;
            }
        }
        // Four-colour mode needs c0 > c1. After the swap, index 2 becomes index 3, and XOR 0x55
        // turns 0xAA into 0xFF.
        if (c0 < c1) {
            const uint16_t t = c0;
            c0 = c1;
            c1 = t;
            fill ^= 0x55;
        }
        put_bc1_fill(out, c0, c1, fill);
        return;
    }

    // low and high are the BC1 indices for selectors 0..2 and for selector 3. Equal endpoints are
    // split as above, and both indices then point at the surviving colour.
    if (e.t == 7 && s.used == 2 && s.lo == 0 && s.hi == 3) {
        // Widest table with only the two extreme selectors: nearest endpoints.
        uint16_t c0 = rgb565(g_near5[colours[0][0]], g_near6[colours[0][1]], g_near5[colours[0][2]]);
        uint16_t c1 = rgb565(g_near5[colours[3][0]], g_near6[colours[3][1]], g_near5[colours[3][2]]);
        uint8_t low = 0;
        uint8_t high = 1;
        if (c0 == c1) {
            if (c0 > 0) {
                c1 = uint16_t(c0 - 1);
                low = high = 0;
            } else {
                c0 = 1;
                c1 = 0;
                low = high = 1;
            }
        }
        if (c0 < c1) {
            const uint16_t t = c0;
            c0 = c1;
            c1 = t;
            low = 1;
            high = 0;
        }
        const uint8_t index[4] = {low, low, low, high};
        put_bc1(out, c0, c1, s, index);
        return;
    }

    // lo == hi returned earlier, so lo < hi here, and every such pair from 0..3 is a row of
    // kBC1Ranges; r therefore ends below kNumRanges.
    uint32_t r = 0;
    while (r < kNumRanges && !(kBC1Ranges[r][0] == s.lo && kBC1Ranges[r][1] == s.hi))
        ++r;
    // Each channel has its own best endpoints for each map. The map with the least error summed
    // over R, G and B is shared, so a single index table serves the block.
    const bc1_fit* fr = fit_row(5, e.t, e.r)[r];
    const bc1_fit* fg = fit_row(6, e.t, e.g)[r];
    const bc1_fit* fb = fit_row(5, e.t, e.b)[r];
    uint32_t best_m = 0;
    uint32_t best_err = UINT32_MAX;
    for (uint32_t m = 0; m < kNumMaps; ++m) {
        const uint32_t err = fr[m].err + fg[m].err + fb[m].err;
        if (err < best_err) {
            best_err = err;
            best_m = m;
        }
    }
    uint16_t low = rgb565(fr[best_m].lo, fg[best_m].lo, fb[best_m].lo);
    uint16_t high = rgb565(fr[best_m].hi, fg[best_m].hi, fb[best_m].hi);
    uint8_t index[4];
    for (uint32_t k = 0; k < 4; ++k)
        index[k] = kLinearToBC1[kBC1Maps[best_m][k]];
    // kLinearToBC1 assumes low is colour0. After a swap, kSwappedBC1 exchanges indices 0/1 and 2/3
    // so that each pixel keeps its colour.
    if (low < high) {
        const uint16_t t = low;
        low = high;
        high = t;
        for (uint8_t& i : index)
            i = kSwappedBC1[i];
    }
    // All channels chose equal endpoints, so the block is solid. Without the four-colour rule it
    // is written as is with index 0; with the rule, high drops by one, or 0/0 becomes 1/0 with
    // index 1 (black).
    if (low == high) {
        if (forbid_three_colour) {
            if (high > 0) {
                put_bc1_fill(out, low, uint16_t(high - 1), 0x00);
            } else {
                put_bc1_fill(out, 1, 0, 0x55);
            }
        } else {
            put_bc1_fill(out, low, high, 0x00);
        }
        return;
    }
    put_bc1(out, low, high, s, index);
}

// One selector gives e0 = e1 with every index 0. Two selectors put the lo value in e0 and the hi
// value in e1, and only selector hi gets index 1. Three or four selectors use the fit table.
// Indices are 3 bits at 3(4y + x), stored little-endian in bytes 2..7.
void write_bc4_block(const etc1s_endpoint& e, const etc1s_selector& s, uint8_t* out) {
    const int base = expand5(e.r);
    uint8_t index_of_selector[4] = {0, 0, 0, 0};
    if (s.used == 1) {
        out[0] = out[1] = uint8_t(clamp255(base + kETC1SModifiers[e.t][s.lo]));
    } else if (s.used == 2) {
        out[0] = uint8_t(clamp255(base + kETC1SModifiers[e.t][s.lo]));
        out[1] = uint8_t(clamp255(base + kETC1SModifiers[e.t][s.hi]));
        index_of_selector[s.hi] = 1;
    } else {
        const bc4_fit& f = kETC1SToBC4[e.t][e.r][alpha_range_column(s)];
        out[0] = f.e0;
        out[1] = f.e1;
        for (uint32_t k = 0; k < 4; ++k)
            index_of_selector[k] = uint8_t((f.map >> (3 * k)) & 7);
    }
    uint64_t bits = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            bits |= uint64_t(index_of_selector[s.at(x, y)]) << (3 * (4 * y + x));
    for (uint32_t i = 0; i < 6; ++i)
        out[2 + i] = uint8_t(bits >> (8 * i));
}

void write_eac_block(const etc1s_endpoint& e, const etc1s_selector& s, uint8_t* out) {
    if (s.used == 1) {
        out[0] = uint8_t(clamp255(expand5(e.r) + kETC1SModifiers[e.t][s.lo]));
        std::memcpy(out + 1, kOpaqueEACBlock + 1, 7);
        return;
    }
    // Byte 1 holds the multiplier in its high nibble and the table in its low nibble. Pixels run
    // down columns (4x + y), the first pixel sits in bits 45..47, and the 48 bits are stored
    // big-endian.
    const eac_fit& f = kETC1SToEAC[e.t][e.r][alpha_range_column(s)];
    out[0] = f.base;
    out[1] = uint8_t((f.multiplier << 4) | f.table);
    uint64_t bits = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            bits |= uint64_t((f.map >> (3 * s.at(x, y))) & 7) << (45 - 3 * (4 * x + y));
    for (uint32_t i = 0; i < 6; ++i)
        out[2 + i] = uint8_t(bits >> (40 - 8 * i));
}

}  // namespace basist
