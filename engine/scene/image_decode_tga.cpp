// image_decode_tga.cpp: the engine's TGA reader: true colour (type 2), grey
// (type 3) and their run-length forms (types 10 and 11). A colour map that
// a true-colour file carries is skipped, not used. Of the descriptor byte
// the origin bits count (rows bottom-up, or top-down when bit 5 is set;
// columns left to right, or right to left when bit 4 is set) and the alpha
// bits: a 32-bit file that declares none and whose fourth bytes are all 0
// is opaque.
#include "jx/scene/image_codecs_internal.h"

#include <algorithm>
#include <cstring>

namespace jx {

namespace {

constexpr uint64_t kHeaderBytes = 18;
constexpr uint8_t kTopOriginBit = 0x20;    // in the descriptor byte (17)
constexpr uint8_t kRightOriginBit = 0x10;  // in the descriptor byte (17)
constexpr uint8_t kAlphaBitsMask = 0x0F;   // in the descriptor byte (17)

enum : uint8_t {
    kTypeTrueColour = 2,
    kTypeGrey = 3,
    kTypeRunLength = 10,
    kTypeRunLengthGrey = 11,
};

// The image types by name, for the refusal message.
struct type_name {
    uint8_t type;
    const char* name;
};
const type_name kTypeNames[] = {
    //  type  name
    {   0,    "no image data"              },
    {   1,    "colour-mapped"              },
    {   2,    "true colour"                },
    {   3,    "grey"                       },
    {   9,    "run-length colour-mapped"   },
    {   10,   "run-length true colour"     },
    {   11,   "run-length grey"            },
    {   32,   "compressed colour-mapped"   },
    {   33,   "compressed colour-mapped"   },
};

const char* name_of(uint8_t type) {
    for (const type_name& t : kTypeNames) {
        if (t.type == type) {
            return t.name;
        }
    }
    return "unknown";
}

// Run-length packets into pixels (n bytes each, as stored). Results as
// image_decode_tga's: -5 data cut short, -7 literal or -8 run past the
// image.
int8_t expand_runs(const uint8_t* in, const uint8_t* end, uint64_t pixel_count, uint32_t n,
                   uint8_t* out) {
    uint64_t written = 0;
    while (written < pixel_count) {
        if (in == end) {
            return -5;
        }
        const uint8_t h = *in++;
        const bool run = h >= 128;
        const uint64_t count = run ? h - 127u : h + 1u;
        if (written + count > pixel_count) {
            return run ? -8 : -7;
        }
        const uint64_t value_bytes = run ? n : count * n;
        if (static_cast<uint64_t>(end - in) < value_bytes) {
            return -5;
        }
        if (run) {
            for (uint64_t i = 0; i < count; ++i, out += n) {
                std::memcpy(out, in, n);
            }
        } else {
            std::memcpy(out, in, value_bytes);
            out += value_bytes;
        }
        in += value_bytes;
        written += count;
    }
    return kImageDecodeOk;
}

// Reverses the order of the pixels (n bytes each) in every row.
void mirror_rows(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t n) {
    const uint64_t row_bytes = uint64_t{width} * n;
    for (uint64_t y = 0; y < height; ++y) {
        uint8_t* left = pixels + y * row_bytes;
        uint8_t* right = left + row_bytes - n;
        for (; left < right; left += n, right -= n) {
            std::swap_ranges(left, left + n, right);
        }
    }
}

}  // namespace

int8_t image_decode_tga(const uint8_t* data, uint64_t size, bool flip, image_codec_target& target,
                        const image_codec_report& report) {
    target.Clear();
    const char* path = report.path;
    if (size < kHeaderBytes) {
        report.Error("loading tga '%s'= header cut short: need %u bytes, have %llu\n", path,
                     unsigned(kHeaderBytes), static_cast<unsigned long long>(size));
        return -2;
    }
    const uint32_t id_length = data[0];
    const bool has_colour_map = data[1] != 0;
    const uint8_t type = data[2];
    const uint32_t map_length = static_cast<uint32_t>(data[5] | (data[6] << 8));
    const uint32_t map_entry_bits = data[7];
    const uint32_t width = static_cast<uint32_t>(data[12] | (data[13] << 8));
    const uint32_t height = static_cast<uint32_t>(data[14] | (data[15] << 8));
    const uint32_t depth = data[16];
    const uint32_t n = depth / 8;
    const uint8_t descriptor = data[17];
    const bool top_down = (descriptor & kTopOriginBit) != 0;
    const bool right_to_left = (descriptor & kRightOriginBit) != 0;

    // Grey takes one byte per pixel, or two with alpha; the true-colour
    // types three or four. Other depths (15- and 16-bit colour, grey of 24
    // or 32 bits, which has no agreed layout) are not read.
    const bool grey_type = type == kTypeGrey || type == kTypeRunLengthGrey;
    const bool colour_type = type == kTypeTrueColour || type == kTypeRunLength;
    const bool grey = grey_type && (n == 1 || n == 2);
    const bool colour = colour_type && (n == 3 || n == 4);
    if ((!grey && !colour) || depth != n * 8) {
        report.Error("loading tga '%s'= %s image (type %u) of %u-bit pixels not supported\n", path,
                     name_of(type), unsigned(type), unsigned(depth));
        return -3;
    }
    if (width == 0 || height == 0) {
        report.Error("loading tga '%s'= invalid size %ux%u\n", path, unsigned(width), unsigned(height));
        return -3;
    }
    const uint64_t pixel_count = uint64_t{width} * height;
    const uint64_t image_bytes = pixel_count * n;
    const uint64_t map_bytes = has_colour_map ? uint64_t{map_length} * ((map_entry_bits + 7) / 8) : 0;
    const uint64_t start = kHeaderBytes + id_length + map_bytes;
    const uint64_t available = start <= size ? size - start : 0;
    const uint8_t* in = data + (start <= size ? start : size);
    const bool run_length = type == kTypeRunLength || type == kTypeRunLengthGrey;
    uint8_t* pixels = nullptr;

    if (!run_length) {
        if (available < image_bytes) {
            report.Error("loading tga '%s'= pixel data cut short: need %llu bytes, have %llu\n", path,
                         static_cast<unsigned long long>(image_bytes),
                         static_cast<unsigned long long>(available));
            return -4;
        }
        pixels = target.Create(width, height, n, 8);
        if (pixels == nullptr) {
            report.Error("loading tga '%s'= no memory for %ux%ux%u\n", path, unsigned(width),
                         unsigned(height), unsigned(n));
            return -4;
        }
        std::memcpy(pixels, in, image_bytes);
    } else {
        // One packet of 1 + n bytes gives at most 128 pixels: a stream that
        // cannot hold the image is refused before the image is made.
        const uint64_t fewest_packets = (pixel_count + 127) / 128;
        if (available / (1 + n) < fewest_packets) {
            report.Error("loading tga '%s'= run-length data cut short\n", path);
            return -5;
        }
        pixels = target.Create(width, height, n, 8);
        if (pixels == nullptr) {
            report.Error("loading tga '%s'= no memory for %ux%ux%u\n", path, unsigned(width),
                         unsigned(height), unsigned(n));
            return -5;
        }
        const int8_t result = expand_runs(in, in + available, pixel_count, n, pixels);
        if (result != kImageDecodeOk) {
            target.Clear();
            if (result == -5) {
                report.Error("loading tga '%s'= run-length data cut short\n", path);
            } else {
                report.Error("loading tga '%s'= run-length packet past the end of the image\n", path);
            }
            return result;
        }
    }
    // True colour stands B, G, R(, A).
    if (colour) {
        for (uint64_t i = 0; i < image_bytes; i += n) {
            const uint8_t t = pixels[i];
            pixels[i] = pixels[i + 2];
            pixels[i + 2] = t;
        }
    }
    // A fourth byte that the descriptor does not call alpha, 0 throughout,
    // was left unused by its writer.
    if (colour && n == 4 && (descriptor & kAlphaBitsMask) == 0) {
        uint8_t any_alpha = 0;
        for (uint64_t i = 3; i < image_bytes; i += 4) {
            any_alpha |= pixels[i];
        }
        for (uint64_t i = 3; any_alpha == 0 && i < image_bytes; i += 4) {
            pixels[i] = 255;
        }
    }
    report.Info("loading tga='%s' (%dx%dx%d)   (%d %d s=%llu)  (fv=%d)\n", path, int(width), int(height),
                int(n), int(n), int(type), static_cast<unsigned long long>(image_bytes), int(flip));
    if (right_to_left) {
        mirror_rows(pixels, width, height, n);
    }
    // flip asks for the top row first.
    if (flip != top_down) {
        image_codec_flip_rows(pixels, height, uint64_t{width} * n);
    }
    return kImageDecodeOk;
}

}  // namespace jx
