// texture_payload_compress.cpp: the ttc payload through the compression
// front end.
#include "texture_payload_compress_internal.h"

bool texture_compress_payload(const jxlist<uint8>& payload, jxlist<uint8>& out)
{
    // The compression front end is not in this build yet: packed payloads
    // are refused rather than stored unpacked under a packed header.
    (void)payload;
    out.Clear();
    return false;
}
