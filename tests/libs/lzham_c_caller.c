/* A C caller of the LZHAM codec: lzham.h compiles as C, and a C program
   packs and unpacks through it (tests/libs/libs_alone_test.cpp calls this). */
#include <string.h>

#include "lzham.h"

/* Packs size bytes of in and unpacks them again; 1 when the round trip gives
   the input back, else 0. Buffers are the caller's (packed: at least
   size + size / 8 + 1024 bytes; out: size bytes). */
int lzham_c_round_trip(const unsigned char* in, size_t size, unsigned char* packed, size_t packed_room,
                       unsigned char* out)
{
    lzham_compress_params cp;
    memset(&cp, 0, sizeof cp);
    cp.m_struct_size = sizeof cp;
    cp.m_dict_size_log2 = 20;
    cp.m_level = LZHAM_COMP_LEVEL_DEFAULT;
    cp.m_compress_flags = LZHAM_COMP_FLAG_WRITE_ZLIB_STREAM;
    size_t packed_size = packed_room;
    if (lzham_lib_compress_memory(&cp, packed, &packed_size, in, size, NULL) != LZHAM_COMP_STATUS_SUCCESS)
        return 0;

    lzham_decompress_params dp;
    memset(&dp, 0, sizeof dp);
    dp.m_struct_size = sizeof dp;
    dp.m_dict_size_log2 = 20;
    dp.m_decompress_flags = LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM | LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED;
    size_t out_size = size;
    if (lzham_lib_decompress_memory(&dp, out, &out_size, packed, packed_size, NULL) != LZHAM_DECOMP_STATUS_SUCCESS)
        return 0;
    return out_size == size && memcmp(in, out, size) == 0;
}
