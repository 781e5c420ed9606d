/*
 * Computes the FNV-1a 64 name hash of string8 (the low byte of each unit, sign-extended as
 * HashSigned does) and of string8u (bytes taken unsigned), each closed by the step for one zero
 * byte.
 */
#include "jx/foundation/string_view.h"

#include "jx/foundation/string8.h"

namespace jx {

jxstringhash::jxstringhash(const string8& s)
{
    uint64 h = jxhash_detail::kOffsetBasis;
    for (uint64 i = 0; i < s.length; ++i)
        h = jxhash_detail::StepSigned(h, static_cast<char>(s.data[i] & 0xff));
    value = h * jxhash_detail::kPrime;
}

jxstringhash::jxstringhash(const string8u& s)
{
    uint64 h = jxhash_detail::kOffsetBasis;
    for (uint64 i = 0; i < s.length; ++i)
        h = (h ^ static_cast<uint64>(s.data[i])) * jxhash_detail::kPrime;
    value = h * jxhash_detail::kPrime;
}

}  // namespace jx
