// The bounded task pool of tilecut.
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jx/platform/platform_system.h"
#include "tilecut_pool.h"

using namespace jx;

namespace {

// With 0 threads the hardware concurrency (6 here) is the limit. The count never exceeds the
// number of tasks, and an explicit thread count above the hardware is kept (64).
TEST(pool, worker_count_is_bounded_by_threads_and_tasks)
{
    const jxplatform::scoped_hardware_concurrency six(6);
    struct Case {
        uint32 threads;
        uint64 count;
        uint32 want;
    };
    const Case kCases[] = {
        {0, 0, 0}, {0, 1, 1}, {0, 10000, 6}, {0, 4, 4}, {1, 10000, 1}, {3, 2, 2}, {64, 10000, 64},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(tilecut_worker_count(c.threads, c.count), c.want) << c.threads << " " << c.count;
}

// Each task notes its thread and how many tasks run at once. With 0 threads the peak and the
// number of distinct threads must stay within the 3 reported cores.
TEST(pool, every_task_runs_once_with_no_more_at_once_than_the_hardware_allows)
{
    const jxplatform::scoped_hardware_concurrency three(3);
    constexpr uint64 kCount = 10000;
    std::vector<std::atomic<int>> runs(kCount);
    std::atomic<int> active{0};
    std::atomic<int> most{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    tilecut_run_tasks(kCount, 0, [&](uint64 i) {
        const int now = active.fetch_add(1) + 1;
        int seen = most.load();
        // Raises most to now only if now is larger. A failed compare_exchange_weak reloads seen,
        // so the loop also ends once another task has recorded a higher peak.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        runs[i].fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        active.fetch_sub(1);
    });
    for (uint64 i = 0; i < kCount; ++i)
        ASSERT_EQ(runs[i].load(), 1) << i;
    EXPECT_LE(most.load(), 3);
    EXPECT_LE(threads.size(), 3u);
}

// With one thread every task runs on the caller, in index order.
TEST(pool, one_thread_runs_everything_in_order_on_the_caller)
{
    std::vector<uint64> order;
    const std::thread::id caller = std::this_thread::get_id();
    tilecut_run_tasks(50, 1, [&](uint64 i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(i);
    });
    ASSERT_EQ(order.size(), 50u);
    for (uint64 i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

// Tasks 0, 10, ..., 90 throw, which is 10 of them. The other 90 must still run, and
// tilecut_run_tasks must return normally.
TEST(pool, a_task_that_throws_does_not_stop_the_others)
{
    std::atomic<uint64> done{0};
    tilecut_run_tasks(100, 4, [&](uint64 i) {
        if (i % 10 == 0)
            throw std::runtime_error("task failed");
        done.fetch_add(1);
    });
    EXPECT_EQ(done.load(), 90u);
}

}  // namespace
