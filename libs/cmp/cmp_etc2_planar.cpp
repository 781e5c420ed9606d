// cmp_etc2_planar.cpp: the planar mode of the ETC2 RGB encoder: a
// least-squares plane per channel (weighted by the pixels' weights), then
// single steps of each quantised value.
#include "cmp_etc2_internal.h"

namespace cmp::etc2 {
namespace {

// Squared error of one planar channel (decoded values o, h, v) against the
// 16 pixel values (raster order), each pixel's times its weight (weight
// null: all 1). Exact: a weighted pixel's error is below 2^24.
#if defined(__SSE2__)
int planar_channel_error(const int16_t channel[16], const int16_t* weight, int o, int h, int v)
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
        if (weight == nullptr) {
            total = _mm_add_epi32(total, _mm_madd_epi16(d, d));
            continue;
        }
        // d^2 fits 16 unsigned bits; times the weight as 32-bit products.
        const __m128i d2 = _mm_mullo_epi16(d, d);
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + 8 * half));
        const __m128i lo = _mm_mullo_epi16(d2, w), hi = _mm_mulhi_epu16(d2, w);
        total = _mm_add_epi32(total, _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi)));
    }
    alignas(16) int32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), total);
    return parts[0] + parts[1] + parts[2] + parts[3];
}
#else
int planar_channel_error(const int16_t channel[16], const int16_t* weight, int o, int h, int v)
{
    int sum = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int i = 4 * y + x;
            sum += sq(clamp255((x * (h - o) + y * (v - o) + 4 * o + 2) >> 2) - channel[i]) * (weight ? weight[i] : 1);
        }
    return sum;
}
#endif

// The error of one planar channel from its quantised O, H, V (7 bits for
// green, 6 for red and blue).
int planar_cost(const int16_t channel[16], const int16_t* weight, bool seven, const int c[3])
{
    const int o = seven ? widen7(c[0]) : widen6(c[0]);
    const int h = seven ? widen7(c[1]) : widen6(c[1]);
    const int v = seven ? widen7(c[2]) : widen6(c[2]);
    return planar_channel_error(channel, weight, o, h, v);
}

// Passes of single-step refinement of the planar O, H, V values.
constexpr int kPlanarRefinePasses = 1;
// Planar fits with a larger summed squared error (a mean of 64 per sample)
// are not refined.
constexpr int kPlanarRefineLimit = 16 * 3 * 64;
// Weighted planes are fitted with every weight times this, plus 1 (see
// plane_values).
constexpr int64_t kPlaneWeightScale = 256;

// Per channel, the plane's values at O (0, 0), H (4, 0) and V (0, 4).
void plane_values(const Pixels& px, float vals[3][3])
{
    if (!px.weighted) {
        // Least squares of c = o + x a + y b over the 4x4 grid, in closed
        // form; then H = o + 4a and V = o + 4b.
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
            vals[k][0] = o;
            vals[k][1] = o + 4.0f * a;
            vals[k][2] = o + 4.0f * b;
        }
        return;
    }
    // Weighted: the normal equations of (1, x, y), one matrix for the three
    // channels, solved by its adjugate. Every pixel counts its weight times
    // 256 plus 1, and that 1 pulls it towards the weighted mean colour rather
    // than its own, so that directions the weighted pixels leave open are
    // settled flat and the colour under weight 0 plays no part.
    int64_t mom[6] = {};        // sums of w, w x, w y, w x^2, w x y, w y^2
    int64_t sum[3] = {};        // per channel: the sum of w c
    int64_t rhs[3][3] = {};     // per channel: sums of w c, w x c, w y c (w as given)
    int64_t total = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int i = 4 * y + x;
            const int64_t w = int64_t(px.w[i]) * kPlaneWeightScale + 1;
            mom[0] += w;
            mom[1] += w * x;
            mom[2] += w * y;
            mom[3] += w * x * x;
            mom[4] += w * x * y;
            mom[5] += w * y * y;
            total += px.w[i];
            for (int k = 0; k < 3; ++k) {
                const int64_t wc = int64_t(px.w[i]) * px.c[i][k];
                sum[k] += wc;
                rhs[k][0] += wc;
                rhs[k][1] += wc * x;
                rhs[k][2] += wc * y;
            }
        }
    const double m[3][3] = {{double(mom[0]), double(mom[1]), double(mom[2])},
                            {double(mom[1]), double(mom[3]), double(mom[4])},
                            {double(mom[2]), double(mom[4]), double(mom[5])}};
    const double inv[3][3] = {
        {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][1] * m[1][2] - m[0][2] * m[1][1]},
        {m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2]},
        {m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1], m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
    const double det = m[0][0] * inv[0][0] + m[0][1] * inv[1][0] + m[0][2] * inv[2][0];
    for (int k = 0; k < 3; ++k) {
        // The floor's part: the mean colour at every pixel (16 pixels, x and
        // y each summing to 24).
        const double mean = double(sum[k]) / double(total);
        const double b[3] = {double(rhs[k][0] * kPlaneWeightScale) + 16.0 * mean,
                             double(rhs[k][1] * kPlaneWeightScale) + 24.0 * mean,
                             double(rhs[k][2] * kPlaneWeightScale) + 24.0 * mean};
        double coef[3];
        for (int i = 0; i < 3; ++i)
            coef[i] = (inv[i][0] * b[0] + inv[i][1] * b[1] + inv[i][2] * b[2]) / det;
        vals[k][0] = float(coef[0]);
        vals[k][1] = float(coef[0] + 4.0 * coef[1]);
        vals[k][2] = float(coef[0] + 4.0 * coef[2]);
    }
}

}  // namespace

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

PlanarResult try_planar(const Pixels& px)
{
    float vals[3][3];
    plane_values(px, vals);
    int q[3][3];  // [channel][O, H, V]
    for (int k = 0; k < 3; ++k) {
        const int top = k == 1 ? 127 : 63;
        for (int j = 0; j < 3; ++j)
            q[k][j] = int(std::clamp(vals[k][j] * float(top) / 255.0f, 0.0f, float(top)) + 0.5f);
    }

    // Each channel apart: single steps of O, H and V while they lower the
    // channel's error (the rounding of the decoder included). A plane that
    // misses the block by far is left as it is: single steps cannot make it
    // competitive, and it only serves as the bar for the other modes.
    PlanarResult r;
    int16_t channel[3][16], weight[16];
    if (px.weighted)
        for (int i = 0; i < 16; ++i)
            weight[i] = int16_t(px.w[i]);
    const int16_t* w = px.weighted ? weight : nullptr;
    int channel_err[3];
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 16; ++i)
            channel[k][i] = int16_t(px.c[i][k]);
        channel_err[k] = planar_cost(channel[k], w, k == 1, q[k]);
    }
    const bool refine = channel_err[0] + channel_err[1] + channel_err[2] <= px.scaled(kPlanarRefineLimit);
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
                    const int e = planar_cost(channel[k], w, k == 1, c);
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

}  // namespace cmp::etc2
