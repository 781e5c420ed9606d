// stripper_internal.h: what the strip generator (strip_generator.cpp) and
// the strip check (stripper.cpp) share: sorting the many short runs of
// 64-bit keys that both group triangles by.
#pragma once

#include <algorithm>

#include "jx/foundation/jxtypes.h"

namespace jx {

namespace stripper_detail {

// Sorts [first, last) ascending: a short run (16 keys or fewer) in place by
// insertion sort, a longer one with std::sort.
inline void sort_keys(uint64* first, uint64* last)
{
    if (last - first < 2)
        return;
    if (last - first > 16) {
        std::sort(first, last);
        return;
    }
    for (uint64* p = first + 1; p < last; ++p) {
        const uint64 key = *p;
        uint64* q = p;
        for (; q > first && q[-1] > key; --q)
            *q = q[-1];
        *q = key;
    }
}

}  // namespace stripper_detail

}  // namespace jx
