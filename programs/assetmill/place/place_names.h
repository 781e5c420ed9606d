// place_names.h: byte-wise tests on the names of place geometry (geometry,
// material, texture and marker names) in either string form: string8 units
// and string8u bytes compare as the zero-extended values, with regard to case.
// Uses foundation (strings, views).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"

namespace jx {

// Whether the n units of a from a_first equal the n units of b from b_first;
// false when either range runs past its text.
template <class A, class B>
bool name_units_equal(const A& a, uint64 a_first, const B& b, uint64 b_first, uint64 n)
{
    if (a_first > a.length || a.length - a_first < n || b_first > b.length || b.length - b_first < n)
        return false;
    for (uint64 i = 0; i < n; ++i) {
        if (static_cast<uint32>(a.data[a_first + i]) != static_cast<uint32>(b.data[b_first + i]))
            return false;
    }
    return true;
}

// Whether the units of s from first are the bytes of v (v's length of them).
template <class S>
bool name_has_at(const S& s, uint64 first, const jxstring_view& v)
{
    if (first > s.length || s.length - first < v.length)
        return false;
    for (uint64 i = 0; i < v.length; ++i) {
        if (static_cast<uint32>(s.data[first + i]) != static_cast<uint8>(v.data[i]))
            return false;
    }
    return true;
}

template <class S>
bool name_starts_with(const S& s, const jxstring_view& prefix)
{
    return name_has_at(s, 0, prefix);
}

template <class S>
bool name_ends_with(const S& s, const jxstring_view& suffix)
{
    return s.length >= suffix.length && name_has_at(s, s.length - suffix.length, suffix);
}

}  // namespace jx
