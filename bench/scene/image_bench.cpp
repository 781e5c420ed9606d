// image_bench.cpp: decoding a 4096x4096 PNG and JPEG into a jximage, and
// halving and flipping an image of that size; and what a tiny JPEG whose
// frame claims a large picture costs (time and peak memory). Inputs are
// made here.
#include "jx/scene/image.h"
#include "jx/scene/image_codecs_internal.h"
#include "jx/scene/image_target_internal.h"

#include "../bench_peak_memory.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

using namespace jx;

namespace {

using bytes = std::vector<uint8_t>;
constexpr uint32_t kSide = 4096;

// A picture with smooth gradients and a little noise, like a photograph.
bytes make_picture(uint32_t side, uint32_t components) {
    bytes out(uint64_t{side} * side * components);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            noise = noise * 1103515245u + 12345u;
            for (uint32_t k = 0; k < components; ++k) {
                out[(uint64_t{y} * side + x) * components + k] =
                    uint8_t((x * (k + 1) + y * (3 - k)) / 24 + ((noise >> (16 + k)) & 7));
            }
        }
    }
    return out;
}

void png_append(png_structp png, png_bytep data, size_t n) {
    bytes* out = static_cast<bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void png_no_flush(png_structp) {}

bytes encode_png(const bytes& picture, uint32_t side, uint32_t components) {
    bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, png_append, png_no_flush);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, side, side, 8, components == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < side; ++y) {
        png_write_row(png, picture.data() + uint64_t{y} * side * components);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A square JPEG of side x side pixels of 1 (grey) or 3 (RGB) components,
// quality 90, baseline or progressive, Huffman- or arithmetic-coded.
bytes encode_jpeg(const bytes& picture, uint32_t side, uint32_t components = 3, bool progressive = false,
                  bool arithmetic = false) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = side;
    info.image_height = side;
    info.input_components = int(components);
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive) {
        jpeg_simple_progression(&info);
    }
    info.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < side) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.data() + uint64_t{info.next_scanline} * side * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

const bytes& png_file() {
    static const bytes file = encode_png(make_picture(kSide, 4), kSide, 4);
    return file;
}
const bytes& jpeg_file() {
    static const bytes file = encode_jpeg(make_picture(kSide, 3), kSide);
    return file;
}

void decode(benchmark::State& state, const bytes& file,
            int8_t (*decoder)(const uint8_t*, uint64_t, bool, image_codec_target&,
                              const image_codec_report&)) {
    image_codec_report report;
    jximage image;
    for (auto _ : state) {
        jximage_codec_target target(image);
        if (decoder(file.data(), file.size(), state.range(0) != 0, target, report) != 1) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.pixels.Count()));
    state.counters["file_MB"] = double(file.size()) / 1e6;
}

void BM_decode_png_4096_rgba(benchmark::State& state) { decode(state, png_file(), image_decode_png); }
void BM_decode_jpeg_4096_rgb(benchmark::State& state) { decode(state, jpeg_file(), image_decode_jpeg); }

// A flat 16 x 16 progressive JPEG (Huffman or arithmetic coding) whose
// frame header is then made to claim side x side pixels: a few hundred
// bytes that a decoder gathering every scan first would have to expand in
// full.
bytes claiming_jpeg(uint16_t side, uint32_t components, bool arithmetic) {
    bytes out = encode_jpeg(bytes(16 * 16 * components, 128), 16, components, true, arithmetic);
    for (size_t i = 2; i + 9 < out.size(); ++i) {
        if (out[i] == 0xFF && (out[i + 1] == 0xC2 || out[i + 1] == 0xCA)) {
            out[i + 5] = uint8_t(side >> 8);
            out[i + 6] = uint8_t(side);
            out[i + 7] = uint8_t(side >> 8);
            out[i + 8] = uint8_t(side);
            break;
        }
    }
    return out;
}

// Arguments: claimed side, components, arithmetic coding (1) or Huffman.
void BM_decode_jpeg_claim(benchmark::State& state) {
    const bytes file = claiming_jpeg(uint16_t(state.range(0)), uint32_t(state.range(1)), state.range(2) != 0);
    image_codec_report report;  // no sink: the refusals' lines are dropped
    int8_t result = 0;
    const auto decode_once = [&] {
        jximage image;
        jximage_codec_target target(image);
        result = image_decode_jpeg(file.data(), file.size(), true, target, report);
        return true;
    };
    for (auto _ : state) {
        decode_once();
    }
    const jxbench::child_memory memory = jxbench::peak_memory_of(decode_once);
    state.counters["file_bytes"] = double(file.size());
    state.counters["result"] = double(result);
    state.counters["peak_MB"] = memory.peak_mb;
    state.counters["baseline_MB"] = memory.baseline_mb;
}

jximage big_image(uint32_t components) {
    jximage image(kSide, kSide, components, 8, string8("bench"));
    const bytes picture = make_picture(kSide, components);
    std::copy(picture.begin(), picture.end(), image.pixels.Data());
    return image;
}

void BM_resize_to_half_4096(benchmark::State& state) {
    const jximage source = big_image(uint32_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        jximage image = source;
        state.ResumeTiming();
        image.ResizeToHalf();
        benchmark::DoNotOptimize(image.pixels.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.pixels.Count()));
}

void BM_flip_vertical_4096(benchmark::State& state) {
    jximage image = big_image(uint32_t(state.range(0)));
    for (auto _ : state) {
        image.FlipVertical();
        benchmark::DoNotOptimize(image.pixels.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.pixels.Count()));
}

}  // namespace

// Argument: flip (1: top row first, as the programs load).
BENCHMARK(BM_decode_png_4096_rgba)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decode_jpeg_4096_rgb)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
// Refused from the header (20000 and 8192 square; grey 8192 square, whose
// pixels alone fit the allowance of small files but not with the
// coefficients) and decoded within the allowance (grey 4096 square).
BENCHMARK(BM_decode_jpeg_claim)
    ->Args({20000, 3, 1})
    ->Args({20000, 3, 0})
    ->Args({8192, 3, 1})
    ->Args({8192, 1, 1})
    ->Args({4096, 1, 1})
    ->Unit(benchmark::kMillisecond);
// Argument: components.
BENCHMARK(BM_resize_to_half_4096)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_flip_vertical_4096)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
