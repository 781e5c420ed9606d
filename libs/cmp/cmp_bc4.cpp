// cmp_bc4.cpp: BC4 single-channel block encoder (also the alpha half of BC3).
//
// Min/max end points refined by least squares over the selectors, in the
// eight-value palette and, for blocks touching 0 or 255, the six-value one.
// Palettes are computed as libsquish decodes them (integer sevenths and
// fifths, truncated), and the errors are measured on them exactly.
#include "cmp_blocks.h"
#include "cmp_bytes.h"
#include "cmp_nearest8.h"

#include <algorithm>
#include <cmath>

namespace cmp {
namespace {

// BC4 palette of the two end points: eight values when a0 > a1, else six
// values plus 0 and 255.
void bc4_palette(int a0, int a1, int pal[8])
{
    pal[0] = a0;
    pal[1] = a1;
    if (a0 > a1) {
        for (int c = 2; c < 8; ++c)
            pal[c] = ((8 - c) * a0 + (c - 1) * a1) / 7;
    } else {
        for (int c = 2; c < 6; ++c)
            pal[c] = ((6 - c) * a0 + (c - 1) * a1) / 5;
        pal[6] = 0;
        pal[7] = 255;
    }
}

struct Bc4Candidate {
    int a0 = 0, a1 = 0;
    uint8_t sel[16] = {};
    int err = 1 << 30;
};

void bc4_evaluate(const uint8_t v[16], Bc4Candidate& c)
{
    int pal[8];
    bc4_palette(c.a0, c.a1, pal);
    c.err = nearest8(v, pal, c.sel);
}

// Least-squares end points over the interpolated selectors of c (the fixed 0
// and 255 entries of the six-value palette are left out).
bool bc4_refit(const uint8_t v[16], const Bc4Candidate& c, bool eight, int& a0, int& a1)
{
    // Weight of the first end point in each palette entry; the fixed 0 and
    // 255 entries of the six-value palette take no part (weight -1).
    static const float kWeight8[8] = {1.0f, 0.0f, 6 / 7.0f, 5 / 7.0f, 4 / 7.0f, 3 / 7.0f, 2 / 7.0f, 1 / 7.0f};
    static const float kWeight6[8] = {1.0f, 0.0f, 4 / 5.0f, 3 / 5.0f, 2 / 5.0f, 1 / 5.0f, -1.0f, -1.0f};
    const float* weight = eight ? kWeight8 : kWeight6;
    int n[8], sum[8];
#if defined(__SSE2__)
    const __m128i sel = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.sel));
    const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    for (int s = 0; s < 8; ++s) {
        const __m128i mask = _mm_cmpeq_epi8(sel, _mm_set1_epi8(char(s)));
        n[s] = byte_sum(_mm_and_si128(mask, _mm_set1_epi8(1)));
        sum[s] = byte_sum(_mm_and_si128(mask, values));
    }
#else
    for (int s = 0; s < 8; ++s)
        n[s] = sum[s] = 0;
    for (int i = 0; i < 16; ++i) {
        ++n[c.sel[i]];
        sum[c.sel[i]] += v[i];
    }
#endif
    float aa = 0, ab = 0, bb = 0, ap = 0, bp = 0;
    for (int s = 0; s < 8; ++s) {
        const float a = weight[s];
        if (a < 0.0f || n[s] == 0)
            continue;
        const float b = 1.0f - a;
        aa += float(n[s]) * a * a;
        ab += float(n[s]) * a * b;
        bb += float(n[s]) * b * b;
        ap += a * float(sum[s]);
        bp += b * float(sum[s]);
    }
    const float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-4f)
        return false;
    a0 = int(std::clamp((ap * bb - bp * ab) / det, 0.0f, 255.0f) + 0.5f);
    a1 = int(std::clamp((bp * aa - ap * ab) / det, 0.0f, 255.0f) + 0.5f);
    return true;
}

void bc4_improve(const uint8_t v[16], Bc4Candidate& best, bool eight)
{
    for (int r = 0; r < 3 && best.err > 0; ++r) {
        Bc4Candidate next;
        if (!bc4_refit(v, best, eight, next.a0, next.a1))
            break;
        if (eight ? next.a0 <= next.a1 : next.a0 > next.a1)
            break;
        if (next.a0 == best.a0 && next.a1 == best.a1)
            break;
        bc4_evaluate(v, next);
        if (next.err >= best.err)
            break;
        best = next;
    }
}

}  // namespace

void encode_bc4_block(const uint8_t values[16], uint8_t out[8])
{
    // Range of the values, and of those other than 0 and 255 (inner_lo >
    // inner_hi when there are none).
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    const __m128i is0 = _mm_cmpeq_epi8(v, _mm_setzero_si128());
    const __m128i is255 = _mm_cmpeq_epi8(v, _mm_set1_epi8(-1));
    const int lo = byte_min(v), hi = byte_max(v);
    const int inner_lo = byte_min(_mm_or_si128(v, is0));            // 0 -> 255
    const int inner_hi = byte_max(_mm_andnot_si128(is255, v));      // 255 -> 0
#else
    int lo = 255, hi = 0;
    int inner_lo = 255, inner_hi = 0;
    for (int i = 0; i < 16; ++i) {
        const int v = values[i];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (v != 0 && v != 255) {
            inner_lo = std::min(inner_lo, v);
            inner_hi = std::max(inner_hi, v);
        }
    }
#endif

    Bc4Candidate best;
    if (lo == hi) {
        best.a0 = best.a1 = lo;  // six-value palette, entry 0 everywhere
        bc4_evaluate(values, best);
    } else {
        best.a0 = hi;
        best.a1 = lo;
        bc4_evaluate(values, best);
        bc4_improve(values, best, true);

        // The six-value palette pays off when the block reaches 0 or 255
        // while its other values span a narrower range.
        if (best.err > 0 && (lo == 0 || hi == 255)) {
            Bc4Candidate six;
            if (inner_lo > inner_hi)
                six.a0 = six.a1 = lo;
            else {
                six.a0 = inner_lo;
                six.a1 = inner_hi;
            }
            bc4_evaluate(values, six);
            bc4_improve(values, six, false);
            if (six.err < best.err)
                best = six;
        }
    }

    out[0] = uint8_t(best.a0);
    out[1] = uint8_t(best.a1);
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
        bits |= uint64_t(best.sel[i]) << (3 * i);
    for (int k = 0; k < 6; ++k)
        out[2 + k] = uint8_t(bits >> (8 * k));
}

}  // namespace cmp
