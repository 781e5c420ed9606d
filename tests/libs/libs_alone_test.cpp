// The libraries of libs/ built and linked on their own, without the engine
// (tests/libs/CMakeLists.txt): their public headers compile without its
// include paths, and the LZHAM codec, from its own sources alone, packs a
// buffer on its helper threads into the stream it writes on the calling
// thread, which decodes to the input.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "basisu_transcoder.h"
#include "compressonator.h"
#include "lzham.h"

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes pack(const Bytes& in, int32_t helpers)
{
    lzham_compress_params p{};
    p.m_struct_size = sizeof(p);
    p.m_dict_size_log2 = 21;
    p.m_level = LZHAM_COMP_LEVEL_UBER;
    p.m_table_update_rate = 20;
    p.m_max_helper_threads = helpers;
    p.m_compress_flags = LZHAM_COMP_FLAG_DETERMINISTIC_PARSING | LZHAM_COMP_FLAG_WRITE_ZLIB_STREAM;
    Bytes out(in.size() + in.size() / 8 + 1024);
    size_t size = out.size();
    EXPECT_EQ(lzham_lib_compress_memory(&p, out.data(), &size, in.data(), in.size(), nullptr), LZHAM_COMP_STATUS_SUCCESS);
    out.resize(size);
    return out;
}

} // namespace

TEST(libs_alone, lzham_packs_on_helper_threads_and_unpacks)
{
    // Blocks of 8-byte records whose fields drift: matches near and far.
    Bytes in;
    for (uint32_t i = 0; in.size() < 600000; ++i)
    {
        const uint32_t v = (i / 7) * 2654435761u;
        const uint8_t record[8] = {uint8_t(i >> 6), uint8_t(i >> 9), 0x41, uint8_t(i % 3), uint8_t(v >> 24), uint8_t(v >> 28), 0, 0x55};
        in.insert(in.end(), record, record + 8);
    }
    const Bytes alone = pack(in, 0);
    const Bytes helped = pack(in, 3);
    EXPECT_TRUE(helped == alone) << helped.size() << " bytes, alone " << alone.size();

    lzham_decompress_params d{};
    d.m_struct_size = sizeof(d);
    d.m_dict_size_log2 = 21;
    d.m_table_update_rate = 20;
    d.m_decompress_flags = LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED | LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM;
    Bytes out(in.size());
    size_t size = out.size();
    ASSERT_EQ(lzham_lib_decompress_memory(&d, out.data(), &size, helped.data(), helped.size(), nullptr), LZHAM_DECOMP_STATUS_SUCCESS);
    EXPECT_EQ(size, in.size());
    EXPECT_TRUE(out == in);
}
