// cmp_etc2.cpp: ETC2 RGB block encoder, the whole block: which modes are
// tried, and the one-colour codes.
//
// A block of one colour gets the one-colour code nearest to it. Others: the
// planar mode first (least-squares plane, then single steps of each
// quantised value); unless that fits closely, the ETC1 modes (differential,
// and individual where the two subblock colours are too far apart; both
// flips; subblock means as base colours, exhaustive table and index search;
// then the winner's bases recomputed from its modifiers); for blocks still
// fitted poorly the T and H modes (two colour groups split along the
// principal axis, every distance tried).
//
// Blocks whose error is still high, blocks of a few colours whose error is
// not small, and under the wide search every block not fitted exactly, get
// a wider search. ETC1: per subblock, a base fitted to each table by least
// squares, also tried in the other subblock; the best pair of each flip and
// mode; single steps of the two most promising pairs; then the winner's
// bases chosen per channel among every value for its tables and indices,
// clamping included. T and H: colours from the block's clusters (its
// colours when they are few, else k-means means), the same offset by each
// distance and the middle of each two, every pairing at every distance;
// then single steps of the best T and H colours.
//
// Last, for nearly flat blocks, the one-colour code nearest the block's
// mean. The lowest error wins, the one-colour code on a tie; debug builds
// check that the block decodes to that error.
//
// The weighted form counts each pixel's squared error times its weight (the
// colour of ETC2 RGBA blocks, weighted by alpha): the means, planes, axes
// and clusters are weighted alike, and pixels of weight 0 take no part.
#include "cmp_blocks.h"
#include "cmp_etc2_internal.h"
#include "cmp_etc2_tables.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace cmp {
namespace etc2 {

// Sets the free bits of a 5-bit value (free high bits free_hi.. of width
// free_width, fixed low bits at value_low) and its 3-bit delta (free sign bit
// sign, fixed bits at delta_low) so that value + delta leaves 0..31.
void force_overflow(Bits& b, int free_hi, int free_width, int value_low, int sign, int delta_low)
{
    const uint32_t c = b.get(value_low, 2);
    const uint32_t e = b.get(delta_low, 2);
    if (c + e >= 4) {
        b.set(free_hi, free_width, (1u << free_width) - 1u);
        b.set(sign, 1, 0);
    } else {
        b.set(free_hi, free_width, 0);
        b.set(sign, 1, 1);
    }
}

// Sets the free top bit of a 5-bit value so that adding its (fully fixed)
// 3-bit delta stays within 0..31.
void avoid_overflow(Bits& b, int free_bit, int delta_sign)
{
    b.set(free_bit, 1, b.get(delta_sign, 1));
}


namespace {

// The sums of each colour channel's values and of their squares, each
// pixel's times its weight, and the summed weights.
struct ChannelSums {
    int64_t sum[3], sum_sq[3], total;
};

// ---- one colour ------------------------------------------------------------------

// The codes whose blocks decode to one colour. In the ETC1 modes both
// subblocks share base and table and every pixel has the same index, so each
// channel is its base (5 bits differential, 4 bits individual) plus one
// modifier common to the three channels, clamped. In T mode the base has 4
// bits and the common offset is 0 (index 0) or plus or minus a distance. A
// planar block with O = H = V is one colour of 6, 7 and 6 bits, each channel
// on its own. H mode's one-colour blocks (a 4-bit base plus or minus a
// distance) are all T mode ones too. Only these codes keep a flat area
// flat: a planar block whose H or V differ from O rounds into a pattern.
enum class FlatKind { differential, individual, t, planar };

// The codes that share one offset over the three channels, numbered: 0..31
// differential and 32..63 individual (4 * table + index), 64..80 T (offset
// 0, then plus and minus each distance).
constexpr int kFlatCodes = 81;
constexpr int kFlatRow = 96;  // a row of codes padded to whole vectors of sixteen
constexpr int kFlatT = 64;

FlatKind flat_kind(int code)
{
    return code < 32 ? FlatKind::differential : (code < kFlatT ? FlatKind::individual : FlatKind::t);
}

int flat_offset(int code)
{
    if (code < kFlatT)
        return etc1_modifier((code & 31) >> 2, code & 3);
    const int j = code - kFlatT;
    return j == 0 ? 0 : ((j & 1) ? kEtcDistance[(j - 1) / 2] : -kEtcDistance[(j - 1) / 2]);
}

// Per channel value, for every code: the nearest value its bases reach with
// its offset, the squared distance to it (at most 255: a planar one-colour
// block is never more than 2 off in a channel, so a shared-offset code
// farther than that never wins) and the base. Planar apart, each channel on
// its own (6, 7 and 6 bits).
struct FlatTables {
    alignas(16) uint8_t err[256][kFlatRow];
    uint8_t base[256][kFlatCodes];
    uint8_t value[256][kFlatCodes];
    uint16_t planar_err[2][256];  // [6 bits, 7 bits][value]
    uint8_t planar_base[2][256];
    uint8_t planar_value[2][256];
};

// The base (of bits bits) of the nearest value to value that widen(base) +
// offset reaches (the lowest base of equals).
int nearest_base(int value, int bits, int offset)
{
    const auto reach = [bits, offset](int b) {
        const int w = bits == 4 ? widen4(b) : bits == 5 ? widen5(b) : bits == 6 ? widen6(b) : widen7(b);
        return clamp255(w + offset);
    };
    int best = 0, best_err = sq(reach(0) - value);
    for (int b = 1; b < (1 << bits); ++b)
        if (sq(reach(b) - value) < best_err) {
            best = b;
            best_err = sq(reach(b) - value);
        }
    return best;
}

// Filled on first use.
const FlatTables& flat_tables()
{
    static FlatTables tables;
    static const bool filled = [] {
        for (int v = 0; v < 256; ++v) {
            for (int code = 0; code < kFlatRow; ++code) {
                if (code >= kFlatCodes) {
                    tables.err[v][code] = 255;
                    continue;
                }
                const int offset = flat_offset(code);
                const int b = nearest_base(v, code < 32 ? 5 : 4, offset);
                const int value = clamp255((code < 32 ? widen5(b) : widen4(b)) + offset);
                tables.err[v][code] = uint8_t(std::min(sq(value - v), 255));
                tables.base[v][code] = uint8_t(b);
                tables.value[v][code] = uint8_t(value);
            }
            for (int seven = 0; seven < 2; ++seven) {
                const int b = nearest_base(v, seven ? 7 : 6, 0);
                const int value = seven ? widen7(b) : widen6(b);
                tables.planar_err[seven][v] = uint16_t(sq(value - v));
                tables.planar_base[seven][v] = uint8_t(b);
                tables.planar_value[seven][v] = uint8_t(value);
            }
        }
        return true;
    }();
    (void)filled;
    return tables;
}

struct FlatCode {
    FlatKind kind = FlatKind::planar;
    int code = 0;
    int base[3] = {};
    int value[3] = {};  // the decoded colour
};

// The shared-offset code nearest to colour c: its number and squared
// distance (the first code of equals; distances from 255 up are all 255).
#if defined(__SSE2__)
int nearest_shared_code(const FlatTables& ft, const int c[3], int& err)
{
    __m128i sums[kFlatRow / 16];
    __m128i low = _mm_set1_epi8(-1);
    for (int v = 0; v < kFlatRow / 16; ++v) {
        const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(ft.err[c[0]] + 16 * v));
        const __m128i g = _mm_load_si128(reinterpret_cast<const __m128i*>(ft.err[c[1]] + 16 * v));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(ft.err[c[2]] + 16 * v));
        sums[v] = _mm_adds_epu8(_mm_adds_epu8(r, g), b);
        low = _mm_min_epu8(low, sums[v]);
    }
    low = _mm_min_epu8(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2)));
    low = _mm_min_epu8(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(2, 3, 0, 1)));
    low = _mm_min_epu8(low, _mm_srli_epi32(low, 16));
    low = _mm_min_epu8(low, _mm_srli_epi32(low, 8));
    err = _mm_cvtsi128_si32(low) & 0xFF;
    low = _mm_set1_epi8(char(err));
    for (int v = 0;; ++v) {
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(sums[v], low));
        if (mask != 0)
            return 16 * v + __builtin_ctz(unsigned(mask));
    }
}
#else
int nearest_shared_code(const FlatTables& ft, const int c[3], int& err)
{
    int best = 0;
    err = 1 << 30;
    for (int code = 0; code < kFlatCodes; ++code) {
        const int e = std::min(ft.err[c[0]][code] + ft.err[c[1]][code] + ft.err[c[2]][code], 255);
        if (e < err) {
            err = e;
            best = code;
        }
    }
    return best;
}
#endif

// The one-colour code nearest to colour c; of equals a shared-offset code
// before a planar one.
FlatCode nearest_flat(const int c[3])
{
    const FlatTables& ft = flat_tables();
    FlatCode f;
    int err = 0;
    f.code = nearest_shared_code(ft, c, err);
    const int planar_err = ft.planar_err[0][c[0]] + ft.planar_err[1][c[1]] + ft.planar_err[0][c[2]];
    if (planar_err < err) {
        for (int k = 0; k < 3; ++k) {
            f.base[k] = ft.planar_base[k == 1][c[k]];
            f.value[k] = ft.planar_value[k == 1][c[k]];
        }
        return f;
    }
    f.kind = flat_kind(f.code);
    for (int k = 0; k < 3; ++k) {
        f.base[k] = ft.base[c[k]][f.code];
        f.value[k] = ft.value[c[k]][f.code];
    }
    return f;
}

// The summed squared error of a one-colour code against the block whose
// channels, times each pixel's weight, add up to s.sum, whose squares add up
// to s.sum_sq, and whose weights add up to s.total.
int flat_error(const FlatCode& f, const ChannelSums& s)
{
    int64_t err = 0;
    for (int k = 0; k < 3; ++k)
        err += s.total * sq(f.value[k]) - 2 * f.value[k] * s.sum[k] + s.sum_sq[k];
    return int(err);
}

Bits flat_bits(const FlatCode& f)
{
    int index[16];
    switch (f.kind) {
    case FlatKind::differential:
    case FlatKind::individual: {
        const bool differential = f.kind == FlatKind::differential;
        const int m = f.code & 31;
        Bits b;
        for (int k = 0; k < 3; ++k) {
            if (differential) {
                b.set(63 - 8 * k, 5, uint32_t(f.base[k]));  // the delta stays 0
            } else {
                b.set(63 - 8 * k, 4, uint32_t(f.base[k]));
                b.set(59 - 8 * k, 4, uint32_t(f.base[k]));
            }
        }
        b.set(39, 3, uint32_t(m >> 2));
        b.set(36, 3, uint32_t(m >> 2));
        b.set(33, 1, differential ? 1 : 0);
        std::fill(index, index + 16, m & 3);
        set_all_indices(b, index);
        return b;
    }
    case FlatKind::t: {
        // Index 0 is the first colour; 1 and 3 the second plus and minus d.
        const int j = f.code - kFlatT;
        std::fill(index, index + 16, j == 0 ? 0 : ((j & 1) ? 1 : 3));
        return t_bits(f.base, f.base, j == 0 ? 0 : (j - 1) / 2, index);
    }
    case FlatKind::planar:
        break;
    }
    const int q[3][3] = {{f.base[0], f.base[0], f.base[0]},
                         {f.base[1], f.base[1], f.base[1]},
                         {f.base[2], f.base[2], f.base[2]}};
    return planar_bits(q);
}

// Plain blocks whose ETC1 error is below this skip the T and H search.
constexpr int kTwoColourThreshold = 16 * 3 * 9;
// A planar fit with at most this error (a mean of 4 per sample) is kept
// without trying the ETC1 modes.
constexpr int kPlanarGoodEnough = 16 * 3 * 4;
// Blocks whose error after the first searches is above this (a mean of 64
// per sample, 8 levels in each channel) get the wider search; blocks of at
// most kFewColours colours (pixel art, lettering, dithering: where the
// wider search gains most, and which photographs seldom have) once it is
// above kFewColourThreshold (a mean of 4 per sample).
constexpr int kWideThreshold = 16 * 3 * 64;
constexpr int kFewColourThreshold = 16 * 3 * 4;

// Debug builds check that a block decodes to the error the search measured:
// this catches any field laid out in the wrong bits or a wrongly forced
// mode. Weighted errors are summed in floats in places, so they may be off
// by their last bits.
void check_decoded_error(const uint8_t block[8], const Pixels& px, int err)
{
#ifndef NDEBUG
    uint8_t check[64];
    decode_etc2_rgb_block(block, check);
    int64_t decoded_err = 0;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            decoded_err += int64_t(sq(int(check[4 * i + k]) - px.c[i][k])) * px.w[i];
    assert(px.weighted ? std::llabs(decoded_err - err) <= err / (1 << 18) + 1 : decoded_err == err);
#endif
    (void)block;
    (void)px;
    (void)err;
}

// The channel sums of a plain block (every weight 1).
#if defined(__SSE2__)
ChannelSums plain_sums(const uint8_t rgba[64])
{
    // 16-bit lanes R, G, B, A of two pixels; squares by multiplying each
    // lane with a copy that keeps only the even (R, B) or odd (G, A) lanes.
    const __m128i zero = _mm_setzero_si128(), even = _mm_set1_epi32(0xFFFF);
    __m128i s = zero, sq_even = zero, sq_odd = zero;
    for (int v = 0; v < 4; ++v) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 16 * v));
        for (const __m128i w : {_mm_unpacklo_epi8(p, zero), _mm_unpackhi_epi8(p, zero)}) {
            s = _mm_add_epi16(s, w);
            sq_even = _mm_add_epi32(sq_even, _mm_madd_epi16(w, _mm_and_si128(w, even)));
            sq_odd = _mm_add_epi32(sq_odd, _mm_madd_epi16(w, _mm_andnot_si128(even, w)));
        }
    }
    alignas(16) int16_t lanes[8];
    alignas(16) int32_t e[4], o[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), s);
    _mm_store_si128(reinterpret_cast<__m128i*>(e), sq_even);
    _mm_store_si128(reinterpret_cast<__m128i*>(o), sq_odd);
    ChannelSums sums;
    for (int k = 0; k < 3; ++k)
        sums.sum[k] = lanes[k] + lanes[k + 4];
    sums.sum_sq[0] = e[0] + e[2];
    sums.sum_sq[1] = o[0] + o[2];
    sums.sum_sq[2] = e[1] + e[3];
    sums.total = 16;
    return sums;
}
#else
ChannelSums plain_sums(const uint8_t rgba[64])
{
    ChannelSums sums;
    for (int k = 0; k < 3; ++k) {
        sums.sum[k] = 0;
        sums.sum_sq[k] = 0;
        for (int i = 0; i < 16; ++i) {
            sums.sum[k] += rgba[4 * i + k];
            sums.sum_sq[k] += sq(rgba[4 * i + k]);
        }
    }
    sums.total = 16;
    return sums;
}
#endif

ChannelSums weighted_sums(const Pixels& px)
{
    ChannelSums sums{{0, 0, 0}, {0, 0, 0}, px.total};
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) {
            sums.sum[k] += int64_t(px.w[i]) * px.c[i][k];
            sums.sum_sq[k] += int64_t(px.w[i]) * sq(px.c[i][k]);
        }
    return sums;
}

// Whether every pixel that counts (weight above 0) has one colour.
bool one_colour(const Pixels& px, int& first)
{
    first = 0;
    while (px.w[first] == 0)
        ++first;
    for (int i = first + 1; i < 16; ++i)
        if (px.w[i] != 0 && (px.c[i][0] != px.c[first][0] || px.c[i][1] != px.c[first][1] ||
                             px.c[i][2] != px.c[first][2]))
            return false;
    return true;
}

// The number of colours among the pixels that count, up to limit.
int colour_count(const Pixels& px, int limit)
{
    int colours[16];
    int n = 0;
    for (int i = 0; i < 16 && n < limit; ++i) {
        if (px.w[i] == 0)
            continue;
        const int v = (px.c[i][0] << 16) | (px.c[i][1] << 8) | px.c[i][2];
        if (std::find(colours, colours + n, v) == colours + n)
            colours[n++] = v;
    }
    return n;
}

void encode(const Pixels& px, const ChannelSums& sums, Etc2Search search, uint8_t out[8])
{
    // A block of one colour takes the nearest colour a one-colour code
    // holds, never a patterned block, even one of lower squared error: a
    // flat area must stay flat.
    int first = 0;
    if (one_colour(px, first)) {
        const FlatCode flat = nearest_flat(px.c[first]);
        flat_bits(flat).store(out);
        check_decoded_error(out, px, flat_error(flat, sums));
        return;
    }

    // Planar first: it wins most blocks of smooth images, and when it fits
    // closely the ETC1 search is skipped.
    const PlanarResult planar = try_planar(px);
    Bits best = planar.bits;
    int best_err = planar.err;
    Etc1Result etc1;
    if (best_err > px.scaled(kPlanarGoodEnough)) {
        etc1.err = best_err;
        try_etc1(px, etc1);
        if (etc1.err < best_err) {
            best = etc1.bits;
            best_err = etc1.err;
        }
    }
    TwoColourResult two;
    if (best_err > px.scaled(kTwoColourThreshold)) {
        two.err = best_err;
        try_t_h(px, two);
        if (two.err < best_err) {
            best = two.bits;
            best_err = two.err;
        }
    }
    const bool wide = search == Etc2Search::wide ? best_err > 0
                                                 : best_err > px.scaled(kWideThreshold) ||
                                                       (best_err > px.scaled(kFewColourThreshold) &&
                                                        colour_count(px, kFewColours + 1) <= kFewColours);
    if (wide) {
        etc1.err = best_err;
        try_etc1_wide(px, etc1, search == Etc2Search::wide);
        if (etc1.err < best_err) {
            best = etc1.bits;
            best_err = etc1.err;
        }
        two.err = best_err;
        try_t_h_wide(px, two);
        if (two.err < best_err) {
            best = two.bits;
            best_err = two.err;
        }
    }

    // A nearly flat block (a flat colour with a little noise) may be served
    // best by the one-colour code nearest its mean, which also wins a tie.
    // Its error is at least the block's spread (the weighted squared
    // distances to the mean), so blocks spread wider than the error reached
    // skip it.
    int64_t spread = 0;  // times the summed weights
    for (int k = 0; k < 3; ++k)
        spread += sums.total * sums.sum_sq[k] - sums.sum[k] * sums.sum[k];
    if (spread <= sums.total * best_err) {
        const int mean[3] = {int((sums.sum[0] + sums.total / 2) / sums.total),
                             int((sums.sum[1] + sums.total / 2) / sums.total),
                             int((sums.sum[2] + sums.total / 2) / sums.total)};
        const FlatCode flat = nearest_flat(mean);
        const int err = flat_error(flat, sums);
        if (err <= best_err) {
            best = flat_bits(flat);
            best_err = err;
        }
    }
    best.store(out);
    check_decoded_error(out, px, best_err);
}

}  // namespace
}  // namespace etc2

void encode_etc2_rgb_block(const uint8_t rgba[64], uint8_t out[8], Etc2Search search)
{
    etc2::Pixels px;
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 3; ++k)
            px.c[i][k] = rgba[4 * i + k];
        px.w[i] = 1;
        px.wf[i] = 1.0f;
    }
    px.weighted = false;
    px.total = 16;
    etc2::encode(px, etc2::plain_sums(rgba), search, out);
}

void encode_etc2_rgb_block_weighted(const uint8_t rgba[64], const uint8_t weight[16], uint8_t out[8],
                                    Etc2Search search)
{
    if (std::memcmp(weight, weight + 1, 15) == 0) {  // all alike
        encode_etc2_rgb_block(rgba, out, search);
        return;
    }
    etc2::Pixels px;
    px.total = 0;
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 3; ++k)
            px.c[i][k] = rgba[4 * i + k];
        px.w[i] = weight[i];
        px.wf[i] = float(weight[i]);
        px.total += weight[i];
    }
    px.weighted = true;
    etc2::encode(px, etc2::weighted_sums(px), search, out);
}

}  // namespace cmp
