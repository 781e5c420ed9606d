// image_decode_bmp.cpp: the engine's BMP reader: 24- and 32-bit pixels,
// uncompressed or with bit fields (whose masks are not used), any information
// header but the OS/2 one. The fourth byte of a 32-bit pixel is its alpha,
// except in an uncompressed file where it is 0 throughout: writers leave it
// unused there, and the picture is opaque.
#include "image_codecs_internal.h"

#include <cstring>

namespace {

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kInfoHeaderBytes = 40;
constexpr uint32_t kOs2HeaderBytes = 12;
constexpr uint32_t kUncompressed = 0;  // BI_RGB
constexpr uint32_t kBitFields = 3;     // BI_BITFIELDS

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t read_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

int8_t image_decode_bmp(const uint8_t* data, uint64_t size, bool flip, image_codec_target& target,
                        const image_codec_report& report) {
    target.Clear();
    if (size < kFileHeaderBytes || data[0] != 'B' || data[1] != 'M') {
        report.Error("(not a bmp)\n");
        return -3;
    }
    // The OS/2 header is known by its size field alone, before the 40 bytes
    // of a Windows header are asked for.
    if (size >= kFileHeaderBytes + 4 && read_u32(data + kFileHeaderBytes) == kOs2HeaderBytes) {
        report.Error("(os21 bmp format not supported)\n");
        return -3;
    }
    if (size < kFileHeaderBytes + kInfoHeaderBytes) {
        report.Error("(truncated bmp header: need %u bytes, have %llu)\n",
                     unsigned(kFileHeaderBytes + kInfoHeaderBytes),
                     static_cast<unsigned long long>(size));
        return -3;
    }
    const uint32_t pixel_offset = read_u32(data + 10);
    const uint8_t* info = data + kFileHeaderBytes;
    const int32_t stored_width = static_cast<int32_t>(read_u32(info + 4));
    const int32_t stored_height = static_cast<int32_t>(read_u32(info + 8));
    const uint16_t bit_count = read_u16(info + 14);
    const uint32_t compression = read_u32(info + 16);

    if (bit_count != 24 && bit_count != 32) {
        report.Error("(cannot load bmp with bit count %d)\n", int(bit_count));
        return -4;
    }
    if (compression != kUncompressed && compression != kBitFields) {
        report.Error("(compressed bmp not supported)\n");
        return -5;
    }
    const int64_t signed_height = stored_height;
    const uint64_t height = static_cast<uint64_t>(signed_height < 0 ? -signed_height : signed_height);
    if (stored_width <= 0 || height == 0 || height > 0xFFFFFFFFu) {
        report.Error("(invalid bmp size %dx%d)\n", int(stored_width), int(stored_height));
        return -3;
    }
    const uint64_t width = static_cast<uint64_t>(stored_width);
    const uint32_t components = bit_count / 8;
    const uint64_t row_stride = ((bit_count * width + 31) / 32) * 4;

    // Every row must be in the file before anything is allocated; the first
    // row that is not is the one reported.
    const uint64_t available = pixel_offset <= size ? size - pixel_offset : 0;
    const uint64_t rows_present = available / row_stride;
    if (rows_present < height) {
        report.Error("(scanline %d: read error)\n", int(rows_present));
        return -6;
    }
    uint8_t* pixels = target.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                    components, 8);
    if (pixels == nullptr) {
        report.Error("(invalid bmp size %dx%d)\n", int(stored_width), int(stored_height));
        return -3;
    }
    report.Info("(%d bit) ", int(bit_count));

    // Rows stand in file order: bottom-up for a positive stored height,
    // top-down otherwise. They are put straight into the order asked for.
    const bool reverse = (flip && stored_height > 0) || (!flip && stored_height <= 0);
    const uint64_t row_bytes = width * components;
    const uint8_t* source = data + pixel_offset;
    uint8_t any_alpha = 0;  // the fourth bytes or-ed together
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* in = source + y * row_stride;
        uint8_t* out = pixels + (reverse ? height - 1 - y : y) * row_bytes;
        if (components == 3) {
            for (uint64_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        } else {
            for (uint64_t x = 0; x < width; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
                any_alpha |= in[3];
            }
        }
    }
    if (components == 4 && compression == kUncompressed && any_alpha == 0) {
        const uint64_t count = width * height;
        for (uint64_t i = 0; i < count; ++i) {
            pixels[i * 4 + 3] = 255;
        }
    }
    report.Info("(%dx%dx%dx%d) ok\n", int(width), int(height), int(components), 8);
    return kImageDecodeOk;
}
