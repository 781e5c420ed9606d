// texture_readers_fuzz.cpp: feeds arbitrary bytes to the converter's texture
// source readers. The first byte picks the reader and its option: 0 legacy
// texture file, 1 DDS, 2 DDS with the alpha halves removed. The rest of the
// input is the file. Nothing is logged.
#include <cstddef>
#include <cstdint>

#include "texture/texture_readers.h"

using namespace jx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t* file = data + 1;
    const uint64 length = size - 1;
    switch (data[0] % 3) {
    case 0: read_legacy_texture_bytes(file, length, jxpath::FromUtf8("fuzz.jxt", 8)); break;
    case 1: read_dds_texture_bytes(file, length, false); break;
    default: read_dds_texture_bytes(file, length, true); break;
    }
    return 0;
}
