// ETC2 on small pictures of the kinds its blocks find hard (the fixtures the
// tests share: voxel textures of a few colours, dithering, a photo-like
// picture, gradients, cut-outs whose transparent pixels hold unrelated
// colours). Per picture and search: the time of its blocks, one thread, and
// counters PSNR (colour, each pixel's error weighted by its alpha) and
// PSNR_A (alpha). "wide" is CMP_ConvertTexture itself (levels up to 64
// pixels wide get the wide search on every block); "usual" the same blocks
// with the usual search, as wider levels are encoded.
//
// Notes (release build, 8-core machine shared with other builds). Colour
// PSNR in dB: before the fit by alpha and the wider search; now with the
// wide and the usual search; a far wider offline search (every base of both
// subblocks in the ETC1 modes, every colour against each seed for T and H,
// planes in a window of 11 steps per value, every EAC base, table and
// multiplier), as a yardstick.
//
//   picture          before   wide    usual   offline
//   panels           29.73    32.33   32.32   32.39
//   planks           29.20    29.71   29.70   29.90
//   stone            36.55    37.90   37.82   38.09
//   ore              32.76    33.84   33.84   33.84
//   grass_side_rgb   28.84    30.85   30.85   30.85
//   sand             36.01    36.18   36.18   36.21
//   dither_2         34.01    37.59   37.59   37.59
//   dither_4         17.87    20.40   20.40   20.43
//   photo            35.14    35.34   35.33   35.35
//   gradients        46.89    46.89   46.89   47.04
//   grass_side       31.54    35.65   35.65   35.65   (alpha 43.78, 55.68, 53.13, 55.68)
//   dye_violet       20.63    40.04   40.01   40.42
//   gem_red          20.67    36.12   36.12   36.13
//   leaves           28.07    35.98   35.98   35.98
//   sprite           30.26    35.14   35.08   35.15   (alpha 39.47, 42.39, 42.38, 42.61)
//
// Time: the wide search costs 20 to 55 us a block on these pictures (panels
// 590 us for its 16 blocks, dither_4 3.5 ms for 64); the usual search spends
// it only on blocks of high error or of a few colours (photo 101 us for 64
// blocks, gradients 15 us). The 2048x2048 photo-like chain of
// compressonator_bench, one thread, medians of three alternating runs:
// etc2_rgb_ours 193 ms before, 243 ms now (PSNR 41.47 -> 41.49 dB);
// etc2_rgba_ours 345 ms before, 467 ms now (PSNR_A 57.41 -> 57.47 dB; the
// colour now weighted by alpha).
#include "cmp_test_util.h"
#include "etc2_fixtures.h"
#include "jx/cmp/cmp_blocks.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using cmptest::Image;

void fixture(benchmark::State& state, const Image& img, cmp::Etc2Search search)
{
    std::vector<uint8_t> blocks;
    for (auto _ : state) {
        blocks = cmptest::etc2_blocks(img, search);
        benchmark::DoNotOptimize(blocks.data());
    }
    const std::vector<uint8_t> decoded = cmptest::decode(
        img.components == 4 ? cmptest::Codec::etc2_rgba : cmptest::Codec::etc2_rgb, blocks, img.width, img.height);
    state.counters["PSNR"] = cmptest::visible_colour_psnr(img, decoded);
    if (img.components == 4)
        state.counters["PSNR_A"] = cmptest::psnr_channel(img, 3, decoded, 3);
}

const bool registered = [] {
    static const std::vector<cmptest::Fixture> fixtures = cmptest::etc2_fixtures();
    for (const cmptest::Fixture& f : fixtures)
        for (const cmp::Etc2Search search : {cmp::Etc2Search::wide, cmp::Etc2Search::usual})
            benchmark::RegisterBenchmark(
                ("etc2_fixture/" + f.name + (search == cmp::Etc2Search::wide ? "/wide" : "/usual")).c_str(),
                [&f, search](benchmark::State& s) { fixture(s, f.image, search); })
                ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
