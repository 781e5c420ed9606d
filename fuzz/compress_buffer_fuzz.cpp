// Feeds arbitrary bytes to the compression front end's unpacking: as they
// come (zlib path, or LZHAM when they carry the header), and behind a valid
// 64-byte header (the LZHAM path with any stream), with a size hint and an
// offset taken from the first bytes. Then packs the bytes both ways and
// checks that they come back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "jx/reflect/compress_buffer.h"

using namespace jx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const uint32 size_hint = (uint32(data[0]) | uint32(data[1]) << 8) * 16;
    const uint32 offset = data[2] % 8;
    const bool behind_header = (data[3] & 1) != 0;
    data += 4;
    size -= 4;

    jxlist<uint8> in;
    if (behind_header) {
        jxlzham_header h;
        h.header_size = kLzhamHeaderSize;
        h.magic = kLzhamHeaderMagic;
        h.size_uncompressed = size_hint != 0 ? size_hint : 1;
        h.size_total = kLzhamHeaderSize + size;
        h.magic2 = kLzhamHeaderMagic2;
        h.dictionary_log2 = 15 + offset;
        h.table_update_rate = kLzhamTableUpdateRate;
        in.AppendRange(reinterpret_cast<const uint8*>(&h), sizeof h);
    }
    in.AppendRange(data, size);
    jxlist<uint8> out;
    jxuncompress_buffer(in, out, size_hint, behind_header ? 0 : offset);

    jxlist<uint8> input;
    input.AppendRange(data, size);
    for (uint32 method : {kCompressMethodLzham, kCompressMethodZlib}) {
        jxlist<uint8> packed;
        if (!jxcompress_buffer(input, packed, method, 0, 15))
            continue;  // zlib output that does not fit
        jxlist<uint8> back;
        if (!jxuncompress_buffer(packed, back, 0, 0)) {
            if (method == kCompressMethodLzham && input.count == 0)
                continue;  // an empty input has no LZHAM form
            std::abort();
        }
        if (back.count != input.count || (input.count != 0 && std::memcmp(back.items, input.items, input.count) != 0))
            std::abort();
    }
    return 0;
}
