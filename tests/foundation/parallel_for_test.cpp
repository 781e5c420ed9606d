#include "jx/foundation/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "log_test_support.h"
#include "jx/platform/platform_system.h"

using namespace jx;

namespace
{

// Every test runs in its own folder with its own "jx.log".
class ParallelFor : public jxtest::log_fixture
{
};

// Which thread ran each index, and how often each index ran. Every index is
// written by exactly one call, so the records need no lock.
struct Record
{
    explicit Record(uint64 count) : runs(count), threads(count), order(count) {}

    std::vector<std::atomic<int>> runs;
    std::vector<std::thread::id> threads;
    std::vector<uint64> order;          // per-thread sequence number of the call
};

void RunRecorded(Record& record, uint64 count, uint32 threads)
{
    thread_local uint64 sequence = 0;
    Record* r = &record;
    jxsysthread_parallel_for::DoWork(count, threads, [r](uint64 i) {
        r->runs[i].fetch_add(1);
        r->threads[i] = std::this_thread::get_id();
        r->order[i] = sequence++;
    });
}

TEST_F(ParallelFor, every_index_runs_exactly_once_on_no_more_threads_than_asked)
{
    const jxplatform::scoped_hardware_concurrency machine(6);
    struct Case { uint64 count; uint32 threads; uint64 most_threads; };
    const Case kCases[] = {
        // count  threads  most threads
        { 0,      4,       0 },
        { 1,      8,       1 },   // on the caller
        { 2,      2,       2 },
        { 7,      1,       1 },
        { 10,     4,       4 },
        { 5,      8,       5 },   // never more threads than indices
        { 13,     13,      6 },   // nor than the machine's cores
        { 1000,   3,       3 },
        { 100,    0,       6 },   // the hardware concurrency
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " over " << c.threads);
        Record record(c.count);
        RunRecorded(record, c.count, c.threads);
        std::set<std::thread::id> ids;
        for (uint64 i = 0; i < c.count; ++i)
        {
            EXPECT_EQ(record.runs[i].load(), 1) << "index " << i;
            ids.insert(record.threads[i]);
        }
        EXPECT_LE(ids.size(), c.most_threads);
    }
}

TEST_F(ParallelFor, one_thread_runs_every_index_on_the_caller_in_order)
{
    struct Case { uint64 count; uint32 threads; uint32 machine; };
    const Case kCases[] = {
        // count threads machine
        { 7,    1,      8 },   // one thread asked
        { 9,    0,      1 },   // a one-thread machine
        { 1,    0,      8 },   // one index
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " over " << c.threads);
        const jxplatform::scoped_hardware_concurrency machine(c.machine);
        Record record(c.count);
        RunRecorded(record, c.count, c.threads);
        for (uint64 i = 0; i < c.count; ++i)
        {
            EXPECT_EQ(record.threads[i], std::this_thread::get_id()) << "index " << i;
            EXPECT_EQ(record.order[i], record.order[0] + i) << "index " << i;
        }
    }
}

TEST_F(ParallelFor, runs_the_calls_of_one_loop_at_the_same_time)
{
    // Four calls that each wait for all four to have begun: they pass only
    // when four threads run them at once.
    const jxplatform::scoped_hardware_concurrency machine(4);
    std::mutex mutex;
    std::condition_variable all;
    uint32 arrived = 0;
    EXPECT_TRUE(jxsysthread_parallel_for::DoWork(4, 4, [&](uint64) {
        std::unique_lock<std::mutex> lock(mutex);
        if (++arrived == 4)
            all.notify_all();
        all.wait(lock, [&] { return arrived == 4; });
    }));
    EXPECT_EQ(arrived, 4u);
}

TEST_F(ParallelFor, a_throwing_body_is_reported_and_the_other_indices_run)
{
    const uint64 kCount = 16;
    Record record(kCount);
    Record* r = &record;
    const bool ok = jxsysthread_parallel_for::DoWork(kCount, 4, [r](uint64 i) {
        if (i == 3 || i == 14)
            throw std::runtime_error("bad index");
        r->runs[i].fetch_add(1);
    });
    EXPECT_FALSE(ok);
    EXPECT_NE(log_text().find("ERROR:  (parallel for: 2 of 16 calls failed; index 3: bad index)\n"),
              std::string::npos);
    for (uint64 i = 0; i < kCount; ++i)
        EXPECT_EQ(record.runs[i].load(), (i == 3 || i == 14) ? 0 : 1) << "index " << i;

    EXPECT_TRUE(jxsysthread_parallel_for::DoWork(4, 2, [](uint64) {}));
}

TEST_F(ParallelFor, the_body_is_destroyed_by_the_end)
{
    // fn is taken by value: every copy, the threads' included, is gone when
    // DoWork returns.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    jxsysthread_parallel_for::DoWork(8, 4, [held = std::move(token)](uint64) { (void)held; });
    EXPECT_TRUE(watch.expired());
}

} // namespace
