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
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    const __m128i zero = _mm_setzero_si128();
    const __m128i half[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
    __m128i total = zero;
    for (int h = 0; h < 2; ++h) {
        __m128i best = _mm_set1_epi16(0x7FFF);
        __m128i index = zero;
        for (int k = 0; k < 8; ++k) {
            const __m128i p = _mm_set1_epi16(int16_t(palette[k]));
            const __m128i d = _mm_max_epi16(_mm_sub_epi16(half[h], p), _mm_sub_epi16(p, half[h]));
            const __m128i less = _mm_cmplt_epi16(d, best);
            best = _mm_min_epi16(d, best);
            index = _mm_or_si128(_mm_and_si128(less, _mm_set1_epi16(int16_t(k))), _mm_andnot_si128(less, index));
        }
        total = _mm_add_epi32(total, _mm_madd_epi16(best, best));
        alignas(16) int16_t idx[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), index);
        for (int j = 0; j < 8; ++j)
            index_out[8 * h + j] = uint8_t(idx[j]);
    }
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

}  // namespace cmp
