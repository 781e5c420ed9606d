// LZHAM codec throughput: decoding the reference streams, and encoding the
// shared inputs at every level with the output size next to the reference
// stream's size (counters "size" and "ref_size", "ratio_vs_ref" = size / ref).
//
// lzham_pack/...: the texture files' level (4) on the realistic texture
// record (texrec, a 1024x1024 BC1 chain's record), on the BC1 payload of a
// 2048x2048 mip chain (2.8 MB) and of an 8192x8192 one (44.7 MB), with 0, 1,
// 3 and 7 helper threads (counters "MB/s", "size", "ratio"; the size is the
// same for every helper count).
//
// Before the helper threads (every count ran on the calling thread) and
// after, on an 8-core machine shared with other builds (so the figures vary
// by a quarter from run to run), MB/s:
//
//   input      size before -> after     before   after: 0 helpers  1      3      7
//   texrec         669325 ->   669000   17-24           15         25     43     55
//   bc1_2048      1828376 ->  1823700   10-13           13         22     37     54
//   bc1_8192     27405029 -> 27366258   9-11            10         20     31     43
//
// The stream's first 64 KiB block is parsed whole; every later block is cut
// into 16 KiB segments, its first parsed and coded from the models as they
// are, the others parsed at once from the models the block starts with. Up
// to 4 MiB of input is encoded as one run: the matches of later segments
// are found in table slices (at most half a block beyond the block being
// coded) while earlier ones are parsed and coded. With no helper the
// calling thread does all of it in the same order, which costs some speed
// on literal-heavy data such as texrec.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bc1_chain.h"
#include "jx/lzham/lzham.h"

namespace
{

using Bytes = std::vector<uint8_t>;

std::string dir() { return std::string(JX_TEST_DATA_DIR) + "/lzham/"; }

Bytes read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct Entry
{
    std::string stream, input;
    uint32_t level = 0, dict = 0;
    size_t stream_size = 0;
};

std::vector<Entry> manifest()
{
    std::vector<Entry> v;
    std::ifstream f(dir() + "MANIFEST.txt");
    std::string line;
    while (std::getline(f, line))
    {
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        std::istringstream ss(line);
        Entry e;
        size_t in_size;
        ss >> e.stream >> in_size >> e.level >> e.dict >> e.stream_size;
        e.input = e.stream.substr(0, e.stream.find('.')) + ".bin";
        if (in_size >= 5000)
        {
            v.push_back(e);
        }
    }
    return v;
}

Bytes compress(const Bytes& in, uint32_t level, uint32_t dict, int32_t helper_threads = 1)
{
    lzham_compress_params p{};
    p.m_struct_size = sizeof(p);
    p.m_dict_size_log2 = dict;
    p.m_level = lzham_compress_level(level);
    p.m_table_update_rate = 20;
    p.m_max_helper_threads = helper_threads;
    p.m_compress_flags = 0x34;
    lzham_compress_state_ptr s = lzham_lib_compress_init(&p);
    Bytes out;
    Bytes chunk(65536);
    size_t done = 0;
    lzham_compress_status_t st;
    do
    {
        size_t in_len = in.size() - done;
        size_t out_len = chunk.size();
        st = lzham_lib_compress2(s, in.data() + done, &in_len, chunk.data(), &out_len, LZHAM_FINISH);
        done += in_len;
        out.insert(out.end(), chunk.begin(), chunk.begin() + out_len);
    } while (st < LZHAM_COMP_STATUS_SUCCESS);
    lzham_lib_compress_deinit(s);
    return st == LZHAM_COMP_STATUS_SUCCESS ? out : Bytes();
}

void bench_decode(benchmark::State& state, Entry e)
{
    const Bytes stream = read_file(dir() + e.stream);
    const Bytes input = read_file(dir() + e.input);
    Bytes out(input.size());
    lzham_decompress_params p{};
    p.m_struct_size = sizeof(p);
    p.m_dict_size_log2 = e.dict;
    p.m_table_update_rate = 20;
    p.m_decompress_flags = LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED | LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM;
    lzham_decompress_state_ptr s = lzham_lib_decompress_init(&p);
    for (auto _ : state)
    {
        lzham_lib_decompress_reinit(s, &p);
        size_t in_len = stream.size();
        size_t out_len = out.size();
        if (lzham_lib_decompress(s, stream.data(), &in_len, out.data(), &out_len, 1) != LZHAM_DECOMP_STATUS_SUCCESS)
        {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    lzham_lib_decompress_deinit(s);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void bench_encode(benchmark::State& state, Entry e)
{
    const Bytes input = read_file(dir() + e.input);
    size_t size = 0;
    for (auto _ : state)
    {
        const Bytes out = compress(input, e.level, e.dict);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.counters["size"] = double(size);
    state.counters["ref_size"] = double(e.stream_size);
    state.counters["ratio_vs_ref"] = double(size) / double(e.stream_size);
}

// The texture inputs, made once.
const Bytes& pack_input(const std::string& name)
{
    static std::map<std::string, Bytes> inputs;
    Bytes& b = inputs[name];
    if (b.empty())
    {
        b = name == "texrec" ? read_file(dir() + "texrec_bc1_699408.bin") : lzham_bench::bc1_chain(name == "bc1_2048" ? 2048 : 8192);
    }
    return b;
}

void bench_pack(benchmark::State& state, std::string name, int32_t helpers)
{
    const Bytes& input = pack_input(name);
    size_t size = 0;
    for (auto _ : state)
    {
        const Bytes out = compress(input, 4, 21, helpers);
        size = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    if (size == 0)
    {
        state.SkipWithError("compression failed");
        return;
    }
    state.counters["MB/s"] = benchmark::Counter(double(input.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["size"] = double(size);
    state.counters["ratio"] = double(size) / double(input.size());
}

int register_all()
{
    for (const char* name : {"texrec", "bc1_2048", "bc1_8192"})
    {
        for (const int32_t helpers : {0, 1, 3, 7})
        {
            const std::string label = std::string("lzham_pack/") + name + "/helpers:" + std::to_string(helpers);
            benchmark::RegisterBenchmark(label.c_str(), bench_pack, std::string(name), helpers)->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    }
    for (const Entry& e : manifest())
    {
        const std::string name = e.stream.substr(0, e.stream.size() - 4);
        benchmark::RegisterBenchmark(("lzham_decode/" + name).c_str(), bench_decode, e)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("lzham_encode/" + name).c_str(), bench_encode, e)->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int kRegistered = register_all();

} // namespace
