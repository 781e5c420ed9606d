/* A C program that packs and unpacks a buffer with the engine's LZHAM codec
   (jx::lzham) and nothing else of the engine. */
#include <stdio.h>
#include <string.h>

#include <jx/lzham/lzham.h>

int main(void)
{
    static unsigned char text[65536];
    /* The buffer leaves room beyond the 65536 input bytes, so data that barely shrinks still fits. */
    static unsigned char packed[65536 + 8192 + 1024];
    static unsigned char unpacked[65536];
    for (size_t i = 0; i < sizeof text; ++i)
        text[i] = (unsigned char)("flight simulation "[i % 18] ^ (i / 4096));

    lzham_compress_params cp;
    memset(&cp, 0, sizeof cp);
    /* The LZHAM API checks m_struct_size, so the struct is zeroed and that field is set before
       use. */
    cp.m_struct_size = sizeof cp;
    cp.m_dict_size_log2 = 20;
    cp.m_level = LZHAM_COMP_LEVEL_UBER;
    /* The zlib-stream flag and dictionary size 20 must match the unpacking side's READ_ZLIB_STREAM
       flag and size. */
    cp.m_compress_flags = LZHAM_COMP_FLAG_WRITE_ZLIB_STREAM;
    /* On input this holds the capacity; the call replaces it with the bytes produced. */
    size_t packed_size = sizeof packed;
    if (lzham_lib_compress_memory(&cp, packed, &packed_size, text, sizeof text, NULL) != LZHAM_COMP_STATUS_SUCCESS) {
        fputs("lzham: packing failed\n", stderr);
        return 1;
    }

    lzham_decompress_params dp;
    memset(&dp, 0, sizeof dp);
    dp.m_struct_size = sizeof dp;
    dp.m_dict_size_log2 = 20;
    dp.m_decompress_flags = LZHAM_DECOMP_FLAG_READ_ZLIB_STREAM | LZHAM_DECOMP_FLAG_OUTPUT_UNBUFFERED;
    size_t unpacked_size = sizeof unpacked;
    /* A success status alone is not enough: size and bytes must both match the original. */
    if (lzham_lib_decompress_memory(&dp, unpacked, &unpacked_size, packed, packed_size, NULL) != LZHAM_DECOMP_STATUS_SUCCESS ||
        unpacked_size != sizeof text || memcmp(unpacked, text, sizeof text) != 0) {
        fputs("lzham: the round trip differs\n", stderr);
        return 1;
    }
    printf("lzham: %zu bytes packed into %zu and back\n", sizeof text, packed_size);
    return 0;
}
