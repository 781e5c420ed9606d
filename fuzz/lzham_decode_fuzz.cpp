// Decoder fuzz target: arbitrary bytes as a stream, decoded in one call
// (unbuffered, as the engine does) and in buffered mode in small chunks.
// The first input byte picks the dictionary size and the output size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jx/lzham/lzham.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    const uint32_t dict_log2 = 15 + data[0] % 15;
    const size_t out_size = size_t(data[1]) * 997;
    data += 2;
    size -= 2;

    lzham_decompress_params p{};
    p.m_struct_size = sizeof(p);
    p.m_dict_size_log2 = dict_log2;
    p.m_table_update_rate = 20;
    p.m_decompress_flags = LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED | LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM;
    lzham_decompress_state_ptr s = lzham_lib_decompress_init(&p);
    if (!s)
    {
        return 0;
    }
    std::vector<uint8_t> out(out_size);
    size_t in_len = size;
    size_t out_len = out.size();
    lzham_lib_decompress(s, data, &in_len, out.data(), &out_len, 1);

    // Buffered mode, fed in chunks of 7 bytes into a 100-byte output buffer.
    p.m_decompress_flags = LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM;
    s = lzham_lib_decompress_reinit(s, &p);
    size_t pos = 0;
    size_t total = 0;
    uint8_t buf[100];
    int idle = 0;
    for (;;)
    {
        size_t n = std::min<size_t>(7, size - pos);
        size_t o = sizeof(buf);
        const lzham_decompress_status_t st = lzham_lib_decompress(s, data + pos, &n, buf, &o, pos + n == size);
        pos += n;
        total += o;
        if (st >= LZHAM_DECOMP_STATUS_SUCCESS || total > (size_t(4) << 20))
        {
            break;
        }
        idle = (n == 0 && o == 0) ? idle + 1 : 0;
        if (idle > 3)
        {
            __builtin_trap(); // no progress: the decoder would hang its caller
        }
    }
    lzham_lib_decompress_deinit(s);
    return 0;
}
