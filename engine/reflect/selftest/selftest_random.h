// selftest_random.h: the deterministic generator that fills the self-test
// types' objects: an 8-byte state, loaded from a fixed seed on first use and
// replaced on every draw by the FNV-1a 64 hash of its own 8 bytes, so every
// run draws the same sequence.
// Uses nothing but the basic types.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// The seed: the 8 characters "08:15:00" read as a little-endian uint64 (the
// state's bytes in memory order).
constexpr uint64 kSelftestSeed = 0x30303a35313a3830ull;

// The state after one draw from state: FNV-1a 64 (offset basis
// 0xcbf29ce484222325, prime 0x100000001b3) over its 8 bytes, low byte first,
// with no zero byte added.
uint64 jxselftest_random_step(uint64 state);

// The next value of the process-wide generator (the new state). Not
// synchronised: the self-test objects are made by one thread at a time.
uint64 jxselftest_random();

// A test float32 from a generator value g: the low 32 bits as a float32;
// when that is NaN or infinite, g as a signed 64-bit integer converted to
// float32. Zero and subnormal patterns are kept.
float32 jxselftest_float32(uint64 g);

// A generator value read as the bit pattern of a float64.
float64 jxselftest_float64(uint64 g);

}  // namespace jx
