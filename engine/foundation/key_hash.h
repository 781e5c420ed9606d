// key_hash.h: hashes for the keys of hash tables: FNV-1a 64 over the four
// bytes of a 32-bit value, and the step that combines the hashes of a key's
// fields, one after the other, into the key's hash.
// Uses the FNV constants of the name hash (string_view.h).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string_view.h"

namespace jx {

// FNV-1a 64 over the four bytes of bits, least significant byte first.
constexpr uint64 jxhash_fnv1a_32(uint32 bits)
{
    uint64 h = jxhash_detail::kOffsetBasis;
    for (int i = 0; i < 4; ++i)
        h = (h ^ ((bits >> (8 * i)) & 0xFF)) * jxhash_detail::kPrime;
    return h;
}

// seed with the hash h mixed in: seed ^ (h + 0x9e3779b9 + (seed << 6) +
// (seed >> 2)). A key of several fields starts from seed 0 and mixes in the
// hash of each field in turn, so the order of the fields counts.
constexpr uint64 jxhash_combine(uint64 seed, uint64 h)
{
    return seed ^ (h + 0x9e3779b9ull + (seed << 6) + (seed >> 2));
}

}  // namespace jx
