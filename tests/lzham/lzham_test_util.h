// lzham_test_util.h: helpers shared by the LZHAM tests: reading the shared
// test streams, one-call encode and decode, buffered decode, CRC-32,
// generated inputs (random bytes, texture-like BC1 payloads), counting
// allocation hooks and the thread-start callback that refuses helpers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "jx/lzham/lzham.h"
#include "test_data.h"

namespace lzham_test
{

using Bytes = std::vector<uint8_t>;

inline std::string shared_dir() { return jxtest_data_path("lzham/"); }

inline bool read_file(const std::string& path, Bytes& out)
{
    std::ifstream f = jxtest_open(path, std::ios::binary);
    if (!f)
    {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

struct ManifestEntry
{
    std::string stream;
    std::string input;
    size_t input_size = 0;
    uint32_t level = 0;
    uint32_t dict_log2 = 0;
    size_t stream_size = 0;
    uint32_t crc = 0;
};

inline std::vector<ManifestEntry> read_manifest()
{
    std::vector<ManifestEntry> v;
    std::ifstream f = jxtest_open(shared_dir() + "MANIFEST.txt");
    std::string line;
    while (std::getline(f, line))
    {
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        std::istringstream ss(line);
        ManifestEntry e;
        std::string crc;
        ss >> e.stream >> e.input_size >> e.level >> e.dict_log2 >> e.stream_size >> crc;
        e.crc = uint32_t(std::stoul(crc, nullptr, 16));
        e.input = e.stream.substr(0, e.stream.find('.')) + ".bin";
        v.push_back(e);
    }
    EXPECT_FALSE(v.empty()) << "no streams listed in " << shared_dir() << "MANIFEST.txt";
    return v;
}

inline uint32_t crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i)
    {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
        {
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
    }
    return ~c;
}

inline lzham_decompress_params decomp_params(uint32_t dict_log2, uint32_t flags = LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED | LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM)
{
    lzham_decompress_params p{};
    p.m_struct_size = sizeof(p);
    p.m_dict_size_log2 = dict_log2;
    p.m_table_update_rate = 20;
    p.m_decompress_flags = flags;
    return p;
}

inline lzham_compress_params comp_params(uint32_t dict_log2, uint32_t level, int32_t helper_threads = 1)
{
    lzham_compress_params p{};
    p.m_struct_size = sizeof(p);
    p.m_dict_size_log2 = dict_log2;
    p.m_level = lzham_compress_level(level);
    p.m_table_update_rate = 20;
    p.m_max_helper_threads = helper_threads;
    p.m_compress_flags = LZHAM_COMP_FLAG_DETERMINISTIC_PARSING | LZHAM_COMP_FLAG_TRADEOFF_DECOMPRESSION_RATE_FOR_COMP_RATIO |
                         LZHAM_COMP_FLAG_WRITE_ZLIB_STREAM;
    return p;
}

// One-call unbuffered decode into a buffer of out_size bytes, as the engine does.
inline lzham_decompress_status_t decode(const Bytes& stream, size_t out_size, uint32_t dict_log2, Bytes& out, size_t* produced = nullptr)
{
    const lzham_decompress_params p = decomp_params(dict_log2);
    lzham_decompress_state_ptr s = lzham_lib_decompress_init(&p);
    if (!s)
    {
        return LZHAM_DECOMP_STATUS_FAILED_INITIALIZING;
    }
    out.assign(out_size, 0);
    size_t in_len = stream.size();
    size_t out_len = out.size();
    const lzham_decompress_status_t st = lzham_lib_decompress(s, stream.data(), &in_len, out.data(), &out_len, 1);
    lzham_lib_decompress_deinit(s);
    if (produced)
    {
        *produced = out_len;
    }
    return st;
}

// Decodes through the decoder's own buffer: the rest of the stream and an
// output room of `room` bytes per call, until it succeeds or fails; returns
// the last status. stops, when given, counts the calls that returned
// NOT_FINISHED (at the sync and full flush points).
inline lzham_decompress_status_t decode_buffered(const Bytes& stream, uint32_t dict_log2, size_t room, Bytes& out, int* stops = nullptr)
{
    out.clear();
    const lzham_decompress_params p = decomp_params(dict_log2, LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM);
    lzham_decompress_state_ptr d = lzham_lib_decompress_init(&p);
    if (!d)
    {
        return LZHAM_DECOMP_STATUS_FAILED_INITIALIZING;
    }
    std::vector<uint8_t> chunk(room);
    size_t pos = 0;
    lzham_decompress_status_t st = LZHAM_DECOMP_STATUS_NOT_FINISHED;
    while (st < LZHAM_DECOMP_STATUS_SUCCESS)
    {
        size_t n = stream.size() - pos;
        size_t o = chunk.size();
        st = lzham_lib_decompress(d, stream.data() + pos, &n, chunk.data(), &o, 1);
        if (stops && st == LZHAM_DECOMP_STATUS_NOT_FINISHED)
        {
            ++*stops;
        }
        pos += n;
        out.insert(out.end(), chunk.begin(), chunk.begin() + o);
    }
    lzham_lib_decompress_deinit(d);
    return st;
}

// Compresses as the engine does: FINISH calls through a 64 KiB output chunk.
inline lzham_compress_status_t encode(const Bytes& in, uint32_t level, uint32_t dict_log2, Bytes& out, int32_t helper_threads = 1)
{
    out.clear();
    const lzham_compress_params p = comp_params(dict_log2, level, helper_threads);
    lzham_compress_state_ptr s = lzham_lib_compress_init(&p);
    size_t consumed = 0;
    lzham_compress_status_t st;
    std::vector<uint8_t> chunk(65536);
    do
    {
        size_t in_len = in.size() - consumed;
        size_t out_len = chunk.size();
        st = lzham_lib_compress2(s, in.data() + consumed, &in_len, chunk.data(), &out_len, LZHAM_FINISH);
        consumed += in_len;
        out.insert(out.end(), chunk.begin(), chunk.begin() + out_len);
    } while (st < LZHAM_COMP_STATUS_SUCCESS);
    lzham_lib_compress_deinit(s);
    if (st == LZHAM_COMP_STATUS_SUCCESS && consumed != in.size())
    {
        return LZHAM_COMP_STATUS_FAILED;
    }
    return st;
}

// Compresses into an existing state with the input in pieces of `piece`
// bytes, no flush until the last one, which finishes, and an output room of
// `room` bytes per call; returns the last status. The state stays the
// caller's (its Adler-32 comes with lzham_lib_compress_deinit).
inline lzham_compress_status_t encode_in_pieces(lzham_compress_state_ptr s, const Bytes& in, size_t piece, size_t room, Bytes& out)
{
    out.clear();
    std::vector<uint8_t> chunk(room);
    size_t pos = 0;
    lzham_compress_status_t st = LZHAM_COMP_STATUS_NOT_FINISHED;
    while (st < LZHAM_COMP_STATUS_SUCCESS)
    {
        size_t n = std::min(piece, in.size() - pos);
        size_t o = chunk.size();
        st = lzham_lib_compress2(s, in.data() + pos, &n, chunk.data(), &o, pos + n == in.size() ? LZHAM_FINISH : LZHAM_NO_FLUSH);
        pos += n;
        out.insert(out.end(), chunk.begin(), chunk.begin() + o);
    }
    return st;
}

// Deterministic pseudo-random bytes.
inline Bytes random_bytes(size_t n, uint32_t seed)
{
    Bytes v(n);
    uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (size_t i = 0; i < n; ++i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v[i] = uint8_t(x >> 24);
    }
    return v;
}

// The BC1 blocks of a mip chain as a texture file holds them, at least
// `bytes` long: per level, blocks in rows, each two RGB565 colours drifting
// smoothly over the picture (so colours repeat a block back and a row above)
// and four index bytes from a few patterns or noise; levels halve down to
// one block.
inline Bytes bc1_like(size_t bytes, uint32_t seed)
{
    uint32_t side = 1;
    while (size_t(side) * side * 8 * 4 / 3 < bytes)
    {
        side *= 2;
    }
    Bytes out;
    uint64_t x = 0x2545F4914F6CDD1Dull ^ seed;
    auto next = [&x]() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return uint32_t(x >> 32);
    };
    for (uint32_t n = side;; n /= 2)
    {
        for (uint32_t by = 0; by < n; ++by)
        {
            for (uint32_t bx = 0; bx < n; ++bx)
            {
                const double u = double(bx) / n, v = double(by) / n;
                const uint32_t r = uint32_t(15 + 14 * std::sin(6 * u + 3 * v)), g = uint32_t(31 + 28 * std::cos(5 * v - 2 * u));
                const uint32_t b = uint32_t(16 + 12 * std::sin(9 * u * v)) + (next() % 3);
                const uint16_t c0 = uint16_t(r << 11 | g << 5 | b);
                const uint16_t c1 = uint16_t(c0 - (next() % 4 == 0 ? 0x0841 : 0x0020));
                const uint32_t kind = next() % 8;
                const uint32_t indices = kind < 3 ? 0x55555555u * kind : kind < 5 ? 0x1B1B1B1Bu >> kind : next();
                const uint8_t block[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                                          uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
                out.insert(out.end(), block, block + 8);
            }
        }
        if (n == 1)
        {
            break;
        }
    }
    return out;
}

// Threads of this process now (0 when unknown).
inline uint32_t thread_count()
{
    std::ifstream f("/proc/self/status");
    std::string key;
    while (f >> key)
    {
        if (key == "Threads:")
        {
            uint32_t n = 0;
            f >> n;
            return n;
        }
    }
    return 0;
}

// Allocation hooks that count their calls and the live blocks; on request
// they note the most threads seen while allocating, record the size asked
// for by each call, and refuse the fail_at-th call (0: none) and, unless
// fail_once, every call after it.
struct CountingAllocator
{
    std::atomic<int64_t> live{0};
    std::atomic<uint64_t> calls{0};
    std::atomic<uint32_t> most_threads{0};
    uint64_t fail_at = 0;
    bool fail_once = false;
    bool watch_threads = false;
    bool record_sizes = false;
    std::mutex sizes_mutex;
    std::vector<size_t> sizes; // per call, in call order (with record_sizes)

    static void* realloc_fn(void* p, size_t size, size_t* actual, lzham_bool, void* user)
    {
        CountingAllocator& self = *static_cast<CountingAllocator*>(user);
        const uint64_t call = ++self.calls;
        if (self.watch_threads)
        {
            const uint32_t n = thread_count();
            for (uint32_t seen = self.most_threads.load(); n > seen && !self.most_threads.compare_exchange_weak(seen, n);)
            {
            }
        }
        if (self.record_sizes)
        {
            std::lock_guard<std::mutex> lock(self.sizes_mutex);
            if (self.sizes.size() < call)
            {
                self.sizes.resize(call);
            }
            self.sizes[call - 1] = size;
        }
        if (size == 0)
        {
            if (p)
            {
                --self.live;
            }
            std::free(p);
            *actual = 0;
            return nullptr;
        }
        if (self.fail_at != 0 && (self.fail_once ? call == self.fail_at : call >= self.fail_at))
        {
            *actual = 0;
            return nullptr;
        }
        void* q = std::realloc(p, size);
        if (q && !p)
        {
            ++self.live;
        }
        *actual = q ? size : 0;
        return q;
    }
};

// Installs a CountingAllocator's hooks for the scope.
struct ScopedHooks
{
    explicit ScopedHooks(CountingAllocator& a) { lzham_lib_set_memory_callbacks(&CountingAllocator::realloc_fn, nullptr, &a); }
    ~ScopedHooks() { lzham_lib_set_memory_callbacks(nullptr, nullptr, nullptr); }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;
};

// Lets the next `allowed` helper thread starts of the codec go to the system
// and refuses every later one, as a process limit would, for its lifetime;
// counts the starts asked for. Create it while no compression runs.
struct ScopedThreadStarts
{
    std::atomic<uint32_t> asked{0};
    const uint32_t allowed;

    explicit ScopedThreadStarts(uint32_t allowed_ = UINT32_MAX) : allowed(allowed_)
    {
        lzham_lib_set_thread_start_callback(&start, this);
    }
    ~ScopedThreadStarts() { lzham_lib_set_thread_start_callback(nullptr, nullptr); }
    ScopedThreadStarts(const ScopedThreadStarts&) = delete;
    ScopedThreadStarts& operator=(const ScopedThreadStarts&) = delete;

    static lzham_bool start(void* user)
    {
        ScopedThreadStarts& self = *static_cast<ScopedThreadStarts*>(user);
        return self.asked++ < self.allowed;
    }
};

} // namespace lzham_test
