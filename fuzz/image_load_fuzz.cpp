// image_load_fuzz.cpp: feeds arbitrary bytes to the image decoders (BMP, TGA,
// PNG, JPEG, TIFF) and the S3TC block decoders. The first byte picks the
// decoder and the row order; the rest is the file. A decoded image then goes
// through the image operations (those that would only log a refusal are
// skipped, so the run writes no log file).
#include "jx/scene/image.h"
#include "jx/scene/image_codecs_internal.h"
#include "jx/scene/image_target_internal.h"
#include "jx/scene/s3tc_decode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace jx;

namespace {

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
        jximage image;
        jximage_codec_target target(image);
        image_codec_report report;
        report.path = "fuzz";
        report.verbose = (selector & 0x40) != 0;
        const int8_t result = kDecoders[choice](file, file_size, (selector & 0x80) != 0, target, report);
        // A success always gives a complete image; a failure an empty one.
        if (result == kImageDecodeOk ? (!image.IsValid() || image.pixels.Count() != image.ByteCount())
                                     : !image.pixels.IsEmpty()) {
            std::abort();
        }
        if (result != kImageDecodeOk) {
            return 0;
        }
        image.FlipVertical();
        const vector4_float64 p = image.GetPixel(image.width - 1, image.height - 1);
        image.SetPixelRGBA(0, 0, p.x, p.y, p.z, p.w);
        if (image.components == 2 || image.components == 3) {
            jximage rgba = jximage_convert_to_rgba(image);
            if (rgba.pixels.Count() != rgba.ByteCount()) {
                std::abort();
            }
        }
        if (image.components >= 3) {
            image.convertorgb();
        }
        while (image.width % 2 == 0 && image.height % 2 == 0 && image.bits != 32) {
            image.ResizeToHalf();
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
