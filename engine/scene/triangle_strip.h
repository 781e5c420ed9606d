// triangle_strip.h: reading a triangle strip. Triangle n of a strip s is
// (s[n], s[n+1], s[n+2]), read backwards at odd places; separate strips are
// joined by repeated indices (degenerate triangles), and the index
// 0xFFFFFFFF restarts a strip.
// Uses nothing but the basic types.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// Index that restarts a triangle strip.
constexpr uint32 kStripRestart = 0xFFFFFFFFu;

// Calls emit(a, b, c) for each triangle of the strip's count indices, in
// order: a window holding the restart index yields nothing and makes the next
// window even; a window with two equal indices yields nothing; any other
// yields its triangle, reversed at odd places. Fewer than 3 indices yield
// nothing.
template <class Emit>
void jxstrip_for_each_triangle(const uint32* strip, uint64 count, Emit&& emit)
{
    bool odd = false;
    for (uint64 i = 0; i + 2 < count; ++i) {
        const uint32 x = strip[i], y = strip[i + 1], z = strip[i + 2];
        if (x == kStripRestart || y == kStripRestart || z == kStripRestart) {
            odd = false;
            continue;
        }
        if (x != y && y != z && x != z) {
            if (odd)
                emit(z, y, x);
            else
                emit(x, y, z);
        }
        odd = !odd;
    }
}

}  // namespace jx
