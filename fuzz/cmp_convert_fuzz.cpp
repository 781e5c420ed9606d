// CMP_ConvertTexture with texture descriptions and pixels taken from the
// input: any sizes, pitches, formats and buffer sizes must be refused or
// compressed without reading or writing outside the buffers.
#include "jx/cmp/compressonator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    CMP_Texture src;
    src.dwSize = sizeof(src);
    src.dwWidth = data[0] % 40;          // 0 is refused
    src.dwHeight = data[1] % 40;
    src.dwPitch = data[2] < 128 ? 0 : data[2] - 100u;  // sometimes below a row
    src.format = CMP_FORMAT(data[3] % 16);
    CMP_Texture dst;
    dst.dwSize = sizeof(dst);
    dst.dwWidth = data[4] & 1 ? src.dwWidth : data[4] % 40;
    dst.dwHeight = src.dwHeight;
    dst.format = CMP_FORMAT(data[5] % 16);
    const bool short_dest = (data[6] & 3) == 0;
    const uint8_t* pixels = data + 8;
    const size_t pixel_bytes = size - 8;

    // The source gets exactly the bytes left in the input, in its own
    // allocation, so any over-read is caught.
    std::vector<uint8_t> in(pixels, pixels + pixel_bytes);
    src.dwDataSize = CMP_DWORD(in.size());
    src.pData = in.empty() ? nullptr : in.data();
    CMP_DWORD dest_size = CMP_CalculateBufferSize(&dst);
    if (short_dest && dest_size > 0)
        --dest_size;
    std::vector<uint8_t> out(dest_size);
    dst.dwDataSize = dest_size;
    dst.pData = out.empty() ? nullptr : out.data();

    CMP_CompressOptions options;
    options.dwSize = data[7] & 1 ? sizeof(options) : 0;
    options.fquality = float(data[7] >> 1) / 100.0f;  // up to 1.27: above 1 is refused
    const CMP_ERROR result = CMP_ConvertTexture(&src, &dst, data[7] & 2 ? &options : nullptr, nullptr);
    if (result == CMP_OK && (short_dest || dest_size == 0))
        __builtin_trap();  // a short destination must be refused
    return 0;
}
