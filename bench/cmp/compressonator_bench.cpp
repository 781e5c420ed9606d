// Block compression speed and quality, one thread: our encoders behind
// CMP_ConvertTexture next to libsquish on the same natural-looking 2048x2048
// image and its full mip chain. Counters: MP/s (megapixels of all levels per
// second) and PSNR in dB of the decoded chain against its source (colour
// channels together; alpha apart as PSNR_A). And the 16x16 pixel-art tiles of
// the tests with their 8x8 and 4x4 levels, each level a texture of its own
// (every block fitted thoroughly): tiles/s and the colour PSNR of all levels.
//
// Notes (8-core machine shared with other builds, release build, medians of
// three). The second BC1 fit (the cluster fit on blocks of few colours where
// the first fit leaves a large error, polishing on others; both on every
// block of a texture up to 64 pixels wide) took
//   bc1_ours         123-124 ms, 42.22 dB   ->  135-138 ms, 42.23 dB
//   bc3_ours         144-146 ms, 41.91 dB   ->  159-160 ms, 41.92 dB
//   bc1_tiles_ours   129k tiles/s, 27.43 dB ->  16-18k tiles/s, 27.80 dB
//   bc3_tiles_ours   154k tiles/s, 27.41 dB ->  22k tiles/s, 28.19 dB
// (libsquish's cluster fit on the tiles: 8.3k tiles/s, 27.40 dB). The tiles'
// time goes mostly to their 8x8 and 4x4 levels, whose averaged pixels make
// blocks of 16 colours and the full 969 splits of the cluster fit.
#include "cmp_fixtures.h"
#include "cmp_test_util.h"
#include "jx/cmp/compressonator.h"
#include "natural_image.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using cmptest::Codec;
using cmptest::Image;
using cmpbench::make_natural;

// Box-filtered mip chain down to 1x1.
std::vector<Image> mip_chain(const Image& top)
{
    std::vector<Image> chain{top};
    while (chain.back().width > 1 || chain.back().height > 1) {
        const Image& s = chain.back();
        Image d{std::max(1u, s.width / 2), std::max(1u, s.height / 2), s.components, {}};
        d.pixels.resize(size_t(d.width) * d.height * d.components);
        for (uint32_t y = 0; y < d.height; ++y)
            for (uint32_t x = 0; x < d.width; ++x)
                for (uint32_t k = 0; k < s.components; ++k) {
                    const uint32_t x0 = std::min(2 * x, s.width - 1), x1 = std::min(2 * x + 1, s.width - 1);
                    const uint32_t y0 = std::min(2 * y, s.height - 1), y1 = std::min(2 * y + 1, s.height - 1);
                    const int sum = s.at(x0, y0, k) + s.at(x1, y0, k) + s.at(x0, y1, k) + s.at(x1, y1, k);
                    d.pixels[(size_t(y) * d.width + x) * d.components + k] = uint8_t((sum + 2) / 4);
                }
        chain.push_back(std::move(d));
    }
    return chain;
}

const std::vector<Image>& chain(uint32_t components)
{
    static std::vector<Image> chains[5];
    if (chains[components].empty())
        chains[components] = mip_chain(make_natural(2048, components));
    return chains[components];
}

// An encoder: prepare(level) makes its input once (outside the timing),
// encode(input, level, out) compresses into a buffer of the level's size.
struct Encoder {
    std::function<std::vector<uint8_t>(const Image&)> prepare;
    std::function<void(std::vector<uint8_t>&, const Image&, std::vector<uint8_t>&)> encode;
};

// Times the encoder over the chain, then measures the decoded chain's PSNR
// over image channels [first, first + count) and, with alpha, channel 3.
void run(benchmark::State& state, uint32_t components, Codec codec, const Encoder& encoder, uint32_t first,
         uint32_t count, bool alpha)
{
    const std::vector<Image>& levels = chain(components);
    double pixels = 0;
    std::vector<std::vector<uint8_t>> in(levels.size()), out(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        const Image& l = levels[i];
        pixels += double(l.width) * l.height;
        in[i] = encoder.prepare(l);
        out[i].assign(size_t((l.width + 3) / 4) * ((l.height + 3) / 4) * cmptest::block_bytes(codec), 0);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < levels.size(); ++i)
            encoder.encode(in[i], levels[i], out[i]);
        benchmark::DoNotOptimize(out.data());
    }
    double sse = 0, samples = 0, sse_a = 0, samples_a = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const Image& l = levels[i];
        const std::vector<uint8_t> decoded = cmptest::decode(codec, out[i], l.width, l.height);
        for (size_t p = 0; p < size_t(l.width) * l.height; ++p) {
            for (uint32_t k = first; k < first + count; ++k) {
                const double d = double(l.pixels[p * l.components + k]) - double(decoded[p * 4 + k]);
                sse += d * d;
            }
            if (alpha) {
                const double d = double(l.pixels[p * l.components + 3]) - double(decoded[p * 4 + 3]);
                sse_a += d * d;
            }
        }
        samples += double(l.width) * l.height * count;
        samples_a += double(l.width) * l.height;
    }
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["PSNR"] = 10.0 * std::log10(255.0 * 255.0 / (sse / samples));
    if (alpha)
        state.counters["PSNR_A"] = 10.0 * std::log10(255.0 * 255.0 / (sse_a / samples_a));
}

// Ours, through the interface, on levels swapped as the texture encoder does.
Encoder ours(CMP_FORMAT src_format, CMP_FORMAT dst_format)
{
    return {[](const Image& l) { return cmptest::swapped_for_compressor(l); },
            [src_format, dst_format](std::vector<uint8_t>& in, const Image& l, std::vector<uint8_t>& out) {
                CMP_Texture src;
                src.dwSize = sizeof(src);
                src.dwWidth = l.width;
                src.dwHeight = l.height;
                src.dwPitch = l.width * l.components;
                src.format = src_format;
                src.dwDataSize = CMP_CalculateBufferSize(&src);
                src.pData = in.data();
                CMP_Texture dst;
                dst.dwSize = sizeof(dst);
                dst.dwWidth = l.width;
                dst.dwHeight = l.height;
                dst.format = dst_format;
                dst.dwDataSize = CMP_CalculateBufferSize(&dst);
                dst.pData = out.data();
                CMP_CompressOptions options;
                options.dwSize = sizeof(options);
                options.fquality = 1.0f;
                options.dwnumThreads = 1;
                options.bDisableMultiThreading = true;
                if (CMP_ConvertTexture(&src, &dst, &options, nullptr) != CMP_OK)
                    std::abort();
            }};
}

// libsquish block by block (its whole-image call may spread over threads).
Encoder squish_encoder(int flags)
{
    return {[](const Image& l) { return cmptest::to_rgba(l); },
            [flags](std::vector<uint8_t>& in, const Image& l, std::vector<uint8_t>& out) {
                const int bytes = (flags & (squish::kDxt1 | squish::kBc4)) != 0 ? 8 : 16;
                uint8_t block[64];
                uint8_t* o = out.data();
                for (uint32_t by = 0; by < (l.height + 3) / 4; ++by)
                    for (uint32_t bx = 0; bx < (l.width + 3) / 4; ++bx) {
                        int mask = 0;
                        for (uint32_t y = 0; y < 4; ++y)
                            for (uint32_t x = 0; x < 4; ++x) {
                                const uint32_t px = bx * 4 + x, py = by * 4 + y;
                                if (px < l.width && py < l.height) {
                                    std::copy_n(in.data() + (size_t(py) * l.width + px) * 4, 4, block + 4 * (4 * y + x));
                                    mask |= 1 << (4 * y + x);
                                }
                            }
                        squish::CompressMasked(block, mask, o, flags);
                        o += bytes;
                    }
            }};
}

void bc1_ours(benchmark::State& s) { run(s, 3, Codec::bc1, ours(CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1), 0, 3, false); }
void bc1_squish_cluster(benchmark::State& s)
{
    run(s, 3, Codec::bc1, squish_encoder(squish::kDxt1 | squish::kColourClusterFit), 0, 3, false);
}
void bc1_squish_range(benchmark::State& s)
{
    run(s, 3, Codec::bc1, squish_encoder(squish::kDxt1 | squish::kColourRangeFit), 0, 3, false);
}
void bc3_ours(benchmark::State& s) { run(s, 4, Codec::bc3, ours(CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5), 0, 3, true); }
void bc3_squish_cluster(benchmark::State& s)
{
    run(s, 4, Codec::bc3, squish_encoder(squish::kDxt5 | squish::kColourClusterFit), 0, 3, true);
}
void bc4_ours(benchmark::State& s) { run(s, 1, Codec::bc4, ours(CMP_FORMAT_R_8, CMP_FORMAT_BC4), 0, 1, false); }
void bc4_squish(benchmark::State& s) { run(s, 1, Codec::bc4, squish_encoder(squish::kBc4), 0, 1, false); }
void bc5_ours(benchmark::State& s) { run(s, 2, Codec::bc5, ours(CMP_FORMAT_RG_8, CMP_FORMAT_BC5), 0, 2, false); }
void bc5_squish(benchmark::State& s) { run(s, 2, Codec::bc5, squish_encoder(squish::kBc5), 0, 2, false); }
void etc2_rgb_ours(benchmark::State& s)
{
    run(s, 3, Codec::etc2_rgb, ours(CMP_FORMAT_RGB_888, CMP_FORMAT_ETC2_RGB), 0, 3, false);
}
void etc2_rgba_ours(benchmark::State& s)
{
    run(s, 4, Codec::etc2_rgba, ours(CMP_FORMAT_RGBA_8888, CMP_FORMAT_ETC2_RGBA), 0, 3, true);
}

// The tiles (opaque ones for BC1) and their 8x8 and 4x4 levels.
const std::vector<std::vector<Image>>& tile_levels(bool with_alpha)
{
    static std::vector<std::vector<Image>> sets[2];
    std::vector<std::vector<Image>>& set = sets[with_alpha];
    if (set.empty())
        for (const cmpfix::Fixture& f : cmpfix::pixel_art()) {
            if (f.alpha && !with_alpha)
                continue;
            std::vector<Image> levels{with_alpha ? f.image : cmpfix::rgb_of(f.image)};
            levels.push_back(cmpfix::half(levels.back()));
            levels.push_back(cmpfix::half(levels.back()));
            set.push_back(levels);
        }
    return set;
}

// Times the encoder over every level of every tile; PSNR over all their
// colour samples, each weighted by its alpha when there is one.
void run_tiles(benchmark::State& state, bool with_alpha, Codec codec, const Encoder& encoder)
{
    const std::vector<std::vector<Image>>& tiles = tile_levels(with_alpha);
    std::vector<std::vector<uint8_t>> in, out;
    std::vector<const Image*> levels;
    for (const std::vector<Image>& tile : tiles)
        for (const Image& l : tile) {
            levels.push_back(&l);
            in.push_back(encoder.prepare(l));
            out.emplace_back(size_t((l.width + 3) / 4) * ((l.height + 3) / 4) * cmptest::block_bytes(codec), 0);
        }
    for (auto _ : state) {
        for (size_t i = 0; i < levels.size(); ++i)
            encoder.encode(in[i], *levels[i], out[i]);
        benchmark::DoNotOptimize(out.data());
    }
    double sse = 0, samples = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const Image& l = *levels[i];
        const std::vector<uint8_t> decoded = cmptest::decode(codec, out[i], l.width, l.height);
        for (size_t p = 0; p < size_t(l.width) * l.height; ++p) {
            const double w = with_alpha ? l.pixels[p * 4 + 3] / 255.0 : 1.0;
            for (uint32_t k = 0; k < 3; ++k) {
                const double d = double(l.pixels[p * l.components + k]) - double(decoded[p * 4 + k]);
                sse += w * d * d;
            }
            samples += 3 * w;
        }
    }
    state.counters["tiles/s"] = benchmark::Counter(double(tiles.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["PSNR"] = 10.0 * std::log10(255.0 * 255.0 / (sse / samples));
}

void bc1_tiles_ours(benchmark::State& s) { run_tiles(s, false, Codec::bc1, ours(CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1)); }
void bc1_tiles_squish_cluster(benchmark::State& s)
{
    run_tiles(s, false, Codec::bc1, squish_encoder(squish::kDxt1 | squish::kColourClusterFit));
}
void bc3_tiles_ours(benchmark::State& s) { run_tiles(s, true, Codec::bc3, ours(CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5)); }

BENCHMARK(bc1_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(bc1_squish_cluster)->Unit(benchmark::kMillisecond);
BENCHMARK(bc1_squish_range)->Unit(benchmark::kMillisecond);
BENCHMARK(bc3_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(bc3_squish_cluster)->Unit(benchmark::kMillisecond);
BENCHMARK(bc4_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(bc4_squish)->Unit(benchmark::kMillisecond);
BENCHMARK(bc5_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(bc5_squish)->Unit(benchmark::kMillisecond);
BENCHMARK(etc2_rgb_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(etc2_rgba_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(bc1_tiles_ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(bc1_tiles_squish_cluster)->Unit(benchmark::kMicrosecond);
BENCHMARK(bc3_tiles_ours)->Unit(benchmark::kMicrosecond);

}  // namespace
