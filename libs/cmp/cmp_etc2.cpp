// cmp_etc2.cpp: ETC2 RGB and EAC alpha block encoders.
//
// Colour: a block of one colour gets the one-colour code nearest to it.
// Others: the planar mode first (least-squares plane, then single steps of
// each quantised value); unless that fits closely, the ETC1 modes
// (differential, and individual where the two subblock colours are too far
// apart; both flips; subblock averages as base colours, exhaustive table and
// index search; then the winner's bases recomputed from its modifiers); and
// for blocks still fitted poorly the T and H modes (two colour groups split
// along the principal axis, every distance tried); last, for nearly flat
// blocks, the one-colour code nearest the block's mean. The lowest squared
// RGB error wins, the one-colour code on a tie; debug builds check that the
// block decodes to exactly that error.
// Alpha: every table at the multiplier that spans the block's range, then
// single steps of base and multiplier.
#include "cmp_blocks.h"
#include "cmp_etc2_tables.h"
#include "cmp_nearest8.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cmp {
namespace {

inline int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline int clamp255(int v) { return clamp_int(v, 0, 255); }
inline int widen4(int c) { return (c << 4) | c; }
inline int widen5(int c) { return (c << 3) | (c >> 2); }
inline int widen6(int c) { return (c << 2) | (c >> 4); }
inline int widen7(int c) { return (c << 1) | (c >> 6); }
inline int quant4(float v) { return clamp_int(int(v * (15.0f / 255.0f) + 0.5f), 0, 15); }
inline int quant5(float v) { return clamp_int(int(v * (31.0f / 255.0f) + 0.5f), 0, 31); }

// 64-bit block value, big-endian in memory.
struct Bits {
    uint64_t v = 0;
    void set(int high, int width, uint32_t value)
    {
        const int low = high - width + 1;
        const uint64_t mask = ((uint64_t(1) << width) - 1) << low;
        v = (v & ~mask) | ((uint64_t(value) << low) & mask);
    }
    uint32_t get(int high, int width) const
    {
        return uint32_t(v >> (high - width + 1)) & ((1u << width) - 1u);
    }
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

struct Pixels {
    int c[16][3];  // raster order, pixel 4y + x
};

inline int sq(int v) { return v * v; }

// ---- ETC1 modes ------------------------------------------------------------

// The eight pixels of subblock sub (0 or 1) under flip.
void subblock_members(bool flip, int sub, int members[8])
{
    int n = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((flip ? y >= 2 : x >= 2) == (sub == 1))
                members[n++] = 4 * y + x;
}

struct SubblockFit {
    int table = 0;
    int index[8] = {};
    int err = 1 << 30;
};

// The eight pixels of a subblock as channel rows.
struct Subblock {
    float r[8], g[8], b[8];
};

Subblock gather(const Pixels& px, const int members[8])
{
    Subblock s;
    for (int j = 0; j < 8; ++j) {
        s.r[j] = float(px.c[members[j]][0]);
        s.g[j] = float(px.c[members[j]][1]);
        s.b[j] = float(px.c[members[j]][2]);
    }
    return s;
}

// Best table for eight pixels around base (8-bit colour): every table's four
// clamped colours against every pixel. Tables are compared by error alone;
// subblock_indices works out the pixel indices once a candidate wins (the
// plain form fills them in here). A table whose
// colours never clamp for this base needs no per-channel work: the error of
// modifier m is e0 + m (2 s + 3 m), with e0 the squared distance to the base
// and s the summed channel differences.
#if defined(__SSE2__)
SubblockFit fit_subblock(const Subblock& sb, const int base[3])
{
    SubblockFit best;
    const __m128 r[2] = {_mm_loadu_ps(sb.r), _mm_loadu_ps(sb.r + 4)};
    const __m128 g[2] = {_mm_loadu_ps(sb.g), _mm_loadu_ps(sb.g + 4)};
    const __m128 b[2] = {_mm_loadu_ps(sb.b), _mm_loadu_ps(sb.b + 4)};
    const __m128 br = _mm_set1_ps(float(base[0])), bg = _mm_set1_ps(float(base[1])), bb = _mm_set1_ps(float(base[2]));
    __m128 e0[2], s2[2];
    for (int h = 0; h < 2; ++h) {
        const __m128 dr = _mm_sub_ps(br, r[h]), dg = _mm_sub_ps(bg, g[h]), db = _mm_sub_ps(bb, b[h]);
        e0[h] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
        const __m128 sum = _mm_add_ps(_mm_add_ps(dr, dg), db);
        s2[h] = _mm_add_ps(sum, sum);
    }
    const int lo = std::min(base[0], std::min(base[1], base[2]));
    const int hi = std::max(base[0], std::max(base[1], base[2]));

    // Per table the summed nearest distances as four partial sums; four
    // tables at a time are transposed so that one addition gives the totals.
    alignas(16) float totals[8];
    for (int group = 0; group < 2; ++group) {
        __m128 partial[4];
        for (int j = 0; j < 4; ++j) {
            const int t = 4 * group + j;
            const int m[4] = {etc1_modifier(t, 0), etc1_modifier(t, 1), etc1_modifier(t, 2), etc1_modifier(t, 3)};
            __m128 nearest[2];
            if (lo - kEtc1Tables[t].large >= 0 && hi + kEtc1Tables[t].large <= 255) {
                for (int h = 0; h < 2; ++h) {
                    __m128 n = _mm_set1_ps(3.0e38f);
                    for (int q = 0; q < 4; ++q)
                        n = _mm_min_ps(n, _mm_mul_ps(_mm_set1_ps(float(m[q])),
                                                     _mm_add_ps(s2[h], _mm_set1_ps(float(3 * m[q])))));
                    nearest[h] = _mm_add_ps(n, e0[h]);
                }
            } else {
                nearest[0] = nearest[1] = _mm_set1_ps(3.0e38f);
                for (int q = 0; q < 4; ++q) {
                    const __m128 pr = _mm_set1_ps(float(clamp255(base[0] + m[q])));
                    const __m128 pg = _mm_set1_ps(float(clamp255(base[1] + m[q])));
                    const __m128 pb = _mm_set1_ps(float(clamp255(base[2] + m[q])));
                    for (int h = 0; h < 2; ++h) {
                        const __m128 dr = _mm_sub_ps(r[h], pr), dg = _mm_sub_ps(g[h], pg), db = _mm_sub_ps(b[h], pb);
                        nearest[h] = _mm_min_ps(nearest[h], _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)),
                                                                       _mm_mul_ps(db, db)));
                    }
                }
            }
            partial[j] = _mm_add_ps(nearest[0], nearest[1]);
        }
        _MM_TRANSPOSE4_PS(partial[0], partial[1], partial[2], partial[3]);
        _mm_store_ps(totals + 4 * group,
                     _mm_add_ps(_mm_add_ps(partial[0], partial[1]), _mm_add_ps(partial[2], partial[3])));
    }
    for (int t = 0; t < 8; ++t) {
        const int total = int(totals[t] + 0.5f);
        if (total < best.err) {
            best.err = total;
            best.table = t;
        }
    }

    return best;
}

// The pixel indices of a fit (its table chosen), worked out only for the
// candidates that win.
void subblock_indices(const Subblock& sb, const int base[3], SubblockFit& fit)
{
    for (int h = 0; h < 2; ++h) {
        const __m128 r = _mm_loadu_ps(sb.r + 4 * h), g = _mm_loadu_ps(sb.g + 4 * h), b = _mm_loadu_ps(sb.b + 4 * h);
        __m128 nearest = _mm_set1_ps(3.0e38f);
        __m128 index = _mm_setzero_ps();
        for (int q = 0; q < 4; ++q) {
            const int m = etc1_modifier(fit.table, q);
            const __m128 dr = _mm_sub_ps(r, _mm_set1_ps(float(clamp255(base[0] + m))));
            const __m128 dg = _mm_sub_ps(g, _mm_set1_ps(float(clamp255(base[1] + m))));
            const __m128 db = _mm_sub_ps(b, _mm_set1_ps(float(clamp255(base[2] + m))));
            const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
            const __m128 less = _mm_cmplt_ps(d, nearest);
            nearest = _mm_min_ps(d, nearest);
            index = _mm_or_ps(_mm_and_ps(less, _mm_set1_ps(float(q))), _mm_andnot_ps(less, index));
        }
        alignas(16) int32_t idx[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_cvttps_epi32(index));
        std::copy(idx, idx + 4, fit.index + 4 * h);
    }
}
#else
SubblockFit fit_subblock(const Subblock& sb, const int base[3])
{
    SubblockFit best;
    for (int t = 0; t < 8; ++t) {
        int total = 0;
        int index[8];
        for (int j = 0; j < 8; ++j) {
            int be = 1 << 30, bq = 0;
            for (int q = 0; q < 4; ++q) {
                const int m = etc1_modifier(t, q);
                const int e = sq(clamp255(base[0] + m) - int(sb.r[j])) + sq(clamp255(base[1] + m) - int(sb.g[j])) +
                              sq(clamp255(base[2] + m) - int(sb.b[j]));
                if (e < be) {
                    be = e;
                    bq = q;
                }
            }
            total += be;
            index[j] = bq;
        }
        if (total < best.err) {
            best.err = total;
            best.table = t;
            std::copy(index, index + 8, best.index);
        }
    }
    return best;
}

// This form fills in the indices as it fits.
void subblock_indices(const Subblock&, const int*, SubblockFit&) {}
#endif

// Rounds of base-colour refinement of the best ETC1 candidate.
constexpr int kEtc1RefineRounds = 1;

struct Etc1Result {
    Bits bits;
    int err = 1 << 30;
};

void put_etc1_indices(Bits& bits, const int members[8], const SubblockFit& fit)
{
    for (int j = 0; j < 8; ++j)
        bits.set_index(members[j] % 4, members[j] / 4, fit.index[j]);
}

// One ETC1 candidate: the subblock colours avg quantised for the mode
// (differential: 5 bits, the second within -4..3 of the first; individual:
// 4 bits), each subblock fitted. Replaces best when better; fits receive the
// candidate's table and index choices. Returns whether the differential
// colours had to be pulled together.
bool try_etc1_candidate(const Subblock sb[2], const int members[2][8], bool flip, bool differential,
                        const float avg[2][3], Etc1Result& best, SubblockFit fits[2])
{
    int q[2][3];
    int base[2][3];
    bool pulled = false;
    for (int k = 0; k < 3; ++k) {
        if (differential) {
            q[0][k] = quant5(avg[0][k]);
            q[1][k] = quant5(avg[1][k]);
            const int d = q[1][k] - q[0][k];
            if (d < -4 || d > 3) {
                pulled = true;
                const int dc = clamp_int(d, -4, 3);
                const int first = (q[0][k] + q[1][k] - dc + 1) / 2;
                q[0][k] = clamp_int(first, std::max(0, -dc), std::min(31, 31 - dc));
                q[1][k] = q[0][k] + dc;
            }
            base[0][k] = widen5(q[0][k]);
            base[1][k] = widen5(q[1][k]);
        } else {
            q[0][k] = quant4(avg[0][k]);
            q[1][k] = quant4(avg[1][k]);
            base[0][k] = widen4(q[0][k]);
            base[1][k] = widen4(q[1][k]);
        }
    }
    fits[0] = fit_subblock(sb[0], base[0]);
    if (fits[0].err >= best.err)
        return pulled;
    fits[1] = fit_subblock(sb[1], base[1]);
    const int err = fits[0].err + fits[1].err;
    if (err >= best.err)
        return pulled;
    subblock_indices(sb[0], base[0], fits[0]);
    subblock_indices(sb[1], base[1], fits[1]);
    Etc1Result r;
    r.err = err;
    for (int k = 0; k < 3; ++k) {
        if (differential) {
            r.bits.set(63 - 8 * k, 5, uint32_t(q[0][k]));
            r.bits.set(58 - 8 * k, 3, uint32_t(q[1][k] - q[0][k]) & 7u);
        } else {
            r.bits.set(63 - 8 * k, 4, uint32_t(q[0][k]));
            r.bits.set(59 - 8 * k, 4, uint32_t(q[1][k]));
        }
    }
    r.bits.set(39, 3, uint32_t(fits[0].table));
    r.bits.set(36, 3, uint32_t(fits[1].table));
    r.bits.set(33, 1, differential ? 1 : 0);
    r.bits.set(32, 1, flip ? 1 : 0);
    put_etc1_indices(r.bits, members[0], fits[0]);
    put_etc1_indices(r.bits, members[1], fits[1]);
    best = r;
    return pulled;
}

void try_etc1(const Pixels& px, Etc1Result& best)
{
    struct Winner {
        bool flip = false, differential = true;
        SubblockFit fits[2];
    } winner;
    const int start_err = best.err;
    int members[2][2][8];
    Subblock sb[2][2];
    for (int flip = 0; flip < 2; ++flip) {
        float avg[2][3];
        for (int s = 0; s < 2; ++s) {
            subblock_members(flip != 0, s, members[flip][s]);
            sb[flip][s] = gather(px, members[flip][s]);
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int j = 0; j < 8; ++j)
                    sum += px.c[members[flip][s][j]][k];
                avg[s][k] = float(sum) / 8.0f;
            }
        }
        // When the two averages fit the differential range, the 4-bit
        // individual mode is rarely better and is skipped.
        SubblockFit fits[2];
        int before = best.err;
        const bool pulled = try_etc1_candidate(sb[flip], members[flip], flip != 0, true, avg, best, fits);
        if (best.err < before)
            winner = {flip != 0, true, {fits[0], fits[1]}};
        if (pulled) {
            before = best.err;
            try_etc1_candidate(sb[flip], members[flip], flip != 0, false, avg, best, fits);
            if (best.err < before)
                winner = {flip != 0, false, {fits[0], fits[1]}};
        }
    }

    // Refine the winner: with its tables and indices fixed, the best base of
    // a subblock is the mean of its pixels less their modifiers.
    for (int round = 0; round < kEtc1RefineRounds && best.err > 0 && best.err < start_err; ++round) {
        const int f = winner.flip ? 1 : 0;
        float avg[2][3];
        for (int s = 0; s < 2; ++s) {
            float shift = 0;
            for (int j = 0; j < 8; ++j)
                shift += float(etc1_modifier(winner.fits[s].table, winner.fits[s].index[j]));
            shift /= 8.0f;
            const float* rows[3] = {sb[f][s].r, sb[f][s].g, sb[f][s].b};
            for (int k = 0; k < 3; ++k) {
                float sum = 0;
                for (int j = 0; j < 8; ++j)
                    sum += rows[k][j];
                avg[s][k] = std::clamp(sum / 8.0f - shift, 0.0f, 255.0f);
            }
        }
        SubblockFit fits[2];
        const int before = best.err;
        try_etc1_candidate(sb[f], members[f], winner.flip, winner.differential, avg, best, fits);
        if (best.err >= before)
            break;
        winner.fits[0] = fits[0];
        winner.fits[1] = fits[1];
    }
}

// ---- mode bits ---------------------------------------------------------------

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

// ---- planar --------------------------------------------------------------------

// Squared error of one planar channel (decoded values o, h, v) against the
// 16 pixel values (raster order).
#if defined(__SSE2__)
int planar_channel_error(const int16_t channel[16], int o, int h, int v)
{
    // Pixels 0..7 are rows 0 and 1, 8..15 rows 2 and 3.
    const __m128i xs = _mm_setr_epi16(0, 1, 2, 3, 0, 1, 2, 3);
    const __m128i ys[2] = {_mm_setr_epi16(0, 0, 0, 0, 1, 1, 1, 1), _mm_setr_epi16(2, 2, 2, 2, 3, 3, 3, 3)};
    const __m128i dh = _mm_set1_epi16(int16_t(h - o)), dv = _mm_set1_epi16(int16_t(v - o));
    const __m128i start = _mm_set1_epi16(int16_t(4 * o + 2));
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
    __m128i total = zero;
    for (int half = 0; half < 2; ++half) {
        __m128i value = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(xs, dh), _mm_mullo_epi16(ys[half], dv)), start);
        value = _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(value, 2), zero), top);
        const __m128i d = _mm_sub_epi16(value, _mm_loadu_si128(reinterpret_cast<const __m128i*>(channel + 8 * half)));
        total = _mm_add_epi32(total, _mm_madd_epi16(d, d));
    }
    alignas(16) int32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), total);
    return parts[0] + parts[1] + parts[2] + parts[3];
}
#else
int planar_channel_error(const int16_t channel[16], int o, int h, int v)
{
    int sum = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            sum += sq(clamp255((x * (h - o) + y * (v - o) + 4 * o + 2) >> 2) - channel[4 * y + x]);
    return sum;
}
#endif

// The error of one planar channel from its quantised O, H, V (7 bits for
// green, 6 for red and blue).
int planar_cost(const int16_t channel[16], bool seven, const int c[3])
{
    const int o = seven ? widen7(c[0]) : widen6(c[0]);
    const int h = seven ? widen7(c[1]) : widen6(c[1]);
    const int v = seven ? widen7(c[2]) : widen6(c[2]);
    return planar_channel_error(channel, o, h, v);
}

// Passes of single-step refinement of the planar O, H, V values.
constexpr int kPlanarRefinePasses = 1;
// A planar fit with at most this summed squared error (a mean of 4 per
// sample) is kept without trying the ETC1 modes.
constexpr int kPlanarGoodEnough = 16 * 3 * 4;
// Planar fits with a larger summed squared error (a mean of 64 per sample)
// are not refined.
constexpr int kPlanarRefineLimit = 16 * 3 * 64;

// A planar block of the quantised [channel][O, H, V] (6, 7 and 6 bits).
Bits planar_bits(const int q[3][3])
{
    Bits b;
    b.set(62, 6, uint32_t(q[0][0]));
    b.set(56, 1, uint32_t(q[1][0] >> 6));
    b.set(54, 6, uint32_t(q[1][0] & 63));
    b.set(48, 1, uint32_t(q[2][0] >> 5));
    b.set(44, 2, uint32_t((q[2][0] >> 3) & 3));
    b.set(41, 3, uint32_t(q[2][0] & 7));
    b.set(38, 5, uint32_t(q[0][1] >> 1));
    b.set(33, 1, 1);
    b.set(32, 1, uint32_t(q[0][1] & 1));
    b.set(31, 7, uint32_t(q[1][1]));
    b.set(24, 6, uint32_t(q[2][1]));
    b.set(18, 6, uint32_t(q[0][2]));
    b.set(12, 7, uint32_t(q[1][2]));
    b.set(5, 6, uint32_t(q[2][2]));
    avoid_overflow(b, 63, 58);
    avoid_overflow(b, 55, 50);
    force_overflow(b, 47, 3, 44, 42, 41);
    return b;
}

struct PlanarResult {
    Bits bits;
    int err = 1 << 30;
};

PlanarResult try_planar(const Pixels& px)
{
    // Least squares of c = o + x a + y b over the 4x4 grid, then
    // H = o + 4a and V = o + 4b.
    int q[3][3];  // [channel][O, H, V]
    for (int k = 0; k < 3; ++k) {
        float sum = 0, sx = 0, sy = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const float c = float(px.c[4 * y + x][k]);
                sum += c;
                sx += (float(x) - 1.5f) * c;
                sy += (float(y) - 1.5f) * c;
            }
        const float a = sx / 20.0f, b = sy / 20.0f;
        const float o = sum / 16.0f - 1.5f * a - 1.5f * b;
        const float vals[3] = {o, o + 4.0f * a, o + 4.0f * b};
        const int top = k == 1 ? 127 : 63;
        for (int j = 0; j < 3; ++j)
            q[k][j] = int(std::clamp(vals[j] * float(top) / 255.0f, 0.0f, float(top)) + 0.5f);
    }

    // Each channel apart: single steps of O, H and V while they lower the
    // channel's error (the rounding of the decoder included). A plane that
    // misses the block by far is left as it is: single steps cannot make it
    // competitive, and it only serves as the bar for the other modes.
    PlanarResult r;
    int16_t channel[3][16];
    int channel_err[3];
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 16; ++i)
            channel[k][i] = int16_t(px.c[i][k]);
        channel_err[k] = planar_cost(channel[k], k == 1, q[k]);
    }
    const bool refine = channel_err[0] + channel_err[1] + channel_err[2] <= kPlanarRefineLimit;
    for (int k = 0; k < 3 && refine; ++k) {
        const int top = k == 1 ? 127 : 63;
        int best_cost = channel_err[k];
        for (int pass = 0; pass < kPlanarRefinePasses && best_cost > 0; ++pass) {
            bool moved = false;
            for (int j = 0; j < 3; ++j)
                for (int d = -1; d <= 1; d += 2) {
                    int c[3] = {q[k][0], q[k][1], q[k][2]};
                    c[j] += d;
                    if (c[j] < 0 || c[j] > top)
                        continue;
                    const int e = planar_cost(channel[k], k == 1, c);
                    if (e < best_cost) {
                        best_cost = e;
                        q[k][j] = c[j];
                        moved = true;
                    }
                }
            if (!moved)
                break;
        }
        channel_err[k] = best_cost;
    }
    r.err = channel_err[0] + channel_err[1] + channel_err[2];
    r.bits = planar_bits(q);
    return r;
}

// ---- T and H ---------------------------------------------------------------------

// Rounds of colour refinement of the best T or H block.
constexpr int kTwoColourRefineRounds = 2;

struct PaintFit {
    int err = 1 << 30;
    int index[16] = {};
};

PaintFit fit_paint(const Pixels& px, const int paint[4][3], int limit)
{
    PaintFit f;
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        const int* p = px.c[i];
        int be = 1 << 30, bq = 0;
        for (int q = 0; q < 4; ++q) {
            const int e = sq(paint[q][0] - p[0]) + sq(paint[q][1] - p[1]) + sq(paint[q][2] - p[2]);
            if (e < be) {
                be = e;
                bq = q;
            }
        }
        f.index[i] = bq;
        total += be;
        if (total >= limit)
            return f;
    }
    f.err = total;
    return f;
}

// The T and H errors without indices. Every paint colour is a base colour or
// a base colour plus or minus the distance d; when neither offset clamps, the
// error of c + d and c - d follows from the squared distance e to c and the
// summed channel differences s (pixel less c): e - 2 d s + 3 d^2 and
// e + 2 d s + 3 d^2, so the nearer of the two is e + 3 d^2 - 2 d |s|.
#if defined(__SSE2__)
// The 16 pixels as channel rows, four pixels a lane group.
struct PixelRows {
    __m128 r[4], g[4], b[4];
};

PixelRows pixel_rows(const Pixels& px)
{
    PixelRows rows;
    for (int v = 0; v < 4; ++v) {
        const int(*p)[3] = px.c + 4 * v;
        rows.r[v] = _mm_setr_ps(float(p[0][0]), float(p[1][0]), float(p[2][0]), float(p[3][0]));
        rows.g[v] = _mm_setr_ps(float(p[0][1]), float(p[1][1]), float(p[2][1]), float(p[3][1]));
        rows.b[v] = _mm_setr_ps(float(p[0][2]), float(p[1][2]), float(p[2][2]), float(p[3][2]));
    }
    return rows;
}

inline __m128 squared_distance(const PixelRows& rows, int v, int r, int g, int b)
{
    const __m128 dr = _mm_sub_ps(rows.r[v], _mm_set1_ps(float(r)));
    const __m128 dg = _mm_sub_ps(rows.g[v], _mm_set1_ps(float(g)));
    const __m128 db = _mm_sub_ps(rows.b[v], _mm_set1_ps(float(b)));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
}

// Per pixel: squared distance to a base colour and the summed channel
// differences from it.
struct ColourTerms {
    int c[3];
    __m128 e[4], s[4];
};

ColourTerms colour_terms(const PixelRows& rows, const int c[3])
{
    ColourTerms t;
    std::copy(c, c + 3, t.c);
    const __m128 cr = _mm_set1_ps(float(c[0])), cg = _mm_set1_ps(float(c[1])), cb = _mm_set1_ps(float(c[2]));
    for (int v = 0; v < 4; ++v) {
        const __m128 dr = _mm_sub_ps(rows.r[v], cr), dg = _mm_sub_ps(rows.g[v], cg), db = _mm_sub_ps(rows.b[v], cb);
        t.e[v] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
        t.s[v] = _mm_add_ps(_mm_add_ps(dr, dg), db);
    }
    return t;
}

// Per pixel of lane group v: the nearer of c + d and c - d (clamped).
inline __m128 offset_nearest(const PixelRows& rows, const ColourTerms& t, int d, bool unclamped, int v)
{
    if (unclamped) {
        const __m128 abs_s = _mm_andnot_ps(_mm_set1_ps(-0.0f), t.s[v]);
        return _mm_add_ps(t.e[v], _mm_sub_ps(_mm_set1_ps(float(3 * d * d)), _mm_mul_ps(_mm_set1_ps(float(2 * d)), abs_s)));
    }
    return _mm_min_ps(
        squared_distance(rows, v, clamp255(t.c[0] + d), clamp255(t.c[1] + d), clamp255(t.c[2] + d)),
        squared_distance(rows, v, clamp255(t.c[0] - d), clamp255(t.c[1] - d), clamp255(t.c[2] - d)));
}

inline bool offsets_unclamped(const int c[3], int d)
{
    const int lo = std::min(c[0], std::min(c[1], c[2]));
    const int hi = std::max(c[0], std::max(c[1], c[2]));
    return lo - d >= 0 && hi + d <= 255;
}

// Sums of the four lanes of four vectors. Every value is an integer well below
// 2^24, so float sums are exact.
inline int sum_lanes(__m128 a)
{
    a = _mm_add_ps(a, _mm_movehl_ps(a, a));
    a = _mm_add_ss(a, _mm_shuffle_ps(a, a, 1));
    return int(_mm_cvtss_f32(a));
}

// T mode: paint colours c1, c2 and c2 +- d.
int t_error(const PixelRows& rows, const ColourTerms& t1, const ColourTerms& t2, int d)
{
    const bool unclamped = offsets_unclamped(t2.c, d);
    __m128 acc = _mm_setzero_ps();
    for (int v = 0; v < 4; ++v)
        acc = _mm_add_ps(acc, _mm_min_ps(_mm_min_ps(t1.e[v], t2.e[v]), offset_nearest(rows, t2, d, unclamped, v)));
    return sum_lanes(acc);
}

// H mode: paint colours a +- d and o +- d.
int h_error(const PixelRows& rows, const ColourTerms& ta, const ColourTerms& to, int d)
{
    const bool ua = offsets_unclamped(ta.c, d), uo = offsets_unclamped(to.c, d);
    __m128 acc = _mm_setzero_ps();
    for (int v = 0; v < 4; ++v)
        acc = _mm_add_ps(acc, _mm_min_ps(offset_nearest(rows, ta, d, ua, v), offset_nearest(rows, to, d, uo, v)));
    return sum_lanes(acc);
}
#else
struct PixelRows {
};
PixelRows pixel_rows(const Pixels&) { return {}; }
#endif

// The best T or H block found so far, with what refinement needs: the mode,
// the two 4-bit colours as stored, the distance and the pixel indices.
struct TwoColourResult {
    Bits bits;
    int err = 1 << 30;
    bool t_mode = true;
    int c1[3] = {}, c2[3] = {};
    int distance = 0;
    int index[16] = {};
};

void set_all_indices(Bits& b, const int index[16])
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            b.set_index(x, y, index[4 * y + x]);
}

// Fits the palette of one T or H candidate and tells whether it improves on
// best_err. With SSE2 the caller has already measured the error (measured)
// and calls only for improvements, so the fit just finds the indices; the
// scalar path measures here and stops early at best_err.
bool fit_improvement(const Pixels& px, const int paint[4][3], int measured, int best_err, PaintFit& f)
{
#if defined(__SSE2__)
    (void)best_err;
    f = fit_paint(px, paint, 1 << 30);
    assert(f.err == measured);
    (void)measured;
    return true;
#else
    (void)measured;
    f = fit_paint(px, paint, best_err);
    return f.err < best_err;
#endif
}

// A T or H result from an improving fit: mode, stored colours, distance and
// indices. The caller packs the mode's bits.
TwoColourResult two_colour_result(const PaintFit& f, bool t_mode, const int c1[3], const int c2[3], int distance)
{
    TwoColourResult r;
    r.err = f.err;
    r.t_mode = t_mode;
    std::copy(c1, c1 + 3, r.c1);
    std::copy(c2, c2 + 3, r.c2);
    r.distance = distance;
    std::copy(f.index, f.index + 16, r.index);
    return r;
}

// A T block of the 4-bit colours c1 (index 0) and c2 (indices 1..3 as c2 + d,
// c2, c2 - d), distance index di and the pixel indices (raster order).
Bits t_bits(const int c1[3], const int c2[3], int di, const int index[16])
{
    Bits b;
    b.set(60, 2, uint32_t(c1[0] >> 2));
    b.set(57, 2, uint32_t(c1[0] & 3));
    b.set(55, 4, uint32_t(c1[1]));
    b.set(51, 4, uint32_t(c1[2]));
    b.set(47, 4, uint32_t(c2[0]));
    b.set(43, 4, uint32_t(c2[1]));
    b.set(39, 4, uint32_t(c2[2]));
    b.set(35, 2, uint32_t(di >> 1));
    b.set(33, 1, 1);
    b.set(32, 1, uint32_t(di & 1));
    set_all_indices(b, index);
    force_overflow(b, 63, 3, 60, 58, 57);
    return b;
}

// T mode with C1 = single (the colour of index 0) and C2 = other (the
// centre of indices 1..3), every distance.
void try_t(const Pixels& px, const PixelRows& rows, const int single[3], const int other[3], TwoColourResult& best)
{
    const int c1[3] = {widen4(single[0]), widen4(single[1]), widen4(single[2])};
    const int c2[3] = {widen4(other[0]), widen4(other[1]), widen4(other[2])};
#if defined(__SSE2__)
    const ColourTerms t1 = colour_terms(rows, c1), t2 = colour_terms(rows, c2);
#else
    (void)rows;
#endif
    for (int di = 0; di < 8; ++di) {
        const int d = kEtcDistance[di];
        int measured = 0;
#if defined(__SSE2__)
        measured = t_error(rows, t1, t2, d);
        if (measured >= best.err)
            continue;
#endif
        int paint[4][3];
        for (int k = 0; k < 3; ++k) {
            paint[0][k] = c1[k];
            paint[1][k] = clamp255(c2[k] + d);
            paint[2][k] = c2[k];
            paint[3][k] = clamp255(c2[k] - d);
        }
        PaintFit f;
        if (!fit_improvement(px, paint, measured, best.err, f))
            continue;
        TwoColourResult r = two_colour_result(f, true, single, other, di);
        r.bits = t_bits(single, other, di, f.index);
        best = r;
    }
}

// H mode with the colours p and q, every distance. The distance's low bit is
// the order of the two stored colours, so they are stored in the order each
// distance needs (the larger first for odd distances).
void try_h(const Pixels& px, const PixelRows& rows, const int p[3], const int q[3], TwoColourResult& best)
{
    const int vp = (p[0] << 8) | (p[1] << 4) | p[2];
    const int vq = (q[0] << 8) | (q[1] << 4) | q[2];
#if defined(__SSE2__)
    const int wp[3] = {widen4(p[0]), widen4(p[1]), widen4(p[2])};
    const int wq[3] = {widen4(q[0]), widen4(q[1]), widen4(q[2])};
    const ColourTerms tp = colour_terms(rows, wp), tq = colour_terms(rows, wq);
#else
    (void)rows;
#endif
    for (int di = 0; di < 8; ++di) {
        if (vp == vq && (di & 1) == 0)
            continue;
        const int d = kEtcDistance[di];
        int measured = 0;
#if defined(__SSE2__)
        measured = h_error(rows, tp, tq, d);
        if (measured >= best.err)
            continue;
#endif
        const bool p_first = (di & 1) ? vp >= vq : vp < vq;
        const int* a = p_first ? p : q;
        const int* o = p_first ? q : p;
        int paint[4][3];
        for (int k = 0; k < 3; ++k) {
            paint[0][k] = clamp255(widen4(a[k]) + d);
            paint[1][k] = clamp255(widen4(a[k]) - d);
            paint[2][k] = clamp255(widen4(o[k]) + d);
            paint[3][k] = clamp255(widen4(o[k]) - d);
        }
        PaintFit f;
        if (!fit_improvement(px, paint, measured, best.err, f))
            continue;
        TwoColourResult r = two_colour_result(f, false, a, o, di);
        Bits& b = r.bits;
        b.set(62, 4, uint32_t(a[0]));
        b.set(58, 3, uint32_t(a[1] >> 1));
        b.set(52, 1, uint32_t(a[1] & 1));
        b.set(51, 1, uint32_t(a[2] >> 3));
        b.set(49, 3, uint32_t(a[2] & 7));
        b.set(46, 4, uint32_t(o[0]));
        b.set(42, 3, uint32_t(o[1] >> 1));
        b.set(39, 1, uint32_t(o[1] & 1));
        b.set(38, 4, uint32_t(o[2]));
        b.set(34, 1, uint32_t(di >> 2));
        b.set(33, 1, 1);
        b.set(32, 1, uint32_t((di >> 1) & 1));
        set_all_indices(b, f.index);
        avoid_overflow(b, 63, 58);
        force_overflow(b, 55, 3, 52, 50, 49);
        best = r;
    }
}

void try_t_h(const Pixels& px, TwoColourResult& best)
{
    // Split along the principal axis at the mean.
    float mean[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            mean[k] += float(px.c[i][k]) / 16.0f;
    float cov[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        const float r = float(px.c[i][0]) - mean[0];
        const float g = float(px.c[i][1]) - mean[1];
        const float b = float(px.c[i][2]) - mean[2];
        cov[0] += r * r;
        cov[1] += r * g;
        cov[2] += r * b;
        cov[3] += g * g;
        cov[4] += g * b;
        cov[5] += b * b;
    }
    float axis[3] = {1.0f, 1.0f, 1.0f};
    for (int it = 0; it < 6; ++it) {
        const float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        const float y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        const float z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        const float m = std::max(std::fabs(x), std::max(std::fabs(y), std::fabs(z)));
        if (m <= 0.0f)
            return;
        const float inv = 1.0f / m;
        axis[0] = x * inv;
        axis[1] = y * inv;
        axis[2] = z * inv;
    }
    float sum[2][3] = {{0, 0, 0}, {0, 0, 0}};
    int count[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
        const float d = (float(px.c[i][0]) - mean[0]) * axis[0] + (float(px.c[i][1]) - mean[1]) * axis[1] +
                        (float(px.c[i][2]) - mean[2]) * axis[2];
        const int g = d > 0.0f ? 1 : 0;
        ++count[g];
        for (int k = 0; k < 3; ++k)
            sum[g][k] += float(px.c[i][k]);
    }
    if (count[0] == 0 || count[1] == 0)
        return;
    int q[2][3];
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 3; ++k)
            q[g][k] = quant4(sum[g][k] / float(count[g]));

    const PixelRows rows = pixel_rows(px);
    const int before = best.err;
    try_t(px, rows, q[0], q[1], best);
    try_t(px, rows, q[1], q[0], best);
    try_h(px, rows, q[0], q[1], best);
    if (best.err >= before)
        return;

    // Refine the winner's colours once: each becomes the mean of its pixels
    // with their distance taken off.
    for (int round = 0; round < kTwoColourRefineRounds && best.err > 0; ++round) {
        float acc[2][3] = {{0, 0, 0}, {0, 0, 0}};
        int n[2] = {0, 0};
        const int d = kEtcDistance[best.distance];
        for (int i = 0; i < 16; ++i) {
            const int idx = best.index[i];
            int group, shift;
            if (best.t_mode) {
                group = idx == 0 ? 0 : 1;
                shift = idx == 1 ? d : (idx == 3 ? -d : 0);
            } else {
                group = idx < 2 ? 0 : 1;
                shift = (idx & 1) == 0 ? d : -d;
            }
            ++n[group];
            for (int k = 0; k < 3; ++k)
                acc[group][k] += float(px.c[i][k] - shift);
        }
        if (n[0] == 0 || n[1] == 0)
            return;
        int c[2][3];
        for (int g = 0; g < 2; ++g)
            for (int k = 0; k < 3; ++k)
                c[g][k] = quant4(std::clamp(acc[g][k] / float(n[g]), 0.0f, 255.0f));
        const int previous = best.err;
        if (best.t_mode)
            try_t(px, rows, c[0], c[1], best);
        else
            try_h(px, rows, c[0], c[1], best);
        if (best.err >= previous)
            return;
    }
}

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
// channels add up to sum and whose squares add up to sum_sq.
int flat_error(const FlatCode& f, const int sum[3], const int sum_sq[3])
{
    int err = 0;
    for (int k = 0; k < 3; ++k)
        err += 16 * sq(f.value[k]) - 2 * f.value[k] * sum[k] + sum_sq[k];
    return err;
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

// Blocks whose ETC1 error per pixel is below this skip the T and H search.
constexpr int kTwoColourThreshold = 16 * 3 * 9;

// Debug builds check that a block decodes to exactly the error the search
// measured: this catches any field laid out in the wrong bits or a wrongly
// forced mode.
void check_decoded_error(const uint8_t block[8], const Pixels& px, int err)
{
#ifndef NDEBUG
    uint8_t check[64];
    decode_etc2_rgb_block(block, check);
    int decoded_err = 0;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            decoded_err += sq(int(check[4 * i + k]) - px.c[i][k]);
    assert(decoded_err == err);
#endif
    (void)block;
    (void)px;
    (void)err;
}

// The sums of each colour channel's values and of their squares over the
// 16 pixels.
#if defined(__SSE2__)
void channel_sums(const uint8_t rgba[64], int sum[3], int sum_sq[3])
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
    for (int k = 0; k < 3; ++k)
        sum[k] = lanes[k] + lanes[k + 4];
    sum_sq[0] = e[0] + e[2];
    sum_sq[1] = o[0] + o[2];
    sum_sq[2] = e[1] + e[3];
}
#else
void channel_sums(const uint8_t rgba[64], int sum[3], int sum_sq[3])
{
    for (int k = 0; k < 3; ++k) {
        sum[k] = 0;
        sum_sq[k] = 0;
        for (int i = 0; i < 16; ++i) {
            sum[k] += rgba[4 * i + k];
            sum_sq[k] += sq(rgba[4 * i + k]);
        }
    }
}
#endif

}  // namespace

void encode_etc2_rgb_block(const uint8_t rgba[64], uint8_t out[8])
{
    Pixels px;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            px.c[i][k] = rgba[4 * i + k];
    int sum[3], sum_sq[3];
    channel_sums(rgba, sum, sum_sq);
    // The block's spread: 16 times its summed squared distance to its mean.
    int spread16 = 0;
    for (int k = 0; k < 3; ++k)
        spread16 += 16 * sum_sq[k] - sum[k] * sum[k];

    // A block of one colour takes the nearest colour a one-colour code
    // holds, never a patterned block, even one of lower squared error: a
    // flat area must stay flat.
    if (spread16 == 0) {
        const FlatCode flat = nearest_flat(px.c[0]);
        flat_bits(flat).store(out);
        check_decoded_error(out, px, flat_error(flat, sum, sum_sq));
        return;
    }

    // Planar first: it wins most blocks of smooth images, and when it fits
    // closely the ETC1 search is skipped.
    const PlanarResult planar = try_planar(px);
    Bits best = planar.bits;
    int best_err = planar.err;
    if (best_err > kPlanarGoodEnough) {
        Etc1Result etc1;
        etc1.err = best_err;
        try_etc1(px, etc1);
        if (etc1.err < best_err) {
            best = etc1.bits;
            best_err = etc1.err;
        }
    }
    if (best_err > kTwoColourThreshold) {
        TwoColourResult two;
        two.err = best_err;
        try_t_h(px, two);
        if (two.err < best_err) {
            best = two.bits;
            best_err = two.err;
        }
    }

    // A nearly flat block (a flat colour with a little noise) may be served
    // best by the one-colour code nearest its mean, which also wins a tie.
    // Its error is at least the block's spread, so blocks spread wider than
    // the error reached skip it.
    if (spread16 <= 16 * best_err) {
        const int mean[3] = {(sum[0] + 8) >> 4, (sum[1] + 8) >> 4, (sum[2] + 8) >> 4};
        const FlatCode flat = nearest_flat(mean);
        const int err = flat_error(flat, sum, sum_sq);
        if (err <= best_err) {
            best = flat_bits(flat);
            best_err = err;
        }
    }
    best.store(out);
    check_decoded_error(out, px, best_err);
}

// ---- EAC alpha -------------------------------------------------------------------

namespace {

struct EacCandidate {
    int base = 0, multiplier = 1, table = 13;
    uint8_t index[16] = {};
    int err = 1 << 30;
};

void eac_palette(const EacCandidate& c, int pal[8])
{
    for (int k = 0; k < 8; ++k)
        pal[k] = clamp255(c.base + c.multiplier * kEacModifiers[c.table][k]);
}

// The candidate's error; its indices are filled in only for the winner.
void eac_evaluate(const uint8_t v[16], EacCandidate& c)
{
    int pal[8];
    eac_palette(c, pal);
    c.err = nearest8_error(v, pal);
}

}  // namespace

void encode_eac_alpha_block(const uint8_t values[16], uint8_t out[8])
{
    int lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) {
        lo = std::min(lo, int(values[i]));
        hi = std::max(hi, int(values[i]));
    }
    EacCandidate best;
    if (lo == hi) {
        best.base = lo;
        best.multiplier = 1;
        best.table = 13;
        std::fill(best.index, best.index + 16, uint8_t(4));
        best.err = 0;
    } else {
        // Every table at the multiplier that spans the range, base centred.
        for (int t = 0; t < 16; ++t) {
            const int span = kEacModifiers[t][7] - kEacModifiers[t][3];
            EacCandidate c;
            c.table = t;
            c.multiplier = clamp_int((hi - lo + span / 2) / span, 1, 15);
            const int centre2 = c.multiplier * (kEacModifiers[t][7] + kEacModifiers[t][3]);
            c.base = clamp255((lo + hi - centre2 + 1) / 2);
            eac_evaluate(values, c);
            if (c.err < best.err)
                best = c;
        }
        // Then single steps of the base and the multiplier while they help.
        static const int kStep[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (int pass = 0; pass < 3 && best.err > 0; ++pass) {
            const EacCandidate start = best;
            for (const auto& step : kStep) {
                EacCandidate c;
                c.table = start.table;
                c.base = start.base + step[0];
                c.multiplier = start.multiplier + step[1];
                if (c.multiplier < 1 || c.multiplier > 15 || c.base < 0 || c.base > 255)
                    continue;
                eac_evaluate(values, c);
                if (c.err < best.err)
                    best = c;
            }
            if (best.err == start.err)
                break;
        }
    }

    if (lo != hi) {
        int pal[8];
        eac_palette(best, pal);
        nearest8(values, pal, best.index);
    }

    Bits b;
    b.set(63, 8, uint32_t(best.base));
    b.set(55, 4, uint32_t(best.multiplier));
    b.set(51, 4, uint32_t(best.table));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            b.set(47 - 3 * (4 * x + y), 3, best.index[4 * y + x]);
    b.store(out);
#ifndef NDEBUG
    uint8_t check[64];
    decode_eac_alpha_block(out, check);
    int decoded_err = 0;
    for (int i = 0; i < 16; ++i)
        decoded_err += sq(int(check[4 * i + 3]) - int(values[i]));
    assert(decoded_err == best.err);
#endif
}

}  // namespace cmp
