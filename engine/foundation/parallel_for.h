// parallel_for.h: runs a body once for every index of a range, cut into
// contiguous chunks over short-lived threads, and waits for all of them.
// Uses foundation (callables, log) and platform (hardware concurrency).
#pragma once

#include "function.h"
#include "jxtypes.h"

struct jxsysthread_parallel_for
{
    // Runs fn(i) for every i in [0, count) and returns when all calls have
    // ended. Count 0 runs nothing, count 1 runs fn(0) on the caller. Else
    // t := threads (the hardware concurrency when 0), n := min(max(t, 1),
    // count) and chunk := count / n: threads k = 0 .. n-2 run indices
    // [k*chunk, (k+1)*chunk) in increasing order, each on its own copy of fn,
    // and the caller runs the rest, [(n-1)*chunk, count).
    //
    // Every started thread is joined before DoWork returns, and no exception
    // leaves it: a call of fn that throws is logged and the other indices
    // still run; a thread that cannot be started has its chunk run on the
    // caller. Returns false when some call of fn threw, else true.
    static bool DoWork(uint64 count, uint32 threads, jxfunction<void(uint64)> fn);
};
