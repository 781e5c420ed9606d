// lzham_test_util.h: helpers shared by the LZHAM tests: reading the shared
// test streams, one-call encode and decode, CRC-32 and generated inputs.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "lzham.h"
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

inline lzham_compress_params comp_params(uint32_t dict_log2, uint32_t level)
{
    lzham_compress_params p{};
    p.m_struct_size = sizeof(p);
    p.m_dict_size_log2 = dict_log2;
    p.m_level = lzham_compress_level(level);
    p.m_table_update_rate = 20;
    p.m_max_helper_threads = 1;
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

// Compresses as the engine does: FINISH calls through a 64 KiB output chunk.
inline lzham_compress_status_t encode(const Bytes& in, uint32_t level, uint32_t dict_log2, Bytes& out)
{
    out.clear();
    const lzham_compress_params p = comp_params(dict_log2, level);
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

} // namespace lzham_test
