#include "parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "log_test_support.h"
#include "platform_system.h"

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

TEST_F(ParallelFor, every_index_runs_exactly_once)
{
    const jxplatform::scoped_hardware_concurrency machine(6);
    struct Case { uint64 count; uint32 threads; uint64 distinct_threads; };
    const Case kCases[] = {
        // count  threads  distinct threads
        { 0,      4,       0 },
        { 1,      8,       1 },   // on the caller
        { 2,      2,       2 },
        { 7,      1,       1 },
        { 10,     4,       4 },
        { 5,      8,       5 },   // never more threads than indices
        { 13,     13,      13 },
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
        EXPECT_EQ(ids.size(), c.distinct_threads);
    }
}

// Checks that [begin, end) ran on one thread, in increasing order, and
// returns that thread.
std::thread::id ExpectChunk(const Record& record, uint64 begin, uint64 end)
{
    for (uint64 i = begin + 1; i < end; ++i)
    {
        EXPECT_EQ(record.threads[i], record.threads[begin]) << "index " << i;
        EXPECT_EQ(record.order[i], record.order[i - 1] + 1) << "index " << i;
    }
    return record.threads[begin];
}

TEST_F(ParallelFor, chunks_are_contiguous_and_the_caller_takes_the_rest)
{
    struct Case { uint64 count; uint32 threads; uint32 machine; uint64 chunk; uint64 n; };
    const Case kCases[] = {
        // count threads machine chunk n
        { 7,    1,      8,      7,    1 },   // all on the caller, in order
        { 10,   4,      1,      2,    4 },   // 0-1, 2-3, 4-5; caller 6-9
        { 5,    8,      1,      1,    5 },   // one index each; caller 4
        { 20,   0,      8,      2,    8 },   // seven threads of 2; caller 14-19
        { 9,    0,      1,      9,    1 },   // a one-thread machine: the caller alone
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " over " << c.threads);
        const jxplatform::scoped_hardware_concurrency machine(c.machine);
        Record record(c.count);
        RunRecorded(record, c.count, c.threads);

        std::set<std::thread::id> ids;
        for (uint64 k = 0; k + 1 < c.n; ++k)
        {
            const std::thread::id id = ExpectChunk(record, k * c.chunk, (k + 1) * c.chunk);
            EXPECT_NE(id, std::this_thread::get_id());
            ids.insert(id);
        }
        EXPECT_EQ(ids.size(), c.n - 1);
        EXPECT_EQ(ExpectChunk(record, (c.n - 1) * c.chunk, c.count), std::this_thread::get_id());
    }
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
