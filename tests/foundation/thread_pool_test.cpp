/*
 * Exercises jxsysthread_pool, whose frame, background-high and background-low queues each have
 * their own workers, and jxsysthread_job, whose owner jxsysthread_job_ptr reports whether a
 * submitted callable is still queued or running. Each test runs in a fresh folder and log from
 * jxtest::log_fixture and reads the pool's error lines back from it. ExactPool pins the reported
 * hardware concurrency so worker counts are exact. Gate and Block hold the one background-low
 * worker inside a job, so later submissions stay queued while the test inspects them. Gates are
 * opened before the pool or the blocking owner is destroyed, because both wait for a running job
 * to return.
 */
#include "jx/foundation/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "log_test_support.h"
#include "jx/platform/platform_system.h"

using namespace jx;

namespace
{

// Every test runs in its own folder with its own "jx.log".
class ThreadPool : public jxtest::log_fixture
{
protected:
    // Finds a substring anywhere in the log written so far, so it cannot tell one occurrence from
    // several; the refusal test counts occurrences instead.
    bool Logged(const std::string& text) const { return log_text().find(text) != std::string::npos; }
};

// A gate that jobs wait at until the test opens it.
struct Gate
{
    std::mutex mutex;
    std::condition_variable condition;
    // Set only by Open; a Wait that starts after Open returns at once.
    bool open = false;
    // Set by the job on entering Wait, which tells the test that the job has left the queue and is
    // running on a worker.
    bool entered = false;

    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Marked and announced before blocking, so WaitEntered returns only once the job is really
        // running, not merely queued.
        entered = true;
        condition.notify_all();
        // The predicate covers spurious wakeups and an Open that came before the wait.
        condition.wait(lock, [this] { return open; });
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        condition.notify_all();
    }
};

// A pool with exactly the workers asked for, whatever the machine (on one
// hardware thread the background-low count is not raised, except that 0
// becomes 1).
jxsysthread_pool* ExactPool(uint32 fth, uint32 bth, uint32 btl, uint32 queue_size = 0)
{
    // The reported concurrency comes back when this returns, after Create has read it.
    const jxplatform::scoped_hardware_concurrency machine(1);
    jxsysthread_pool* pool = nullptr;
    // A queue_size of 0 keeps the default capacities (8, 8 and 256 in the counts test); a larger
    // one raises the background-low capacity.
    jxsysthread_pool::Create(pool, fth, bth, btl, queue_size);
    return pool;
}

// A pool with exactly one background-low worker.
jxsysthread_pool* OneWorkerPool(uint32 queue_size = 0)
{
    return ExactPool(0, 0, 1, queue_size);
}

// Occupies the pool's one worker until the gate opens.
void Block(jxsysthread_pool*& pool, jxsysthread_job_ptr& job, Gate& gate)
{
    jxsysthread_job::Create(job);
    Gate* g = &gate;
    // The gate is captured by pointer, so it must outlive the job.
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, job, [g](void**) {
        g->Wait();
        return 0;
    });
    // From here on the only background-low worker is busy, so every later background-low job stays
    // queued until the gate opens.
    gate.WaitEntered();
}

TEST_F(ThreadPool, worker_counts_follow_the_hardware_concurrency)
{
    // want_btl is the background-low count the pool ends up with; in every row it is at least btl,
    // e.g. on 8 hardware threads a request of 1 becomes 4 while a request of 6 stays 6.
    struct Case { uint32 machine, fth, bth, btl, want_btl; };
    const Case kCases[] = {
        // machine fth bth btl  want btl
        { 8,       0,  0,  1,   4 },
        { 8,       0,  0,  6,   6 },
        { 2,       0,  0,  1,   1 },
        { 1,       0,  0,  3,   3 },
        { 3,       0,  0,  0,   2 },
        { 4,       1,  1,  1,   2 },
        { 5,       0,  0,  1,   3 },
        { 6,       0,  0,  1,   3 },
        { 7,       0,  2,  0,   4 },
        { 9,       0,  0,  1,   5 },
        { 64,      2,  0,  7,   7 },
        { 2,       0,  0,  0,   1 },   // never without a background-low worker
        { 0,       0,  0,  0,   1 },   // a machine reporting 0 counts as 1
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "machine " << c.machine << " btl " << c.btl);
        const jxplatform::scoped_hardware_concurrency machine(c.machine);
        jxsysthread_pool* pool = nullptr;
        jxsysthread_pool::Create(pool, c.fth, c.bth, c.btl, 0);
        ASSERT_NE(pool, nullptr);
        // threads holds the workers of all three queues.
        EXPECT_EQ(pool->threads.Count(), uint64(c.fth) + c.bth + c.want_btl);
        EXPECT_EQ(pool->frame.capacity, 8u);
        EXPECT_EQ(pool->background_high.capacity, 8u);
        EXPECT_EQ(pool->background_low.capacity, 256u);
        // The log reports the machine count after a reported 0 has become 1, and the
        // background-low count after raising.
        const std::string line = "num threads=" + std::to_string(c.machine == 0 ? 1 : c.machine) +
                                 ":  fth=" + std::to_string(c.fth) + "  bth=" + std::to_string(c.bth) +
                                 "  btl=" + std::to_string(c.want_btl) + "\n";
        EXPECT_TRUE(Logged(line)) << line;
        jxsysthread_pool::Destroy(pool);
        // Destroy takes the pointer by reference and nulls it.
        EXPECT_EQ(pool, nullptr);
    }
}

TEST_F(ThreadPool, a_pool_with_no_requested_workers_still_runs_its_jobs)
{
    // On one hardware thread the zero background-low request becomes 1, so there is a worker to
    // run the job.
    jxsysthread_pool* pool = ExactPool(0, 0, 0);
    std::atomic<int> ran{0};
    jxsysthread_job_ptr job;
    jxsysthread_job::Create(job);
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, job, [&ran](void**) {
        ran.fetch_add(1);
        return 0;
    });
    // WaitIdle blocks until the job is no longer busy, that is, until the callable has returned.
    job.job->WaitIdle();
    EXPECT_EQ(ran.load(), 1);
    jxsysthread_job::Destroy(job);
    jxsysthread_pool::Destroy(pool);
}

// Workers the system refuses to start are told, the pool goes on with those
// that did start, and a queue left without any runs its jobs on the thread
// that submits them, so no job waits for ever.
TEST_F(ThreadPool, jobs_of_a_queue_whose_workers_were_refused_run_on_the_submitter)
{
    struct Case {
        uint32 allowed;                  // thread starts the system allows
        uint32 fth, btl;
        std::vector<uint32> refused;     // worker numbers
        bool frame_inline, low_inline;   // queues left without workers
    };
    // Workers are numbered from 1001 in start order, frame workers first: with allowed 1, fth 1
    // and btl 2, worker 1001 (frame) starts and 1002 and 1003 (background low) are refused, so
    // only the low queue falls back to the submitter. A queue with no workers requested logs no
    // fallback.
    const Case kCases[] = {
        // allowed fth btl  refused             frame  low
        {  0,      0,  3,   {1001, 1002, 1003}, false, true  },
        {  0,      1,  1,   {1001, 1002},       true,  true  },
        {  1,      1,  2,   {1002, 1003},       false, true  },
        {  2,      0,  3,   {1003},             false, false },
    };
    const std::string no_frame = "ERROR:  (no worker thread of the frame queue could start: its jobs run on the "
                                 "submitting thread)\n";
    const std::string no_low = "ERROR:  (no worker thread of the background low queue could start: its jobs run on "
                               "the submitting thread)\n";
    // Counts occurrences, because all cases of this test write to one log.
    auto count = [this](const std::string& text) {
        const std::string log = log_text();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "allowed " << c.allowed << " fth " << c.fth << " btl " << c.btl);
        auto refusal_line = [](uint32 number) {
            return "ERROR:  (unable to start worker thread " + std::to_string(number) +
                   ": Resource temporarily unavailable)\n";
        };
        // Counts from before each case are kept, so only the lines this case adds are compared.
        std::vector<int> refusals_before;
        for (uint32 number = 1001; number < 1001 + c.fth + c.btl; ++number)
            refusals_before.push_back(count(refusal_line(number)));
        const int no_frame_before = count(no_frame);
        const int no_low_before = count(no_low);
        jxsysthread_pool* pool = nullptr;
        {
            // The refusal holds only while the pool is created, in this inner block.
            const jxplatform::scoped_thread_refusal refusal(c.allowed);
            pool = ExactPool(c.fth, 0, c.btl);
        }
        ASSERT_NE(pool, nullptr);
        // Only workers that started are counted.
        EXPECT_EQ(pool->threads.Count(), uint64(c.fth + c.btl - c.refused.size()));
        for (uint32 number = 1001; number < 1001 + c.fth + c.btl; ++number)
        {
            const bool refused = std::find(c.refused.begin(), c.refused.end(), number) != c.refused.end();
            EXPECT_EQ(count(refusal_line(number)) - refusals_before[number - 1001], refused ? 1 : 0) << number;
        }
        EXPECT_EQ(count(no_frame) - no_frame_before, c.frame_inline ? 1 : 0);
        EXPECT_EQ(count(no_low) - no_low_before, c.low_inline ? 1 : 0);

        for (const int32 kind : {kThreadQueueFrame, kThreadQueueBackgroundLow})
        {
            if (kind == kThreadQueueFrame && c.fth == 0)
                continue;
            const bool on_submitter = kind == kThreadQueueFrame ? c.frame_inline : c.low_inline;
            std::vector<jxsysthread_job_ptr> jobs(3);
            std::vector<std::thread::id> ran_on(jobs.size());
            for (size_t i = 0; i < jobs.size(); ++i)
            {
                jxsysthread_job::Create(jobs[i]);
                std::thread::id* where = &ran_on[i];
                jxsysthread_pool::Submit(pool, kind, jobs[i], [where](void**) {
                    *where = std::this_thread::get_id();
                    return 0;
                });
                if (on_submitter)
                {
                    EXPECT_FALSE(jxsysthread_job::IsBusy(jobs[i]));  // done before Submit returned
                }
            }
            // WaitForIdle returns once any one job has ended, not all of them; the clear below
            // waits for the rest before ran_on is read.
            jxsysthread_pool::WaitForIdle(pool, jobs.data(), jobs.size());
            jobs.clear();  // each owner waits for its job
            // A job ran on the submitting thread exactly when its queue was left without workers.
            for (const std::thread::id& id : ran_on)
                EXPECT_EQ(id == std::this_thread::get_id(), on_submitter);
        }
        jxsysthread_pool::Destroy(pool);
    }
}

TEST_F(ThreadPool, queue_capacity_is_at_least_two_and_the_larger_size_wins)
{
    jxsysthread_queue queue;
    // A requested size of 0 is raised to the minimum of 2.
    queue.Init(0);
    EXPECT_EQ(queue.capacity, 2u);
    EXPECT_FALSE(queue.IsFull());
    EXPECT_TRUE(queue.Push({nullptr, 2}));
    // One slot stays empty so that read == write means empty, as the unknown-kind test relies on.
    EXPECT_TRUE(queue.IsFull());            // capacity - 1 entries
    // Push on a full queue returns false and stores nothing.
    EXPECT_FALSE(queue.Push({nullptr, 2}));
    queue.Shutdown();

    jxsysthread_pool* pool = OneWorkerPool(1000);
    // 1000 is larger than the default 256, so it wins.
    EXPECT_EQ(pool->background_low.capacity, 1000u);
    jxsysthread_pool::Destroy(pool);
}

TEST_F(ThreadPool, one_worker_runs_jobs_in_submission_order)
{
    jxsysthread_pool* pool = OneWorkerPool();
    Gate gate;
    jxsysthread_job_ptr blocker;
    // With the worker held, all ten jobs wait in the queue together, so their order is set by the
    // queue alone.
    Block(pool, blocker, gate);

    std::vector<int> order;   // written by the one worker only
    std::vector<jxsysthread_job_ptr> jobs(10);
    for (int i = 0; i < 10; ++i)
    {
        jxsysthread_job::Create(jobs[i]);
        jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, jobs[i], [&order, i](void** context) {
            EXPECT_NE(context, nullptr);
            EXPECT_EQ(*context, nullptr);   // workers carry no context
            order.push_back(i);
            return 0;
        });
        // Still queued behind the blocker, so busy.
        EXPECT_TRUE(jxsysthread_job::IsBusy(jobs[i]));
    }
    // The worker now takes the queued jobs one by one, in the order they entered.
    gate.Open();
    for (jxsysthread_job_ptr& job : jobs)
        job.job->WaitIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    jobs.clear();
    jxsysthread_job::Destroy(blocker);
    jxsysthread_pool::Destroy(pool);
}

TEST_F(ThreadPool, a_full_queue_refuses_the_job_and_leaves_it_idle)
{
    jxsysthread_pool* pool = OneWorkerPool();
    Gate gate;
    jxsysthread_job_ptr blocker;
    Block(pool, blocker, gate);

    std::atomic<int> ran{0};
    auto count = [&ran](void**) {
        ran.fetch_add(1);
        return 0;
    };
    // The blocker has already left the queue, so all 256 jobs compete for its 256 slots, of which
    // only 255 can be filled.
    std::vector<jxsysthread_job_ptr> jobs(256);
    for (jxsysthread_job_ptr& job : jobs)
    {
        jxsysthread_job::Create(job);
        jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, job, count);
    }
    for (int i = 0; i < 255; ++i)
        EXPECT_TRUE(jxsysthread_job::IsBusy(jobs[i])) << i;
    EXPECT_FALSE(jxsysthread_job::IsBusy(jobs[255]));   // the 256th: refused
    // A refused submission is logged as an error and leaves the job idle.
    EXPECT_TRUE(Logged("ERROR:  (work queue background low is full. error in code logic)\n"));

    gate.Open();
    for (jxsysthread_job_ptr& job : jobs)
        job.job->WaitIdle();
    // Only the 255 accepted jobs ran.
    EXPECT_EQ(ran.load(), 255);

    // The refused job holds its callable and can be submitted again.
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, jobs[255], count);
    // The queue has drained, so the resubmitted job is accepted and runs.
    jobs[255].job->WaitIdle();
    EXPECT_EQ(ran.load(), 256);

    jobs.clear();
    jxsysthread_job::Destroy(blocker);
    jxsysthread_pool::Destroy(pool);
}

TEST_F(ThreadPool, a_busy_job_keeps_its_work)
{
    jxsysthread_pool* pool = OneWorkerPool();
    Gate gate;
    jxsysthread_job_ptr job;
    // The owner used by Block is busy for as long as the gate stays shut.
    Block(pool, job, gate);
    ASSERT_TRUE(jxsysthread_job::IsBusy(job));

    std::atomic<int> second{0};
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, job, [&second](void**) {
        second.fetch_add(1);
        return 0;
    });
    // The second submission is refused; the job is still busy with its first callable.
    EXPECT_TRUE(jxsysthread_job::IsBusy(job));
    EXPECT_TRUE(Logged("ERROR:  job is still busy.\n"));
    gate.Open();
    job.job->WaitIdle();
    EXPECT_FALSE(jxsysthread_job::IsBusy(job));
    jxsysthread_pool::Destroy(pool);
    // Read after Destroy, so no worker can still run the second callable.
    EXPECT_EQ(second.load(), 0);
}

TEST_F(ThreadPool, an_unknown_kind_queues_nothing)
{
    jxsysthread_pool* pool = OneWorkerPool();
    jxsysthread_job_ptr job;
    jxsysthread_job::Create(job);
    // Neither 3 nor -1 names one of the three queues.
    for (int32 kind : {3, -1})
    {
        jxsysthread_pool::Submit(pool, kind, job, [](void**) { return 0; });
        // The job is not marked busy, so waiting on it would not block.
        EXPECT_FALSE(jxsysthread_job::IsBusy(job));
    }
    // Nothing entered background low: read and write still match.
    EXPECT_EQ(pool->background_low.read, pool->background_low.write);
    jxsysthread_pool::Destroy(pool);
}

TEST_F(ThreadPool, busy_lasts_until_the_callable_has_returned)
{
    jxsysthread_pool* pool = OneWorkerPool();
    jxsysthread_job_ptr job;
    jxsysthread_job::Create(job);
    EXPECT_FALSE(jxsysthread_job::IsBusy(job));
    std::atomic<bool> busy_inside{false};
    // The owner's address lets the callable ask about its own job.
    jxsysthread_job_ptr* owner = &job;
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, job, [&busy_inside, owner](void**) {
        busy_inside = jxsysthread_job::IsBusy(*owner);
        return 7;
    });
    job.job->WaitIdle();
    // The job counts as busy while its own callable runs.
    EXPECT_TRUE(busy_inside.load());
    EXPECT_FALSE(jxsysthread_job::IsBusy(job));
    jxsysthread_pool::Destroy(pool);
}

// The submitter's wait for a free slot: it returns as soon as any one of its
// jobs has ended, and at once when one is idle already.
TEST_F(ThreadPool, waiting_for_jobs_returns_when_any_one_has_ended)
{
    // Two workers, so both blockers run at the same time.
    jxsysthread_pool* pool = ExactPool(0, 0, 2);
    Gate first;
    Gate second;
    std::vector<jxsysthread_job_ptr> jobs(3);
    Block(pool, jobs[0], first);
    Block(pool, jobs[1], second);
    second.Open();
    // Returns on the end of jobs[1] although jobs[0] is still held.
    jxsysthread_pool::WaitForIdle(pool, jobs.data(), 2);
    EXPECT_TRUE(jxsysthread_job::IsBusy(jobs[0]));
    EXPECT_FALSE(jxsysthread_job::IsBusy(jobs[1]));

    jxsysthread_pool::WaitForIdle(pool, jobs.data(), 2);  // one is idle already
    jxsysthread_pool::WaitForIdle(pool, jobs.data(), 0);  // none to wait for
    jxsysthread_pool::WaitForIdle(pool, &jobs[2], 1);     // an empty owner is idle
    first.Open();
    // With a count of 1 only jobs[0] is waited for.
    jxsysthread_pool::WaitForIdle(pool, jobs.data(), 1);
    EXPECT_FALSE(jxsysthread_job::IsBusy(jobs[0]));
    jobs.clear();
    jxsysthread_pool::Destroy(pool);
}

TEST_F(ThreadPool, frame_and_background_queues_have_their_own_workers)
{
    // One worker per queue, so each queue can be held separately.
    jxsysthread_pool* pool = ExactPool(1, 1, 1);

    // With the background-low worker held, frame and background-high jobs
    // still run.
    Gate gate;
    jxsysthread_job_ptr blocker;
    Block(pool, blocker, gate);
    std::atomic<int> ran{0};
    jxsysthread_job_ptr frame_job;
    jxsysthread_job_ptr high_job;
    jxsysthread_job::Create(frame_job);
    jxsysthread_job::Create(high_job);
    auto count = [&ran](void**) {
        ran.fetch_add(1);
        return 0;
    };
    jxsysthread_pool::Submit(pool, kThreadQueueFrame, frame_job, count);
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundHigh, high_job, count);
    frame_job.job->WaitIdle();
    high_job.job->WaitIdle();
    // Both ran while the background-low worker was still held.
    EXPECT_EQ(ran.load(), 2);
    // Opened first, because destroying a busy owner waits for its job.
    gate.Open();
    jxsysthread_job::Destroy(blocker);
    jxsysthread_pool::Destroy(pool);
}

TEST_F(ThreadPool, destroying_a_pool_releases_its_queued_jobs)
{
    jxsysthread_pool* pool = OneWorkerPool();
    // A copy for the callable, since Destroy nulls pool while the callable still reads it.
    jxsysthread_pool* seen = pool;

    // The running job holds the worker until the destruction has begun, so
    // the queued ones are still waiting when the worker stops.
    jxsysthread_job_ptr running;
    jxsysthread_job::Create(running);
    Gate entered;
    Gate* e = &entered;
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, running, [seen, e](void**) {
        {
            std::lock_guard<std::mutex> lock(e->mutex);
            e->entered = true;
            e->condition.notify_all();
        }
        // running reaches 0 only once destruction has begun, so the worker stays in this job until
        // then and cannot take a queued one.
        while (seen->running.load() != 0)
            std::this_thread::yield();
        return 0;
    });
    // Waiting for entry makes sure the running job is off the queue before the three others are
    // queued.
    entered.WaitEntered();

    std::atomic<int> ran{0};
    std::vector<jxsysthread_job_ptr> queued(3);
    for (jxsysthread_job_ptr& job : queued)
    {
        jxsysthread_job::Create(job);
        jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, job, [&ran](void**) {
            ran.fetch_add(1);
            return 0;
        });
        EXPECT_TRUE(jxsysthread_job::IsBusy(job));
    }

    jxsysthread_pool::Destroy(pool);
    EXPECT_EQ(pool, nullptr);
    // Destroy returned only after the running job had ended.
    EXPECT_FALSE(jxsysthread_job::IsBusy(running));
    for (jxsysthread_job_ptr& job : queued)
        EXPECT_FALSE(jxsysthread_job::IsBusy(job));
    queued.clear();   // destroying the owners does not wait forever
    // None of the queued jobs ran, yet each was released.
    EXPECT_EQ(ran.load(), 0);
    EXPECT_TRUE(Logged("ERROR:  (pool destroyed with 3 queued jobs; they were not run)\n"));
}

TEST_F(ThreadPool, a_throwing_job_is_released_and_the_worker_goes_on)
{
    jxsysthread_pool* pool = OneWorkerPool();
    jxsysthread_job_ptr bad;
    jxsysthread_job_ptr good;
    jxsysthread_job::Create(bad);
    jxsysthread_job::Create(good);
    std::atomic<int> ran{0};
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, bad, [](void**) -> int32 {
        throw std::runtime_error("broken job");
    });
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, good, [&ran](void**) {
        ran.fetch_add(1);
        return 0;
    });
    // good ran after bad on the same single worker, so the worker survived the exception.
    good.job->WaitIdle();
    bad.job->WaitIdle();
    EXPECT_EQ(ran.load(), 1);
    // The exception's message is logged.
    EXPECT_TRUE(Logged("ERROR:  (job failed: broken job)\n"));
    jxsysthread_pool::Destroy(pool);
}

TEST_F(ThreadPool, owners_wait_for_their_job_before_freeing_it)
{
    jxsysthread_pool* pool = OneWorkerPool();
    std::atomic<bool> finished{false};
    // The yields keep the job running for a while, so the owner is still busy when it is
    // overwritten or destroyed.
    auto slow = [&finished](void**) {
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        finished = true;
        return 0;
    };

    // Overwriting a busy owner.
    jxsysthread_job_ptr a;
    jxsysthread_job_ptr b;
    jxsysthread_job::Create(a);
    jxsysthread_job::Create(b);
    jxsysthread_job* b_job = b.job;
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, a, slow);
    // Move-assigning into a busy owner waits for its job before dropping it, hence finished.
    a = std::move(b);
    EXPECT_TRUE(finished.load());
    // The target now holds b's job and b is left empty.
    EXPECT_EQ(a.job, b_job);
    EXPECT_EQ(b.job, nullptr);

    // Destroying a busy owner.
    finished = false;
    jxsysthread_pool::Submit(pool, kThreadQueueBackgroundLow, a, slow);
    // Destroying a busy owner likewise waits, then empties it.
    jxsysthread_job::Destroy(a);
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(a.job, nullptr);

    // Moving into a new owner takes the job over without waiting.
    jxsysthread_job_ptr c;
    jxsysthread_job::Create(c);
    jxsysthread_job* c_job = c.job;
    // A newly built owner has no job of its own, so taking c's over needs no wait.
    jxsysthread_job_ptr d(std::move(c));
    EXPECT_EQ(d.job, c_job);
    EXPECT_EQ(c.job, nullptr);
    jxsysthread_pool::Destroy(pool);
}

} // namespace
