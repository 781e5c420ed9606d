/*
 * Sizes a thread count from the request and the number of tasks, then runs every task index on the
 * process's worker pool, catching anything a task throws so that one failure neither escapes nor
 * stops the other tasks.
 */
#include "tilecut_pool.h"

#include <exception>

#include "jx/foundation/log.h"
#include "jx/platform/platform_system.h"
#include "tilecut_log.h"
#include "jx/foundation/work_threads.h"

namespace jx {

uint32 tilecut_worker_count(uint32 threads, uint64 count)
{
    if (count == 0)
        return 0;
    uint64 n = threads != 0 ? threads : jxplatform::hardware_concurrency();
    if (n > count)
        n = count;
    // A hardware concurrency of 0 still gives one thread here, since count is at least 1 at this
    // point.
    return n < 1 ? 1 : static_cast<uint32>(n);
}

void tilecut_run_tasks(uint64 count, uint32 threads, const std::function<void(uint64)>& task)
{
    const uint32 n = tilecut_worker_count(threads, count);
    if (n == 0)
        return;
    jxsysthread_workers::ForEach(count, n, [&task](uint64 i) {
        try {
            task(i);
        } catch (const std::exception& e) {
            jxlog_error(kTilecutTag, "(task %u failed: %s)\n", i, e.what());
        } catch (...) {
            jxlog_error(kTilecutTag, "(task %u failed)\n", i);
        }
    });
}

}  // namespace jx
