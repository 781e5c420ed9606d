// image_decode_png.cpp: PNG through libpng, read from memory. libpng's errors
// come back through its jump buffer with their text on the report; its
// warnings are information lines when verbose. Every chunk's length is held
// against the rest of the file before libpng reads the chunk, and palette
// indices are turned into colours here, so that an index past the palette
// is refused rather than drawn black.
#include "jx/scene/image_codecs_internal.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace jx {

namespace {

// Deflate never expands a byte of compressed data into more than 1032 bytes.
constexpr uint64_t kDeflateRatio = 1032;

// The signature, the length and type of a chunk, and its CRC.
constexpr uint64_t kSignatureBytes = 8;
constexpr uint64_t kChunkHeaderBytes = 8;
constexpr uint64_t kChunkCrcBytes = 4;

struct png_context {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    uint64_t next_chunk = kSignatureBytes;  // where the next chunk's header stands
    const image_codec_report* report = nullptr;
    image_codec_target* target = nullptr;
    std::vector<png_bytep> rows;
    // Palette images: the palette as colours of palette_components samples
    // (R, G, B, and alpha from the transparency chunk when there is one).
    uint8_t palette[256][4] = {};
    uint32_t palette_entries = 0;
    uint32_t palette_components = 0;
    char error[256] = {};
};

// Hands libpng the file's bytes. libpng reads a chunk's header before its
// data: a chunk that claims more than the rest of the file holds is refused
// there, before libpng allocates for it.
void read_bytes(png_structp png, png_bytep out, size_t count) {
    png_context* context = static_cast<png_context*>(png_get_io_ptr(png));
    const uint64_t left = context->size - context->position;
    if (context->position == context->next_chunk && left >= kChunkHeaderBytes) {
        const uint8_t* header = context->data + context->position;
        const uint64_t length = png_get_uint_32(header);
        const uint64_t data_left = left - kChunkHeaderBytes >= kChunkCrcBytes
                                       ? left - kChunkHeaderBytes - kChunkCrcBytes
                                       : 0;
        if (length > data_left) {
            char type[5] = {};
            for (int i = 0; i < 4; ++i) {
                const uint8_t c = header[4 + i];
                type[i] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? char(c) : '?';
            }
            char message[128];
            std::snprintf(message, sizeof(message), "%s chunk claims %llu bytes, more than the %llu left in the file",
                          type, static_cast<unsigned long long>(length), static_cast<unsigned long long>(data_left));
            png_error(png, message);
        }
        context->next_chunk = context->position + kChunkHeaderBytes + length + kChunkCrcBytes;
    }
    if (left < count) {
        png_error(png, "file cut short");
    }
    std::memcpy(out, context->data + context->position, count);
    context->position += count;
}

// Turns a row of palette indices (a byte each, once unpacked) into colours
// in place; libpng has made the row wide enough for them. An index past the
// palette's entries is an error: the file does not say what colour it is.
void expand_palette_row(png_structp png, png_row_infop row, png_bytep data) {
    png_context* context = static_cast<png_context*>(png_get_user_transform_ptr(png));
    const uint32_t width = row->width;
    for (uint32_t x = 0; x < width; ++x) {
        if (data[x] >= context->palette_entries) {
            char message[96];
            std::snprintf(message, sizeof(message), "palette index %u past the palette's %u entries",
                          unsigned(data[x]), unsigned(context->palette_entries));
            png_error(png, message);
        }
    }
    // From the end, so that no index is overwritten before it is read.
    const uint32_t c = context->palette_components;
    for (uint32_t x = width; x-- > 0;) {
        std::memcpy(data + uint64_t{x} * c, context->palette[data[x]], c);
    }
    row->color_type = c == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    row->channels = static_cast<png_byte>(c);
    row->bit_depth = 8;
    row->pixel_depth = static_cast<png_byte>(8 * c);
    row->rowbytes = size_t{width} * c;
}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    png_context* context = static_cast<png_context*>(png_get_error_ptr(png));
    std::snprintf(context->error, sizeof(context->error), "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
    png_context* context = static_cast<png_context*>(png_get_error_ptr(png));
    context->report->Info("(png warning: %s) ", message);
}

}  // namespace

int8_t image_decode_png(const uint8_t* data, uint64_t size, bool flip, image_codec_target& target,
                        const image_codec_report& report) {
    const char* path = report.path;
    report.Info("loading png '%s' = ", path);
    target.Clear();
    if (size < 4) {
        report.Error("(loading png '%s'= unable to read signature)\n", path);
        return -3;
    }
    if (png_sig_cmp(data, 0, 4) != 0) {
        report.Error("(loading png '%s'= not a png type)\n", path);
        return -4;
    }
    png_context context;
    context.data = data;
    context.size = size;
    context.position = 4;
    context.report = &report;
    context.target = &target;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, on_error, on_warning);
    if (png == nullptr) {
        report.Error("(loading png '%s'= png_ptr invalid)\n", path);
        return -5;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        report.Error("(loading png '%s'= info_ptr invalid)\n", path);
        return -6;
    }
    // Everything that must survive a longjmp lives in the context.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        context.target->Clear();
        report.Error("(loading png '%s'= %s)\n", path, context.error);
        return -4;
    }
    png_set_read_fn(png, &context, read_bytes);
    png_set_sig_bytes(png, 4);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colour_type = png_get_color_type(png, info);
    uint32_t components = 0;
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: components = 1; break;
    case PNG_COLOR_TYPE_RGB: components = 3; break;
    case PNG_COLOR_TYPE_PALETTE: components = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: components = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: components = 4; break;
    default:
        png_destroy_read_struct(&png, &info, nullptr);
        report.Error("(loading png '%s'= unknown/unsupported color type (%u))\n", path,
                     unsigned(colour_type));
        return 0;
    }

    png_set_packing(png);
    if (depth < 8) {
        png_set_packswap(png);
    }
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparency) {
        ++components;
    }
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        // libpng has refused a palette image without its palette.
        png_colorp colours = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &colours, &entries);
        png_bytep alpha = nullptr;
        int alpha_entries = 0;
        if (transparency) {
            png_get_tRNS(png, info, &alpha, &alpha_entries, nullptr);
        }
        context.palette_entries = static_cast<uint32_t>(std::clamp(entries, 0, 256));
        for (uint32_t i = 0; i < context.palette_entries; ++i) {
            context.palette[i][0] = colours[i].red;
            context.palette[i][1] = colours[i].green;
            context.palette[i][2] = colours[i].blue;
            context.palette[i][3] = int(i) < alpha_entries ? alpha[i] : 255;
        }
        context.palette_components = components;
        png_set_read_user_transform_fn(png, expand_palette_row);
        png_set_user_transform_info(png, &context, 8, int(components));
    } else {
        if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) {
            png_set_expand_gray_1_2_4_to_8(png);
        }
        if (transparency) {
            png_set_tRNS_to_alpha(png);
        }
    }
    if (depth == 16) {
        png_set_swap(png);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const uint32_t bits = (colour_type == PNG_COLOR_TYPE_PALETTE || depth < 8) ? 8 : depth;
    report.Info("(%dx%dx%dx%d) ", int(width), int(height), int(components), int(bits));

    // libpng must give rows of exactly the layout the image is made with.
    const uint64_t row_bytes = uint64_t{width} * components * (bits / 8);
    if (png_get_channels(png, info) != components || png_get_bit_depth(png, info) != bits ||
        png_get_rowbytes(png, info) != row_bytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        report.Error("(loading png '%s'= unexpected row layout)\n", path);
        return -4;
    }
    // The filtered data of the file (a filter byte plus the packed samples
    // per row) has to fit in what its compressed stream can hold.
    const uint64_t packed_row = (uint64_t{width} * png_get_channels(png, info) * depth + 7) / 8;
    const uint64_t filtered = uint64_t{height} * (1 + packed_row);
    uint64_t bytes = 0;
    if (filtered > size * kDeflateRatio + 65536 ||
        !image_codec_size_ok(width, height, components, bits, size, kDeflateRatio * 32, bytes)) {
        png_destroy_read_struct(&png, &info, nullptr);
        report.Error("(loading png '%s'= size %ux%u too large for its data)\n", path,
                     unsigned(width), unsigned(height));
        return -7;
    }
    uint8_t* pixels = target.Create(width, height, components, bits);
    if (pixels == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        report.Error("(loading png '%s'= no memory for %ux%ux%u)\n", path, unsigned(width),
                     unsigned(height), unsigned(components));
        return -7;
    }
    // Rows are decoded straight into the image: file row i goes to row i
    // with flip, to row height-1-i without.
    context.rows.resize(height);
    for (png_uint_32 i = 0; i < height; ++i) {
        context.rows[i] = pixels + (flip ? i : height - 1 - i) * row_bytes;
    }
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        // One pass: each row is final once read, the rows told from the
        // image's top with flip, from its bottom without.
        for (png_uint_32 i = 0; i < height; ++i) {
            png_read_row(png, context.rows[i], nullptr);
            context.target->RowDecoded(i, height, flip);
        }
    } else {
        png_read_image(png, context.rows.data());
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    report.Info("ok\n");
    return kImageDecodeOk;
}

}  // namespace jx
