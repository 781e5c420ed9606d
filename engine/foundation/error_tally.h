// error_tally.h: raising a shared error counter (the count that message
// lines show as "errors=%u"), with a tally of the errors each thread raised,
// so that code which runs a piece of work on its own thread can tell
// afterwards whether that work counted any error.
// Uses foundation's value types and the standard library.
#pragma once

#include <atomic>

#include "jx/foundation/jxtypes.h"

namespace jx {

// Raises counter by one and returns the value this increment produced (the
// value the message shows; another thread may raise it again before the line
// is logged). The calling thread's tally grows by one too.
uint32 jxcount_error(std::atomic<uint32>& counter);

// The same for a counter that may be absent: 0, and nothing counted, without
// one.
uint32 jxcount_error(std::atomic<uint32>* counter);

// The same for a counter kept as a plain 32-bit word that every thread
// raises atomically.
uint32 jxcount_error(uint32& counter);

// The errors the constructing thread counted through jxcount_error since the
// tally was made. Used on that thread only.
class jxerror_tally {
public:
    jxerror_tally();
    uint64 Count() const;

private:
    uint64 start_ = 0;
};

}  // namespace jx
