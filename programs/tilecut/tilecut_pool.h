// tilecut_pool.h: the tile tasks of a tilecut run on the process's worker
// threads (work_threads.h): the tasks are handed out in index order to at
// most a fixed number of threads, never more than the core budget, so a grid
// of thousands of tiles never means thousands of threads, and the block rows
// and mip levels of the tiles share the same cores.
// Uses foundation (log, work threads) and platform (hardware concurrency).
#pragma once

#include <functional>

#include "jx/foundation/jxtypes.h"

namespace jx {

// The number of threads that run count tasks when threads are asked for:
// min(threads, count), with 0 meaning the hardware concurrency; at least 1
// when there is a task, 0 when there is none.
uint32 tilecut_worker_count(uint32 threads, uint64 count);

// Runs task(i) for every i in [0, count) on at most
// tilecut_worker_count(threads, count) threads at once, the calling thread
// and the process's workers, and returns when all have ended. No exception
// leaves: a task that throws is logged and the other tasks still run.
void tilecut_run_tasks(uint64 count, uint32 threads, const std::function<void(uint64)>& task);

}  // namespace jx
