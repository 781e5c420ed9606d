// cmp_nearest8.h: nearest of eight palette values for 16 pixel values, the
// inner loop of the BC4 and EAC alpha encoders (library internal).
#pragma once

#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cmp {

// Picks for each value the nearest palette entry (the first of equals) and
// returns the summed squared error. Palette values lie in 0..255.
inline int nearest8(const uint8_t values[16], const int palette[8], uint8_t index_out[16])
{
#if defined(__SSE2__)
    // All 16 values in one register of bytes: |v - p| by saturating
    // subtraction both ways, a strict "less" from the unsigned minimum.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    const __m128i ones = _mm_set1_epi8(-1);
    __m128i best = _mm_set1_epi8(-1);
    __m128i index = _mm_setzero_si128();
    for (int k = 0; k < 8; ++k) {
        const __m128i p = _mm_set1_epi8(char(palette[k]));
        const __m128i d = _mm_or_si128(_mm_subs_epu8(v, p), _mm_subs_epu8(p, v));
        const __m128i nearer = _mm_min_epu8(d, best);
        const __m128i less = _mm_xor_si128(_mm_cmpeq_epi8(nearer, best), ones);
        best = nearer;
        index = _mm_or_si128(_mm_and_si128(less, _mm_set1_epi8(char(k))), _mm_andnot_si128(less, index));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(index_out), index);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(best, zero), hi = _mm_unpackhi_epi8(best, zero);
    const __m128i total = _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi));
    alignas(16) int32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), total);
    return parts[0] + parts[1] + parts[2] + parts[3];
#else
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 1 << 30, bi = 0;
        for (int k = 0; k < 8; ++k) {
            const int d = std::abs(int(values[i]) - palette[k]);
            if (d < best) {
                best = d;
                bi = k;
            }
        }
        index_out[i] = uint8_t(bi);
        total += best * best;
    }
    return total;
#endif
}

// The summed squared error of nearest8 without the indices: the cheaper
// form for comparing candidates.
inline int nearest8_error(const uint8_t values[16], const int palette[8])
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    __m128i best = _mm_set1_epi8(-1);
    for (int k = 0; k < 8; ++k) {
        const __m128i p = _mm_set1_epi8(char(palette[k]));
        best = _mm_min_epu8(best, _mm_or_si128(_mm_subs_epu8(v, p), _mm_subs_epu8(p, v)));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(best, zero), hi = _mm_unpackhi_epi8(best, zero);
    const __m128i total = _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi));
    alignas(16) int32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), total);
    return parts[0] + parts[1] + parts[2] + parts[3];
#else
    uint8_t unused[16];
    return nearest8(values, palette, unused);
#endif
}

}  // namespace cmp
