// field_offset.h: the byte offset of a data member inside its class, taken
// from a pointer to member, for classes where offsetof does not apply (bases,
// non-trivial members). Shared by both reflection runtimes' member tables.
// Uses nothing but the basic types.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// Byte offset of field within C, computed without constructing a C.
template <class C, class F>
uint32 jxfield_offset(F C::*field)
{
    union probe {
        probe() {}
        ~probe() {}
        C object;
    } p;
    return uint32(reinterpret_cast<const char*>(&(p.object.*field)) - reinterpret_cast<const char*>(&p.object));
}

}  // namespace jx
