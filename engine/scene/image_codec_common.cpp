// image_codec_common.cpp: the report lines, size checks and row flip shared
// by the image decoders.
#include "jx/scene/image_codecs_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace jx {

namespace {

// Formats one line (at most 1023 characters, as the log shows no more) and
// hands it to the report's sink.
void emit_line(const image_codec_report& report, bool error, const char* format, va_list args) {
    if (report.emit == nullptr) {
        return;
    }
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    report.emit(report.context, error, text);
}

}  // namespace

void image_codec_report::Info(const char* format, ...) const {
    if (!verbose) {
        return;
    }
    va_list args;
    va_start(args, format);
    emit_line(*this, false, format, args);
    va_end(args);
}

void image_codec_report::Note(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    emit_line(*this, false, format, args);
    va_end(args);
}

void image_codec_report::Error(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    emit_line(*this, true, format, args);
    va_end(args);
}

namespace {

// Bytes any file may decode to, so that small flat images always load.
constexpr uint64_t kAllowance = uint64_t{64} << 20;

}  // namespace

bool image_codec_bytes_justified(uint64_t bytes, uint64_t file_bytes, uint64_t ratio) {
    const unsigned __int128 justified = static_cast<unsigned __int128>(file_bytes) * ratio + kAllowance;
    return bytes <= justified;
}

bool image_codec_size_ok(uint32_t width, uint32_t height, uint32_t components, uint32_t bits,
                         uint64_t file_bytes, uint64_t ratio, uint64_t& bytes) {
    // No single image may pass 4 GiB whatever the data; below that the
    // file has to be able to hold it at the format's best ratio, with 64 MiB
    // allowed to any file so that small flat images always load.
    constexpr uint64_t kAbsoluteLimit = uint64_t{1} << 32;
    if (width == 0 || height == 0 || components == 0 || bits < 8) {
        return false;
    }
    const unsigned __int128 count =
        static_cast<unsigned __int128>(width) * height * components * (bits / 8);
    if (count > kAbsoluteLimit) {
        return false;
    }
    if (!image_codec_bytes_justified(static_cast<uint64_t>(count), file_bytes, ratio)) {
        return false;
    }
    bytes = static_cast<uint64_t>(count);
    return true;
}

void image_codec_flip_rows(uint8_t* pixels, uint32_t height, uint64_t row_bytes) {
    if (height < 2 || row_bytes == 0) {
        return;
    }
    uint8_t* top = pixels;
    uint8_t* bottom = pixels + (height - 1) * row_bytes;
    while (top < bottom) {
        for (uint64_t i = 0; i < row_bytes; ++i) {
            const uint8_t t = top[i];
            top[i] = bottom[i];
            bottom[i] = t;
        }
        top += row_bytes;
        bottom -= row_bytes;
    }
}

}  // namespace jx
