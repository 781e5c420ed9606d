// Throughput of the Blowfish buffer cipher and of SHA-1 over generated
// buffers up to 16 MiB.
#include <benchmark/benchmark.h>

#include "jx/foundation/blowfish.h"
#include "jx/foundation/sha1.h"

using namespace jx;

namespace
{

// Top byte of each step of a 32-bit linear congruential generator, whose low bits repeat quickly;
// every call with the same size yields the same bytes.
jxlist<uint8> MakeBuffer(uint64 size)
{
    jxlist<uint8> buffer;
    buffer.Reserve(size);
    uint32 x = 0x12345678u;
    for (uint64 i = 0; i < size; ++i)
    {
        x = x * 1664525u + 1013904223u;
        buffer.Append(uint8(x >> 24));
    }
    return buffer;
}

void BM_BlowfishEncrypt(benchmark::State& state)
{
    const uint64 size = uint64(state.range(0));
    jxlist<uint8> buffer = MakeBuffer(size);
    const string8u key("benchmark key");
    for (auto _ : state)
    {
        // The same buffer goes in every iteration, and DoNotOptimize on its data keeps the call
        // from being dropped.
        jxblfi::EncryptBuffer(buffer, key);
        benchmark::DoNotOptimize(buffer.Data());
    }
    // Bytes processed turns the timing into throughput: e.g. 100 iterations at 1 MiB count as 100
    // MiB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_BlowfishDecrypt(benchmark::State& state)
{
    const uint64 size = uint64(state.range(0));
    jxlist<uint8> buffer = MakeBuffer(size);
    const string8u key("benchmark key");
    for (auto _ : state)
    {
        jxblfi::DecryptBuffer(buffer, key);
        benchmark::DoNotOptimize(buffer.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_BlowfishKeySchedule(benchmark::State& state)
{
    const uint8 key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (auto _ : state)
    {
        // A fresh object each iteration, so construction is timed along with SetKey; reading P[0]
        // keeps the schedule's result alive.
        jxblfi blowfish;
        blowfish.SetKey(key, 16);
        benchmark::DoNotOptimize(blowfish.P[0]);
    }
}

void BM_Sha1(benchmark::State& state)
{
    const uint64 size = uint64(state.range(0));
    const jxlist<uint8> buffer = MakeBuffer(size);
    for (auto _ : state)
    {
        // The whole buffer is hashed each iteration; the buffer is only read.
        const jxsha1_result result(buffer.Data(), buffer.Count());
        benchmark::DoNotOptimize(result.digest[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

} // namespace

// Sizes of 4 KiB, 1 MiB and 16 MiB.
BENCHMARK(BM_BlowfishEncrypt)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlowfishDecrypt)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlowfishKeySchedule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sha1)->Arg(4096)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
