/*
 * Runs fn for each index on the shared workers and sends the count of failed calls and the lowest
 * failing index to the error log.
 */
#include "jx/foundation/parallel_for.h"

#include "jx/foundation/log.h"
#include "jx/platform/platform_system.h"
#include "jx/foundation/work_threads.h"

namespace jx {

namespace
{

constexpr jxstring_view kTag = "tp";

} // namespace

bool jxsysthread_parallel_for::DoWork(uint64 count, uint32 threads, jxfunction<void(uint64)> fn)
{
    // A threads of 0 becomes the platform's hardware concurrency; any other value is passed on
    // unchanged as the upper bound.
    const uint32 most = threads != 0 ? threads : jxplatform::hardware_concurrency();
    const jxsysthread_loop_result result = jxsysthread_workers::ForEach(count, most, fn);
    if (result.Ok())
        return true;
    jxlog_error(kTag, "(parallel for: %u of %u calls failed; index %u: %s)\n", result.failed, count,
                result.first_index, static_cast<const char*>(result.first_message));
    return false;
}

}  // namespace jx
