// cmp_bc1.cpp: BC1 colour block encoder, plain and weighted.
//
// First fit: principal axis of the block's colours, end points at the
// extreme pixels along it, then a round of refinement: least-squares end
// points over the chosen selectors, quantised by an exact search of the
// neighbouring 5:6:5 values, then new selectors. Four-colour palette always;
// for plain BC1 also the three-colour one when the block is not already
// fitted well. The lowest squared RGB error wins. Flat blocks use tables of
// the best end-point pair for every 8-bit value.
// Second fit, where the first leaves a large error (and on every block of a
// thorough encoding): blocks of few distinct colours (pixel art, text, user
// interfaces) take the four-colour cluster fit (cmp_bc1_cluster.cpp), which
// finds the end points a line fit misses when the colours fall in clumps;
// then the best end points are polished, one 5:6:5 step at a time while the
// exact error falls.
// Weighted BC1 (the colour of BC3 blocks, weighted by alpha): the same steps
// with every pixel's part in the mean, the axis, the least squares and the
// error in proportion to its weight; pixels of weight 0 take no part in the
// fit. Blocks whose pixels all weigh the same are fitted as plain BC1.
// Palettes are computed as libsquish decodes them (integer thirds, truncated),
// and the errors are measured on them exactly.
#include "cmp_bc1_cluster.h"
#include "cmp_blocks.h"
#include "cmp_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace cmp {
namespace {

// Rounds of end-point refinement per palette.
constexpr int kRefineRounds = 1;
// Blocks whose four-colour error (summed squares) is at most this skip the
// three-colour palette: it seldom wins there.
constexpr int kThreeColourThreshold = 800;
// The second fit (see fit_further). Blocks of at most kFewColours distinct
// colours whose first fit leaves an error (summed squares, 48 samples) above
// kClusterThreshold get the cluster fit, refined in kClusterRounds rounds and
// polished in at most kPolishSteps steps; blocks of more colours above
// kPolishThreshold get their end points polished in at most kQuickSteps.
constexpr int kFewColours = 8;
constexpr int kClusterThreshold = 200;
constexpr int kPolishThreshold = 1000;
constexpr int kClusterRounds = 4;
constexpr int kPolishSteps = 8;
constexpr int kQuickSteps = 2;

inline int expand5(int v) { return (v << 3) | (v >> 2); }
inline int expand6(int v) { return (v << 2) | (v >> 4); }

// For every 8-bit value: the 5- (6-) bit end points whose palette entry at
// 2/3 of the way (four-colour) or at the middle (three-colour) is nearest.
struct SingleFit {
    uint8_t hi = 0;
    uint8_t lo = 0;
    uint8_t err = 255;
};

struct SingleTables {
    SingleFit four5[256];
    SingleFit four6[256];
    SingleFit three5[256];
    SingleFit three6[256];

    SingleTables()
    {
        fill(four5, 31, expand5, false);
        fill(four6, 63, expand6, false);
        fill(three5, 31, expand5, true);
        fill(three6, 63, expand6, true);
    }

    static void fill(SingleFit* table, int top, int (*expand)(int), bool three)
    {
        for (int hi = 0; hi <= top; ++hi) {
            for (int lo = 0; lo <= top; ++lo) {
                const int a = expand(hi);
                const int b = expand(lo);
                const int value = three ? (a + b) / 2 : (2 * a + b) / 3;
                const int spread = std::abs(hi - lo);
                for (int v = std::max(0, value - 8); v <= std::min(255, value + 8); ++v) {
                    const int err = std::abs(value - v);
                    SingleFit& f = table[v];
                    if (err < f.err || (err == f.err && spread < std::abs(f.hi - f.lo))) {
                        f.hi = uint8_t(hi);
                        f.lo = uint8_t(lo);
                        f.err = uint8_t(err);
                    }
                }
            }
        }
    }
};

const SingleTables& single_tables()
{
    static const SingleTables tables;
    return tables;
}

struct Endpoint {
    int r = 0, g = 0, b = 0;  // 5, 6, 5 bits
    uint16_t packed() const { return uint16_t((r << 11) | (g << 5) | b); }
};

inline int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

Endpoint quantise(const float c[3])
{
    Endpoint e;
    e.r = clamp_int(int(c[0] * (31.0f / 255.0f) + 0.5f), 0, 31);
    e.g = clamp_int(int(c[1] * (63.0f / 255.0f) + 0.5f), 0, 63);
    e.b = clamp_int(int(c[2] * (31.0f / 255.0f) + 0.5f), 0, 31);
    return e;
}

// Pixels as separate channel rows, so the per-pixel loops vectorise.
struct Block {
    float r[16], g[16], b[16];
    alignas(16) uint8_t r8[16];
    alignas(16) uint8_t g8[16];
    alignas(16) uint8_t b8[16];
};

// Splits 16 RGBA pixels into channel rows; true when all share one colour.
inline bool load_block(const uint8_t rgba[64], Block& blk)
{
#if defined(__SSE2__)
    const __m128i byte_mask = _mm_set1_epi32(0xFF);
    const __m128i rgb_mask = _mm_set1_epi32(0xFFFFFF);
    uint32_t first;
    std::memcpy(&first, rgba, 4);
    const __m128i first_rgb = _mm_set1_epi32(int(first & 0xFFFFFFu));
    __m128i r32[4], g32[4], b32[4];
    int same = 0xFFFF;
    for (int q = 0; q < 4; ++q) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 16 * q));
        r32[q] = _mm_and_si128(c, byte_mask);
        g32[q] = _mm_and_si128(_mm_srli_epi32(c, 8), byte_mask);
        b32[q] = _mm_and_si128(_mm_srli_epi32(c, 16), byte_mask);
        _mm_storeu_ps(blk.r + 4 * q, _mm_cvtepi32_ps(r32[q]));
        _mm_storeu_ps(blk.g + 4 * q, _mm_cvtepi32_ps(g32[q]));
        _mm_storeu_ps(blk.b + 4 * q, _mm_cvtepi32_ps(b32[q]));
        same &= _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(c, rgb_mask), first_rgb));
    }
    auto pack = [](const __m128i v[4]) {
        return _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    };
    _mm_store_si128(reinterpret_cast<__m128i*>(blk.r8), pack(r32));
    _mm_store_si128(reinterpret_cast<__m128i*>(blk.g8), pack(g32));
    _mm_store_si128(reinterpret_cast<__m128i*>(blk.b8), pack(b32));
    return same == 0xFFFF;
#else
    bool flat = true;
    for (int i = 0; i < 16; ++i) {
        blk.r8[i] = rgba[4 * i];
        blk.g8[i] = rgba[4 * i + 1];
        blk.b8[i] = rgba[4 * i + 2];
        blk.r[i] = float(blk.r8[i]);
        blk.g[i] = float(blk.g8[i]);
        blk.b[i] = float(blk.b8[i]);
        flat = flat && rgba[4 * i] == rgba[0] && rgba[4 * i + 1] == rgba[1] && rgba[4 * i + 2] == rgba[2];
    }
    return flat;
#endif
}


// Per selector value s (0..3): the number of pixels using it and the sums of
// their channels.
struct SelectorSums {
    int n[4];
    int sum[3][4];
};

SelectorSums selector_sums(const Block& blk, const uint8_t sel[16])
{
    SelectorSums out;
#if defined(__SSE2__)
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sel));
    const __m128i channels[3] = {_mm_load_si128(reinterpret_cast<const __m128i*>(blk.r8)),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(blk.g8)),
                                 _mm_load_si128(reinterpret_cast<const __m128i*>(blk.b8))};
    for (int v = 0; v < 4; ++v) {
        const __m128i mask = _mm_cmpeq_epi8(s, _mm_set1_epi8(char(v)));
        out.n[v] = byte_sum(_mm_and_si128(mask, _mm_set1_epi8(1)));
        for (int k = 0; k < 3; ++k)
            out.sum[k][v] = byte_sum(_mm_and_si128(mask, channels[k]));
    }
#else
    for (int v = 0; v < 4; ++v) {
        out.n[v] = 0;
        out.sum[0][v] = out.sum[1][v] = out.sum[2][v] = 0;
    }
    for (int i = 0; i < 16; ++i) {
        ++out.n[sel[i]];
        out.sum[0][sel[i]] += blk.r8[i];
        out.sum[1][sel[i]] += blk.g8[i];
        out.sum[2][sel[i]] += blk.b8[i];
    }
#endif
    return out;
}

// As selector_sums, each pixel counted weight times.
SelectorSums selector_sums_weighted(const Block& blk, const uint8_t sel[16], const uint8_t weight[16])
{
    SelectorSums out = {};
    for (int i = 0; i < 16; ++i) {
        const int w = weight[i];
        out.n[sel[i]] += w;
        out.sum[0][sel[i]] += w * blk.r8[i];
        out.sum[1][sel[i]] += w * blk.g8[i];
        out.sum[2][sel[i]] += w * blk.b8[i];
    }
    return out;
}

// Palette of up to 4 colours; a three-colour palette repeats its third entry.
struct Palette {
    float r[4], g[4], b[4];
};

Palette make_palette(const Endpoint& e0, const Endpoint& e1, bool four)
{
    Palette p;
    const int a[3] = {expand5(e0.r), expand6(e0.g), expand5(e0.b)};
    const int b[3] = {expand5(e1.r), expand6(e1.g), expand5(e1.b)};
    float* out[3] = {p.r, p.g, p.b};
    for (int k = 0; k < 3; ++k) {
        out[k][0] = float(a[k]);
        out[k][1] = float(b[k]);
        if (four) {
            out[k][2] = float((2 * a[k] + b[k]) / 3);
            out[k][3] = float((a[k] + 2 * b[k]) / 3);
        } else {
            out[k][2] = float((a[k] + b[k]) / 2);
            out[k][3] = out[k][2];
        }
    }
    return p;
}

// Nearest palette entry per pixel (the first of equals); returns the summed
// squared error, with weights (null: all alike) each pixel's error times its
// weight. Worked in float, exact for these integer values; weighted sums in
// integers (at most 16 * 255 * 3 * 255^2, below 2^31).
#if defined(__SSE2__)
template <bool Weighted>
int select(const Block& blk, const Palette& pal, const uint8_t* weight, uint8_t sel[16])
{
    __m128 pr[4], pg[4], pb[4];
    for (int k = 0; k < 4; ++k) {
        pr[k] = _mm_set1_ps(pal.r[k]);
        pg[k] = _mm_set1_ps(pal.g[k]);
        pb[k] = _mm_set1_ps(pal.b[k]);
    }
    __m128 total = _mm_setzero_ps();
    int weighted = 0;
    for (int q = 0; q < 16; q += 4) {
        const __m128 r = _mm_loadu_ps(blk.r + q);
        const __m128 g = _mm_loadu_ps(blk.g + q);
        const __m128 b = _mm_loadu_ps(blk.b + q);
        __m128 best = _mm_setzero_ps();
        __m128 index = _mm_setzero_ps();
        for (int k = 0; k < 4; ++k) {
            const __m128 dr = _mm_sub_ps(r, pr[k]);
            const __m128 dg = _mm_sub_ps(g, pg[k]);
            const __m128 db = _mm_sub_ps(b, pb[k]);
            const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
            if (k == 0) {
                best = d;
                continue;
            }
            const __m128 less = _mm_cmplt_ps(d, best);
            best = _mm_min_ps(d, best);
            index = _mm_or_ps(_mm_and_ps(less, _mm_set1_ps(float(k))), _mm_andnot_ps(less, index));
        }
        if constexpr (Weighted) {
            alignas(16) int32_t errors[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(errors), _mm_cvttps_epi32(best));
            for (int j = 0; j < 4; ++j)
                weighted += weight[q + j] * errors[j];
        } else {
            total = _mm_add_ps(total, best);
        }
        alignas(16) int32_t idx[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_cvttps_epi32(index));
        for (int j = 0; j < 4; ++j)
            sel[q + j] = uint8_t(idx[j]);
    }
    if constexpr (Weighted)
        return weighted;
    alignas(16) float parts[4];
    _mm_store_ps(parts, total);
    return int((parts[0] + parts[1]) + (parts[2] + parts[3]));
}
#else
template <bool Weighted>
int select(const Block& blk, const Palette& pal, const uint8_t* weight, uint8_t sel[16])
{
    float total = 0;
    int weighted = 0;
    for (int i = 0; i < 16; ++i) {
        float best = 0;
        int s = 0;
        for (int k = 0; k < 4; ++k) {
            const float dr = blk.r[i] - pal.r[k], dg = blk.g[i] - pal.g[k], db = blk.b[i] - pal.b[k];
            const float d = dr * dr + dg * dg + db * db;
            if (k == 0 || d < best) {
                best = d;
                s = k;
            }
        }
        sel[i] = uint8_t(s);
        if constexpr (Weighted)
            weighted += weight[i] * int(best);
        else
            total += best;
    }
    return Weighted ? weighted : int(total);
}
#endif

struct Candidate {
    Endpoint e0, e1;
    bool four = true;
    uint8_t sel[16] = {};
    int err = 1 << 30;
};

// Evaluates the end points in the given palette, the pixels weighted by
// weight (null: all alike). A four-colour pair that quantised to equal end
// points decodes in the three-colour palette, whose fourth entry is black:
// such a block uses the first entry only.
template <bool Weighted>
void evaluate(const Block& blk, const uint8_t* weight, Candidate& c)
{
    if (c.four && c.e0.packed() == c.e1.packed()) {
        const Palette pal = make_palette(c.e0, c.e1, true);
        float total = 0;
        for (int i = 0; i < 16; ++i) {
            const float dr = blk.r[i] - pal.r[0], dg = blk.g[i] - pal.g[0], db = blk.b[i] - pal.b[0];
            const float d = dr * dr + dg * dg + db * db;
            total += Weighted ? float(weight[i]) * d : d;
            c.sel[i] = 0;
        }
        c.err = int(total);
        return;
    }
    c.err = select<Weighted>(blk, make_palette(c.e0, c.e1, c.four), weight, c.sel);
}

// Improves the end points of c for its selectors, then reselects; repeats
// while the error falls. With the selectors fixed the error splits into one
// term per channel, and each term depends only on the per-selector pixel
// count and sum: so every channel's quantised end-point pair is searched
// exhaustively in a window around its least-squares solution, exactly
// (palette rounding included) and at a few operations per candidate. With
// weights, counts and sums are weighted.
//
// reach widens the window of each end point from the two grid values around
// the least-squares solution by that many on either side.
template <bool Weighted>
void improve(const Block& blk, const uint8_t* weight, Candidate& best, int rounds, int reach = 0)
{
    static const float kWeight4[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
    static const float kWeight3[4] = {1.0f, 0.0f, 0.5f, 0.5f};
    for (int round = 0; round < rounds && best.err > 0; ++round) {
        const float* w = best.four ? kWeight4 : kWeight3;
        const SelectorSums stats =
            Weighted ? selector_sums_weighted(blk, best.sel, weight) : selector_sums(blk, best.sel);
        const int* n = stats.n;
        const auto& sum = stats.sum;
        float aa = 0, ab = 0, bb = 0;
        for (int s = 0; s < 4; ++s) {
            const float a = w[s], b = 1.0f - a;
            aa += float(n[s]) * a * a;
            ab += float(n[s]) * a * b;
            bb += float(n[s]) * b * b;
        }
        const float det = aa * bb - ab * ab;
        if (std::fabs(det) < 1e-4f)
            return;
        const float inv = 1.0f / det;

        Candidate next;
        next.four = best.four;
        int* e0c[3] = {&next.e0.r, &next.e0.g, &next.e0.b};
        int* e1c[3] = {&next.e1.r, &next.e1.g, &next.e1.b};
        for (int k = 0; k < 3; ++k) {
            float ap = 0, bp = 0;
            for (int s = 0; s < 4; ++s) {
                ap += w[s] * float(sum[k][s]);
                bp += (1.0f - w[s]) * float(sum[k][s]);
            }
            const float f0 = std::clamp((ap * bb - bp * ab) * inv, 0.0f, 255.0f);
            const float f1 = std::clamp((bp * aa - ap * ab) * inv, 0.0f, 255.0f);
            const int top = k == 1 ? 63 : 31;
            const float scale = float(top) / 255.0f;
            // The two grid values around each least-squares end point.
            const int q0 = clamp_int(int(f0 * scale), 0, top - 1);
            const int q1 = clamp_int(int(f1 * scale), 0, top - 1);
            const int lo0 = std::max(0, q0 - reach), hi0 = std::min(top, q0 + 1 + reach);
            const int lo1 = std::max(0, q1 - reach), hi1 = std::min(top, q1 + 1 + reach);
            // Weighted sums reach beyond 32 bits.
            using Cost = std::conditional_t<Weighted, int64_t, int>;
            Cost best_cost = std::numeric_limits<Cost>::max();
            int b0 = q0, b1 = q1;
            for (int c0 = lo0; c0 <= hi0; ++c0) {
                const int A = k == 1 ? expand6(c0) : expand5(c0);
                for (int c1 = lo1; c1 <= hi1; ++c1) {
                    const int B = k == 1 ? expand6(c1) : expand5(c1);
                    const int p2 = best.four ? (2 * A + B) / 3 : (A + B) / 2;
                    const int p3 = best.four ? (A + 2 * B) / 3 : p2;
                    // sum over pixels of (x - p)^2 less the constant sum of x^2
                    const Cost cost = Cost(n[0]) * A * A - Cost(2 * A) * sum[k][0] + Cost(n[1]) * B * B -
                                      Cost(2 * B) * sum[k][1] + Cost(n[2]) * p2 * p2 - Cost(2 * p2) * sum[k][2] +
                                      Cost(n[3]) * p3 * p3 - Cost(2 * p3) * sum[k][3];
                    if (cost < best_cost) {
                        best_cost = cost;
                        b0 = c0;
                        b1 = c1;
                    }
                }
            }
            *e0c[k] = b0;
            *e1c[k] = b1;
        }
        if (next.e0.packed() == best.e0.packed() && next.e1.packed() == best.e1.packed())
            return;
        evaluate<Weighted>(blk, weight, next);
        if (next.err >= best.err)
            return;
        best = next;
    }
}

void write_bc1(const Candidate& c, uint8_t out[8])
{
    Endpoint e0 = c.e0, e1 = c.e1;
    uint8_t sel[16];
    std::memcpy(sel, c.sel, 16);
    const bool swap = c.four ? e0.packed() < e1.packed() : e0.packed() > e1.packed();
    if (swap) {
        std::swap(e0, e1);
        static const uint8_t kSwap4[4] = {1, 0, 3, 2};
        static const uint8_t kSwap3[4] = {1, 0, 2, 3};
        for (uint8_t& s : sel)
            s = (c.four ? kSwap4 : kSwap3)[s];
    }
    const uint16_t p0 = e0.packed(), p1 = e1.packed();
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint32_t(sel[i]) << (2 * i);
    out[0] = uint8_t(p0);
    out[1] = uint8_t(p0 >> 8);
    out[2] = uint8_t(p1);
    out[3] = uint8_t(p1 >> 8);
    for (int k = 0; k < 4; ++k)
        out[4 + k] = uint8_t(bits >> (8 * k));
}

// The best end points for the colour of pixel i alone, evaluated on the block.
template <bool Weighted>
Candidate single_colour(const Block& blk, const uint8_t* weight, int i, bool four)
{
    const SingleTables& t = single_tables();
    const SingleFit* t5 = four ? t.four5 : t.three5;
    const SingleFit* t6 = four ? t.four6 : t.three6;
    const int r = blk.r8[i], g = blk.g8[i], b = blk.b8[i];
    Candidate c;
    c.four = four;
    c.e0 = {t5[r].hi, t6[g].hi, t5[b].hi};
    c.e1 = {t5[r].lo, t6[g].lo, t5[b].lo};
    evaluate<Weighted>(blk, weight, c);
    return c;
}

// A block whose pixels that count share the colour of pixel i: the table
// end points, in the three-colour palette too unless four_colour_only.
template <bool Weighted>
Candidate flat_fit(const Block& blk, const uint8_t* weight, int i, bool four_colour_only)
{
    Candidate best = single_colour<Weighted>(blk, weight, i, true);
    if (!four_colour_only && best.err > 0) {
        const Candidate three = single_colour<Weighted>(blk, weight, i, false);
        if (three.err < best.err)
            best = three;
    }
    return best;
}

// Covariance of the block's colours (xx, xy, xz, yy, yz, zz), times the
// squared total weight, from exact integer sums: each pixel counted weight
// times, or (not Weighted) once.
template <bool Weighted>
void covariance(const Block& blk, const uint8_t* weight, float cov[6])
{
    using Sum = std::conditional_t<Weighted, int64_t, int>;  // weighted sums pass 32 bits
    Sum n = 0, sr = 0, sg = 0, sb = 0, srr = 0, srg = 0, srb = 0, sgg = 0, sgb = 0, sbb = 0;
    for (int i = 0; i < 16; ++i) {
        const Sum w = Weighted ? Sum(weight[i]) : 1, r = blk.r8[i], g = blk.g8[i], b = blk.b8[i];
        n += w;
        sr += w * r;
        sg += w * g;
        sb += w * b;
        srr += w * r * r;
        srg += w * r * g;
        srb += w * r * b;
        sgg += w * g * g;
        sgb += w * g * b;
        sbb += w * b * b;
    }
    cov[0] = float(n * srr - sr * sr);
    cov[1] = float(n * srg - sr * sg);
    cov[2] = float(n * srb - sr * sb);
    cov[3] = float(n * sgg - sg * sg);
    cov[4] = float(n * sgb - sg * sb);
    cov[5] = float(n * sbb - sb * sb);
}

// Principal axis of a covariance (xx, xy, xz, yy, yz, zz) by power
// iteration, started from the covariance row of the largest variance.
inline void principal_axis(const float cov[6], float axis[3])
{
    if (cov[0] >= cov[3] && cov[0] >= cov[5]) {
        axis[0] = cov[0]; axis[1] = cov[1]; axis[2] = cov[2];
    } else if (cov[3] >= cov[5]) {
        axis[0] = cov[1]; axis[1] = cov[3]; axis[2] = cov[4];
    } else {
        axis[0] = cov[2]; axis[1] = cov[4]; axis[2] = cov[5];
    }
    for (int it = 0; it < 4; ++it) {
        const float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        const float y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        const float z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        const float m = std::max(std::fabs(x), std::max(std::fabs(y), std::fabs(z)));
        if (m <= 0.0f)
            break;
        const float inv = 1.0f / m;
        axis[0] = x * inv;
        axis[1] = y * inv;
        axis[2] = z * inv;
    }
}

// From end points started at the colours of pixels hi and lo: the refined
// four-colour fit and, unless four_colour_only, the three-colour one when it
// does better on a block the four-colour one fits poorly.
template <bool Weighted>
Candidate fit_from(const Block& blk, const uint8_t* weight, int hi, int lo, bool four_colour_only,
                   int three_colour_threshold)
{
    const float start0[3] = {blk.r[hi], blk.g[hi], blk.b[hi]};
    const float start1[3] = {blk.r[lo], blk.g[lo], blk.b[lo]};

    const auto refined = [&](bool four) {
        Candidate c;
        c.four = four;
        c.e0 = quantise(start0);
        c.e1 = quantise(start1);
        evaluate<Weighted>(blk, weight, c);
        improve<Weighted>(blk, weight, c, kRefineRounds);
        return c;
    };
    Candidate best = refined(true);
    if (!four_colour_only && best.err > three_colour_threshold) {
        const Candidate three = refined(false);
        if (three.err < best.err)
            best = three;
    }
    return best;
}

// The distinct colours of the block among the pixels that count, with their
// weights (pixel counts without weights); the count alone, past limit, once
// it passes limit.
template <bool Weighted>
ColourSet distinct_colours(const Block& blk, const uint8_t* weight, int limit)
{
    ColourSet set;
    uint32_t key[16];
    for (int i = 0; i < 16; ++i) {
        const int w = Weighted ? weight[i] : 1;
        if (w == 0)
            continue;
        const uint32_t k = uint32_t(blk.r8[i]) | uint32_t(blk.g8[i]) << 8 | uint32_t(blk.b8[i]) << 16;
        int c = 0;
        while (c < set.n && key[c] != k)
            ++c;
        if (c == set.n) {
            if (set.n == limit) {
                ++set.n;
                return set;
            }
            key[c] = k;
            set.c[c][0] = blk.r[i];
            set.c[c][1] = blk.g[i];
            set.c[c][2] = blk.b[i];
            set.w[c] = 0;
            ++set.n;
        }
        set.w[c] += float(w);
    }
    return set;
}

// Moves one end-point component at a time by one grid step, the move that
// lowers the exact error most, while one does (at most steps moves).
template <bool Weighted>
void polish(const Block& blk, const uint8_t* weight, Candidate& best, int steps)
{
    for (int step = 0; step < steps && best.err > 0; ++step) {
        Candidate step_best = best;
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 3; ++k)
                for (const int d : {-1, 1}) {
                    Candidate t;
                    t.four = best.four;
                    t.e0 = best.e0;
                    t.e1 = best.e1;
                    Endpoint& ep = e == 0 ? t.e0 : t.e1;
                    int& comp = k == 0 ? ep.r : k == 1 ? ep.g : ep.b;
                    comp += d;
                    if (comp < 0 || comp > (k == 1 ? 63 : 31))
                        continue;
                    evaluate<Weighted>(blk, weight, t);
                    if (t.err < step_best.err)
                        step_best = t;
                }
        if (step_best.err >= best.err)
            return;
        best = step_best;
    }
}

// The second fit of a block after its first, best: on blocks of few colours
// (all blocks when thorough), the four-colour cluster fit along the axis,
// refined over a wider window, then the better of it and best polished; on
// others a few polishing steps. The thresholds hold for the mean weight
// (total_weight / 16 a pixel).
template <bool Weighted>
void fit_further(const Block& blk, const uint8_t* weight, const float axis[3], int total_weight, Bc1Effort effort,
                 Candidate& best)
{
    const bool thorough = effort == Bc1Effort::thorough;
    const auto above = [&](int threshold) { return int64_t(best.err) * 16 > int64_t(threshold) * total_weight; };
    if (!thorough && !above(kClusterThreshold))
        return;
    const ColourSet set = distinct_colours<Weighted>(blk, weight, thorough ? 16 : kFewColours);
    const bool cluster = thorough || set.n <= kFewColours;
    if (!cluster && !above(kPolishThreshold))
        return;
    int e0[3], e1[3];
    if (cluster && cluster_fit4(set, axis, e0, e1)) {
        Candidate c;
        c.e0 = {e0[0], e0[1], e0[2]};
        c.e1 = {e1[0], e1[1], e1[2]};
        evaluate<Weighted>(blk, weight, c);
        improve<Weighted>(blk, weight, c, kClusterRounds, 1);
        if (c.err < best.err)
            best = c;
    }
    polish<Weighted>(blk, weight, best, cluster ? kPolishSteps : kQuickSteps);
}

}  // namespace

void encode_bc1_block(const uint8_t rgba[64], uint8_t out[8], bool four_colour_only, Bc1Effort effort)
{
    Block blk;
    if (load_block(rgba, blk)) {
        write_bc1(flat_fit<false>(blk, nullptr, 0, four_colour_only), out);
        return;
    }

    float cov[6], axis[3];
    covariance<false>(blk, nullptr, cov);
    principal_axis(cov, axis);

    // End points: the extreme pixels along the axis (the first of equals).
    float d[16];
    for (int i = 0; i < 16; ++i)
        d[i] = blk.r[i] * axis[0] + blk.g[i] * axis[1] + blk.b[i] * axis[2];
    float lo_d = d[0], hi_d = d[0];
    for (int i = 1; i < 16; ++i) {
        lo_d = std::min(lo_d, d[i]);
        hi_d = std::max(hi_d, d[i]);
    }
    int lo = 0, hi = 0;
    while (d[lo] != lo_d)
        ++lo;
    while (d[hi] != hi_d)
        ++hi;
    const bool thorough = effort == Bc1Effort::thorough;
    Candidate best = fit_from<false>(blk, nullptr, hi, lo, four_colour_only, thorough ? 0 : kThreeColourThreshold);
    fit_further<false>(blk, nullptr, axis, 16, effort, best);
    write_bc1(best, out);
}

void encode_bc1_block_weighted(const uint8_t rgba[64], const uint8_t weight[16], uint8_t out[8],
                               bool four_colour_only, Bc1Effort effort)
{
    if (std::memcmp(weight, weight + 1, 15) == 0) {  // all alike
        encode_bc1_block(rgba, out, four_colour_only, effort);
        return;
    }
    int total = 0;
    for (int i = 0; i < 16; ++i)
        total += weight[i];

    Block blk;
    load_block(rgba, blk);
    // The pixels that count, and whether they share one colour.
    int first = 0;
    while (weight[first] == 0)
        ++first;
    bool flat = true;
    for (int i = first + 1; i < 16 && flat; ++i)
        flat = weight[i] == 0 ||
               (blk.r8[i] == blk.r8[first] && blk.g8[i] == blk.g8[first] && blk.b8[i] == blk.b8[first]);
    if (flat) {
        write_bc1(flat_fit<true>(blk, weight, first, four_colour_only), out);
        return;
    }

    float cov[6], axis[3];
    covariance<true>(blk, weight, cov);
    principal_axis(cov, axis);

    // End points: the extreme pixels that count along the axis.
    int lo = first, hi = first;
    float lo_d = 0, hi_d = 0;
    for (int i = first; i < 16; ++i) {
        if (weight[i] == 0)
            continue;
        const float d = blk.r[i] * axis[0] + blk.g[i] * axis[1] + blk.b[i] * axis[2];
        if (i == first || d < lo_d)
            lo_d = d, lo = i;
        if (i == first || d > hi_d)
            hi_d = d, hi = i;
    }
    // The thresholds hold for the mean weight.
    const bool thorough = effort == Bc1Effort::thorough;
    const int threshold = thorough ? 0 : int(int64_t(kThreeColourThreshold) * total / 16);
    Candidate best = fit_from<true>(blk, weight, hi, lo, four_colour_only, threshold);
    fit_further<true>(blk, weight, axis, total, effort, best);
    write_bc1(best, out);
}

}  // namespace cmp
