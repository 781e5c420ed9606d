// cmp_bc1_cluster.cpp: the four-colour cluster fit. With the colours sorted
// along the axis, a split is three cut points i <= j <= m: colours [0, i)
// take end point 0, [i, j) the entry 2/3 of the way to it, [j, m) the entry
// 1/3 of the way, [m, n) end point 1. From running sums of weights and
// weighted colours, each split's least-squares end points and the error of
// their 5:6:5 roundings take a few operations; four values of m are tried at
// once (SSE2, or plain arrays of four elsewhere, with the same operations in
// the same order).
#include "cmp_bc1_cluster.h"

#include <cfloat>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cmp {
namespace {

#if defined(__SSE2__)
struct F4 {
    __m128 v;
};
inline F4 splat(float x) { return {_mm_set1_ps(x)}; }
inline F4 load(const float* p) { return {_mm_loadu_ps(p)}; }
inline F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline F4 operator/(F4 a, F4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline F4 clamp255(F4 a) { return {_mm_max_ps(_mm_min_ps(a.v, _mm_set1_ps(255.0f)), _mm_setzero_ps())}; }
inline F4 less(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline F4 select(F4 mask, F4 a, F4 b) { return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))}; }
inline void store(F4 a, float* p) { _mm_storeu_ps(p, a.v); }

// The 8-bit value of the Bits-bit level nearest to each x (0..255), as the
// decoder expands it (the top bits repeated below).
template <int Bits>
inline F4 snap(F4 x)
{
    const float scale = float((1 << Bits) - 1) / 255.0f;
    const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x.v, _mm_set1_ps(scale)), _mm_set1_ps(0.5f)));
    return {_mm_cvtepi32_ps(_mm_or_si128(_mm_slli_epi32(q, 8 - Bits), _mm_srli_epi32(q, 2 * Bits - 8)))};
}
#else
struct F4 {
    float v[4];
};
template <typename Op>
inline F4 lanes(Op op)
{
    F4 r;
    for (int l = 0; l < 4; ++l)
        r.v[l] = op(l);
    return r;
}
inline F4 splat(float x) { return lanes([&](int) { return x; }); }
inline F4 load(const float* p) { return lanes([&](int l) { return p[l]; }); }
inline F4 operator+(F4 a, F4 b) { return lanes([&](int l) { return a.v[l] + b.v[l]; }); }
inline F4 operator-(F4 a, F4 b) { return lanes([&](int l) { return a.v[l] - b.v[l]; }); }
inline F4 operator*(F4 a, F4 b) { return lanes([&](int l) { return a.v[l] * b.v[l]; }); }
inline F4 operator/(F4 a, F4 b) { return lanes([&](int l) { return a.v[l] / b.v[l]; }); }
inline F4 clamp255(F4 a)
{
    return lanes([&](int l) {
        const float x = a.v[l] < 255.0f ? a.v[l] : 255.0f;  // NaN becomes 255, as with SSE's min
        return x > 0.0f ? x : 0.0f;
    });
}
// Masks are all-ones (as NaN-free -1) or 0 lanes; select reads them as flags.
inline F4 less(F4 a, F4 b) { return lanes([&](int l) { return a.v[l] < b.v[l] ? -1.0f : 0.0f; }); }
inline F4 select(F4 mask, F4 a, F4 b) { return lanes([&](int l) { return mask.v[l] != 0.0f ? a.v[l] : b.v[l]; }); }
inline void store(F4 a, float* p)
{
    for (int l = 0; l < 4; ++l)
        p[l] = a.v[l];
}

template <int Bits>
inline F4 snap(F4 x)
{
    const float scale = float((1 << Bits) - 1) / 255.0f;
    return lanes([&](int l) {
        const int q = int(x.v[l] * scale + 0.5f);
        return float((q << (8 - Bits)) | (q >> (2 * Bits - 8)));
    });
}
#endif

// Running sums over the colours in order: entry m sums colours [0, m).
// Entries past n repeat the totals, so four lanes can be read from any m <= n.
struct Sums {
    int n = 0;
    float w[16 + 4];
    float x[3][16 + 4];
};

// The error of the splits (i, j, m..m+3) with their least-squares end points
// rounded to 5:6:5, less the constant sum of the weighted squared colours;
// with Ends, also those end points (ends[0] end point 0, ends[1] end point 1,
// per channel). With the sums of the runs' weights and weighted colours, the
// weight of end point 0 being 1, 2/3, 1/3 and 0 in the four runs:
//   alpha2 = sum of w alpha^2, beta2 = sum of w (1 - alpha)^2,
//   ab = sum of w alpha (1 - alpha), ax = sum of w alpha x, bx = sum of w x - ax,
//   a = (ax beta2 - bx ab) / det, b = (bx alpha2 - ax ab) / det,
//   error = a^2 alpha2 + b^2 beta2 + 2 a b ab - 2 a ax - 2 b bx.
template <bool Ends>
inline F4 split_error(const Sums& s, int i, int j, int m, F4 ends[2][3])
{
    const float w0 = s.w[i], w1 = s.w[j] - s.w[i];
    const F4 wm = load(s.w + m);
    const F4 w2 = wm - splat(s.w[j]);
    const F4 w3 = splat(s.w[s.n]) - wm;
    const F4 alpha2 = splat(w0 + (4.0f / 9.0f) * w1) + splat(1.0f / 9.0f) * w2;
    const F4 beta2 = w3 + splat(4.0f / 9.0f) * w2 + splat((1.0f / 9.0f) * w1);
    const F4 ab = splat(2.0f / 9.0f) * (splat(w1) + w2);
    const F4 inv = splat(1.0f) / (alpha2 * beta2 - ab * ab);
    // a = ax fa - X fx, b = X fb - ax fy, with X the sum of w x
    const F4 fa = (beta2 + ab) * inv, fx = ab * inv, fb = alpha2 * inv, fy = (alpha2 + ab) * inv;
    const F4 ab2 = ab + ab;
    F4 err = splat(0.0f);
    for (int k = 0; k < 3; ++k) {
        const float xi = s.x[k][i], xj = s.x[k][j], total = s.x[k][s.n];
        const F4 ax = splat(xi + (2.0f / 3.0f) * (xj - xi) - (1.0f / 3.0f) * xj) + splat(1.0f / 3.0f) * load(s.x[k] + m);
        const F4 x = splat(total);
        const F4 a = clamp255(ax * fa - x * fx);
        const F4 b = clamp255(x * fb - ax * fy);
        const F4 qa = k == 1 ? snap<6>(a) : snap<5>(a);
        const F4 qb = k == 1 ? snap<6>(b) : snap<5>(b);
        if constexpr (Ends) {
            ends[0][k] = qa;
            ends[1][k] = qb;
        }
        const F4 ax2 = ax + ax;
        err = err + qa * (qa * alpha2 + qb * ab2 - ax2) + qb * (qb * beta2 - (x + x - ax2));
    }
    return err;
}

}  // namespace

bool cluster_fit4(const ColourSet& set, const float axis[3], int e0[3], int e1[3])
{
    const int n = set.n;
    if (n < 2)
        return false;

    // The colours in order along the axis (equal projections keep their order).
    float d[16];
    int order[16];
    for (int c = 0; c < n; ++c) {
        d[c] = set.c[c][0] * axis[0] + set.c[c][1] * axis[1] + set.c[c][2] * axis[2];
        int k = c;
        while (k > 0 && d[order[k - 1]] > d[c]) {
            order[k] = order[k - 1];
            --k;
        }
        order[k] = c;
    }
    Sums s;
    s.n = n;
    s.w[0] = 0;
    s.x[0][0] = s.x[1][0] = s.x[2][0] = 0;
    for (int c = 0; c < n; ++c) {
        const int o = order[c];
        s.w[c + 1] = s.w[c] + set.w[o];
        for (int k = 0; k < 3; ++k)
            s.x[k][c + 1] = s.x[k][c] + set.w[o] * set.c[o][k];
    }
    for (int c = n + 1; c < 16 + 4; ++c) {
        s.w[c] = s.w[n];
        for (int k = 0; k < 3; ++k)
            s.x[k][c] = s.x[k][n];
    }

    // A split counts when m <= n and it puts colours in two runs at least
    // (one run has no least-squares solution): of the splits visited, only
    // (0, 0, 0) and (0, 0, n) put all in one run; the loops skip the others
    // ((n, n, n) and (0, n, n)). The sequence number of a split orders the
    // splits as the loops visit them.
    alignas(16) static const float kLanes[4] = {0.0f, 1.0f, 2.0f, 3.0f};
    const F4 lane = load(kLanes);
    F4 best_err = splat(FLT_MAX), best_seq = splat(0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = i; j <= n; ++j) {
            if (i == 0 && j == n)
                continue;
            for (int m = j; m <= n; m += 4) {
                const F4 err = split_error<false>(s, i, j, m, nullptr);
                F4 counts = less(lane, splat(float(n - m) + 0.5f));
                if (i == 0 && j == 0)
                    counts = select(less(splat(float(-m) + 0.5f), lane), counts, splat(0.0f));
                if (i == 0 && j == 0)
                    counts = select(less(lane, splat(float(n - m) - 0.5f)), counts, splat(0.0f));
                const F4 candidate = select(counts, err, splat(FLT_MAX));
                const F4 better = less(candidate, best_err);
                best_err = select(better, candidate, best_err);
                best_seq = select(better, splat(float((i * 17 + j) * 17 + m)) + lane, best_seq);
            }
        }
    alignas(16) float errs[4], seqs[4];
    store(best_err, errs);
    store(best_seq, seqs);
    int best = 0;
    for (int l = 1; l < 4; ++l)
        if (errs[l] < errs[best] || (errs[l] == errs[best] && seqs[l] < seqs[best]))
            best = l;
    if (!(errs[best] < FLT_MAX))
        return false;

    // The winning split again, in lane 0, for its end points.
    const int seq = int(seqs[best]);
    F4 ends[2][3];
    split_error<true>(s, seq / 289, seq / 17 % 17, seq % 17, ends);
    alignas(16) float lane0[4];
    for (int k = 0; k < 3; ++k) {
        const int shift = k == 1 ? 2 : 3;
        store(ends[0][k], lane0);
        e0[k] = int(lane0[0]) >> shift;
        store(ends[1][k], lane0);
        e1[k] = int(lane0[0]) >> shift;
    }
    return true;
}

}  // namespace cmp
