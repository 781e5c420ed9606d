// image_load_fuzz.cpp: feeds arbitrary bytes to the image decoders (BMP, TGA,
// PNG, JPEG, TIFF) and the S3TC block decoders. The first byte picks the
// decoder and the row order; the rest is the file.
#include "image_codecs_internal.h"
#include "s3tc_decode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct fuzz_target final : image_codec_target {
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0, components = 0, bits = 0;
    uint8_t* Create(uint32_t w, uint32_t h, uint32_t c, uint32_t b) override {
        width = w;
        height = h;
        components = c;
        bits = b;
        pixels.assign(uint64_t{w} * h * c * (b / 8), 0);
        return pixels.data();
    }
    void Clear() override {
        width = height = components = bits = 0;
        std::vector<uint8_t>().swap(pixels);
    }
};

using decoder = int8_t (*)(const uint8_t*, uint64_t, bool, image_codec_target&,
                           const image_codec_report&);
const decoder kDecoders[] = {image_decode_bmp, image_decode_tga, image_decode_png,
                             image_decode_jpeg, image_decode_tiff};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t selector = data[0];
    const uint8_t* file = data + 1;
    const uint64_t file_size = size - 1;
    const uint32_t choice = selector % 6;
    if (choice < 5) {
        fuzz_target target;
        image_codec_report report;
        report.path = "fuzz";
        report.verbose = (selector & 0x40) != 0;
        report.emit = [](void*, bool, const char*) {};
        const int8_t result = kDecoders[choice](file, file_size, (selector & 0x80) != 0, target, report);
        // A success always gives a complete image; a failure an empty one.
        const uint64_t expected = uint64_t{target.width} * target.height * target.components * (target.bits / 8);
        if (result == kImageDecodeOk ? (expected == 0 || target.pixels.size() != expected)
                                     : !target.pixels.empty()) {
            std::abort();
        }
        return 0;
    }
    // S3TC: two bytes of size, then blocks.
    if (file_size < 2) {
        return 0;
    }
    const uint32_t w = file[0] % 64 + 1, h = file[1] % 64 + 1;
    std::vector<uint8_t> pixels(uint64_t{w} * h * 4);
    const uint8_t* blocks = file + 2;
    const uint64_t block_bytes = file_size - 2;
    s3tc_decode_dxt1(blocks, block_bytes, w, h, pixels.data(), pixels.size());
    s3tc_decode_dxt35_colour(blocks, block_bytes, w, h, pixels.data(), pixels.size());
    s3tc_decode_dxt3_alpha(blocks, block_bytes, w, h, pixels.data(), pixels.size());
    s3tc_decode_dxt5_alpha(blocks, block_bytes, w, h, pixels.data(), pixels.size());
    return 0;
}
