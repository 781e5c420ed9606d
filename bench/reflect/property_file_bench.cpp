// Property files in memory: writing and reading the binary record form and
// the text form of an object with a large byte list (a texture's payload)
// and of one with many small nested objects (a scene's materials).

#include <benchmark/benchmark.h>

#include "jx/reflect/property_file.h"
#include "jx/reflect/reflect_class.h"

using namespace jx;

namespace {

// A reflected type with four fields of different kinds. GetType lists them by name, and that list
// is what the property file writes and reads.
struct bench_item {
    int32 id = 0;
    string8u name;
    vector3_float64 position;
    jxlist<uint32> indices;

    static const jxtype_descriptor* GetType()
    {
        // This is a function-local static, so the descriptor is built on the first call and the
        // same pointer is returned on every later call.
        static const jxtype_descriptor* type = jxreflect_class<bench_item>("bench_item", {
            {   "id",        &bench_item::id       },
            {   "name",      &bench_item::name     },
            {   "position",  &bench_item::position },
            {   "indices",   &bench_item::indices  },
        });
        return type;
    }
};

struct bench_file {
    jxlist<uint8> data;
    jxlist<bench_item> items;

    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<bench_file>("bench_file", {
            {   "data",   &bench_file::data  },
            {   "items",  &bench_file::items },
        });
        return type;
    }
};

// Byte i is stored as i * 31 truncated to uint8, so i = 9 gives 279 and is stored as 23. Each item
// carries the same name, a position whose x is its index, and six indices.
void fill(bench_file& f, int64 bytes, int64 items)
{
    for (int64 i = 0; i < bytes; ++i)
        f.data.Append(uint8(i * 31));
    for (int64 i = 0; i < items; ++i) {
        // AppendDefault returns a pointer to the new default-constructed element, and the item is
        // filled in place through it.
        bench_item* item = f.items.AppendDefault();
        item->id = int32(i);
        item->name = string8u("material_name");
        item->position = {double(i), 0.5, -1};
        for (uint32 k = 0; k < 6; ++k)
            item->indices.Append(k);
    }
}

// state.range(0) is the byte count of the payload and state.range(1) is the number of items.
void binary_round_trip(benchmark::State& state)
{
    bench_file f;
    fill(f, state.range(0), state.range(1));
    jxlist<uint8> out;
    for (auto _ : state) {
        // out is emptied before each write. After the loop its count is the size of one record,
        // which SetBytesProcessed scales by the iteration count.
        out.Clear();
        jx2file::WriteRootRecord(out, {bench_file::GetType(), &f});
        bench_file back;
        jx2file file;
        // The record is copied into the file's contents inside the loop, so the copy is part of
        // the measured time.
        file.contents = out;
        benchmark::DoNotOptimize(file.LoadBinary({bench_file::GetType(), &back}));
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(out.count));
}

void text_round_trip(benchmark::State& state)
{
    bench_file f;
    fill(f, state.range(0), state.range(1));
    uint64 size = 0;
    for (auto _ : state) {
        string8 text;
        jx2file::WriteText(text, {bench_file::GetType(), &f});
        bench_file back;
        jx2file file;
        // The text is copied byte by byte into contents inside the timed loop.
        for (uint64 i = 0; i < text.length; ++i)
            file.contents.Append(uint8(text.data[i]));
        benchmark::DoNotOptimize(file.LoadText({bench_file::GetType(), &back}));
        // Every iteration writes the same object, so the length kept from the last pass stands for
        // each pass.
        size = text.length;
    }
    state.SetBytesProcessed(int64(state.iterations()) * int64(size));
}

//                                      bytes          items
BENCHMARK(binary_round_trip)->Args({    1 << 20,       0     })->Args({16 << 20, 0})->Args({0, 10000});
// The text form runs a 65,536-byte payload, while the binary form runs 1 MiB and 16 MiB.
BENCHMARK(text_round_trip)->Args({      1 << 16,       0     })->Args({0, 10000});

}  // namespace
