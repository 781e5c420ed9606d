// image_tiff_test_util.h: what the TIFF reader's tests share: the four
// ways of laying out samples, colour maps for palette files, packing of
// samples under 8 bits, and a decoder target that checks that the rows
// told while decoding were final when told.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jx/scene/image_codecs_internal.h"
#include "scene_test_fixtures.h"

using namespace jx;

namespace scene_test {

// The four ways a TIFF lays out its samples: strips or tiles (16 x 16, so
// a 20 x 18 image has clipped tiles at its right and bottom edges), samples
// interleaved or one plane per sample.
struct storage {
    const char* what;
    uint32_t tile;
    bool separate;
};
inline const storage kStorages[] = {
    {"strips", 0, false},
    {"strips, one plane per sample", 0, true},
    {"tiles", 16, false},
    {"tiles, one plane per sample", 16, true},
};

// A colour map of 2^bits entries, reds then greens then blues, of 16-bit
// values (or 8-bit ones, as old writers stored them): entry i is
// (v, 255 - v, v / 2) for v = i scaled to 8 bits, times 257 for 16 bits.
inline std::vector<uint16_t> colour_map(uint16_t bits, bool eight_bit = false) {
    const uint32_t count = 1u << bits;
    const uint32_t step = 255 / (count - 1);
    const uint32_t scale = eight_bit ? 1 : 257;
    std::vector<uint16_t> map(3 * count);
    for (uint32_t i = 0; i < count; ++i) {
        map[i] = uint16_t(i * step * scale);
        map[count + i] = uint16_t((255 - i * step) * scale);
        map[2 * count + i] = uint16_t((i * step / 2) * scale);
    }
    return map;
}

// A target that watches what a decoder tells of its rows as it goes: the
// told range must grow from the top or from the bottom, and every row told
// is kept as it was then, to be compared with the end result.
struct watched_target final : image_codec_target {
    vector_target image;
    bytes told;               // rows as they were when told
    std::vector<bool> final;  // which rows were told
    uint32_t from_top = 0, from_bottom = 0;
    bool range_kept = true;

    uint8_t* Create(uint32_t w, uint32_t h, uint32_t c, uint32_t b) override {
        uint8_t* pixels = image.Create(w, h, c, b);
        told.assign(image.pixels.size(), 0);
        final.assign(h, false);
        from_top = from_bottom = 0;
        return pixels;
    }
    void Clear() override { image.Clear(); }
    void RowsDone(uint32_t first, uint32_t end) override {
        const uint32_t h = image.height;
        if (first == 0 && from_bottom == 0) {
            from_top = std::max(from_top, end);
        } else if (end == h && from_top == 0) {
            from_bottom = std::max(from_bottom, h - first);
        } else {
            range_kept = false;
        }
        const uint64_t row = h == 0 ? 0 : image.pixels.size() / h;
        for (uint32_t y = first; y < end && y < h; ++y) {
            if (!final[y]) {
                final[y] = true;
                std::memcpy(told.data() + y * row, image.pixels.data() + y * row, row);
            }
        }
    }
    // Whether every row told held its final samples then; gives how many
    // were told.
    uint32_t ExpectToldRowsFinal() const {
        EXPECT_TRUE(range_kept);
        const uint64_t row = image.height == 0 ? 0 : image.pixels.size() / image.height;
        uint32_t count = 0;
        for (uint32_t y = 0; y < image.height; ++y) {
            if (final[y]) {
                ++count;
                EXPECT_TRUE(std::equal(told.begin() + y * row, told.begin() + (y + 1) * row,
                                       image.pixels.begin() + y * row))
                    << "row " << y << " was told before it was final";
            }
        }
        return count;
    }
};

// Packs samples of bits (1, 2 or 4) given one per byte into rows of w.
inline bytes pack_samples(const bytes& values, uint32_t w, uint32_t h, uint32_t bits) {
    const uint32_t row_bytes = (w * bits + 7) / 8;
    bytes out(uint64_t{row_bytes} * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t bit = x * bits;
            out[y * row_bytes + bit / 8] |= uint8_t(values[uint64_t{y} * w + x] << (8 - bits - bit % 8));
        }
    }
    return out;
}

}  // namespace scene_test
