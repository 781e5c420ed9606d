// cmp_etc2_etc1.cpp: the ETC1 modes of the ETC2 RGB encoder (individual and
// differential, both flips). Every error counts each pixel's in proportion to
// its weight.
#include "cmp_etc2_internal.h"
#include "cmp_etc2_tables.h"

#include <array>
#include <cmath>

namespace cmp::etc2 {
namespace {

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
    int err = kNoError;
};

// The eight pixels of a subblock as channel rows, with their weights.
struct Subblock {
    float r[8], g[8], b[8], w[8];
};

Subblock gather(const Pixels& px, const int members[8])
{
    Subblock s;
    for (int j = 0; j < 8; ++j) {
        s.r[j] = float(px.c[members[j]][0]);
        s.g[j] = float(px.c[members[j]][1]);
        s.b[j] = float(px.c[members[j]][2]);
        s.w[j] = px.wf[members[j]];
    }
    return s;
}

// Best table for eight pixels around base (8-bit colour): every table's four
// clamped colours against every pixel. Tables are compared by error alone;
// subblock_indices works out the pixel indices once a candidate wins (the
// plain form fills them in here). A table whose
// colours never clamp for this base needs no per-channel work: the error of
// modifier m is e0 + m (2 s + 3 m), with e0 the squared distance to the base
// and s the summed channel differences. Each pixel's nearest distance counts
// times its weight (weights of 1 leave the sums exact).
#if defined(__SSE2__)
SubblockFit fit_subblock(const Subblock& sb, const int base[3])
{
    SubblockFit best;
    const __m128 r[2] = {_mm_loadu_ps(sb.r), _mm_loadu_ps(sb.r + 4)};
    const __m128 g[2] = {_mm_loadu_ps(sb.g), _mm_loadu_ps(sb.g + 4)};
    const __m128 b[2] = {_mm_loadu_ps(sb.b), _mm_loadu_ps(sb.b + 4)};
    const __m128 w[2] = {_mm_loadu_ps(sb.w), _mm_loadu_ps(sb.w + 4)};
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
            partial[j] = _mm_add_ps(_mm_mul_ps(nearest[0], w[0]), _mm_mul_ps(nearest[1], w[1]));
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
            int be = kNoError, bq = 0;
            for (int q = 0; q < 4; ++q) {
                const int m = etc1_modifier(t, q);
                const int e = sq(clamp255(base[0] + m) - int(sb.r[j])) + sq(clamp255(base[1] + m) - int(sb.g[j])) +
                              sq(clamp255(base[2] + m) - int(sb.b[j]));
                if (e < be) {
                    be = e;
                    bq = q;
                }
            }
            total += be * int(sb.w[j]);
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

void put_etc1_indices(Bits& bits, const int members[8], const SubblockFit& fit)
{
    for (int j = 0; j < 8; ++j)
        bits.set_index(members[j] % 4, members[j] / 4, fit.index[j]);
}

// The two subblocks of each flip: members, pixels and weighted mean colours.
struct Halves {
    int members[2][2][8];  // [flip][subblock]
    Subblock sb[2][2];
    float avg[2][2][3];
};

// A subblock whose pixels all weigh 0 takes the other's mean, which costs
// nothing and keeps a differential pair close. (Both weigh 0 only when every
// pixel of the block does, which a weighted block never has.)
void mean_colours(const Pixels& px, const int members[2][8], float avg[2][3])
{
    int weight[2];
    for (int s = 0; s < 2; ++s) {
        weight[s] = px.weighted ? 0 : 8;
        int sum[3] = {0, 0, 0};
        for (int j = 0; j < 8; ++j) {
            const int i = members[s][j];
            if (!px.weighted) {
                for (int k = 0; k < 3; ++k)
                    sum[k] += px.c[i][k];
                continue;
            }
            weight[s] += px.w[i];
            for (int k = 0; k < 3; ++k)
                sum[k] += px.w[i] * px.c[i][k];
        }
        for (int k = 0; k < 3; ++k)
            avg[s][k] = weight[s] > 0 ? float(sum[k]) / float(weight[s]) : 0.0f;
    }
    for (int s = 0; s < 2; ++s)
        if (weight[s] == 0 && weight[1 - s] > 0)
            std::copy(avg[1 - s], avg[1 - s] + 3, avg[s]);
}

Halves halves(const Pixels& px)
{
    Halves h;
    for (int flip = 0; flip < 2; ++flip) {
        for (int s = 0; s < 2; ++s) {
            subblock_members(flip != 0, s, h.members[flip][s]);
            h.sb[flip][s] = gather(px, h.members[flip][s]);
        }
        mean_colours(px, h.members[flip], h.avg[flip]);
    }
    return h;
}

// One ETC1 candidate of the quantised subblock colours q (differential: 5
// bits, the second within -4..3 of the first; individual: 4 bits), each
// subblock fitted. Replaces best when better; fits receive the candidate's
// table and index choices.
void try_etc1_colours(const Subblock sb[2], const int members[2][8], bool flip, bool differential, const int q[2][3],
                      Etc1Result& best, SubblockFit fits[2])
{
    int base[2][3];
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 3; ++k)
            base[s][k] = differential ? widen5(q[s][k]) : widen4(q[s][k]);
    fits[0] = fit_subblock(sb[0], base[0]);
    if (fits[0].err >= best.err)
        return;
    fits[1] = fit_subblock(sb[1], base[1]);
    const int err = fits[0].err + fits[1].err;
    if (err >= best.err)
        return;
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
}

// The subblock colours avg quantised for the mode: differential colours too
// far apart are pulled together (and pulled tells so).
void quantise(const float avg[2][3], bool differential, int q[2][3], bool& pulled)
{
    pulled = false;
    for (int k = 0; k < 3; ++k) {
        if (!differential) {
            q[0][k] = quant4(avg[0][k]);
            q[1][k] = quant4(avg[1][k]);
            continue;
        }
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
    }
}

struct Winner {
    bool flip = false, differential = true;
    SubblockFit fits[2];
};

// Tries the winner's flip and mode with the bases q; true, with the winner's
// fits taken from them, when that lowered the best error.
bool try_winner_bases(const Halves& h, const int q[2][3], Winner& winner, Etc1Result& best)
{
    const int f = winner.flip ? 1 : 0;
    SubblockFit fits[2];
    const int before = best.err;
    try_etc1_colours(h.sb[f], h.members[f], winner.flip, winner.differential, q, best, fits);
    if (best.err >= before)
        return false;
    winner.fits[0] = fits[0];
    winner.fits[1] = fits[1];
    return true;
}

// Refines the winner: with its tables and indices fixed, the best base of a
// subblock is the weighted mean of its pixels less their modifiers.
void refine(const Pixels& px, const Halves& h, Winner winner, Etc1Result& best)
{
    for (int round = 0; round < kEtc1RefineRounds && best.err > 0; ++round) {
        const int f = winner.flip ? 1 : 0;
        float avg[2][3];
        int weight[2];
        for (int s = 0; s < 2; ++s) {
            weight[s] = 0;
            int shift = 0;
            for (int j = 0; j < 8; ++j) {
                const int w = px.w[h.members[f][s][j]];
                weight[s] += w;
                shift += w * etc1_modifier(winner.fits[s].table, winner.fits[s].index[j]);
            }
            const Subblock& sb = h.sb[f][s];
            const float* rows[3] = {sb.r, sb.g, sb.b};
            for (int k = 0; k < 3; ++k) {
                float sum = 0;
                for (int j = 0; j < 8; ++j)
                    sum += sb.w[j] * rows[k][j];
                avg[s][k] = weight[s] > 0 ? std::clamp((sum - float(shift)) / float(weight[s]), 0.0f, 255.0f) : 0.0f;
            }
        }
        for (int s = 0; s < 2; ++s)
            if (weight[s] == 0)
                std::copy(avg[1 - s], avg[1 - s] + 3, avg[s]);
        int q[2][3];
        bool pulled = false;
        quantise(avg, winner.differential, q, pulled);
        if (!try_winner_bases(h, q, winner, best))
            break;
    }
}

// Rounds of exact base refinement in the wider search.
constexpr int kExactRounds = 2;

// Refines the winner exactly: with its tables and indices fixed, each
// channel's error is a sum over the subblocks' pixels that depends on that
// channel's two base values alone (clamping included), so every value (and
// every differential pair within reach) is tried; then the tables and
// indices are chosen anew for the new bases.
void refine_exact(const Pixels& px, const Halves& h, Winner winner, Etc1Result& best)
{
    const int bits = winner.differential ? 5 : 4;
    const int top = (1 << bits) - 1;
    for (int round = 0; round < kExactRounds && best.err > 0; ++round) {
        const int f = winner.flip ? 1 : 0;
        int q[2][3];
        for (int k = 0; k < 3; ++k) {
            int err[2][32];
            for (int s = 0; s < 2; ++s) {
                const Subblock& sb = h.sb[f][s];
                const float* row = k == 0 ? sb.r : (k == 1 ? sb.g : sb.b);
                for (int v = 0; v <= top; ++v) {
                    const int base = bits == 5 ? widen5(v) : widen4(v);
                    err[s][v] = 0;
                    for (int j = 0; j < 8; ++j) {
                        const int m = etc1_modifier(winner.fits[s].table, winner.fits[s].index[j]);
                        err[s][v] += sq(clamp255(base + m) - int(row[j])) * px.w[h.members[f][s][j]];
                    }
                }
            }
            int least = kNoError;
            for (int a = 0; a <= top; ++a)
                for (int b = winner.differential ? std::max(0, a - 4) : 0;
                     b <= (winner.differential ? std::min(top, a + 3) : top); ++b) {
                    if (err[0][a] + err[1][b] < least) {
                        least = err[0][a] + err[1][b];
                        q[0][k] = a;
                        q[1][k] = b;
                    }
                }
        }
        if (!try_winner_bases(h, q, winner, best))
            break;
    }
}

// ---- the wider search -------------------------------------------------------

// Candidate base colours of one subblock (quantised, as a code of three
// channels of 5 or 4 bits) with their errors: the mean's, one per table and
// two of the other subblock's, at most.
constexpr int kMaxCandidates = 11;
struct Candidates {
    int code[kMaxCandidates];
    int err[kMaxCandidates];
    int n = 0;
};

inline int channel_of(int code, int k, int bits) { return (code >> (bits * (2 - k))) & ((1 << bits) - 1); }

inline int code_of(const int q[3], int bits) { return (q[0] << (2 * bits)) | (q[1] << bits) | q[2]; }

int subblock_error(const Subblock& sb, int code, int bits)
{
    int base[3];
    for (int k = 0; k < 3; ++k)
        base[k] = bits == 5 ? widen5(channel_of(code, k, bits)) : widen4(channel_of(code, k, bits));
    return fit_subblock(sb, base).err;
}

void add_candidate(const Subblock& sb, int code, int bits, Candidates& c)
{
    if (c.n == kMaxCandidates || std::find(c.code, c.code + c.n, code) != c.code + c.n)
        return;
    c.code[c.n] = code;
    c.err[c.n] = subblock_error(sb, code, bits);
    ++c.n;
}

// Flip and mode pairs of the wider search that get single steps (all of
// them when every mode is asked for).
constexpr int kDescents = 1;
// Rounds of least squares per table in the wider search.
constexpr int kTableRounds = 2;

// Per table, the base that fits the subblock with that table's modifiers:
// from the mean, each channel the weighted mean of the pixels less their
// nearest modifiers, twice. A pixel that a clamped value holds (0 or 255)
// does not pull its channel. Without clamping, the nearest modifier of a
// pixel is the one nearest to a third of its summed channel differences
// from the base.
void table_bases(const Subblock& sb, const float avg[3], int bits, Candidates& c)
{
    const auto quant = [bits](float v) { return bits == 5 ? quant5(v) : quant4(v); };
    const auto widen = [bits](int q) { return bits == 5 ? widen5(q) : widen4(q); };
    const int mean[3] = {quant(avg[0]), quant(avg[1]), quant(avg[2])};
    add_candidate(sb, code_of(mean, bits), bits, c);
    const float* rows[3] = {sb.r, sb.g, sb.b};
    for (int t = 0; t < 8; ++t) {
        const Etc1Table& table = kEtc1Tables[t];
        int q[3] = {mean[0], mean[1], mean[2]};
        for (int round = 0; round < kTableRounds; ++round) {
            const int base[3] = {widen(q[0]), widen(q[1]), widen(q[2])};
            const bool unclamped = std::min({base[0], base[1], base[2]}) - table.large >= 0 &&
                                   std::max({base[0], base[1], base[2]}) + table.large <= 255;
            int m[8];
            for (int j = 0; j < 8; ++j) {
                if (unclamped) {
                    const float want = (sb.r[j] + sb.g[j] + sb.b[j] - float(base[0] + base[1] + base[2])) / 3.0f;
                    const int small = want < 0.0f ? -table.small : table.small;
                    const int large = want < 0.0f ? -table.large : table.large;
                    m[j] = std::fabs(want - float(small)) <= std::fabs(want - float(large)) ? small : large;
                    continue;
                }
                int nearest = kNoError;
                for (int i = 0; i < 4; ++i) {
                    const int mi = etc1_modifier(t, i);
                    const int e = sq(clamp255(base[0] + mi) - int(sb.r[j])) +
                                  sq(clamp255(base[1] + mi) - int(sb.g[j])) + sq(clamp255(base[2] + mi) - int(sb.b[j]));
                    if (e < nearest) {
                        nearest = e;
                        m[j] = mi;
                    }
                }
            }
            for (int k = 0; k < 3; ++k) {
                float sum = 0, weight = 0;
                for (int j = 0; j < 8; ++j) {
                    const int value = base[k] + m[j];
                    const int pixel = int(rows[k][j]);
                    if ((value <= 0 && pixel == 0) || (value >= 255 && pixel == 255))
                        continue;
                    sum += sb.w[j] * (rows[k][j] - float(m[j]));
                    weight += sb.w[j];
                }
                if (weight > 0.0f)
                    q[k] = quant(std::clamp(sum / weight, 0.0f, 255.0f));
            }
        }
        add_candidate(sb, code_of(q, bits), bits, c);
    }
}

// Single steps (each channel, and all three together) of a subblock's
// colour; ok tells whether a colour may be taken.
template <typename Ok>
void descend(const Subblock& sb, int bits, int& code, int& err, Ok ok)
{
    static const int kSteps[8][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0},
                                     {0, 0, 1}, {0, 0, -1}, {1, 1, 1}, {-1, -1, -1}};
    const int top = (1 << bits) - 1;
    for (int round = 0; round < 3 && err > 0; ++round) {
        const int start = code;
        for (const auto& step : kSteps) {
            int q[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                q[k] = channel_of(start, k, bits) + step[k];
                inside = inside && q[k] >= 0 && q[k] <= top;
            }
            if (!inside || !ok(q))
                continue;
            const int e = subblock_error(sb, code_of(q, bits), bits);
            if (e < err) {
                err = e;
                code = code_of(q, bits);
            }
        }
        if (code == start)
            break;
    }
}

// The two candidates of least error (-1 for none).
std::array<int, 2> best_codes(const Candidates& c)
{
    std::array<int, 2> codes = {-1, -1};
    int err[2] = {kNoError, kNoError};
    for (int i = 0; i < c.n; ++i) {
        if (c.err[i] < err[0]) {
            codes = {c.code[i], codes[0]};
            err[1] = err[0];
            err[0] = c.err[i];
        } else if (c.err[i] < err[1]) {
            codes[1] = c.code[i];
            err[1] = c.err[i];
        }
    }
    return codes;
}

// Whether a differential pair of 5-bit colours lies within the delta's
// reach (any individual pair does).
bool within_reach(bool differential, int first, int second)
{
    for (int k = 0; k < 3 && differential; ++k) {
        const int d = channel_of(second, k, 5) - channel_of(first, k, 5);
        if (d < -4 || d > 3)
            return false;
    }
    return true;
}

}  // namespace

void try_etc1(const Pixels& px, Etc1Result& best)
{
    Winner winner;
    const int start_err = best.err;
    const Halves h = halves(px);
    for (int flip = 0; flip < 2; ++flip) {
        // When the two means fit the differential range, the 4-bit individual
        // mode is rarely better and is skipped.
        for (const bool differential : {true, false}) {
            int q[2][3];
            bool pulled = false;
            quantise(h.avg[flip], differential, q, pulled);
            SubblockFit fits[2];
            const int before = best.err;
            try_etc1_colours(h.sb[flip], h.members[flip], flip != 0, differential, q, best, fits);
            if (best.err < before)
                winner = {flip != 0, differential, {fits[0], fits[1]}};
            if (!pulled)
                break;
        }
    }
    if (best.err < start_err)
        refine(px, h, winner, best);
}

void try_etc1_wide(const Pixels& px, Etc1Result& best, bool every_mode)
{
    const Halves h = halves(px);
    // Per flip and mode: each subblock's candidate colours, and the best
    // pair within the delta's reach (any pair, individual).
    struct Pair {
        int code[2] = {-1, -1};
        int err[2] = {kNoError, 0};
    } pairs[2][2];  // [flip][differential]
    int order[4] = {2, 3, 0, 1};  // flip * 2 + mode, by error once known
    for (int flip = 0; flip < 2; ++flip)
        for (int mode = 1; mode >= 0; --mode) {
            const bool differential = mode == 1;
            const int bits = differential ? 5 : 4;
            // As in the first search, the individual mode only where the
            // means lie too far apart for a differential pair, unless every
            // mode is asked for.
            if (!differential && !every_mode) {
                int q[2][3];
                bool pulled = false;
                quantise(h.avg[flip], true, q, pulled);
                if (!pulled)
                    continue;
            }
            Candidates c[2];
            for (int s = 0; s < 2; ++s)
                table_bases(h.sb[flip][s], h.avg[flip][s], bits, c[s]);
            // Each subblock also tries the other's best colours, which a
            // differential pair reaches at once.
            const Candidates own[2] = {c[0], c[1]};
            for (int s = 0; s < 2; ++s)
                for (const int code : best_codes(own[1 - s]))
                    if (code >= 0)
                        add_candidate(h.sb[flip][s], code, bits, c[s]);
            Pair& p = pairs[flip][mode];
            for (int a = 0; a < c[0].n; ++a)
                for (int b = 0; b < c[1].n; ++b)
                    if (c[0].err[a] + c[1].err[b] < p.err[0] + p.err[1] &&
                        within_reach(differential, c[0].code[a], c[1].code[b])) {
                        p = {{c[0].code[a], c[1].code[b]}, {c[0].err[a], c[1].err[b]}};
                    }
        }
    const auto total = [&](int n) {
        const Pair& p = pairs[n / 2][n % 2];
        return p.code[0] < 0 ? int64_t(kNoError) * 2 : int64_t(p.err[0]) + p.err[1];
    };
    std::stable_sort(order, order + 4, [&](int x, int y) { return total(x) < total(y); });

    // The most promising: single steps of each colour while the pair stays
    // within reach, then the exact bases of the winner's tables and indices.
    Winner winner;
    const int start_err = best.err;
    for (int rank = 0; rank < (every_mode ? 4 : kDescents); ++rank) {
        const int flip = order[rank] / 2;
        const bool differential = order[rank] % 2 == 1;
        const int bits = differential ? 5 : 4;
        Pair& p = pairs[flip][differential ? 1 : 0];
        if (p.code[0] < 0)
            break;
        for (int s = 0; s < 2; ++s)
            descend(h.sb[flip][s], bits, p.code[s], p.err[s], [&](const int q[3]) {
                const int code = code_of(q, bits);
                return s == 0 ? within_reach(differential, code, p.code[1]) : within_reach(differential, p.code[0], code);
            });
        if (p.err[0] + p.err[1] >= best.err)
            continue;
        int q[2][3];
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < 3; ++k)
                q[s][k] = channel_of(p.code[s], k, bits);
        SubblockFit fits[2];
        const int before = best.err;
        try_etc1_colours(h.sb[flip], h.members[flip], flip != 0, differential, q, best, fits);
        if (best.err < before)
            winner = {flip != 0, differential, {fits[0], fits[1]}};
    }
    if (best.err < start_err)
        refine_exact(px, h, winner, best);
}

}  // namespace cmp::etc2
