// Appending to the engine's lists and strings: bytes per second over a few sizes.
#include <benchmark/benchmark.h>

#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"

using namespace jx;

namespace {

// Each iteration starts from an empty list, so the list's growth from zero is part of the timed
// cost.
void BM_ByteListAppend(benchmark::State& state)
{
    const uint64 n = static_cast<uint64>(state.range(0));
    for (auto _ : state) {
        jxlist<uint8> bytes;
        for (uint64 i = 0; i < n; ++i)
            bytes.Append(static_cast<uint8>(i));
        // Keeping items observed stops the compiler from discarding the appends as unused work.
        benchmark::DoNotOptimize(bytes.items);
    }
    // At Arg(4096), for example, 100 iterations report 409,600 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_ByteListAppend)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_PointerListAppend(benchmark::State& state)
{
    const uint64 n = static_cast<uint64>(state.range(0));
    for (auto _ : state) {
        jxlist<void*> list;
        for (uint64 i = 0; i < n; ++i)
            list.Append(&list);
        benchmark::DoNotOptimize(list.items);
    }
    // On a 64-bit build, Arg(4096) counts 4096 × 8 = 32,768 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * sizeof(void*)));
}
BENCHMARK(BM_PointerListAppend)->Arg(64)->Arg(4096)->Arg(1 << 18);

void BM_StringListAppend(benchmark::State& state)
{
    const uint64 n = static_cast<uint64>(state.range(0));
    // The same string is appended n times, so every Append copies a whole string8.
    const string8 name("textures/ground/grass_01.png");
    for (auto _ : state) {
        jxlist<string8> names;
        for (uint64 i = 0; i < n; ++i)
            names.Append(name);
        benchmark::DoNotOptimize(names.items);
    }
    // The name is 28 characters long, so each append counts 28 × 2 = 56 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * name.length * 2));
}
BENCHMARK(BM_StringListAppend)->Arg(64)->Arg(4096);

void BM_String8uAppendChar(benchmark::State& state)
{
    const uint64 n = static_cast<uint64>(state.range(0));
    for (auto _ : state) {
        string8u text;
        for (uint64 i = 0; i < n; ++i)
            text.AppendChar(static_cast<char>('a' + i % 26));
        benchmark::DoNotOptimize(text.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_String8uAppendChar)->Arg(32)->Arg(4096)->Arg(1 << 20);

void BM_String8AppendView(benchmark::State& state)
{
    const uint64 n = static_cast<uint64>(state.range(0));
    const jxstring_view word = "(texture loaded) ";
    for (auto _ : state) {
        string8 text;
        // Whole words are appended until length reaches n, so the text can overshoot: for n = 32
        // the 17-character word is appended twice, giving 34.
        while (text.length < n)
            text.Append(word);
        benchmark::DoNotOptimize(text.data);
    }
    // The count uses n rather than the final length, so n = 32 reports 64 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * 2));
}
BENCHMARK(BM_String8AppendView)->Arg(32)->Arg(4096)->Arg(1 << 18);

void BM_String8AppendString(benchmark::State& state)
{
    const uint64 n = static_cast<uint64>(state.range(0));
    const string8 chunk("some/folder/name/");
    for (auto _ : state) {
        string8 text;
        // The chunk is also 17 characters, so the loop overshoots n exactly as in the view case.
        while (text.length < n)
            text.Append(chunk);
        benchmark::DoNotOptimize(text.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n * 2));
}
BENCHMARK(BM_String8AppendString)->Arg(32)->Arg(4096)->Arg(1 << 18);

}  // namespace
