#include "tilecut_pool.h"

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "log.h"
#include "platform_system.h"
#include "tilecut_log.h"

namespace {

void worker(std::atomic<uint64>& next, uint64 count, const std::function<void(uint64)>& task)
{
    for (;;) {
        const uint64 i = next.fetch_add(1);
        if (i >= count)
            return;
        try {
            task(i);
        } catch (const std::exception& e) {
            jxlog_error(kTilecutTag, "(task %u failed: %s)\n", i, e.what());
        } catch (...) {
            jxlog_error(kTilecutTag, "(task %u failed)\n", i);
        }
    }
}

}  // namespace

uint32 tilecut_worker_count(uint32 threads, uint64 count)
{
    if (count == 0)
        return 0;
    uint64 n = threads != 0 ? threads : jxplatform::hardware_concurrency();
    if (n > count)
        n = count;
    return n < 1 ? 1 : static_cast<uint32>(n);
}

void tilecut_run_tasks(uint64 count, uint32 threads, const std::function<void(uint64)>& task)
{
    const uint32 n = tilecut_worker_count(threads, count);
    if (n == 0)
        return;
    std::atomic<uint64> next{0};
    std::vector<std::thread> started;
    try {
        started.reserve(n - 1);
        for (uint32 k = 0; k + 1 < n; ++k)
            started.emplace_back(worker, std::ref(next), count, std::cref(task));
    } catch (const std::system_error& e) {
        jxlog_error(kTilecutTag, "(started %u of %u threads: %s)\n", started.size(), n - 1, e.what());
    } catch (const std::bad_alloc&) {
        jxlog_error(kTilecutTag, "(started %u of %u threads)\n", started.size(), n - 1);
    }
    worker(next, count, task);
    for (std::thread& t : started)
        t.join();
}
