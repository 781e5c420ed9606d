// image_decode_jpeg.cpp: JPEG through libjpeg (6b interface), read from
// memory. libjpeg's standard error manager would end the process on a fatal
// error; ours jumps back here, and warnings that mean the data is cut short
// or corrupt fail the load the same way, except junk between the markers
// before the image data, which leaves the picture whole. Grey and colour
// files give 1 and 3 components; CMYK and YCCK files (print separations) are
// turned into RGB.
#include "jx/scene/image_codecs_internal.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>

namespace jx {

namespace {

// A Huffman-coded scan spends at least one bit on each 8x8 block; with
// chroma subsampling that is at most 1024 output bytes per file byte.
// Arithmetic-coded files can do better, which the allowance of
// image_codec_size_ok covers for small images.
constexpr uint64_t kJpegRatio = 1024;
// Bytes of libjpeg's coefficient buffer per 8x8 block (64 16-bit values).
constexpr uint64_t kCoefficientBlockBytes = 128;
// What libjpeg may take besides the coefficients (tables, row buffers).
constexpr uint64_t kDecoderWorkingBytes = uint64_t{32} << 20;

struct jpeg_context {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    const image_codec_report* report = nullptr;
    bool scan_begun = false;  // the header is read: what follows is image data
};

[[noreturn]] void on_error_exit(j_common_ptr info) {
    jpeg_context* context = reinterpret_cast<jpeg_context*>(info->err);
    info->err->format_message(info, context->message);
    std::longjmp(context->jump, 1);
}

// Corrupt or missing data ends the load: whatever libjpeg makes of it, the
// rows after the damage are not the picture. Junk between the markers
// before the first scan is skipped by libjpeg with the picture whole, and
// only told; other warnings (unknown versions) are only reported.
void on_emit_message(j_common_ptr info, int level) {
    if (level >= 0) {
        return;  // trace messages
    }
    jpeg_context* context = reinterpret_cast<jpeg_context*>(info->err);
    char text[JMSG_LENGTH_MAX];
    switch (info->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
        if (context->scan_begun) {
            on_error_exit(info);
        }
        info->err->format_message(info, text);
        context->report->Note("(loading jpg '%s'= %s, before the image data: ignored)\n", context->report->path,
                              text);
        break;
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        on_error_exit(info);
    default:
        info->err->format_message(info, text);
        context->report->Info("(jpeg warning: %s) ", text);
        break;
    }
    info->err->num_warnings++;
}

void on_output_message(j_common_ptr) {}

// The bytes of the coefficient buffer libjpeg keeps for the whole image
// when it has several scans to gather (progressive files, and sequential
// ones whose components come in scans of their own): every component's
// blocks, rounded up to whole MCUs. 0 for a single-scan file, which is
// decoded row by row.
uint64_t coefficient_bytes(j_decompress_ptr info) {
    if (!jpeg_has_multiple_scans(info)) {
        return 0;
    }
    uint64_t blocks = 0;
    for (int c = 0; c < info->num_components; ++c) {
        const jpeg_component_info& component = info->comp_info[c];
        const uint64_t h = std::max(1, component.h_samp_factor);
        const uint64_t v = std::max(1, component.v_samp_factor);
        blocks += (component.width_in_blocks + h - 1) / h * h * ((component.height_in_blocks + v - 1) / v * v);
    }
    return blocks * kCoefficientBlockBytes;
}

// (a * b) / 255, rounded.
uint8_t times(uint32_t a, uint32_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }

// One row of CMYK pixels as RGB. Each ink takes its share of the light
// that the black leaves. Files with an Adobe marker store every ink
// inverted (0 is full ink), as Adobe's writers do; others store the ink.
void cmyk_row_to_rgb(const uint8_t* in, uint8_t* out, uint32_t width, bool inverted) {
    const uint8_t flip = inverted ? 0 : 255;
    for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        const uint32_t k = in[3] ^ flip;  // the light left by each ink
        out[0] = times(in[0] ^ flip, k);
        out[1] = times(in[1] ^ flip, k);
        out[2] = times(in[2] ^ flip, k);
    }
}

}  // namespace

int8_t image_decode_jpeg(const uint8_t* data, uint64_t size, bool flip, image_codec_target& target,
                         const image_codec_report& report) {
    const char* path = report.path;
    report.Info("loading jpg %s=", path);
    target.Clear();

    jpeg_context context;
    context.report = &report;
    jpeg_decompress_struct info{};  // zeroed: destroying it before creation does nothing
    info.err = jpeg_std_error(&context.manager);
    context.manager.error_exit = on_error_exit;
    context.manager.emit_message = on_emit_message;
    context.manager.output_message = on_output_message;
    image_codec_target* const out = &target;
    if (setjmp(context.jump)) {
        jpeg_destroy_decompress(&info);
        out->Clear();
        report.Error("(loading jpg '%s'= %s)\n", path, context.message);
        return -2;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    context.scan_begun = true;
    info.dct_method = JDCT_FLOAT;
    // libjpeg gives grey as grey, YCbCr and RGB as RGB, and CMYK and YCCK as
    // CMYK, which is made RGB below; nothing else is a picture of ours.
    const bool cmyk = info.out_color_space == JCS_CMYK;
    if (info.out_color_space != JCS_GRAYSCALE && info.out_color_space != JCS_RGB && !cmyk) {
        report.Error("(loading jpg '%s'= colour space %d with %d components not supported)\n", path,
                     int(info.jpeg_color_space), int(info.num_components));
        jpeg_destroy_decompress(&info);
        return -4;
    }
    const bool inverted = info.saw_Adobe_marker != 0;
    // The sizes are known from the header: the claim is judged before any
    // pixel is decoded. A file that libjpeg gathers whole before the first
    // row comes out costs its coefficients too, and its data must justify
    // both; libjpeg itself may take no more than that.
    jpeg_calc_output_dimensions(&info);
    const uint32_t width = info.output_width;
    const uint32_t height = info.output_height;
    const uint32_t components = cmyk ? 3 : static_cast<uint32_t>(info.output_components);
    const uint64_t coefficients = coefficient_bytes(&info);
    uint64_t bytes = 0;
    if (components < 1 || components > 4 ||
        !image_codec_size_ok(width, height, components, 8, size, kJpegRatio, bytes) ||
        !image_codec_bytes_justified(bytes + coefficients, size, kJpegRatio)) {
        jpeg_destroy_decompress(&info);
        out->Clear();
        report.Error("(loading jpg '%s'= size %ux%ux%u too large for its data)\n", path,
                     unsigned(width), unsigned(height), unsigned(components));
        return -3;
    }
    uint8_t* pixels = out->Create(width, height, components, 8);
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&info);
        out->Clear();
        report.Error("(loading jpg '%s'= no memory for %ux%ux%u)\n", path, unsigned(width),
                     unsigned(height), unsigned(components));
        return -3;
    }
    info.mem->max_memory_to_use = static_cast<long>(coefficients + kDecoderWorkingBytes);
    jpeg_start_decompress(&info);
    const uint64_t row_bytes = uint64_t{width} * components;
    // CMYK rows are decoded into a row of libjpeg's own, which goes with the
    // decompressor (also when an error jumps back).
    JSAMPARRAY cmyk_row = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info),
                                                           JPOOL_IMAGE, width * 4, 1)
                               : nullptr;
    while (info.output_scanline < height) {
        const uint32_t row = info.output_scanline;
        uint8_t* image_row = pixels + (flip ? row : height - 1 - row) * row_bytes;
        JSAMPROW target_row = cmyk ? cmyk_row[0] : image_row;
        if (jpeg_read_scanlines(&info, &target_row, 1) != 1) {
            std::snprintf(context.message, sizeof(context.message), "no data for row %u", row);
            std::longjmp(context.jump, 1);
        }
        if (cmyk) {
            cmyk_row_to_rgb(cmyk_row[0], image_row, width, inverted);
        }
        out->RowDecoded(row, height, flip);
    }
    jpeg_finish_decompress(&info);
    report.Info("(%dx%dx%d) ok\n", int(info.image_width), int(info.image_height),
                int(info.num_components));
    jpeg_destroy_decompress(&info);
    return kImageDecodeOk;
}

}  // namespace jx
