// Transcoding speed of ETC1S .basis files per output format. The input is a
// shared test vector (256x128 with alpha, 9 levels): making .basis files
// needs the external encoder, which a benchmark should not depend on.
#include "jx/basisu/basisu_transcoder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using basist::transcoder_texture_format;
using bytes = std::vector<uint8_t>;

bytes read_case(const char* name) {
    std::ifstream in(std::string(JX_TEST_DATA_DIR) + "/basis/" + name + ".basis", std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Level 0 of the file in one format; reports pixels per second.
void transcode_level0(benchmark::State& state, transcoder_texture_format fmt) {
    basist::basisu_transcoder_init();
    const bytes file = read_case("smooth256x128a");
    const uint32_t size = uint32_t(file.size());
    basist::basisu_transcoder t;
    uint32_t w = 0, h = 0, blocks = 0;
    if (!t.start_transcoding(file.data(), size) ||
        !t.get_image_level_desc(file.data(), size, 0, 0, w, h, blocks)) {
        state.SkipWithError("test vector missing");
        return;
    }
    const bool pixels = basist::basis_transcoder_format_is_uncompressed(fmt);
    const uint32_t units = pixels ? w * h : blocks;
    bytes out(size_t(units) * basist::basis_get_bytes_per_block_or_pixel(fmt));
    for (auto _ : state) {
        t.transcode_image_level(file.data(), size, 0, 0, out.data(), units, fmt);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void start_transcoding(benchmark::State& state) {
    basist::basisu_transcoder_init();
    const bytes file = read_case("noise100x60am");
    basist::basisu_transcoder t;
    for (auto _ : state)
        benchmark::DoNotOptimize(t.start_transcoding(file.data(), uint32_t(file.size())));
}

BENCHMARK_CAPTURE(transcode_level0, rgba32, transcoder_texture_format::cTFRGBA32);
BENCHMARK_CAPTURE(transcode_level0, etc1, transcoder_texture_format::cTFETC1_RGB);
BENCHMARK_CAPTURE(transcode_level0, bc1, transcoder_texture_format::cTFBC1_RGB);
BENCHMARK_CAPTURE(transcode_level0, bc3, transcoder_texture_format::cTFBC3_RGBA);
BENCHMARK_CAPTURE(transcode_level0, etc2_rgba, transcoder_texture_format::cTFETC2_RGBA);
BENCHMARK(start_transcoding);

}  // namespace
