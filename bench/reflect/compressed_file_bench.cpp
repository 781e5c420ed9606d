// Saving and loading a compressed property file of one 16 MiB texture-like
// object (and a 1 MiB one; loading LZHAM also a 64 MiB one, a large real
// packed texture), LZHAM level 3 as the texture saver writes it and zlib for
// comparison. Counters: bytes per second of the object's payload, and
// "ratio" = file size / payload size.
//
// load_claimed/256 and /64: a file whose payload is 256 KB or 64 KB of noise
// (an LZHAM stream of about that size) and whose header claims the most such
// a stream could hold, 32768 times it (8 GiB, 2 GiB): the load fails as
// short. Counters: "peak_MB", the peak resident size of a child process that
// makes one load, beside "baseline_MB", what it held before; "file_KB";
// "claim_MB", what the header claims.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../bench_peak_memory.h"
#include "jx/reflect/compress_buffer.h"
#include "jx/foundation/list.h"
#include "jx/foundation/log.h"
#include "jx/foundation/path.h"
#include "jx/reflect/property_file.h"
#include "jx/reflect/reflect_class.h"
#include "jx/foundation/string8.h"

using namespace jx;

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

// Makes the LZHAM header of the file claim the most its stream could hold;
// returns the claim (0 when the file holds no LZHAM header).
uint64 claim_the_most(const std::string& file)
{
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(io)), {});
    const uint32 magic = kLzhamHeaderMagic;
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&magic), 4));
    if (at == std::string::npos || at < 4)
        return 0;
    const size_t header = at - 4;
    uint64 total = 0;
    std::memcpy(&total, bytes.data() + header + 16, 8);
    const uint64 claim = (total - kLzhamHeaderSize) * kLzhamMaxExpansion;
    io.seekp(std::streamoff(header + 8));
    io.write(reinterpret_cast<const char*>(&claim), 8);
    return claim;
}

bool load_fails(const jxpath& file)
{
    bench_texture back;
    jx2file context;
    return !context.LoadFile(file, {bench_texture::GetType(), &back});
}

void load_claimed(benchmark::State& state)
{
    const char* kName = "jx_bench_claimed.jxb";
    const jxpath file = bench_path(kName);
    const std::string name = (std::filesystem::temp_directory_path() / kName).string();
    {
        bench_texture t;
        std::mt19937_64 noise(99);
        for (int64_t i = 0; i < state.range(0) * 1024; ++i)
            t.data.Append(uint8(noise()));
        jx2file context;
        if (!context.SaveFile(file, {bench_texture::GetType(), &t}, 1, 3)) {
            state.SkipWithError("save failed");
            return;
        }
    }
    const uint64 claim = claim_the_most(name);
    if (claim == 0) {
        state.SkipWithError("no LZHAM header in the file");
        return;
    }
    jxsysdebug::Setup(false, false);  // the failures' lines are not timed
    for (auto _ : state) {
        if (!load_fails(file)) {
            state.SkipWithError("a claimed file loaded");
            break;
        }
    }
    const jxbench::child_memory memory = jxbench::peak_memory_of([&] { return load_fails(file); });
    if (!memory.ok)
        state.SkipWithError("the child's load did not fail");
    state.counters["claim_MB"] = double(claim) / double(1 << 20);
    state.counters["file_KB"] = double(std::filesystem::file_size(name)) / 1024.0;
    state.counters["peak_MB"] = memory.peak_mb;
    state.counters["baseline_MB"] = memory.baseline_mb;
    std::filesystem::remove(name);
}

void BM_save_lzham(benchmark::State& state) { save(state, 1); }
void BM_load_lzham(benchmark::State& state) { load(state, 1); }
void BM_save_zlib(benchmark::State& state) { save(state, 2); }
void BM_load_zlib(benchmark::State& state) { load(state, 2); }

BENCHMARK(BM_save_lzham)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_load_lzham)->Arg(1 << 20)->Arg(16 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_save_zlib)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_load_zlib)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(load_claimed)->Arg(256)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
