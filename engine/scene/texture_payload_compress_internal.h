// texture_payload_compress_internal.h: packing a texture payload with the
// compression front end (LZHAM behind the 64-byte header, level 3,
// dictionary 2^21), as ttc files store it.
#pragma once

#include "jxtypes.h"
#include "list.h"

// out receives the packed payload; false when packing failed.
bool texture_compress_payload(const jxlist<uint8>& payload, jxlist<uint8>& out);
