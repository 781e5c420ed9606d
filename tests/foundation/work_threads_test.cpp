// The process's worker threads: the core budget, loops and their nesting,
// claimed cores, failures, released loops, and a forked child.
#include "jx/foundation/work_threads.h"

#include <gtest/gtest.h>

#include "jx/foundation/log.h"
#include "log_test_support.h"
#include "jx/platform/platform_system.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace jx;

namespace {

// The calls running at once, and the most seen.
struct concurrency {
    std::atomic<int> now{0};
    std::atomic<int> most{0};

    void Enter()
    {
        const int n = now.fetch_add(1) + 1;
        int seen = most.load();
        while (n > seen && !most.compare_exchange_weak(seen, n)) {
        }
    }
    void Leave() { now.fetch_sub(1); }
};

// A meeting point of n calls: each waits until all n have come, so a loop
// whose calls all pass it ran n calls at the same time.
struct rendezvous {
    explicit rendezvous(uint32 n) : expected(n) {}

    void Arrive()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (++arrived == expected)
            all.notify_all();
        all.wait(lock, [this] { return arrived >= expected; });
    }

    std::mutex mutex;
    std::condition_variable all;
    uint32 arrived = 0;
    uint32 expected = 0;
};

TEST(work_threads, every_index_runs_once_never_more_at_once_than_asked_or_budgeted)
{
    struct Case { uint32 budget; uint32 threads; uint64 count; int most; };
    const Case kCases[] = {
        // budget threads count  most at once
        { 1,     0,      100,   1 },
        { 2,     0,      100,   2 },
        { 4,     0,      1000,  4 },
        { 4,     2,      1000,  2 },
        { 4,     1,      50,    1 },
        { 3,     8,      200,   3 },   // the budget bounds a larger request
        { 6,     0,      5,     5 },   // never more than the indices
        { 4,     0,      1,     1 },
        { 4,     0,      0,     0 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.count << " over " << c.threads << ", budget " << c.budget);
        const jxsysthread_scoped_core_budget budget(c.budget);
        EXPECT_EQ(jxsysthread_workers::CoreBudget(), c.budget);
        std::vector<std::atomic<int>> runs(c.count);
        concurrency calls;
        const jxsysthread_loop_result result = jxsysthread_workers::ForEach(c.count, c.threads, [&](uint64 i) {
            calls.Enter();
            runs[i].fetch_add(1);
            calls.Leave();
        });
        EXPECT_TRUE(result.Ok());
        for (uint64 i = 0; i < c.count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << "index " << i;
        EXPECT_LE(calls.most.load(), c.most);
    }
}

TEST(work_threads, a_loop_runs_as_many_calls_at_once_as_the_budget_has_cores)
{
    for (uint32 cores : {2u, 4u}) {
        SCOPED_TRACE(cores);
        const jxsysthread_scoped_core_budget budget(cores);
        rendezvous meeting(cores);
        std::atomic<uint32> passed{0};
        jxsysthread_workers::ForEach(cores, 0, [&](uint64) {
            meeting.Arrive();
            passed.fetch_add(1);
        });
        EXPECT_EQ(passed.load(), cores);
    }
}

TEST(work_threads, a_loop_of_one_thread_runs_on_its_caller_in_order)
{
    const jxsysthread_scoped_core_budget budget(4);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<uint64> order;
    jxsysthread_workers::ForEach(40, 1, [&](uint64 i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(i);
    });
    ASSERT_EQ(order.size(), 40u);
    for (uint64 i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], i);
}

TEST(work_threads, nested_loops_finish_on_every_budget_within_it)
{
    constexpr uint64 kOuter = 6, kMiddle = 10, kInner = 3;
    for (uint32 cores : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(cores);
        const jxsysthread_scoped_core_budget budget(cores);
        std::vector<std::atomic<int>> runs(kOuter * kMiddle * kInner);
        concurrency calls;
        jxsysthread_workers::ForEach(kOuter, 0, [&](uint64 a) {
            jxsysthread_workers::ForEach(kMiddle, 0, [&](uint64 b) {
                jxsysthread_workers::ForEach(kInner, 0, [&](uint64 c) {
                    calls.Enter();
                    runs[(a * kMiddle + b) * kInner + c].fetch_add(1);
                    calls.Leave();
                });
            });
        });
        for (uint64 i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].load(), 1) << "index " << i;
        EXPECT_LE(calls.most.load(), int(cores));
    }
}

TEST(work_threads, a_caller_waiting_for_its_loop_starts_no_other_outer_work)
{
    // Images whose bodies run loops of bands: however the bands are shared,
    // no more images are begun than there are cores.
    for (uint32 cores : {1u, 2u, 4u}) {
        SCOPED_TRACE(cores);
        const jxsysthread_scoped_core_budget budget(cores);
        concurrency images;
        std::atomic<uint64> bands{0};
        jxsysthread_workers::ForEach(16, 0, [&](uint64) {
            images.Enter();
            jxsysthread_workers::ForEach(8, 0, [&](uint64) { bands.fetch_add(1); });
            images.Leave();
        });
        EXPECT_EQ(bands.load(), 16u * 8u);
        EXPECT_LE(images.most.load(), int(cores));
    }
}

TEST(work_threads, claimed_cores_are_taken_from_the_budget)
{
    const jxsysthread_scoped_core_budget budget(4);
    // Outside any loop every core is free; none is left after that.
    const uint32 all = jxsysthread_workers::ClaimCores(10);
    EXPECT_EQ(all, 4u);
    EXPECT_EQ(jxsysthread_workers::ClaimCores(1), 0u);
    jxsysthread_workers::ReleaseCores(all);

    // A loop's body holds a core: three are left to claim.
    uint32 in_body = 0;
    jxsysthread_workers::ForEach(1, 0, [&](uint64) {
        const jxsysthread_core_claim claim(10);
        in_body = claim.Count();
    });
    EXPECT_EQ(in_body, 3u);

    // Two cores claimed leave two for a loop.
    {
        const jxsysthread_core_claim claim(2);
        EXPECT_EQ(claim.Count(), 2u);
        concurrency calls;
        jxsysthread_workers::ForEach(200, 0, [&](uint64) {
            calls.Enter();
            calls.Leave();
        });
        EXPECT_LE(calls.most.load(), 2);
    }
    EXPECT_EQ(jxsysthread_workers::ClaimCores(0), 0u);
    const jxsysthread_core_claim again(10);
    EXPECT_EQ(again.Count(), 4u);  // every claim was given back
}

TEST(work_threads, calls_that_throw_are_counted_and_the_others_run)
{
    const jxsysthread_scoped_core_budget budget(4);
    struct Case { bool standard; const char* message; };
    const Case kCases[] = {
        // standard exception  message kept
        { true,                "bad index" },
        { false,               "unknown exception" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.message);
        std::vector<std::atomic<int>> runs(16);
        const jxsysthread_loop_result result = jxsysthread_workers::ForEach(16, 4, [&](uint64 i) {
            if (i == 14 || i == 3) {
                if (c.standard)
                    throw std::runtime_error("bad index");
                throw 7;
            }
            runs[i].fetch_add(1);
        });
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(result.failed, 2u);
        EXPECT_EQ(result.first_index, 3u);
        EXPECT_STREQ(result.first_message, c.message);
        for (uint64 i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].load(), (i == 3 || i == 14) ? 0 : 1) << "index " << i;
    }
}

// Runs body on a thread of its own and waits for it up to a minute; a body
// still running then is a loop that waits for ever, and the test process
// ends at once with the given name (its stack is still in use).
template <class Body>
void ends_in_time(const char* name, const Body& body)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::thread thread([&] {
        body();
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    if (!changed.wait_for(lock, std::chrono::minutes(1), [&] { return ended; })) {
        std::fprintf(stderr, "%s: the loop never ended\n", name);
        std::fflush(stderr);
        std::_Exit(1);
    }
    lock.unlock();
    thread.join();
}

// Every index of a loop of loops ran once.
struct nested_runs {
    static constexpr uint64 kOuter = 8, kInner = 16;
    std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(kOuter * kInner);

    void Run()
    {
        jxsysthread_workers::ForEach(kOuter, 0, [&](uint64 a) {
            jxsysthread_workers::ForEach(kInner, 0, [&](uint64 b) { runs[a * kInner + b].fetch_add(1); });
        });
    }
    bool Once() const
    {
        return std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& r) { return r.load() == 1; });
    }
};

// A loop ends whichever thread starts it, even while every core of the
// budget is held by claims that are given back only after it: the caller's
// own (a compressor that sums its input while its helpers' cores are
// claimed), or those of a thread that waits for the caller.
TEST(work_threads, a_loop_ends_while_every_core_is_claimed_by_its_caller_or_a_thread_waiting_for_it)
{
    enum class holder { caller, waiting_thread };
    struct Case { uint32 budget; holder who; };
    const Case kCases[] = {
        { 1, holder::caller },
        { 2, holder::caller },
        { 4, holder::caller },
        { 1, holder::waiting_thread },
        { 4, holder::waiting_thread },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "budget " << c.budget << (c.who == holder::caller ? ", caller" : ", other"));
        const jxsysthread_scoped_core_budget budget(c.budget);
        nested_runs loops;
        if (c.who == holder::caller) {
            ends_in_time("claimed by the caller", [&] {
                const jxsysthread_core_claim all(c.budget);
                EXPECT_EQ(all.Count(), c.budget);
                loops.Run();
            });
        } else {
            std::mutex mutex;
            std::condition_variable changed;
            bool claimed = false, done = false;
            std::thread holder_thread([&] {
                const jxsysthread_core_claim all(c.budget);
                std::unique_lock<std::mutex> lock(mutex);
                claimed = true;
                changed.notify_all();
                changed.wait(lock, [&] { return done; });  // gives its cores back only afterwards
            });
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return claimed; });
            }
            ends_in_time("claimed by a waiting thread", [&] { loops.Run(); });
            {
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
                changed.notify_all();
            }
            holder_thread.join();
        }
        EXPECT_TRUE(loops.Once());
        const jxsysthread_core_claim again(c.budget);
        EXPECT_EQ(again.Count(), c.budget);  // every core was given back
    }
}

// Loops started at once from several threads outside all loops (a pool's
// folder jobs, the main thread), each holding a claim while it runs its
// loops, all end, each index once.
TEST(work_threads, loops_of_many_threads_that_each_hold_claimed_cores_all_end)
{
    for (uint32 cores : {1u, 2u, 4u}) {
        SCOPED_TRACE(cores);
        const jxsysthread_scoped_core_budget budget(cores);
        constexpr int kThreads = 6;
        std::vector<nested_runs> loops(kThreads);
        ends_in_time("concurrent loops", [&] {
            rendezvous claimed(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    const jxsysthread_core_claim some(2);
                    claimed.Arrive();  // every thread's claim is held before any loop begins
                    loops[t].Run();
                });
            for (std::thread& thread : threads)
                thread.join();
        });
        for (const nested_runs& l : loops)
            EXPECT_TRUE(l.Once());
    }
}

// Counts calls and lets a thread wait until a number of them have ended.
struct ended_calls {
    void Add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        changed.notify_all();
    }
    void WaitFor(uint64 n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return count >= n; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    uint64 count = 0;
};

TEST(work_threads_released, only_released_indices_run_each_once_and_finish_runs_the_rest)
{
    constexpr uint64 kCount = 300;
    for (uint32 cores : {1u, 2u, 4u}) {
        SCOPED_TRACE(cores);
        const jxsysthread_scoped_core_budget budget(cores);
        std::vector<std::atomic<int>> runs(kCount);
        std::atomic<uint64> released{0};
        std::atomic<int> early{0};
        const auto body = [&](uint64 i) {
            if (i >= released.load())
                early.fetch_add(1);
            runs[i].fetch_add(1);
        };
        jxsysthread_released_loop loop;
        ASSERT_TRUE(loop.BeginEach(kCount, 0, body));
        for (uint64 step : {0u, 7u, 7u, 64u, 3u, 150u, 299u}) {
            released = std::max<uint64>(released.load(), step);
            loop.Release(step);
        }
        released = kCount;
        EXPECT_TRUE(loop.Finish().Ok());
        EXPECT_FALSE(loop.Begun());
        EXPECT_EQ(early.load(), 0);
        for (uint64 i = 0; i < kCount; ++i)
            EXPECT_EQ(runs[i].load(), 1) << "index " << i;
    }
}

TEST(work_threads_released, released_indices_run_on_the_other_cores_while_the_starter_works)
{
    // The starter keeps its core: the indices it releases run on the others,
    // as many at once as there are, never more.
    for (uint32 cores : {2u, 4u}) {
        SCOPED_TRACE(cores);
        const jxsysthread_scoped_core_budget budget(cores);
        constexpr uint64 kCount = 64;
        const std::thread::id starter = std::this_thread::get_id();
        rendezvous meeting(cores - 1);
        concurrency calls;
        ended_calls ended;
        std::atomic<int> on_starter{0};
        const auto body = [&](uint64 i) {
            calls.Enter();
            if (std::this_thread::get_id() == starter)
                on_starter.fetch_add(1);
            if (i < cores - 1)
                meeting.Arrive();
            calls.Leave();
            ended.Add();
        };
        jxsysthread_released_loop loop;
        ASSERT_TRUE(loop.BeginEach(kCount, 0, body));
        loop.Release(kCount);
        ended.WaitFor(kCount);  // the starter's own work, until the others are done
        EXPECT_TRUE(loop.Finish().Ok());
        EXPECT_EQ(on_starter.load(), 0);
        EXPECT_LE(calls.most.load(), int(cores - 1));
    }
}

TEST(work_threads_released, a_stopped_loop_runs_no_further_index_and_waits_for_the_running_ones)
{
    const jxsysthread_scoped_core_budget budget(4);
    constexpr uint64 kCount = 40;
    std::vector<std::atomic<int>> runs(kCount);
    std::atomic<int> running{0};
    ended_calls ended;
    const auto body = [&](uint64 i) {
        running.fetch_add(1);
        runs[i].fetch_add(1);
        running.fetch_sub(1);
        ended.Add();
    };
    {
        jxsysthread_released_loop loop;
        ASSERT_TRUE(loop.BeginEach(kCount, 0, body));
        loop.Release(5);
        ended.WaitFor(5);
        EXPECT_TRUE(loop.Stop().Ok());
        EXPECT_FALSE(loop.Begun());
        EXPECT_EQ(running.load(), 0);
        loop.Release(kCount);  // an ended loop hands out nothing
        EXPECT_TRUE(loop.Finish().Ok());
    }
    for (uint64 i = 0; i < kCount; ++i)
        EXPECT_EQ(runs[i].load(), i < 5 ? 1 : 0) << "index " << i;

    // Destroying a begun loop stops it: released indices may have run, the
    // others never do, and none is still running afterwards.
    for (std::atomic<int>& r : runs)
        r = 0;
    {
        jxsysthread_released_loop loop;
        ASSERT_TRUE(loop.BeginEach(kCount, 0, body));
        loop.Release(10);
    }
    EXPECT_EQ(running.load(), 0);
    for (uint64 i = 10; i < kCount; ++i)
        EXPECT_EQ(runs[i].load(), 0) << "index " << i;
}

TEST(work_threads_released, a_starter_without_a_core_takes_one_or_begins_nothing)
{
    const jxsysthread_scoped_core_budget budget(3);
    const auto body = [](uint64) {};
    {
        // Every core claimed: the loop cannot begin.
        const jxsysthread_core_claim all(3);
        ASSERT_EQ(all.Count(), 3u);
        jxsysthread_released_loop loop;
        EXPECT_FALSE(loop.BeginEach(4, 0, body));
        EXPECT_FALSE(loop.Begun());
        EXPECT_TRUE(loop.Finish().Ok());
    }
    {
        // Begun outside every loop, the starter holds a core until the end.
        jxsysthread_released_loop loop;
        ASSERT_TRUE(loop.BeginEach(4, 0, body));
        const uint32 left = jxsysthread_workers::ClaimCores(10);
        EXPECT_EQ(left, 2u);
        jxsysthread_workers::ReleaseCores(left);
        EXPECT_TRUE(loop.Finish().Ok());
    }
    const jxsysthread_core_claim again(10);
    EXPECT_EQ(again.Count(), 3u);  // the starter's core was given back
}

TEST(work_threads_released, images_decoding_while_their_bands_run_share_the_budget_and_all_finish)
{
    // A folder's images as a loop; each image body "decodes" (counted busy)
    // while it releases its bands a few at a time, then finishes its bands.
    constexpr uint64 kImages = 6, kBands = 12;
    for (uint32 cores : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(cores);
        const jxsysthread_scoped_core_budget budget(cores);
        std::vector<std::atomic<int>> runs(kImages * kBands);
        concurrency busy;
        jxsysthread_workers::ForEach(kImages, 0, [&](uint64 image) {
            const auto band = [&](uint64 b) {
                busy.Enter();
                runs[image * kBands + b].fetch_add(1);
                busy.Leave();
            };
            jxsysthread_released_loop loop;
            ASSERT_TRUE(loop.BeginEach(kBands, 0, band));
            for (uint64 decoded = 0; decoded <= kBands; decoded += 3) {
                busy.Enter();  // the decoding of the next rows
                busy.Leave();
                loop.Release(decoded);
            }
            EXPECT_TRUE(loop.Finish().Ok());
        });
        for (uint64 i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].load(), 1) << "index " << i;
        EXPECT_LE(busy.most.load(), int(cores));
    }
}

TEST(work_threads_released, calls_that_throw_are_counted_in_the_finish)
{
    const jxsysthread_scoped_core_budget budget(4);
    const auto body = [](uint64 i) {
        if (i == 9 || i == 20)
            throw std::runtime_error("bad band");
    };
    jxsysthread_released_loop loop;
    ASSERT_TRUE(loop.BeginEach(32, 0, body));
    loop.Release(16);
    const jxsysthread_loop_result result = loop.Finish();
    EXPECT_EQ(result.failed, 2u);
    EXPECT_EQ(result.first_index, 9u);
    EXPECT_STREQ(result.first_message, "bad band");
}

// A test in its own folder with its own "jx.log".
class work_threads_log : public jxtest::log_fixture {
};

TEST_F(work_threads_log, lines_that_bodies_leave_open_do_not_hold_back_the_log)
{
    // Each call opens a line and never ends it, as a tile task does; once
    // the loop has returned, the caller's lines are written at once.
    const jxsysthread_scoped_core_budget budget(4);
    rendezvous meeting(4);
    jxsysthread_workers::ForEach(4, 0, [&](uint64 i) {
        jxlog_info("test", "opened %u: ", i);
        meeting.Arrive();
    });
    jxlog_info("test", "after the loop\n");
    const std::string text = log_text();
    EXPECT_NE(text.find("after the loop\n"), std::string::npos) << text;
    for (uint64 i = 0; i < 4; ++i)
        EXPECT_NE(text.find("opened " + std::to_string(i) + ": "), std::string::npos) << text;
}

#if !defined(__SANITIZE_THREAD__)
// (ThreadSanitizer refuses threads in the child of a process with threads.)

// Runs body, which gives an exit status, in a forked child, once a worker of
// this process has started and run a call (so that no thread of the parent
// is still starting, holding its allocator, at the fork). The child's exit
// status, or -1 when it did not end by itself within two minutes (a child
// waiting for ever).
template <class Body>
int status_in_child(const Body& body)
{
    {
        rendezvous meeting(2);
        jxsysthread_workers::ForEach(2, 0, [&](uint64) { meeting.Arrive(); });
    }
    const pid_t child = fork();
    if (child == 0) {
        alarm(120);
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(work_threads, a_forked_child_runs_loops_on_workers_of_its_own)
{
    const jxsysthread_scoped_core_budget budget(2);
    EXPECT_EQ(status_in_child([] {
                  rendezvous meeting(2);
                  jxsysthread_workers::ForEach(2, 0, [&](uint64) { meeting.Arrive(); });
                  return meeting.arrived == 2 ? 0 : 1;
              }),
              0);
}

// Where the system refuses every worker thread, the threads that start loops
// run them: each index once, nested loops and released loops too, and no
// loop waits for ever. (In a forked child, whose workers start afresh.)
TEST(work_threads, loops_run_on_their_callers_when_no_worker_can_start)
{
    const jxsysthread_scoped_core_budget budget(4);
    EXPECT_EQ(status_in_child([] {
                  const jxplatform::scoped_thread_refusal refusal(0);
                  const std::thread::id caller = std::this_thread::get_id();
                  constexpr uint64 kCount = 16;
                  std::vector<std::atomic<int>> runs(kCount * kCount);
                  std::atomic<int> elsewhere{0};
                  const auto note = [&](uint64 i) {
                      runs[i].fetch_add(1);
                      if (std::this_thread::get_id() != caller)
                          elsewhere.fetch_add(1);
                  };
                  const jxsysthread_loop_result nested = jxsysthread_workers::ForEach(kCount, 0, [&](uint64 i) {
                      jxsysthread_workers::ForEach(kCount, 0, [&](uint64 j) { note(i * kCount + j); });
                  });
                  jxsysthread_released_loop released;
                  bool begun = released.BeginEach(kCount, 0, note);
                  released.Release(kCount / 2);
                  begun = begun && released.Finish().Ok();
                  bool once = true;
                  for (uint64 i = 0; i < runs.size(); ++i)
                      once = once && runs[i].load() == (i < kCount ? 2 : 1);
                  return nested.Ok() && begun && once && elsewhere.load() == 0 ? 0 : 1;
              }),
              0);
}
#endif

}  // namespace
