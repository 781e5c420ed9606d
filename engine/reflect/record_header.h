// record_header.h: the 32-byte header that starts every record of a binary
// property file and every node of a node file: type id, name hash, size,
// first-child offset, each a little-endian uint64. Uses nothing but the
// basic types.
#pragma once

#include <cstring>

#include "jx/foundation/jxtypes.h"

namespace jx {

struct jxrecord_header {
    uint64 type_id = 0;
    uint64 name_hash = 0;
    uint64 size = 0;         // the record with its payload and children
    uint64 first_child = 0;  // offset of the first child from the record's start
};
static_assert(sizeof(jxrecord_header) == 32, "the header is four uint64, no padding");

// The header at bytes, which must hold 32 bytes (a little-endian machine).
inline jxrecord_header jxread_record_header(const uint8* bytes)
{
    jxrecord_header h;
    std::memcpy(&h, bytes, sizeof h);
    return h;
}

}  // namespace jx
