// Saving and loading a compressed property file of one 16 MiB texture-like
// object (and a 1 MiB one), LZHAM level 3 as the texture saver writes it and
// zlib for comparison. Counters: bytes per second of the object's payload,
// and "ratio" = file size / payload size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "list.h"
#include "path.h"
#include "property_file.h"
#include "reflect_class.h"
#include "string8.h"

namespace {

struct bench_texture {
    string8u name;
    uint32 width = 0;
    uint32 height = 0;
    jxlist<uint8> data;

    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<bench_texture>("bench_texture", {
            //  name        field
            {   "name",     &bench_texture::name   },
            {   "width",    &bench_texture::width  },
            {   "height",   &bench_texture::height },
            {   "data",     &bench_texture::data   },
        });
        return type;
    }
};

// Block-compressed-looking data: smooth colour endpoints with noisy index
// bits, so it shrinks about as much as real texture levels do.
void fill_texture(bench_texture& t, uint64 bytes)
{
    t.name = string8u("bench");
    t.width = 2048;
    t.height = uint32(bytes / 2048);
    t.data.Reserve(bytes);
    std::mt19937 noise(1234);
    for (uint64 i = 0; i < bytes; i += 8) {
        const uint32 block = uint32(i / 8);
        const uint8 r = uint8((block % 512) / 4);
        const uint8 g = uint8((block / 512) % 256);
        const uint8 block_bytes[8] = {r, g, uint8(r + 8), uint8(g + 4), uint8(noise() & 0x55), uint8(noise() & 0x55),
                                      uint8((block & 15) == 0 ? noise() : 0x55), 0x55};
        t.data.AppendRange(block_bytes, 8);
    }
}

jxpath bench_path(const char* name)
{
    const std::string full = (std::filesystem::temp_directory_path() / name).string();
    return jxpath(jxstring_view(full.data(), full.size()));
}

void save(benchmark::State& state, uint32 method)
{
    bench_texture t;
    fill_texture(t, uint64(state.range(0)));
    const jxpath file = bench_path("jx_bench_compressed_save.ttx");
    for (auto _ : state) {
        jx2file context;
        if (!context.SaveFile(file, {bench_texture::GetType(), &t}, method, 3)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    const std::string name = (std::filesystem::temp_directory_path() / "jx_bench_compressed_save.ttx").string();
    state.counters["ratio"] = double(std::filesystem::file_size(name)) / double(state.range(0));
    std::filesystem::remove(name);
}

void load(benchmark::State& state, uint32 method)
{
    const jxpath file = bench_path("jx_bench_compressed_load.ttx");
    {
        bench_texture t;
        fill_texture(t, uint64(state.range(0)));
        jx2file context;
        if (!context.SaveFile(file, {bench_texture::GetType(), &t}, method, 3)) {
            state.SkipWithError("save failed");
            return;
        }
    }
    for (auto _ : state) {
        bench_texture back;
        jx2file context;
        if (!context.LoadFile(file, {bench_texture::GetType(), &back}) || back.data.count != uint64(state.range(0))) {
            state.SkipWithError("load failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    std::filesystem::remove((std::filesystem::temp_directory_path() / "jx_bench_compressed_load.ttx").string());
}

void BM_save_lzham(benchmark::State& state) { save(state, 1); }
void BM_load_lzham(benchmark::State& state) { load(state, 1); }
void BM_save_zlib(benchmark::State& state) { save(state, 2); }
void BM_load_zlib(benchmark::State& state) { load(state, 2); }

BENCHMARK(BM_save_lzham)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_load_lzham)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_save_zlib)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_load_zlib)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
