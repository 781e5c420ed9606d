// cmp_etc2_two_colour.cpp: the T and H modes of the ETC2 RGB encoder (two
// 4-bit colours, one or both spread by a distance along the grey axis).
// Every error counts each pixel's in proportion to its weight.
#include "cmp_etc2_internal.h"
#include "cmp_etc2_tables.h"

#include <cassert>
#include <cmath>

namespace cmp::etc2 {
namespace {

// Rounds of colour refinement of the best T or H block.
constexpr int kTwoColourRefineRounds = 2;

struct PaintFit {
    int err = kNoError;
    int index[16] = {};
};

PaintFit fit_paint(const Pixels& px, const int paint[4][3], int limit)
{
    PaintFit f;
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        const int* p = px.c[i];
        int be = kNoError, bq = 0;
        for (int q = 0; q < 4; ++q) {
            const int e = sq(paint[q][0] - p[0]) + sq(paint[q][1] - p[1]) + sq(paint[q][2] - p[2]);
            if (e < be) {
                be = e;
                bq = q;
            }
        }
        f.index[i] = bq;
        total += be * px.w[i];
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
// e + 2 d s + 3 d^2, so the nearer of the two is e + 3 d^2 - 2 d |s|. Each
// pixel's nearest distance counts times its weight.
#if defined(__SSE2__)
// The 16 pixels as channel rows and weights, four pixels a lane group.
struct PixelRows {
    __m128 r[4], g[4], b[4], w[4];
};

PixelRows pixel_rows(const Pixels& px)
{
    PixelRows rows;
    for (int v = 0; v < 4; ++v) {
        const int(*p)[3] = px.c + 4 * v;
        rows.r[v] = _mm_setr_ps(float(p[0][0]), float(p[1][0]), float(p[2][0]), float(p[3][0]));
        rows.g[v] = _mm_setr_ps(float(p[0][1]), float(p[1][1]), float(p[2][1]), float(p[3][1]));
        rows.b[v] = _mm_setr_ps(float(p[0][2]), float(p[1][2]), float(p[2][2]), float(p[3][2]));
        rows.w[v] = _mm_loadu_ps(px.wf + 4 * v);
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

// Sums of the four lanes. Unweighted, every value is an integer well below
// 2^24, so float sums are exact.
inline int sum_lanes(__m128 a)
{
    a = _mm_add_ps(a, _mm_movehl_ps(a, a));
    a = _mm_add_ss(a, _mm_shuffle_ps(a, a, 1));
    return int(_mm_cvtss_f32(a) + 0.5f);
}

// T mode: paint colours c1, c2 and c2 +- d.
int t_error(const PixelRows& rows, const ColourTerms& t1, const ColourTerms& t2, int d)
{
    const bool unclamped = offsets_unclamped(t2.c, d);
    __m128 acc = _mm_setzero_ps();
    for (int v = 0; v < 4; ++v)
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_min_ps(_mm_min_ps(t1.e[v], t2.e[v]), offset_nearest(rows, t2, d, unclamped, v)),
                                         rows.w[v]));
    return sum_lanes(acc);
}

// H mode: paint colours a +- d and o +- d.
int h_error(const PixelRows& rows, const ColourTerms& ta, const ColourTerms& to, int d)
{
    const bool ua = offsets_unclamped(ta.c, d), uo = offsets_unclamped(to.c, d);
    __m128 acc = _mm_setzero_ps();
    for (int v = 0; v < 4; ++v)
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_min_ps(offset_nearest(rows, ta, d, ua, v), offset_nearest(rows, to, d, uo, v)),
                                         rows.w[v]));
    return sum_lanes(acc);
}
#else
struct PixelRows {
};
PixelRows pixel_rows(const Pixels&) { return {}; }
#endif

// Fits the palette of one T or H candidate and tells whether it improves on
// best_err. With SSE2 the caller has already measured the error (measured)
// and calls only for improvements, so the fit just finds the indices and
// the exact error (unweighted, the measured one); the scalar path measures
// here and stops early at best_err.
bool fit_improvement(const Pixels& px, const int paint[4][3], int measured, int best_err, PaintFit& f)
{
#if defined(__SSE2__)
    f = fit_paint(px, paint, kNoError);
    assert(px.weighted || f.err == measured);
    (void)measured;
    return f.err < best_err;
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

// The principal axis of the block's colours about their weighted mean (a
// few power iterations); false for a block of one colour.
bool principal_axis(const Pixels& px, float mean[3], float axis[3])
{
    mean[0] = mean[1] = mean[2] = 0;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            mean[k] += px.wf[i] * float(px.c[i][k]) / float(px.total);
    float cov[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        const float w = px.wf[i];
        const float r = float(px.c[i][0]) - mean[0];
        const float g = float(px.c[i][1]) - mean[1];
        const float b = float(px.c[i][2]) - mean[2];
        cov[0] += w * r * r;
        cov[1] += w * r * g;
        cov[2] += w * r * b;
        cov[3] += w * g * g;
        cov[4] += w * g * b;
        cov[5] += w * b * b;
    }
    axis[0] = axis[1] = axis[2] = 1.0f;
    for (int it = 0; it < 6; ++it) {
        const float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        const float y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        const float z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        const float m = std::max(std::fabs(x), std::max(std::fabs(y), std::fabs(z)));
        if (m <= 0.0f)
            return false;
        const float inv = 1.0f / m;
        axis[0] = x * inv;
        axis[1] = y * inv;
        axis[2] = z * inv;
    }
    return true;
}

// Refines the winner's colours: each becomes the weighted mean of its
// pixels with their distance taken off.
void refine(const Pixels& px, const PixelRows& rows, TwoColourResult& best)
{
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
            n[group] += px.w[i];
            for (int k = 0; k < 3; ++k)
                acc[group][k] += px.wf[i] * float(px.c[i][k] - shift);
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

// ---- the wider search -------------------------------------------------------

// Blocks of more than kFewColours colours take as their clusters the means
// of 2-means and 3-means along the principal axis.
constexpr int kMaxCentres = 6;
// Rounds of single steps of the wider search's winners.
constexpr int kStepRounds = 3;

// The pixels' channels and weights as rows, for the wider search's cost
// rows.
struct Rows {
    float r[16], g[16], b[16], w[16];
};

Rows rows_of(const Pixels& px)
{
    Rows rows;
    for (int i = 0; i < 16; ++i) {
        rows.r[i] = float(px.c[i][0]);
        rows.g[i] = float(px.c[i][1]);
        rows.b[i] = float(px.c[i][2]);
        rows.w[i] = px.wf[i];
    }
    return rows;
}

// Per pixel, the weighted squared distance to the nearest of some paint
// colours (exact for plain blocks; weighted ones compare candidates only,
// the winner's error being measured exactly).
struct CostRow {
    float e[16];
};

inline int widened(int code, int k) { return widen4((code >> (8 - 4 * k)) & 15); }

inline int code_of(const int q[3]) { return (q[0] << 8) | (q[1] << 4) | q[2]; }

// The paint colour code (4-bit channels) on its own.
CostRow single_cost(const Rows& rows, int code)
{
    CostRow row;
    const float r = float(widened(code, 0)), g = float(widened(code, 1)), b = float(widened(code, 2));
    for (int i = 0; i < 16; ++i) {
        const float dr = rows.r[i] - r, dg = rows.g[i] - g, db = rows.b[i] - b;
        row.e[i] = (dr * dr + dg * dg + db * db) * rows.w[i];
    }
    return row;
}

// The nearer of code + d and code - d (clamped).
CostRow offset_cost(const Rows& rows, int code, int d)
{
    CostRow row;
    float plus[3], minus[3];
    for (int k = 0; k < 3; ++k) {
        plus[k] = float(clamp255(widened(code, k) + d));
        minus[k] = float(clamp255(widened(code, k) - d));
    }
    for (int i = 0; i < 16; ++i) {
        const float pr = rows.r[i] - plus[0], pg = rows.g[i] - plus[1], pb = rows.b[i] - plus[2];
        const float mr = rows.r[i] - minus[0], mg = rows.g[i] - minus[1], mb = rows.b[i] - minus[2];
        row.e[i] = std::min(pr * pr + pg * pg + pb * pb, mr * mr + mg * mg + mb * mb) * rows.w[i];
    }
    return row;
}

#if defined(__SSE2__)
inline float pair_cost(const CostRow& a, const CostRow& b)
{
    __m128 sum = _mm_min_ps(_mm_loadu_ps(a.e), _mm_loadu_ps(b.e));
    for (int v = 4; v < 16; v += 4)
        sum = _mm_add_ps(sum, _mm_min_ps(_mm_loadu_ps(a.e + v), _mm_loadu_ps(b.e + v)));
    sum = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
    sum = _mm_add_ss(sum, _mm_shuffle_ps(sum, sum, 1));
    return _mm_cvtss_f32(sum);
}

inline CostRow nearer(const CostRow& a, const CostRow& b)
{
    CostRow row;
    for (int v = 0; v < 16; v += 4)
        _mm_storeu_ps(row.e + v, _mm_min_ps(_mm_loadu_ps(a.e + v), _mm_loadu_ps(b.e + v)));
    return row;
}
#else
inline float pair_cost(const CostRow& a, const CostRow& b)
{
    float sum = 0;
    for (int i = 0; i < 16; ++i)
        sum += std::min(a.e[i], b.e[i]);
    return sum;
}

inline CostRow nearer(const CostRow& a, const CostRow& b)
{
    CostRow row;
    for (int i = 0; i < 16; ++i)
        row.e[i] = std::min(a.e[i], b.e[i]);
    return row;
}
#endif

// Weighted k-means of the pixels, started from k groups of equal weight in
// their order along axis; adds the non-empty means to z.
void axis_means(const Pixels& px, const float axis[3], int k, float z[][3], int& n)
{
    int order[16];
    float along[16];
    for (int i = 0; i < 16; ++i) {
        order[i] = i;
        along[i] = float(px.c[i][0]) * axis[0] + float(px.c[i][1]) * axis[1] + float(px.c[i][2]) * axis[2];
    }
    std::stable_sort(order, order + 16, [&](int a, int b) { return along[a] < along[b]; });
    int group[16];
    int seen = 0;
    for (int j = 0; j < 16; ++j) {
        group[order[j]] = std::min(k - 1, int(int64_t(seen) * k / px.total));
        seen += px.w[order[j]];
    }
    float mean[4][3];
    for (int round = 0; round < 3; ++round) {
        float sum[4][4] = {};
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c) {
                sum[group[i]][c] += px.wf[i] * float(px.c[i][c]);
                sum[group[i]][3] += c == 0 ? px.wf[i] : 0.0f;
            }
        for (int g = 0; g < k; ++g)
            for (int c = 0; c < 3; ++c)
                mean[g][c] = sum[g][3] > 0.0f ? sum[g][c] / sum[g][3] : -1.0f;
        for (int i = 0; i < 16; ++i) {
            float nearest = 3.0e38f;
            for (int g = 0; g < k; ++g) {
                if (mean[g][0] < 0.0f)
                    continue;
                float d = 0;
                for (int c = 0; c < 3; ++c)
                    d += (float(px.c[i][c]) - mean[g][c]) * (float(px.c[i][c]) - mean[g][c]);
                if (d < nearest) {
                    nearest = d;
                    group[i] = g;
                }
            }
        }
    }
    for (int g = 0; g < k && n < kMaxCentres; ++g)
        if (mean[g][0] >= 0.0f) {
            std::copy(mean[g], mean[g] + 3, z[n]);
            ++n;
        }
}

// The block's colour clusters: its colours when they are few, else k-means
// means.
int clusters(const Pixels& px, float z[kMaxCentres][3])
{
    int n = 0;
    int colours[16];
    int distinct = 0;
    for (int i = 0; i < 16 && distinct <= kFewColours; ++i) {
        if (px.w[i] == 0)
            continue;
        const int v = (px.c[i][0] << 16) | (px.c[i][1] << 8) | px.c[i][2];
        if (std::find(colours, colours + distinct, v) == colours + distinct)
            colours[distinct++] = v;
    }
    if (distinct <= kFewColours) {
        for (int j = 0; j < distinct; ++j)
            for (int k = 0; k < 3; ++k)
                z[j][k] = float((colours[j] >> (16 - 8 * k)) & 255);
        return distinct;
    }
    float mean[3], axis[3];
    if (!principal_axis(px, mean, axis))
        return 0;
    axis_means(px, axis, 2, z, n);
    axis_means(px, axis, 3, z, n);
    return n;
}

// A colour's 4-bit code, each channel rounded.
int quant_code(const float c[3]) { return (quant4(c[0]) << 8) | (quant4(c[1]) << 4) | quant4(c[2]); }

// The 4-bit colour whose offset by offset (plus or minus a distance) comes
// nearest to colour z, channel by channel: rounded, but where z is 255 (or
// 0) and the offset colour clamps to it, the nearest base that still
// reaches the clamp.
int offset_code(const float z[3], int offset)
{
    int code = 0;
    for (int k = 0; k < 3; ++k) {
        int q = quant4(z[k] - float(offset));
        if (z[k] >= 255.0f && widen4(q) + offset < 255 && q < 15 && widen4(q + 1) + offset >= 255)
            ++q;
        else if (z[k] <= 0.0f && widen4(q) + offset > 0 && q > 0 && widen4(q - 1) + offset <= 0)
            --q;
        code = (code << 4) | q;
    }
    return code;
}

// The 4-bit colour c whose c + d and c - d come nearest to the two colours
// (the brighter taken for c + d), channel by channel: their middle, or
// where one of them is clamped (255 above, 0 below) the other's.
int pair_code(const float a[3], const float b[3], int d)
{
    const bool a_above = a[0] + a[1] + a[2] >= b[0] + b[1] + b[2];
    const float* above = a_above ? a : b;
    const float* below = a_above ? b : a;
    float c[3];
    for (int k = 0; k < 3; ++k) {
        if (above[k] >= 255.0f && below[k] > 0.0f)
            c[k] = below[k] + float(d);
        else if (below[k] <= 0.0f && above[k] < 255.0f)
            c[k] = above[k] - float(d);
        else
            c[k] = (above[k] + below[k]) / 2;
    }
    return quant_code(c);
}

void add_seed(int seeds[], int& n, int code)
{
    if (std::find(seeds, seeds + n, code) == seeds + n)
        seeds[n++] = code;
}

struct TwoColourPick {
    float err = 3.0e38f;
    int a = 0, b = 0, di = 0;  // T: a single, b spread
};

// The cost row a colour adds to a pick: T: the single colour a, or b with
// its spread; H: either colour spread.
CostRow part_of(const Rows& rows, bool t_mode, int side, int code, int d)
{
    if (!t_mode)
        return offset_cost(rows, code, d);
    return side == 0 ? single_cost(rows, code) : nearer(single_cost(rows, code), offset_cost(rows, code, d));
}

// Single steps of each colour (26 neighbours) and every distance while
// they lower the error.
void step_pick(const Rows& rows, bool t_mode, TwoColourPick& pick)
{
    for (int round = 0; round < kStepRounds && pick.err > 0.0f; ++round) {
        const TwoColourPick start = pick;
        for (int di = 0; di < 8; ++di) {
            if (!t_mode && pick.a == pick.b && (di & 1) == 0)
                continue;
            const int d = kEtcDistance[di];
            const float e = pair_cost(part_of(rows, t_mode, 0, pick.a, d), part_of(rows, t_mode, 1, pick.b, d));
            if (e < pick.err) {
                pick.err = e;
                pick.di = di;
            }
        }
        const int d = kEtcDistance[pick.di];
        for (int side = 0; side < 2; ++side) {
            // The other colour's row stays while this one steps.
            const CostRow other = part_of(rows, t_mode, 1 - side, side == 0 ? pick.b : pick.a, d);
            for (int n = 0; n < 27; ++n) {
                const int from = side == 0 ? pick.a : pick.b;
                const int step[3] = {n / 9 - 1, n / 3 % 3 - 1, n % 3 - 1};
                int q[3];
                bool inside = n != 13;
                for (int k = 0; k < 3; ++k) {
                    q[k] = ((from >> (8 - 4 * k)) & 15) + step[k];
                    inside = inside && q[k] >= 0 && q[k] <= 15;
                }
                const int code = inside ? code_of(q) : 0;
                if (!inside || (!t_mode && code == (side == 0 ? pick.b : pick.a) && (pick.di & 1) == 0))
                    continue;
                const float e = pair_cost(part_of(rows, t_mode, side, code, d), other);
                if (e < pick.err) {
                    pick.err = e;
                    (side == 0 ? pick.a : pick.b) = code;
                }
            }
        }
        if (pick.err == start.err)
            break;
    }
}

}  // namespace

void set_all_indices(Bits& b, const int index[16])
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            b.set_index(x, y, index[4 * y + x]);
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

void try_t_h(const Pixels& px, TwoColourResult& best)
{
    // Split along the principal axis at the mean.
    float mean[3], axis[3];
    if (!principal_axis(px, mean, axis))
        return;
    float sum[2][3] = {{0, 0, 0}, {0, 0, 0}};
    int count[2] = {0, 0};
    for (int i = 0; i < 16; ++i) {
        const float d = (float(px.c[i][0]) - mean[0]) * axis[0] + (float(px.c[i][1]) - mean[1]) * axis[1] +
                        (float(px.c[i][2]) - mean[2]) * axis[2];
        const int g = d > 0.0f ? 1 : 0;
        count[g] += px.w[i];
        for (int k = 0; k < 3; ++k)
            sum[g][k] += px.wf[i] * float(px.c[i][k]);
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
    if (best.err < before)
        refine(px, rows, best);
}


void try_t_h_wide(const Pixels& px, TwoColourResult& best)
{
    float z[kMaxCentres][3];
    const int n = clusters(px, z);
    if (n == 0)
        return;
    const Rows rows = rows_of(px);
    // Seeds for each distance d: each cluster's colour, and the colour d
    // above and below it (a cluster on one side of a spread colour), and
    // the colour between each two clusters (two clusters on either side),
    // each mindful of clamping.
    constexpr int kMaxSeeds = 3 * kMaxCentres + kMaxCentres * (kMaxCentres - 1) / 2;
    int own[kMaxCentres];
    CostRow own_cost[kMaxCentres];
    for (int j = 0; j < n; ++j) {
        own[j] = quant_code(z[j]);
        own_cost[j] = single_cost(rows, own[j]);
    }
    TwoColourPick t, h;
    for (int di = 0; di < 8; ++di) {
        const int d = kEtcDistance[di];
        int seeds[kMaxSeeds];
        int count = 0;
        for (int j = 0; j < n; ++j) {
            add_seed(seeds, count, own[j]);
            for (const int sign : {-1, 1})
                add_seed(seeds, count, offset_code(z[j], sign * d));
            for (int m = j + 1; m < n; ++m)
                add_seed(seeds, count, pair_code(z[j], z[m], d));
        }
        CostRow spread[kMaxSeeds], t_spread[kMaxSeeds];
        for (int s = 0; s < count; ++s) {
            spread[s] = offset_cost(rows, seeds[s], d);
            t_spread[s] = nearer(spread[s], single_cost(rows, seeds[s]));
        }
        // H: every two seeds (one seed twice only for odd distances, whose
        // order bit allows equal colours).
        for (int a = 0; a < count; ++a)
            for (int b = a; b < count; ++b) {
                if (a == b && (di & 1) == 0)
                    continue;
                const float e = pair_cost(spread[a], spread[b]);
                if (e < h.err)
                    h = {e, seeds[a], seeds[b], di};
            }
        // T: a cluster's colour alone, any seed spread.
        for (int j = 0; j < n; ++j)
            for (int s = 0; s < count; ++s) {
                const float e = pair_cost(own_cost[j], t_spread[s]);
                if (e < t.err)
                    t = {e, own[j], seeds[s], di};
            }
    }
    const PixelRows lanes = pixel_rows(px);
    const int before = best.err;
    for (const bool t_mode : {true, false}) {
        TwoColourPick& pick = t_mode ? t : h;
        if (pick.err >= 1.5f * float(best.err))
            continue;
        step_pick(rows, t_mode, pick);
        if (pick.err >= float(best.err))
            continue;
        const int a[3] = {pick.a >> 8, (pick.a >> 4) & 15, pick.a & 15};
        const int b[3] = {pick.b >> 8, (pick.b >> 4) & 15, pick.b & 15};
        if (t_mode)
            try_t(px, lanes, a, b, best);
        else
            try_h(px, lanes, a, b, best);
    }
    if (best.err < before)
        refine(px, lanes, best);
}

}  // namespace cmp::etc2
