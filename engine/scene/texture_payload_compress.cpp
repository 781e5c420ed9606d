// texture_payload_compress.cpp: the ttc payload through the compression
// front end.
#include "texture_payload_compress_internal.h"

#include "compress_buffer.h"

bool texture_compress_payload(const jxlist<uint8>& payload, jxlist<uint8>& out)
{
    return jxcompress_buffer(payload, out, kCompressMethodLzham, 3, kCompressDictionaryLog2);
}
