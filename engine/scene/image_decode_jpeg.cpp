// image_decode_jpeg.cpp: JPEG through libjpeg (6b interface), read from
// memory. libjpeg's standard error manager would end the process on a fatal
// error; ours jumps back here, and warnings that mean the data is cut short
// or corrupt fail the load the same way.
#include "image_codecs_internal.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

namespace {

// A sequential scan spends at least two bits on each 8x8 block; with chroma
// subsampling that is at most 512 output bytes per file byte. Progressive
// files can do better, which the allowance of image_codec_size_ok covers for
// small images.
constexpr uint64_t kJpegRatio = 1024;

struct jpeg_context {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    const image_codec_report* report = nullptr;
};

[[noreturn]] void on_error_exit(j_common_ptr info) {
    jpeg_context* context = reinterpret_cast<jpeg_context*>(info->err);
    info->err->format_message(info, context->message);
    std::longjmp(context->jump, 1);
}

// Corrupt or missing data ends the load; other warnings (extra bytes between
// markers, unknown versions) are only reported.
void on_emit_message(j_common_ptr info, int level) {
    if (level >= 0) {
        return;  // trace messages
    }
    jpeg_context* context = reinterpret_cast<jpeg_context*>(info->err);
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        on_error_exit(info);
    default: {
        char text[JMSG_LENGTH_MAX];
        info->err->format_message(info, text);
        context->report->Info("(jpeg warning: %s) ", text);
        info->err->num_warnings++;
    }
    }
}

void on_output_message(j_common_ptr) {}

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
    info.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&info);

    const uint32_t width = info.output_width;
    const uint32_t height = info.output_height;
    const uint32_t components = static_cast<uint32_t>(info.output_components);
    uint64_t bytes = 0;
    uint8_t* pixels = nullptr;
    if (components >= 1 && components <= 4 &&
        image_codec_size_ok(width, height, components, 8, size, kJpegRatio, bytes)) {
        pixels = out->Create(width, height, components, 8);
    }
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&info);
        out->Clear();
        report.Error("(loading jpg '%s'= size %ux%ux%u too large for its data)\n", path,
                     unsigned(width), unsigned(height), unsigned(components));
        return -3;
    }
    const uint64_t row_bytes = uint64_t{width} * components;
    while (info.output_scanline < height) {
        const uint32_t row = info.output_scanline;
        JSAMPROW target_row = pixels + (flip ? row : height - 1 - row) * row_bytes;
        if (jpeg_read_scanlines(&info, &target_row, 1) != 1) {
            std::snprintf(context.message, sizeof(context.message), "no data for row %u", row);
            std::longjmp(context.jump, 1);
        }
    }
    jpeg_finish_decompress(&info);
    report.Info("(%dx%dx%d) ok\n", int(info.image_width), int(info.image_height),
                int(info.num_components));
    jpeg_destroy_decompress(&info);
    return kImageDecodeOk;
}
