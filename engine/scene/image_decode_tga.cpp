// image_decode_tga.cpp: the engine's TGA reader: true colour (type 2), grey
// (type 3) and run-length true colour (type 10). The colour map fields are
// not used; of the descriptor byte only the origin bit counts: rows stand
// bottom-up, or top-down when it is set.
#include "image_codecs_internal.h"

#include <cstring>

namespace {

constexpr uint64_t kHeaderBytes = 18;
constexpr uint8_t kTopOriginBit = 0x20;  // in the descriptor byte (17)

enum : uint8_t { kTypeTrueColour = 2, kTypeGrey = 3, kTypeRunLength = 10 };

}  // namespace

int8_t image_decode_tga(const uint8_t* data, uint64_t size, bool flip, image_codec_target& target,
                        const image_codec_report& report) {
    target.Clear();
    if (size < kHeaderBytes) {
        return -2;
    }
    const uint32_t id_length = data[0];
    const uint8_t type = data[2];
    const uint32_t width = static_cast<uint32_t>(data[12] | (data[13] << 8));
    const uint32_t height = static_cast<uint32_t>(data[14] | (data[15] << 8));
    const uint32_t depth = data[16];
    const uint32_t n = depth / 8;
    const bool top_down = (data[17] & kTopOriginBit) != 0;

    // Grey takes one byte per pixel, the true-colour types three or four;
    // depths that are not whole bytes (15, 16 bits) are not read.
    const bool grey = type == kTypeGrey && (n == 1 || n == 3 || n == 4);
    const bool colour = (type == kTypeTrueColour || type == kTypeRunLength) && (n == 3 || n == 4);
    if ((!grey && !colour) || depth != n * 8 || width == 0 || height == 0) {
        return -3;
    }
    const uint64_t pixel_count = uint64_t{width} * height;
    const uint64_t image_bytes = pixel_count * n;
    const uint64_t start = kHeaderBytes + id_length;
    const uint64_t available = start <= size ? size - start : 0;
    const uint8_t* in = data + (start <= size ? start : size);
    uint8_t* pixels = nullptr;

    if (type != kTypeRunLength) {
        if (available < image_bytes) {
            report.Error("loading tga '%s'= pixel data cut short: need %llu bytes, have %llu\n",
                         report.path, static_cast<unsigned long long>(image_bytes),
                         static_cast<unsigned long long>(available));
            return -4;
        }
        pixels = target.Create(width, height, n, 8);
        if (pixels == nullptr) {
            return -4;
        }
        std::memcpy(pixels, in, image_bytes);
        if (type == kTypeTrueColour) {
            for (uint64_t i = 0; i < image_bytes; i += n) {
                const uint8_t t = pixels[i];
                pixels[i] = pixels[i + 2];
                pixels[i + 2] = t;
            }
        }
    } else {
        // One packet of 1 + n bytes gives at most 128 pixels: a stream that
        // cannot hold the image is refused before the image is made.
        const uint64_t fewest_packets = (pixel_count + 127) / 128;
        if (available / (1 + n) < fewest_packets) {
            report.Error("loading tga '%s'= run-length data cut short\n", report.path);
            return -5;
        }
        pixels = target.Create(width, height, n, 8);
        if (pixels == nullptr) {
            return -5;
        }
        const uint8_t* end = in + available;
        uint64_t written = 0;
        uint8_t* out = pixels;
        while (written < pixel_count) {
            if (in == end) {
                target.Clear();
                report.Error("loading tga '%s'= run-length data cut short\n", report.path);
                return -5;
            }
            const uint8_t h = *in++;
            const bool run = h >= 128;
            const uint64_t count = run ? h - 127u : h + 1u;
            if (written + count > pixel_count) {
                target.Clear();
                return run ? -8 : -7;
            }
            const uint64_t value_bytes = run ? n : count * n;
            if (static_cast<uint64_t>(end - in) < value_bytes) {
                target.Clear();
                report.Error("loading tga '%s'= run-length data cut short\n", report.path);
                return -5;
            }
            for (uint64_t i = 0; i < count; ++i) {
                const uint8_t* value = run ? in : in + i * n;
                out[0] = value[2];
                out[1] = value[1];
                out[2] = value[0];
                if (n == 4) {
                    out[3] = value[3];
                }
                out += n;
            }
            in += value_bytes;
            written += count;
        }
    }
    report.Info("loading tga='%s' (%dx%dx%d)   (%d %d s=%llu)  (fv=%d)\n", report.path, int(width),
                int(height), int(n), int(n), int(type), static_cast<unsigned long long>(image_bytes),
                int(flip));
    // flip asks for the top row first.
    if (flip != top_down) {
        image_codec_flip_rows(pixels, height, uint64_t{width} * n);
    }
    return kImageDecodeOk;
}
