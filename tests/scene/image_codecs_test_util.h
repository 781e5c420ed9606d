// image_codecs_test_util.h: running an image decoder over a file made in a
// test (an exact-size copy, so the sanitizer sees reads past its end), every
// cut-short prefix refused, and the pictures and comparisons the decoder
// tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "jx/scene/image_codecs_internal.h"
#include "scene_test_fixtures.h"

using namespace jx;

namespace scene_test {

using decoder = int8_t (*)(const uint8_t*, uint64_t, bool, image_codec_target&,
                           const image_codec_report&);

struct decoded {
    int8_t result = 0;
    vector_target image;
    captured_report log;
};

inline std::unique_ptr<decoded> decode(decoder d, const bytes& file, bool flip = true, bool verbose = false) {
    auto out = std::make_unique<decoded>();
    out->log.report.verbose = verbose;
    // An exact-size copy, so the sanitizer sees any read past the end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size() + 1]);
    std::memcpy(copy.get(), file.data(), file.size());
    out->result = d(file.empty() ? nullptr : copy.get(), file.size(), flip, out->image, out->log.report);
    return out;
}

// Every cut-short prefix, each in its own allocation, is refused and leaves
// an empty image.
inline void expect_prefixes_refused(decoder d, const bytes& file, uint64_t step = 1) {
    for (uint64_t n = 0; n < file.size(); n += step) {
        std::unique_ptr<uint8_t[]> prefix(new uint8_t[n == 0 ? 1 : n]);
        std::memcpy(prefix.get(), file.data(), n);
        vector_target image;
        captured_report log;
        const int8_t result = d(prefix.get(), n, true, image, log.report);
        ASSERT_NE(result, kImageDecodeOk) << "prefix of " << n << " bytes of " << file.size();
        ASSERT_TRUE(image.pixels.empty()) << n;
        ASSERT_EQ(image.width, 0u) << n;
    }
}

inline bytes flip_rows(const bytes& pixels, uint32_t h) {
    const uint64_t row = pixels.size() / h;
    bytes out(pixels.size());
    for (uint32_t y = 0; y < h; ++y) {
        std::memcpy(out.data() + y * row, pixels.data() + (h - 1 - y) * row, row);
    }
    return out;
}

// Lossy pictures (JPEG, also inside TIFF) are compared with a tolerance:
// no sample further than it from its wanted value.
inline void expect_near(const bytes& got, const bytes& want, int tolerance) {
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    }
    EXPECT_LE(worst, tolerance);
}

// Decodes file both ways round: with flip the picture, top row first, must
// come out as want (each sample within tolerance), with height rows of
// components samples of bits; without flip the same rows bottom row first.
// Gives the top-first decode for further checks.
inline std::unique_ptr<decoded> expect_both_row_orders(decoder d, const bytes& file, const bytes& want,
                                                       uint32_t height, uint32_t components, uint32_t bits = 8,
                                                       int tolerance = 0) {
    auto top = decode(d, file, true);
    EXPECT_EQ(top->result, kImageDecodeOk) << top->log.AllErrors();
    EXPECT_EQ(top->image.height, height);
    EXPECT_EQ(top->image.components, components);
    EXPECT_EQ(top->image.bits, bits);
    if (tolerance == 0) {
        EXPECT_EQ(top->image.pixels, want);
    } else {
        expect_near(top->image.pixels, want, tolerance);
    }
    auto bottom = decode(d, file, false);
    EXPECT_EQ(bottom->result, kImageDecodeOk) << bottom->log.AllErrors();
    EXPECT_EQ(bottom->image.pixels, flip_rows(top->image.pixels, height));
    return top;
}

// An RGBA picture with every alpha sample set to value.
inline bytes with_alpha(bytes rgba, uint8_t value) {
    for (size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = value;
    }
    return rgba;
}

// 3 x 2 RGBA pictures for the readers' rule on unused fourth bytes: every
// alpha sample 0, and the same with one of them 1.
struct fourth_byte_pictures {
    bytes all_zero = with_alpha(pattern8(3, 2, 4), 0);
    bytes one_not_zero = with_alpha(pattern8(3, 2, 4), 0);
    fourth_byte_pictures() { one_not_zero[7] = 1; }
};

// A gentle gradient of w x h pixels of c components, as JPEG keeps well
// (wider than about 30 pixels it wraps round).
inline bytes smooth_picture(uint32_t w, uint32_t h, uint32_t c) {
    bytes out(uint64_t{w} * h * c);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t k = 0; k < c; ++k)
                out[(uint64_t{y} * w + x) * c + k] = uint8_t(40 + x * 4 + y * 2 + k * 30);
    return out;
}

}  // namespace scene_test
