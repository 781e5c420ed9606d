// image_decode_bmp.cpp: the engine's BMP reader: 16-, 24- and 32-bit pixels,
// uncompressed or with bit fields, any information header but the OS/2 one.
// Bit-field pixels are read by their masks, each field scaled to 8 bits;
// uncompressed pixels take the layouts the format fixes (5-5-5 for 16 bits,
// B, G, R for 24, B, G, R and a fourth byte for 32). The fourth byte of an
// uncompressed 32-bit pixel is its alpha, except where it is 0 throughout:
// writers leave it unused there, and the picture is opaque.
#include "jx/scene/image_codecs_internal.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace jx {

namespace {

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kInfoHeaderBytes = 40;
constexpr uint32_t kOs2HeaderBytes = 12;
constexpr uint32_t kOs22HeaderBytes = 64;  // OS/2 2.x: its compressions 3 and 4 differ
constexpr uint64_t kMaskOffset = kFileHeaderBytes + kInfoHeaderBytes;  // red, green, blue, alpha
constexpr uint32_t kHeaderWithAlphaMask = 56;  // the smallest header that holds all four masks

enum : uint32_t {
    kUncompressed = 0,    // BI_RGB
    kBitFields = 3,       // BI_BITFIELDS
    kAlphaBitFields = 6,  // BI_ALPHABITFIELDS
};

// Names of the compressions refused, for their message.
struct compression_name {
    uint32_t compression;
    bool os22;  // the name is that of an OS/2 2.x header (64 bytes), or of any other
    const char* name;
};
const compression_name kCompressionNames[] = {
    //  compression  os22    name
    {   1,           false,  "RLE8"        },
    {   2,           false,  "RLE4"        },
    {   4,           false,  "JPEG"        },
    {   5,           false,  "PNG"         },
    {   1,           true,   "RLE8"        },
    {   2,           true,   "RLE4"        },
    {   3,           true,   "Huffman 1D"  },
    {   4,           true,   "RLE24"       },
};

const char* const kChannelNames[4] = {"red", "green", "blue", "alpha"};

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t read_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One channel of a pixel: the bits of its mask, scaled to 8 bits. A mask of
// 0 gives 0 for the colours; the caller makes a missing alpha opaque.
struct channel_field {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t width = 0;
    std::vector<uint8_t> table;  // field value -> 8 bits, for fields up to 16 bits

    void Set(uint32_t m) {
        mask = m;
        shift = m == 0 ? 0 : static_cast<uint32_t>(std::countr_zero(m));
        width = static_cast<uint32_t>(std::popcount(m));
        if (width > 0 && width <= 16) {
            const uint32_t count = uint32_t{1} << width;
            table.resize(count);
            for (uint32_t v = 0; v < count; ++v) {
                table[v] = Scale(v);
            }
        }
    }
    // v * 255 / largest, rounded to nearest.
    uint8_t Scale(uint32_t v) const {
        const uint64_t largest = width >= 32 ? 0xFFFFFFFFu : (uint64_t{1} << width) - 1;
        return static_cast<uint8_t>((uint64_t{v} * 255 + largest / 2) / largest);
    }
    uint8_t Get(uint32_t pixel) const {
        const uint32_t v = (pixel & mask) >> shift;
        return table.empty() ? (width == 0 ? 0 : Scale(v)) : table[v];
    }
    // The byte of a little-endian pixel that the field fills exactly, or -1.
    int WholeByte() const {
        return width == 8 && shift % 8 == 0 ? static_cast<int>(shift / 8) : -1;
    }
};

// Whether a set of masks can be read; when not, why receives the reason.
// Each mask must be one run of bits inside the pixel, and no two may share
// a bit.
bool masks_readable(const uint32_t (&masks)[4], uint32_t bit_count, char (&why)[128]) {
    for (int k = 0; k < 4; ++k) {
        const uint32_t m = masks[k];
        if (m == 0) {
            continue;
        }
        const uint32_t run = m >> std::countr_zero(m);
        if ((run & (run + 1)) != 0) {
            std::snprintf(why, sizeof(why), "%s mask 0x%08x is not one run of bits", kChannelNames[k], m);
            return false;
        }
        if (bit_count < 32 && (m >> bit_count) != 0) {
            std::snprintf(why, sizeof(why), "%s mask 0x%08x is wider than the %u-bit pixel",
                          kChannelNames[k], m, bit_count);
            return false;
        }
        for (int j = 0; j < k; ++j) {
            if ((masks[j] & m) != 0) {
                std::snprintf(why, sizeof(why), "%s and %s masks overlap (0x%08x, 0x%08x)",
                              kChannelNames[j], kChannelNames[k], masks[j], m);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int8_t image_decode_bmp(const uint8_t* data, uint64_t size, bool flip, image_codec_target& target,
                        const image_codec_report& report) {
    target.Clear();
    const char* path = report.path;
    if (size < kFileHeaderBytes || data[0] != 'B' || data[1] != 'M') {
        report.Error("(loading bmp '%s'= not a bmp)\n", path);
        return -3;
    }
    // The OS/2 header is known by its size field alone, before the 40 bytes
    // of a Windows header are asked for.
    if (size >= kFileHeaderBytes + 4 && read_u32(data + kFileHeaderBytes) == kOs2HeaderBytes) {
        report.Error("(loading bmp '%s'= os21 bmp format not supported)\n", path);
        return -3;
    }
    if (size < kFileHeaderBytes + kInfoHeaderBytes) {
        report.Error("(loading bmp '%s'= truncated bmp header: need %u bytes, have %llu)\n", path,
                     unsigned(kFileHeaderBytes + kInfoHeaderBytes), static_cast<unsigned long long>(size));
        return -3;
    }
    const uint32_t pixel_offset = read_u32(data + 10);
    const uint8_t* info = data + kFileHeaderBytes;
    const uint32_t info_size = read_u32(info);
    const int32_t stored_width = static_cast<int32_t>(read_u32(info + 4));
    const int32_t stored_height = static_cast<int32_t>(read_u32(info + 8));
    const uint16_t bit_count = read_u16(info + 14);
    const uint32_t compression = read_u32(info + 16);

    const bool os22 = info_size == kOs22HeaderBytes;
    const bool bit_fields = !os22 && (compression == kBitFields || compression == kAlphaBitFields);
    if (compression != kUncompressed && !bit_fields) {
        const char* name = nullptr;
        for (const compression_name& c : kCompressionNames) {
            if (c.compression == compression && c.os22 == os22) {
                name = c.name;
            }
        }
        if (name != nullptr) {
            report.Error("(loading bmp '%s'= compressed bmp not supported: %s)\n", path, name);
        } else {
            report.Error("(loading bmp '%s'= compressed bmp not supported: compression %u)\n", path,
                         compression);
        }
        return -5;
    }
    // A compressed file is refused for its compression whatever its bit
    // count (an RLE8 file is 8-bit), so each kind gives one reason.
    if (bit_count != 16 && bit_count != 24 && bit_count != 32) {
        report.Error("(loading bmp '%s'= cannot load bmp with bit count %d)\n", path, int(bit_count));
        return -4;
    }

    // The masks: fixed for uncompressed pixels; for bit fields they stand
    // right after the 40 bytes of the header, whether inside a larger
    // header or behind a 40-byte one. Only headers of 56 bytes and more,
    // and the alpha bit-field compression, carry an alpha mask.
    uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
    if (bit_count == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bit_count == 32) {
        masks[3] = 0xFF000000u;
    }
    if (bit_fields) {
        const bool alpha_mask = compression == kAlphaBitFields || info_size >= kHeaderWithAlphaMask;
        const uint64_t need = kMaskOffset + (alpha_mask ? 16 : 12);
        if (size < need) {
            report.Error("(loading bmp '%s'= bit field masks cut short: need %llu bytes, have %llu)\n", path,
                         static_cast<unsigned long long>(need), static_cast<unsigned long long>(size));
            return -7;
        }
        for (int k = 0; k < 4; ++k) {
            masks[k] = k < 3 || alpha_mask ? read_u32(data + kMaskOffset + 4 * k) : 0;
        }
        char why[128];
        if (!masks_readable(masks, bit_count, why)) {
            report.Error("(loading bmp '%s'= %s)\n", path, why);
            return -7;
        }
    }

    const int64_t signed_height = stored_height;
    const uint64_t height = static_cast<uint64_t>(signed_height < 0 ? -signed_height : signed_height);
    if (stored_width <= 0 || height == 0 || height > 0xFFFFFFFFu) {
        report.Error("(loading bmp '%s'= invalid bmp size %dx%d)\n", path, int(stored_width),
                     int(stored_height));
        return -3;
    }
    const uint64_t width = static_cast<uint64_t>(stored_width);
    // 32-bit pixels keep four components (opaque where no alpha is stored);
    // narrower ones have four only when a mask gives them alpha.
    const uint32_t components = bit_count == 32 || masks[3] != 0 ? 4 : 3;
    const uint32_t pixel_bytes = bit_count / 8;
    const uint64_t row_stride = ((bit_count * width + 31) / 32) * 4;

    // Every row must be in the file before anything is allocated; the first
    // row that is not is the one reported.
    const uint64_t available = pixel_offset <= size ? size - pixel_offset : 0;
    const uint64_t rows_present = available / row_stride;
    if (rows_present < height) {
        report.Error("(loading bmp '%s'= scanline %d: read error)\n", path, int(rows_present));
        return -6;
    }
    uint8_t* pixels = target.Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                    components, 8);
    if (pixels == nullptr) {
        report.Error("(loading bmp '%s'= no memory for %ux%ux%u)\n", path, unsigned(width),
                     unsigned(height), unsigned(components));
        return -3;
    }
    report.Info("(%d bit) ", int(bit_count));

    channel_field fields[4];
    int whole_bytes[4];
    bool bytewise = true;  // every field a whole byte (or absent alpha): copied byte by byte
    for (int k = 0; k < 4; ++k) {
        fields[k].Set(masks[k]);
        whole_bytes[k] = fields[k].WholeByte();
        bytewise = bytewise && (whole_bytes[k] >= 0 || (k == 3 && masks[3] == 0));
    }
    const bool has_alpha = masks[3] != 0;

    // Rows stand in file order: bottom-up for a positive stored height,
    // top-down otherwise. They are put straight into the order asked for.
    const bool reverse = (flip && stored_height > 0) || (!flip && stored_height <= 0);
    const uint64_t row_bytes = width * components;
    const uint8_t* source = data + pixel_offset;
    uint8_t any_alpha = 0;  // the alpha bytes or-ed together
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* in = source + y * row_stride;
        uint8_t* out = pixels + (reverse ? height - 1 - y : y) * row_bytes;
        if (bytewise) {
            for (uint64_t x = 0; x < width; ++x, in += pixel_bytes, out += components) {
                out[0] = in[whole_bytes[0]];
                out[1] = in[whole_bytes[1]];
                out[2] = in[whole_bytes[2]];
                if (components == 4) {
                    out[3] = has_alpha ? in[whole_bytes[3]] : 255;
                    any_alpha |= out[3];
                }
            }
        } else {
            for (uint64_t x = 0; x < width; ++x, in += pixel_bytes, out += components) {
                uint32_t value = 0;
                for (uint32_t i = 0; i < pixel_bytes; ++i) {
                    value |= static_cast<uint32_t>(in[i]) << (8 * i);
                }
                out[0] = fields[0].Get(value);
                out[1] = fields[1].Get(value);
                out[2] = fields[2].Get(value);
                if (components == 4) {
                    out[3] = has_alpha ? fields[3].Get(value) : 255;
                }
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

}  // namespace jx
