// resize_image_bench.cpp: a 2048x2048 image (RGB and RGBA, natural-looking,
// made here) resized to its whole mip chain, every level from the source as
// the texture encoder does:
//   - the engine's resize_image_levels;
//   - CImg itself, the way the engine used to resize (the source as float
//     planes once, then get_resize per level, cubic);
//   - "vs_cimg": both in one run, reporting each one's time, the speed-up
//     and whether every level came out byte for byte the same.
#include "jx/scene/resize_image.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#define cimg_display 0
#define cimg_verbosity 0
#include <CImg.h>

#include "texture_encoder_test_util.h"

using namespace jx;

namespace {

constexpr uint32 kSide = 2048;

const jximage& source(uint32 components)
{
    static jximage images[5];
    if (!images[components].IsValid())
        images[components] = encoder_test::natural_image(kSide, kSide, components, 7);
    return images[components];
}

std::vector<jxresize_size> chain_sizes()
{
    std::vector<jxresize_size> sizes;
    for (uint32 w = kSide, h = kSide;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        sizes.push_back({w, h});
        if (w == 1 && h == 1)
            break;
    }
    return sizes;
}

double chain_pixels()
{
    double n = 0;
    for (const jxresize_size& s : chain_sizes())
        n += double(s.width) * s.height;
    return n;
}

// CImg's chain: the level 0 copy, then every smaller level resized from the
// float planes of the source.
std::vector<jximage> cimg_chain(const jximage& image)
{
    const uint32 c = image.components;
    cimg_library::CImg<float> planes(image.width, image.height, 1, c);
    const uint64 n = uint64(image.width) * image.height;
    for (uint32 k = 0; k < c; ++k) {
        float* plane = planes.data(0, 0, 0, k);
        const uint8* p = image.pixels.Data() + k;
        for (uint64 i = 0; i < n; ++i, p += c)
            plane[i] = *p * (1.0f / 255.0f);
    }
    std::vector<jximage> levels;
    for (const jxresize_size& s : chain_sizes()) {
        if (s.width == image.width && s.height == image.height) {
            levels.push_back(image);
            continue;
        }
        const cimg_library::CImg<float> r = planes.get_resize(int(s.width), int(s.height), 1, int(c), 5, 0);
        jximage level(s.width, s.height, c, 8, string8("img"));
        const uint64 m = uint64(s.width) * s.height;
        for (uint32 k = 0; k < c; ++k) {
            const float* plane = r.data(0, 0, 0, k);
            uint8* q = level.pixels.Data() + k;
            for (uint64 i = 0; i < m; ++i, q += c) {
                const float v = plane[i] * 255.0f;
                *q = v >= 255.0f ? 255 : v > 0.0f ? uint8(v) : 0;
            }
        }
        levels.push_back(std::move(level));
    }
    return levels;
}

void BM_mip_chain_engine(benchmark::State& state, uint32 components)
{
    const jximage& image = source(components);
    const std::vector<jxresize_size> sizes = chain_sizes();
    for (auto _ : state)
        benchmark::DoNotOptimize(resize_image_levels(image, sizes, kResizeCubic).data());
    state.counters["MP/s"] = benchmark::Counter(chain_pixels() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_mip_chain_cimg(benchmark::State& state, uint32 components)
{
    const jximage& image = source(components);
    for (auto _ : state)
        benchmark::DoNotOptimize(cimg_chain(image).data());
    state.counters["MP/s"] = benchmark::Counter(chain_pixels() / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Both in turn on every iteration: the ratio comes from one run on one load.
void BM_mip_chain_vs_cimg(benchmark::State& state, uint32 components)
{
    using clock = std::chrono::steady_clock;
    const jximage& image = source(components);
    const std::vector<jxresize_size> sizes = chain_sizes();
    double engine_s = 0, cimg_s = 0;
    bool identical = true;
    for (auto _ : state) {
        const auto t0 = clock::now();
        const std::vector<jximage> ours = resize_image_levels(image, sizes, kResizeCubic);
        const auto t1 = clock::now();
        const std::vector<jximage> theirs = cimg_chain(image);
        const auto t2 = clock::now();
        engine_s += std::chrono::duration<double>(t1 - t0).count();
        cimg_s += std::chrono::duration<double>(t2 - t1).count();
        for (size_t i = 0; i < ours.size(); ++i)
            identical = identical && ours[i].pixels.Count() == theirs[i].pixels.Count() &&
                        std::equal(ours[i].pixels.begin(), ours[i].pixels.end(), theirs[i].pixels.begin());
    }
    if (!identical)
        state.SkipWithError("levels differ from CImg's");
    const double n = double(state.iterations());
    state.counters["engine_ms"] = engine_s / n * 1e3;
    state.counters["cimg_ms"] = cimg_s / n * 1e3;
    state.counters["speedup"] = cimg_s / engine_s;
    state.counters["identical"] = identical ? 1 : 0;
}

BENCHMARK_CAPTURE(BM_mip_chain_engine, rgb, 3u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_mip_chain_engine, rgba, 4u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_mip_chain_cimg, rgb, 3u)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_mip_chain_vs_cimg, rgb, 3u)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_mip_chain_vs_cimg, rgba, 4u)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
