// number_text.h: numbers, vectors and matrices to text and back for string8
// and string8u (the members are declared in string8.h), and
// jxformat_to_buffer, printf formatting into a bounded buffer.
// Uses the strings and the C run time's conversions in the "C" locale.
//
// Floating-point text is the one the engine's files carry on every platform:
// finite values as printf writes them; infinities as "inf"/"-inf"; NaNs as
// "nan", "-nan", "-nan(ind)" (the default NaN of x86 arithmetic) or
// "nan(snan)", as the Windows run time writes them.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string8.h"

namespace jx {

// Formats with the printf rules into buffer, truncating to size - 1
// characters plus a zero. Returns the characters written, or -1 when the
// text did not fit (or size is 0) or formatting failed.
int64 jxformat_to_buffer(char* buffer, uint64 size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace jx
