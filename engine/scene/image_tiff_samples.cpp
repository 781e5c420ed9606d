// image_tiff_samples.cpp: the sample conversions of the TIFF reader.
#include "jx/scene/image_tiff_samples_internal.h"

#include <cstring>

namespace jx {

namespace {

// One unsigned integer sample of 8 or 16 bits at p (16-bit ones in the
// machine's order, as libtiff gives them).
uint32_t load(const uint8_t* p, uint32_t bits) {
    // Any width other than 8 is read as two bytes; tiff_invert_grey and tiff_straighten_alpha only
    // call this after checking for 8 or 16 bits.
    if (bits == 8) {
        return *p;
    }
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The cast keeps only the low 8 or 16 bits of v, so callers must clamp first.
void store(uint8_t* p, uint32_t bits, uint32_t v) {
    if (bits == 8) {
        *p = static_cast<uint8_t>(v);
        return;
    }
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}

}  // namespace

void tiff_take_samples(const uint8_t* in, uint64_t first, uint32_t stride, uint32_t bits, uint64_t count,
                       const tiff_palette* palette, uint8_t* out, uint32_t out_stride) {
    // Whole-byte samples without a palette are copied as they are. Example: bits 16, first 1,
    // stride 3 puts sample i at byte (1 + 3i) * 2.
    if (bits >= 8 && palette == nullptr) {
        const uint32_t size = bits / 8;
        for (uint64_t i = 0; i < count; ++i) {
            std::memcpy(out + i * out_stride, in + (first + i * stride) * size, size);
        }
        return;
    }
    // Example: bits 4 gives largest 15 and scale 17, so 15 becomes 255. With an 8-bit palette the
    // scale is 1 and goes unused.
    const uint32_t largest = (uint32_t{1} << bits) - 1;
    const uint32_t scale = 255 / largest;  // exact for 1, 2, 4 and 8 bits
    for (uint64_t i = 0; i < count; ++i) {
        // Example: bits 2 at sample index 5 is bit 10, in byte 1, shifted right by 8 - 2 - 2 = 4,
        // so the high bits come first.
        const uint64_t bit = (first + i * stride) * bits;
        const uint32_t v = (in[bit / 8] >> (8 - bits - bit % 8)) & largest;
        if (palette != nullptr) {
            // v is at most largest, which is at most 255, so it always indexes within the 256
            // palette entries.
            std::memcpy(out + i * out_stride, (*palette)[v], 3);
        } else {
            out[i * out_stride] = static_cast<uint8_t>(v * scale);
        }
    }
}

void tiff_invert_grey(uint8_t* pixels, uint64_t pixel_count, uint32_t components, uint32_t bits) {
    if (bits != 8 && bits != 16) {
        return;
    }
    const uint32_t largest = bits == 8 ? 0xFF : 0xFFFF;
    const uint64_t pixel_bytes = uint64_t{components} * (bits / 8);
    // Only the first sample of each pixel changes; the other components are stepped over through
    // pixel_bytes.
    for (uint64_t i = 0; i < pixel_count; ++i) {
        uint8_t* p = pixels + i * pixel_bytes;
        store(p, bits, largest - load(p, bits));
    }
}

void tiff_straighten_alpha(uint8_t* pixels, uint64_t pixel_count, uint32_t components, uint32_t bits,
                           bool turned) {
    if (components != 2 && components != 4) {
        return;
    }
    const uint32_t colours = components - 1;
    if (bits == 32) {
        for (uint64_t i = 0; i < pixel_count; ++i) {
            uint8_t* p = pixels + i * components * sizeof(float);
            float sample[4];
            std::memcpy(sample, p, sizeof(float) * components);
            const float alpha = sample[colours];
            // The negated test skips zero, negative and NaN alpha alike.
            if (!(alpha > 0.0f)) {
                continue;
            }
            for (uint32_t k = 0; k < colours; ++k) {
                sample[k] /= alpha;
            }
            std::memcpy(p, sample, sizeof(float) * colours);
        }
        return;
    }
    if (bits != 8 && bits != 16) {
        return;
    }
    const uint64_t largest = bits == 8 ? 0xFF : 0xFFFF;
    const uint32_t sample_bytes = bits / 8;
    for (uint64_t i = 0; i < pixel_count; ++i) {
        uint8_t* p = pixels + i * components * sample_bytes;
        const uint64_t alpha = load(p + colours * sample_bytes, bits);
        // Zero alpha keeps the colour, and full alpha would divide by one, so both are skipped.
        if (alpha == 0 || alpha == largest) {
            continue;
        }
        for (uint32_t k = 0; k < colours; ++k) {
            // Min-is-white grey was turned round after it was premultiplied.
            const bool grey = turned && k == 0;
            uint64_t v = load(p + k * sample_bytes, bits);
            // Example, 8 bits: v 64, alpha 128 gives (16320 + 64) / 128 = 128. For v 200, (51000 +
            // 64) / 128 = 398, clamped to 255. Turned grey is flipped back before dividing and
            // flipped again after.
            v = grey ? largest - v : v;
            v = (v * largest + alpha / 2) / alpha;
            v = v > largest ? largest : v;
            store(p + k * sample_bytes, bits, static_cast<uint32_t>(grey ? largest - v : v));
        }
    }
}

}  // namespace jx
