// parallel_for.h: runs a body once for every index of a range on the
// process's worker threads (work_threads.h) and waits for all of them.
// Uses foundation (callables, log, work threads) and platform (hardware
// concurrency).
#pragma once

#include "jx/foundation/function.h"
#include "jx/foundation/jxtypes.h"

namespace jx {

struct jxsysthread_parallel_for
{
    // Runs fn(i) for every i in [0, count) and returns when all calls have
    // ended, on at most threads threads at once (the hardware concurrency
    // when 0), and never on more than the core budget allows: the calling
    // thread takes part, and the others are the process's workers, shared
    // with every other loop (work_threads.h). Indices are handed out in
    // increasing order; with threads 1 they run on the caller, in order
    // (when the caller holds or can take a core). fn is called from several
    // threads at once and destroyed by the end.
    //
    // No exception leaves: a call of fn that throws is logged, "(parallel
    // for: %u of %u calls failed; index %u: %s)", with the lowest index that
    // threw, and the other indices still run. Returns false when some call
    // of fn threw, else true.
    static bool DoWork(uint64 count, uint32 threads, jxfunction<void(uint64)> fn);
};

}  // namespace jx
