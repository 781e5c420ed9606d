// sha1.h: SHA-1 digests (FIPS 180-1), from which the node-file module derives
// the type ids of unregistered type names.
// Pure computation; keeps no state between calls.
#pragma once

#include <array>

#include "jx/foundation/jxtypes.h"

namespace jx {

// The working state of one digest, laid out as in the RFC 3174 reference code.
struct jxsha1_context
{
    uint32 H[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    uint32 length_low_bits = 0;
    uint32 length_high_bits = 0;
    int16 block_index = 0;
    uint8 block[64] = {};
    int32 computed = 0;
    int32 corrupted = 0;

    // The 80-step compression of block into H; block_index := 0.
    void ProcessBlock();
};

// The digest of one byte range, computed by the constructor.
struct jxsha1_result
{
    uint8 digest[20] = {};
    bool valid = false;

    // Digest of data[0, length). A null pointer or a length of 0 gives the
    // digest of the empty message. valid is false (and the digest zero) only
    // for a message of 2^61 bytes or more, whose bit count does not fit.
    jxsha1_result(const void* data, uint64 length);

    // The 20 digest bytes, H[0] to H[4] each big-endian.
    std::array<uint8, 20> GetDigest() const;
};

}  // namespace jx
