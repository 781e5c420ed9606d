// Opening a binary node file whose "compressed_file" child holds a zlib
// stream of zero bytes, as a damaged or hostile file would: the time of one
// open, and the peak resident size of a child process that makes one open
// ("peak_MB", beside "baseline_MB", what the child held before it opened the
// file; "file_KB" is the node file's size). Arguments: MiB the stream
// inflates to, MiB the child declares.
//   1024, 1024  a 1 MB file that declares 1 GiB: refused before unpacking
//   1024, 64    a 1 MB file that declares 64 MiB and holds 1 GiB: refused
//               at the first byte past 64 MiB
//   64, 64      a 64 KB file that declares and holds 64 MiB: unpacked whole
//               (the zeros then fail to parse as a node file)
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "../../tests/reflect/node_file_test_writer.h"
#include "../bench_peak_memory.h"
#include "jx/reflect/compress_buffer.h"
#include "jx/foundation/log.h"
#include "jx/reflect/node_file_reader.h"

using namespace jx;

namespace {

constexpr uint64 kMiB = uint64(1) << 20;

// A zlib stream of `bytes` zero bytes, deflated one MiB at a time.
std::vector<uint8> zero_stream(uint64 bytes)
{
    const std::vector<uint8> zeros(kMiB, 0);
    std::vector<uint8> out(bytes / 1000 + kMiB);
    z_stream z{};
    deflateInit(&z, 9);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    for (uint64 left = bytes; left > 0;) {
        const uint64 step = left < kMiB ? left : kMiB;
        z.next_in = const_cast<uint8*>(zeros.data());
        z.avail_in = uInt(step);
        left -= step;
        deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

uint32 zero_crc(uint64 bytes)
{
    const std::vector<uint8> zeros(kMiB, 0);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (uint64 left = bytes; left > 0;) {
        const uint64 step = left < kMiB ? left : kMiB;
        crc = crc32(crc, zeros.data(), uInt(step));
        left -= step;
    }
    return uint32(crc);
}

// The node file of a child that holds `held` zero bytes and declares
// `declared`; made once per pair.
const jxlist<uint8>& node_file(uint64 held, uint64 declared)
{
    static std::map<std::pair<uint64, uint64>, jxlist<uint8>> made;
    jxlist<uint8>& file = made[{held, declared}];
    if (file.count != 0)
        return file;
    const std::vector<uint8> stream = zero_stream(held);
    jxtest::node_tree tree;
    auto& child = tree.root().add("compress", "compressed_file");
    child.add("uint64", "size_compressed").set<uint64>(stream.size());
    child.add("uint64", "size_uncompressed").set<uint64>(declared);
    child.add("uint32", "crc32_compressed").set<uint32>(jxcrc32(stream.data(), stream.size()));
    child.add("uint32", "crc32_uncompressed").set<uint32>(zero_crc(held));
    child.add("vecnuint8", "data").set_elements(stream);
    file = tree.binary();
    return file;
}

bool open_once(const jxlist<uint8>& file)
{
    jxfile_reader reader;
    jxlist<uint8> bytes = file;
    return !reader.OpenBinaryBytes(static_cast<jxlist<uint8>&&>(bytes), string8("bench.tgb")).IsNull();
}

void open_compressed_child(benchmark::State& state)
{
    const jxlist<uint8>& file = node_file(uint64(state.range(0)) * kMiB, uint64(state.range(1)) * kMiB);
    jxsysdebug::Setup(false, false);  // the refusals' lines are not timed
    for (auto _ : state)
        benchmark::DoNotOptimize(open_once(file));

    // Peak memory of one open, in a child process.
    const jxbench::child_memory memory = jxbench::peak_memory_of([&] {
        open_once(file);
        return true;
    });
    if (!memory.ok) {
        state.SkipWithError("the child process failed");
        return;
    }
    state.counters["file_KB"] = double(file.count) / 1024.0;
    state.counters["peak_MB"] = memory.peak_mb;
    state.counters["baseline_MB"] = memory.baseline_mb;
}

BENCHMARK(open_compressed_child)
    ->Args({1024, 1024})
    ->Args({1024, 64})
    ->Args({64, 64})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
