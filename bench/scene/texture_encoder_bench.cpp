// texture_encoder_bench.cpp: the texture encoder on a natural-looking
// 2048x2048 RGB and RGBA image made here (gradients, detail, hard edges,
// grain), full mip chain:
//   - each level format through the engine's level path (compress_level_bc /
//     compress_level_etc2, one thread), megapixels of the whole chain per
//     second and the chain's PSNR against the resized source levels;
//   - libsquish on the same levels (cluster fit for BC1 and BC3's colour,
//     range fit for comparison, and its BC4/BC5), side by side;
//   - the whole compress_texture to a packed ttc (or ttx where the format has
//     no ttc), per format, its levels and block rows on the worker threads;
//   - the RGB image from a PNG file to a packed BC1 ttx: the PNG loaded and
//     the texture made, as one file of a folder job is converted.
#include "jx/scene/texture_encoder.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "../bench_png.h"
#include "jx/reflect/compress_buffer.h"
#include "jx/scene/image_load.h"
#include "jx/foundation/path.h"
#include "jx/scene/resize_image.h"
#include "texture_encoder_test_util.h"
#include "jx/scene/texture_value.h"

using namespace jx;

namespace {

constexpr uint32 kSide = 2048;

struct source_set {
    jximage image;                // the source
    std::vector<jximage> levels;  // the chain, resized from the source
    double pixels = 0;            // pixels of the whole chain
};

// Component counts 1 and 2 take the first channels of the RGB image.
const source_set& sources(uint32 components)
{
    static source_set sets[5];
    source_set& s = sets[components];
    if (s.levels.empty()) {
        const jximage full = encoder_test::natural_image(kSide, kSide, components == 4 ? 4 : 3, 7);
        if (components >= 3) {
            s.image = full;
        } else {
            s.image = jximage(kSide, kSide, components, 8, string8("sub"));
            for (uint64 i = 0; i < uint64(kSide) * kSide; ++i)
                for (uint32 k = 0; k < components; ++k)
                    s.image.pixels[i * components + k] = full.pixels[i * 3 + k];
        }
        std::vector<jxresize_size> sizes;
        for (uint32 w = kSide, h = kSide;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
            sizes.push_back({w, h});
            s.pixels += double(w) * h;
            if (w == 1 && h == 1)
                break;
        }
        s.levels = resize_image_levels(s.image, sizes, kResizeCubic);
    }
    return s;
}

// Compressonator's byte order of one level (the swap compress_texture does).
jximage swapped(const jximage& level)
{
    jximage out = level;
    const uint64 n = uint64(level.width) * level.height;
    for (uint64 i = 0; i < n; ++i) {
        uint8* p = out.pixels.Data() + i * level.components;
        if (level.components == 3)
            std::swap(p[0], p[2]);
        else if (level.components == 2)
            std::swap(p[0], p[1]);
    }
    return out;
}

// PSNR of the chain: every level decoded and compared over `channels`.
double chain_psnr(const source_set& s, const std::vector<std::vector<uint8>>& encoded, uint32 type,
                  uint32 channels)
{
    double squared = 0.0, samples = 0.0;
    for (size_t i = 0; i < s.levels.size(); ++i) {
        const jximage& level = s.levels[i];
        const std::vector<uint8_t> rgba = encoder_test::decode_level(type, level.width, level.height,
                                                                     encoded[i].data());
        const uint64 n = uint64(level.width) * level.height;
        for (uint64 p = 0; p < n; ++p)
            for (uint32 k = 0; k < channels; ++k) {
                const double d = double(level.pixels[p * level.components + k]) - double(rgba[p * 4 + k]);
                squared += d * d;
            }
        samples += double(n) * channels;
    }
    return 10.0 * std::log10(255.0 * 255.0 / std::max(squared / samples, 1e-9));
}

void report(benchmark::State& state, const source_set& s, double psnr)
{
    state.counters["MP/s"] = benchmark::Counter(s.pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["PSNR"] = psnr;
}

// The engine's level path: format selector a, components, type, channels compared.
void BM_level_engine(benchmark::State& state, uint32 a, uint32 components, uint32 type, uint32 channels)
{
    const source_set& s = sources(components);
    std::vector<jximage> input;
    for (const jximage& level : s.levels)
        input.push_back(swapped(level));
    std::vector<std::vector<uint8>> encoded(input.size());
    for (auto _ : state) {
        for (size_t i = 0; i < input.size(); ++i) {
            jxtexture_level_data out;
            uint32 got = 0;
            const bool ok = a == kFormatEtc2 ? compress_level_etc2(input[i], components, out, got)
                                             : compress_level_bc(input[i], components, a, out, got);
            if (!ok || got != type) {
                state.SkipWithError("level compression failed");
                return;
            }
            encoded[i].assign(out.bytes.begin(), out.bytes.end());
        }
    }
    report(state, s, chain_psnr(s, encoded, type, channels));
}

// libsquish on the same levels (RGBA input, R = component 0).
void BM_level_squish(benchmark::State& state, uint32 components, int flags, uint32 type, uint32 channels)
{
    const source_set& s = sources(components);
    std::vector<std::vector<uint8>> rgba(s.levels.size());
    for (size_t i = 0; i < s.levels.size(); ++i) {
        const jximage& level = s.levels[i];
        const uint64 n = uint64(level.width) * level.height;
        rgba[i].assign(n * 4, 0);
        for (uint64 p = 0; p < n; ++p) {
            for (uint32 k = 0; k < components; ++k)
                rgba[i][p * 4 + k] = level.pixels[p * components + k];
            if (components < 4)
                rgba[i][p * 4 + 3] = 255;
        }
    }
    std::vector<std::vector<uint8>> encoded(s.levels.size());
    for (auto _ : state)
        for (size_t i = 0; i < s.levels.size(); ++i) {
            const int w = int(s.levels[i].width), h = int(s.levels[i].height);
            encoded[i].assign(size_t(squish::GetStorageRequirements(w, h, flags)), 0);
            squish::CompressImage(rgba[i].data(), w, h, encoded[i].data(), flags);
        }
    report(state, s, chain_psnr(s, encoded, type, channels));
}

// The whole compress_texture of the source into a packed file.
void BM_compress_texture(benchmark::State& state, uint32 a, uint32 components, uint32 side)
{
    const source_set& s = sources(components);
    const jximage image = side == kSide ? s.image : resize_image(s.image, side, side, kResizeCubic);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("jxbench-texture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string out = (folder / "bench.ttx").string();
    const jxpath path(jxstring_view(out.data(), out.size()));
    uint32 errors = 0;
    for (auto _ : state)
        if (compress_texture_image(image, path, a, 0, 0, 1, 1, &errors, false) != 1) {
            state.SkipWithError("compress_texture failed");
            break;
        }
    uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        bytes += entry.file_size();
    std::filesystem::remove_all(folder);
    state.counters["MP/s"] = benchmark::Counter(double(side) * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_bytes"] = double(bytes);
}

// A 2048x2048 RGB PNG (zlib's default level) loaded and made into a packed
// BC1 ttx with its mip chain.
void BM_png_to_bc1_ttx(benchmark::State& state)
{
    const source_set& s = sources(3);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("jxbench-png-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string png = (folder / "source.png").string();
    const std::string out = (folder / "source.ttx").string();
    if (!jxbench::write_png_rgb(png, s.image.pixels.Data(), kSide, kSide)) {
        state.SkipWithError("cannot write the source PNG");
        std::filesystem::remove_all(folder);
        return;
    }
    const jxpath in_path(jxstring_view(png.data(), png.size()));
    const jxpath out_path(jxstring_view(out.data(), out.size()));
    uint32 errors = 0;
    for (auto _ : state) {
        const jximage image = jximage_load(in_path, true, false);
        if (!image.IsValid() || compress_texture_image(image, out_path, kFormatBc, 0, 0, 1, 1, &errors, false) != 1) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Where compress_texture's time goes: the chain resized from the whole
// source (every level below the source's size, in one pass), and the packing
// of a BC1 chain's payload.
void BM_resize_chain(benchmark::State& state, uint32 components)
{
    const source_set& s = sources(components);
    std::vector<jxresize_size> sizes;
    for (size_t i = 1; i < s.levels.size(); ++i)
        sizes.push_back({s.levels[i].width, s.levels[i].height});
    for (auto _ : state)
        benchmark::DoNotOptimize(resize_image_levels(s.image, sizes, kResizeCubic).data());
    state.counters["MP/s"] = benchmark::Counter(s.pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_pack_bc1_payload(benchmark::State& state)
{
    const source_set& s = sources(3);
    jxtexture_level_data payload;
    uint32 type = 0;
    for (const jximage& level : s.levels)
        compress_level_bc(swapped(level), 3, kFormatBc, payload, type);
    jxlist<uint8> packed;
    for (auto _ : state)
        benchmark::DoNotOptimize(jxcompress_buffer(payload.bytes, packed, kCompressMethodLzham, 3,
                                                   kCompressDictionaryLog2));
    state.counters["MB/s"] = benchmark::Counter(double(payload.bytes.Count()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ratio"] = double(packed.Count()) / double(payload.bytes.Count());
}

BENCHMARK_CAPTURE(BM_resize_chain, rgb, 3u)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_pack_bc1_payload)->Unit(benchmark::kMillisecond)->Iterations(1);

using squish::kBc4;
using squish::kBc5;
using squish::kColourClusterFit;
using squish::kColourRangeFit;
using squish::kDxt1;
using squish::kDxt5;

//                                         name                     a  comps type channels
BENCHMARK_CAPTURE(BM_level_engine, bc1_rgb, 1u, 3u, 10u, 3u)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_level_squish, bc1_rgb_squish_cluster, 3u, kDxt1 | kColourClusterFit, 10u, 3u)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_level_squish, bc1_rgb_squish_range, 3u, kDxt1 | kColourRangeFit, 10u, 3u)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_level_engine, bc3_rgba, 1u, 4u, 12u, 4u)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_level_engine, bc3_rgba_colour, 1u, 4u, 12u, 3u)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_level_squish, bc3_rgba_colour_squish_cluster, 4u, kDxt5 | kColourClusterFit, 12u, 3u)
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_level_engine, bc4_r, 1u, 1u, 14u, 1u)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_level_squish, bc4_r_squish, 1u, kBc4, 14u, 1u)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_level_engine, bc5_rg, 3u, 2u, 15u, 2u)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_level_squish, bc5_rg_squish, 2u, kBc5, 15u, 2u)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_level_engine, etc2_rgb, 5u, 3u, 21u, 3u)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_level_engine, etc2_rgba, 5u, 4u, 22u, 4u)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_level_engine, etc2_rgba_colour, 5u, 4u, 22u, 3u)->Unit(benchmark::kMillisecond)->Iterations(3);

//                                                 name                 a  comps side
BENCHMARK_CAPTURE(BM_compress_texture, ttx_bc1_rgb, 1u, 3u, kSide)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_compress_texture, ttc_bc1_rgb, 8u, 3u, kSide)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_compress_texture, ttc_bc3_rgba, 8u, 4u, kSide)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_compress_texture, ttc_bc4_r, 8u, 1u, kSide)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_compress_texture, ttx_bc5_rg, 3u, 2u, kSide)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_compress_texture, ttc_etc2_rgb, 9u, 3u, kSide)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_compress_texture, ttc_etc2_rgba, 9u, 4u, kSide)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_compress_texture, ttx_raw_rgba, 0u, 4u, kSide)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_png_to_bc1_ttx)->Unit(benchmark::kMillisecond)->Iterations(2);
// The Basis encoder program takes seconds per texture: 1024x1024 keeps the run short.
BENCHMARK_CAPTURE(BM_compress_texture, ttc_basis_rgba_1024, 7u, 4u, 1024u)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();  // the work is in the child process

}  // namespace
