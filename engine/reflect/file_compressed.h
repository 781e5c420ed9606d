// file_compressed.h: the reflected record of a compressed property file:
// the packed bytes of a serialised object with their sizes and CRC-32 sums.
// Its type id is fixed (jxtype_id::kFileCompressed), not the hash of its
// name, and a property file that starts with it is in the compressed form.
// Uses reflect (descriptors).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

struct jxfile_compressed {
    uint64 SizeUncompressed = 0;      // payload length before packing
    uint64 SizeCompressed = 0;        // packed length before enciphering
    uint32 ChecksumUncompressed = 0;  // CRC-32 of the payload
    uint32 ChecksumCompressed = 0;    // CRC-32 of the packed bytes
    jxlist<uint8> Compressed;         // the packed bytes

    static const jxtype_descriptor* GetType();
};

}  // namespace jx
