// text_scan_internal.h: the plain substring scan shared by the string and
// path classes. Internal to the foundation.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

namespace jxtext {

// First position at or after start where a needle of m items matches, with
// items compared by equal(text_index, needle_index); -1 when there is none or
// the needle is empty.
template <class Equal>
int64 ScanFind(uint64 length, uint64 m, uint64 start, Equal equal)
{
    if (m == 0 || m > length || start > length - m)
        return -1;
    for (uint64 s = start; s <= length - m; ++s) {
        uint64 k = 0;
        while (k < m && equal(s + k, k))
            ++k;
        if (k == m)
            return static_cast<int64>(s);
    }
    return -1;
}

}  // namespace jxtext

}  // namespace jx
