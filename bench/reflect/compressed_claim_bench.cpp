// Loading compressed property files whose LZHAM header claims more than the
// file holds, beside loading a real packed texture of the same road.
//   load_packed_texture/64      a 64 MiB texture-like object saved with
//                               LZHAM level 3, loaded whole
//   load_claimed/256, /64       a file whose payload is 256 KB or 64 KB of
//                               noise (a stream of about that size) and whose
//                               header claims the most such a stream could
//                               hold, 32768 times it (8 GiB, 2 GiB): the load
//                               fails as short
// Counters: "peak_MB", the peak resident size of a child process that makes
// one load, beside "baseline_MB", what the child held before; "file_KB" the
// file's size; "claim_MB" what the header claims.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "../bench_peak_memory.h"
#include "compress_buffer.h"
#include "list.h"
#include "log.h"
#include "path.h"
#include "property_file.h"
#include "reflect_class.h"
#include "string8.h"

namespace {

constexpr uint64 kKiB = 1024;
constexpr uint64 kMiB = kKiB * 1024;

struct bench_payload {
    string8u name;
    jxlist<uint8> data;

    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<bench_payload>("bench_payload", {
            //  name        field
            {   "name",     &bench_payload::name },
            {   "data",     &bench_payload::data },
        });
        return type;
    }
};

// Block-compressed-looking data (smooth endpoints, noisy indices), which
// packs about as well as real texture levels.
void fill_texture(jxlist<uint8>& data, uint64 bytes)
{
    data.Reserve(bytes);
    std::mt19937 noise(1234);
    for (uint64 i = 0; i < bytes; i += 8) {
        const uint32 block = uint32(i / 8);
        const uint8 r = uint8((block % 512) / 4);
        const uint8 g = uint8((block / 512) % 256);
        const uint8 block_bytes[8] = {r, g, uint8(r + 8), uint8(g + 4), uint8(noise() & 0x55), uint8(noise() & 0x55),
                                      uint8((block & 15) == 0 ? noise() : 0x55), 0x55};
        data.AppendRange(block_bytes, 8);
    }
}

void fill_noise(jxlist<uint8>& data, uint64 bytes)
{
    std::mt19937_64 noise(99);
    data.Reserve(bytes);
    for (uint64 i = 0; i < bytes; ++i)
        data.Append(uint8(noise()));
}

std::string temp_file(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

jxpath to_path(const std::string& text)
{
    return jxpath(jxstring_view(text.data(), text.size()));
}

bool save(const std::string& file, bench_payload& payload)
{
    jx2file context;
    return context.SaveFile(to_path(file), {bench_payload::GetType(), &payload}, 1, 3);
}

bool load(const std::string& file, uint64 expected)
{
    bench_payload back;
    jx2file context;
    return context.LoadFile(to_path(file), {bench_payload::GetType(), &back}) && back.data.count == expected;
}

// Makes the LZHAM header of the file claim the most its stream could hold;
// returns the claim.
uint64 claim_the_most(const std::string& file)
{
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(io)), {});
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

void report_memory(benchmark::State& state, const std::string& file, uint64 expected)
{
    const jxbench::child_memory memory = jxbench::peak_memory_of([&] {
        const bool loaded = load(file, expected);
        return expected != 0 ? loaded : !loaded;
    });
    if (!memory.ok) {
        state.SkipWithError("the child's load did not end as expected");
        return;
    }
    state.counters["file_KB"] = double(std::filesystem::file_size(file)) / double(kKiB);
    state.counters["peak_MB"] = memory.peak_mb;
    state.counters["baseline_MB"] = memory.baseline_mb;
}

void load_packed_texture(benchmark::State& state)
{
    const uint64 bytes = uint64(state.range(0)) * kMiB;
    const std::string file = temp_file("jx_bench_packed_texture.ttx");
    {
        bench_payload payload;
        payload.name = string8u("bench");
        fill_texture(payload.data, bytes);
        if (!save(file, payload)) {
            state.SkipWithError("save failed");
            return;
        }
    }
    for (auto _ : state) {
        if (!load(file, bytes)) {
            state.SkipWithError("load failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    report_memory(state, file, bytes);
    std::filesystem::remove(file);
}

void load_claimed(benchmark::State& state)
{
    const std::string file = temp_file("jx_bench_claimed.jxb");
    {
        bench_payload payload;
        payload.name = string8u("bench");
        fill_noise(payload.data, uint64(state.range(0)) * kKiB);
        if (!save(file, payload)) {
            state.SkipWithError("save failed");
            return;
        }
    }
    const uint64 claim = claim_the_most(file);
    if (claim == 0) {
        state.SkipWithError("no LZHAM header in the file");
        return;
    }
    jxsysdebug::Setup(false, false);  // the failures' lines are not timed
    for (auto _ : state) {
        if (load(file, 0)) {
            state.SkipWithError("a claimed file loaded");
            break;
        }
    }
    state.counters["claim_MB"] = double(claim) / double(kMiB);
    report_memory(state, file, 0);
    std::filesystem::remove(file);
}

BENCHMARK(load_packed_texture)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(load_claimed)->Arg(256)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
