/*
 * Each jxcount_error call raises the shared counter atomically and also a per-thread total. A
 * tally records that total when it is made, and Count subtracts it.
 */
#include "jx/foundation/error_tally.h"

namespace jx {

namespace {

thread_local uint64 errors_of_this_thread = 0;

}  // namespace

uint32 jxcount_error(std::atomic<uint32>& counter)
{
    ++errors_of_this_thread;
    // fetch_add returns the old value, so adding one gives the value this call produced.
    return counter.fetch_add(1) + 1;
}

uint32 jxcount_error(std::atomic<uint32>* counter)
{
    return counter != nullptr ? jxcount_error(*counter) : 0;
}

uint32 jxcount_error(uint32& counter)
{
    ++errors_of_this_thread;
    return std::atomic_ref<uint32>(counter).fetch_add(1) + 1;
}

jxerror_tally::jxerror_tally() : start_(errors_of_this_thread) {}

uint64 jxerror_tally::Count() const
{
    return errors_of_this_thread - start_;
}

}  // namespace jx
