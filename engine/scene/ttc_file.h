// ttc_file.h: the compact texture container (extension ttc): a 256-byte
// little-endian header, then the payload: all mip levels one after another,
// largest first, or one Basis Universal file; the payload may be packed by
// the compression front end (LZHAM behind its 64-byte header).
// Uses foundation (paths, lists, file system) and the compression front end.
//
//   offset  size  field
//     0      4    magic 12346
//     4      4    header size 256
//     8      4    a value given by the caller
//    12      4    stored payload size
//    16      4    uncompressed payload size
//    20      4    width of level 0
//    24      4    height of level 0
//    28      4    number of levels in the payload
//    32      4    tag: 0x12345671 Basis Universal, 0x12345672 BC, 0x12345673 ETC2
//    36    220    zero
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

class jxpath;

constexpr uint32 kTtcMagic = 12346;
constexpr uint32 kTtcHeaderSize = 256;
constexpr uint32 kTtcTagBase = 0x12345670;  // tag = base + (format selector - 6)
constexpr uint32 kTtcTagBasis = 0x12345671;
constexpr uint32 kTtcTagBc = 0x12345672;
constexpr uint32 kTtcTagEtc2 = 0x12345673;

struct jxttc_header {
    uint32 magic = kTtcMagic;
    uint32 header_size = kTtcHeaderSize;
    uint32 user_value = 0;
    uint32 stored_size = 0;
    uint32 payload_size = 0;
    uint32 width = 0;
    uint32 height = 0;
    uint32 levels = 0;
    uint32 tag = 0;
};

// The 256 header bytes of the fields (zeros after the tag).
void ttc_header_encode(const jxttc_header& header, uint8 out[kTtcHeaderSize]);

// Reads the fields from a whole ttc file of size bytes. False when the file
// is shorter than the header, the magic or the header size is wrong, or the
// stored payload size is not exactly the bytes after the header.
bool ttc_header_decode(const uint8* file, uint64 size, jxttc_header& out);

// Writes header and payload as one file (replacing it whole). With compress
// the payload is packed by the compression front end (LZHAM, level 3,
// dictionary 2^21); field 16 of header receives the payload size and field 12
// the stored size either way. False, with nothing written, when the payload
// does not fit the 32-bit size fields, the packing fails or the write fails.
// Logs nothing: the caller knows what the file was for.
bool write_ttc_file(const jxpath& path, uint8 header[kTtcHeaderSize], const jxlist<uint8>& payload,
                    bool compress);

}  // namespace jx
