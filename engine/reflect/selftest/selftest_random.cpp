/*
 * A single function-local state is advanced by a byte-wise hash on each draw, and two converters
 * turn a drawn value into float test data.
 */
#include "jx/selftest/selftest_random.h"

#include <bit>
#include <cmath>

namespace jx {

uint64 jxselftest_random_step(uint64 state)
{
    uint64 h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 8; ++i)
        h = (h ^ ((state >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    return h;
}

uint64 jxselftest_random()
{
    static uint64 state = kSelftestSeed;
    state = jxselftest_random_step(state);
    return state;
}

float32 jxselftest_float32(uint64 g)
{
    const float32 f = std::bit_cast<float32>(uint32(g));
    // The fallback converts an int64, which is always finite as a float32, so no NaN or infinity
    // reaches a test object.
    return std::isfinite(f) ? f : float32(int64(g));
}

float64 jxselftest_float64(uint64 g) { return std::bit_cast<float64>(g); }

}  // namespace jx
