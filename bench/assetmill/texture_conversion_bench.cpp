// Texture conversion of a folder's worth of images: 64 natural-looking
// 1024x1024 RGB PNGs converted with the default texture setting (BC1 ttx
// with a full mip chain, compressed file) through convert_texture, one image
// at a time and as many at once as there are hardware threads, as the folder
// job's image phase does (in both, the work inside each image on the worker
// threads). Reported as images per second ("items_per_second").
// Notes (8-core machine, best of two sessions): all threads 1.37 s before
// the worker threads (8 threads of their own, each image on one thread),
// 1.21 s after; one image at a time 6.98 s before, 6.00 s after.
// Peak memory of converting one large RGB PNG the same way (4096x4096 and
// 8192x8192), and into uncompressed levels in a packed file ("raw" 1: RGBA
// levels, 4/3 of the image's size again), measured in a child process: its
// peak resident size beside the image's decoded 8-bit size
// ("peak_over_decoded"; "baseline_MB" is what the child held before the
// conversion started). Goal for the uncompressed levels: at most 3 times the
// decoded image. Notes (8192x8192, release build, the whole program on such
// a file, /usr/bin/time): before, the packed file was made from a copy of the
// payload beside the image and the whole packed stream, 1.22 GB (unpacked
// 0.92 GB); now the payload is packed and written as it is read, the raw
// levels are made after the decoding (the levels below first) and the image
// is given back before the file is written: 0.57 GB, packed or not, the same
// bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_folder.h"
#include "../bench_landscape.h"
#include "../bench_peak_memory.h"
#include "../bench_png.h"
#include "jx/foundation/parallel_for.h"
#include "jx/platform/platform_system.h"
#include "texture/texture_conversion.h"

using namespace jx;

namespace {

constexpr uint32_t kImages = 64;
constexpr uint32_t kSide = 1024;
// Distinct base pictures; the others are shifted copies of them.
constexpr uint32_t kBasePictures = 4;

// The source folder, made once per process.
struct source_folder {
    jxbench::temporary_folder folder{"assetmill-bench-"};
    std::vector<jxpath> inputs;
    std::vector<jxpath> outputs;

    source_folder()
    {
        const std::filesystem::path& root = folder.path;
        std::filesystem::create_directory(root / "out");
        std::vector<std::vector<uint8_t>> bases;
        for (uint32_t b = 0; b < kBasePictures; ++b)
            bases.push_back(jxbench::make_landscape(kSide, b));
        for (uint32_t i = 0; i < kImages; ++i) {
            // Rows rolled by a different amount for each copy.
            const std::vector<uint8_t>& base = bases[i % kBasePictures];
            std::vector<uint8_t> rolled(base.size());
            const size_t shift = size_t((i * 37) % kSide) * kSide * 3;
            std::copy(base.begin() + shift, base.end(), rolled.begin());
            std::copy(base.begin(), base.begin() + shift, rolled.end() - shift);
            const std::string name = "image_" + std::to_string(i);
            const std::string in = (root / (name + ".png")).string();
            const std::string out = (root / "out" / (name + ".ttx")).string();
            jxbench::write_png_rgb(in, rolled.data(), kSide, kSide);
            inputs.push_back(jxpath::FromUtf8(in.data(), in.size()));
            outputs.push_back(jxpath::FromUtf8(out.data(), out.size()));
        }
    }
};

source_folder& sources()
{
    static source_folder folder;
    return folder;
}

void convert_folder_images(benchmark::State& state)
{
    source_folder& folder = sources();
    const uint32 threads = uint32(state.range(0));
    // The default setting, whose empty type the configuration check makes "ttx_dxt".
    jx_config_texture_settings dxt;
    dxt.type = string8u("ttx_dxt");
    std::atomic<uint32> errors{0};
    std::atomic<uint32> written{0};
    for (auto _ : state) {
        jxsysthread_parallel_for::DoWork(kImages, threads, [&](uint64 i) {
            convert_texture(folder.inputs[i], folder.outputs[i], dxt, false, &errors, &written);
        });
    }
    if (errors.load() != 0)
        state.SkipWithError("conversion errors");
    state.SetItemsProcessed(int64_t(state.iterations()) * kImages);
    state.counters["threads"] = threads;
}

void peak_memory_one_image(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    const bool raw = state.range(1) != 0;
    const jxbench::temporary_folder folder("assetmill-peak-");
    const std::string in = (folder.path / "big.png").string(), out = (folder.path / "big.ttx").string();
    {
        // The natural picture tiled, each tile's rows rolled differently.
        const std::vector<uint8_t> tile = jxbench::make_landscape(kSide, 1);
        std::vector<uint8_t> rgb(size_t(side) * side * 3);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t tx = 0; tx < side / kSide; ++tx) {
                const uint32_t ty = (y + tx * 131 + (y / kSide) * 37) % kSide;
                std::copy_n(tile.begin() + size_t(ty) * kSide * 3, size_t(kSide) * 3,
                            rgb.begin() + (size_t(y) * side + size_t(tx) * kSide) * 3);
            }
        jxbench::write_png_rgb(in, rgb.data(), side, side, 1);
    }
    jxbench::child_memory memory;
    for (auto _ : state) {
        memory = jxbench::peak_memory_of([&] {
            jx_config_texture_settings setting;
            setting.type = string8u("ttx_dxt");
            setting.compressed = !raw;
            setting.compress_file = true;
            std::atomic<uint32> errors{0}, written{0};
            convert_texture(jxpath::FromUtf8(in.data(), in.size()), jxpath::FromUtf8(out.data(), out.size()),
                            setting, false, &errors, &written);
            return errors.load() == 0 && written.load() == 1;
        });
        if (!memory.ok) {
            state.SkipWithError("the conversion failed");
            break;
        }
    }
    const double peak_mb = memory.peak_mb, baseline_mb = memory.baseline_mb;
    const double decoded_mb = double(side) * side * 3 / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peak_mb;
    state.counters["baseline_MB"] = baseline_mb;
    state.counters["decoded_MB"] = decoded_mb;
    state.counters["peak_over_decoded"] = peak_mb / decoded_mb;
}

void thread_counts(benchmark::internal::Benchmark* b)
{
    b->Arg(1);
    const uint32_t all = jxplatform::hardware_concurrency();
    if (all > 1)
        b->Arg(all);
}

BENCHMARK(convert_folder_images)->Apply(thread_counts)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
//                                     side  raw
BENCHMARK(peak_memory_one_image)->Args({4096, 0})->Args({8192, 0})->Args({8192, 1})->ArgNames({"side", "raw"})
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
