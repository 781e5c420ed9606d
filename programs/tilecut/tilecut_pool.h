// tilecut_pool.h: the bounded task pool of a tilecut run: a fixed number of
// threads take the tasks in index order until none is left, so a grid of
// thousands of tiles never means thousands of threads.
// Uses foundation (log) and platform (hardware concurrency).
#pragma once

#include <functional>

#include "jxtypes.h"

// The number of threads that run count tasks when threads are asked for:
// min(threads, count), with 0 meaning the hardware concurrency; at least 1
// when there is a task, 0 when there is none.
uint32 tilecut_worker_count(uint32 threads, uint64 count);

// Runs task(i) for every i in [0, count) on tilecut_worker_count(threads,
// count) threads, the calling thread being one of them, and returns when all
// have ended. A thread that cannot be started leaves its share to the
// others. No exception leaves: a task that throws is logged and the other
// tasks still run.
void tilecut_run_tasks(uint64 count, uint32 threads, const std::function<void(uint64)>& task);
