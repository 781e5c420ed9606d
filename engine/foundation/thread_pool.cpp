/*
 * Runs jobs on worker threads fed by three ring-buffer queues (frame, background high, background
 * low), each with its own mutex and condition variable. Submit stores a job's function, and Push
 * marks the job busy under the job's mutex, then either queues it or, when the queue has no
 * worker, runs it on the calling thread. Workers pop entries in order and call RunJob, which
 * clears busy through ReleaseJob and wakes both the job's own waiters and the pool-wide ended
 * condition that WaitForIdle sleeps on. Destroy stops and joins the workers first, then releases
 * every job still queued without running it, and only then frees the queues.
 */
#include "jx/foundation/thread_pool.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>

#include "jx/foundation/log.h"
#include "jx/platform/platform_system.h"

namespace jx {

namespace
{

// Used for the frame and background-high queues; a ring keeps one slot empty, so 8 entries hold at
// most 7 jobs.
constexpr uint64 kSmallQueueCapacity = 8;
// The background-low queue gets at least this many entries whatever queue_size asks for, so at
// least 255 jobs fit.
constexpr uint64 kMinBackgroundLowCapacity = 256;
// Worker numbers run on from here across all three groups; a thread that fails to start still uses
// up its number.
constexpr uint32 kFirstWorkerNumber = 1001;

constexpr jxstring_view kTag = "tp";

// Message of a full queue, by queue kind.
constexpr jxstring_view kQueueFullMessages[] = {
    "(work queue frame is full. error in code logic)\n",
    "(work queue background high is full. error in code logic)\n",
    "(work queue background low is full. error in code logic)\n",
};
static_assert(std::size(kQueueFullMessages) == kThreadQueueBackgroundLow + 1);

// Names of the queues, by queue kind.
constexpr jxstring_view kQueueNames[] = {"frame", "background high", "background low"};
static_assert(std::size(kQueueNames) == kThreadQueueBackgroundLow + 1);

// The index after index in the ring, wrapping to 0 at capacity; with capacity 8, Next of 7 is 0.
uint64 Next(const jxsysthread_queue& queue, uint64 index)
{
    return index + 1 == queue.capacity ? 0 : index + 1;
}

// Marks a job idle and wakes its waiters, and those of the pool that wait
// for any of its jobs (taking the pool's mutex after busy is cleared, so a
// waiter that found the job busy is already waiting).
void ReleaseJob(jxsysthread_pool* pool, jxsysthread_job* job)
{
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->condition.notify_all();
        job->busy.exchange(0);
    }
    {
        std::lock_guard<std::mutex> lock(pool->ended_mutex);
    }
    pool->ended.notify_all();
}

// Runs a busy job's callable and releases the job; what the callable throws
// is logged.
void RunJob(jxsysthread_pool* pool, jxsysthread_job* job)
{
    // The callable gets the address of this null context pointer; its return value is dropped.
    void* context = nullptr;
    try
    {
        job->callable.Call(&context);
    }
    catch (const std::exception& e)
    {
        jxlog_error(kTag, "(job failed: %s)\n", e.what());
    }
    catch (...)
    {
        jxlog_error(kTag, "(job failed)\n");
    }
    // Reached whether the callable returned or threw, so busy is cleared in both cases.
    ReleaseJob(pool, job);
}

} // namespace

// ---- Queue ------------------------------------------------------------------

void jxsysthread_queue::Init(uint64 n)
{
    // At least 2 entries, because one slot stays free so that a full ring can be told from an
    // empty one.
    capacity = std::max<uint64>(n, 2);
    read = 0;
    write = 0;
    entries.Assign(capacity, jxsysthread_queue_entry{});
}

bool jxsysthread_queue::IsFull()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Full when advancing write would meet read; read == write means empty.
    return Next(*this, write) == read;
}

bool jxsysthread_queue::Push(const jxsysthread_queue_entry& entry)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (Next(*this, write) == read)
            return false;
        entries[write] = entry;
        write = Next(*this, write);
    }
    // Notified after the lock is released; one waiting worker is woken per pushed entry.
    condition.notify_one();
    return true;
}

void jxsysthread_queue::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Wakes any waiter before the ring is freed and its indices reset.
        condition.notify_all();
    }
    entries.Free();
    capacity = 0;
    read = 0;
    write = 0;
}

// ---- Jobs -------------------------------------------------------------------

int32 jxsysthread_job_callable::Call(void** context)
{
    // A job without a function does nothing and reports 0.
    if (function.IsEmpty())
        return 0;
    return function(context);
}

void jxsysthread_job::Create(jxsysthread_job_ptr& out)
{
    // Any job already held is destroyed first, which waits until it is idle.
    Destroy(out);
    out.job = new jxsysthread_job;
}

void jxsysthread_job::Destroy(jxsysthread_job_ptr& job)
{
    if (job.job == nullptr)
        return;
    // Blocks until the job is no longer busy, so a queued or running job is not deleted while a
    // worker or queue still refers to it.
    job.job->WaitIdle();
    delete job.job;
    job.job = nullptr;
}

bool jxsysthread_job::IsBusy(const jxsysthread_job_ptr& job)
{
    // A null pointer counts as idle.
    return job.job != nullptr && job.job->busy.load() != 0;
}

void jxsysthread_job::WaitIdle()
{
    std::unique_lock<std::mutex> lock(mutex);
    // ReleaseJob notifies and clears busy while holding this mutex, so by the time the waiter
    // reacquires it the predicate sees 0.
    condition.wait(lock, [this] { return busy.load() == 0; });
}

void jxsysthread_job_ptr::MoveConstruct(jxsysthread_job_ptr& out, jxsysthread_job_ptr& from)
{
    out.job = from.job;
    from.job = nullptr;
}

void jxsysthread_job_ptr::MoveAssign(jxsysthread_job_ptr& to, jxsysthread_job_ptr& from)
{
    // A self-move keeps the job; otherwise the target's old job is destroyed, which waits for it
    // to become idle.
    if (&to == &from)
        return;
    jxsysthread_job::Destroy(to);
    to.job = from.job;
    from.job = nullptr;
}

// ---- Pool -------------------------------------------------------------------

void jxsysthread_pool::Create(jxsysthread_pool*& out, uint32 fth, uint32 bth, uint32 btl,
                              uint32 queue_size)
{
    jxsysthread_pool* pool = new jxsysthread_pool;
    pool->frame.Init(kSmallQueueCapacity);
    pool->background_high.Init(kSmallQueueCapacity);
    pool->background_low.Init(std::max<uint64>(queue_size, kMinBackgroundLowCapacity));
    // Set before any worker starts, so their loops do not exit at once.
    pool->running.exchange(1);

    // The requested background-low count is raised to a minimum by core count: more than 8 cores
    // give 5, 7-8 give 4, 5-6 give 3, 3-4 give 2; for example 6 cores and btl 1 give 3.
    const uint32 h = jxplatform::hardware_concurrency();
    if (h > 8)
        btl = std::max<uint32>(btl, 5);
    else if (h >= 7)
        btl = std::max<uint32>(btl, 4);
    else if (h >= 5)
        btl = std::max<uint32>(btl, 3);
    else if (h >= 3)
        btl = std::max<uint32>(btl, 2);
    // Without a background-low worker its jobs would wait forever.
    btl = std::max<uint32>(btl, 1);

    // Room for every requested worker; failed starts leave part of it unused.
    pool->threads.Reserve(uint64(fth) + bth + btl);
    uint32 number = kFirstWorkerNumber;
    struct Group { uint32 count; uint64 kind; jxsysthread_queue* queue; };
    const Group groups[] = {
        { fth, kThreadQueueFrame,          &pool->frame },
        { bth, kThreadQueueBackgroundHigh, &pool->background_high },
        { btl, kThreadQueueBackgroundLow,  &pool->background_low },
    };
    for (const Group& group : groups)
    {
        for (uint32 i = 0; i < group.count; ++i, ++number)
        {
            std::thread thread;
            std::string reason;
            jxsysthread_queue* queue = group.queue;
            const uint64 kind = group.kind;
            // Each worker captures its pool, queue kind, queue and number by value.
            const auto work = [pool, kind, queue, number] { WorkerMain(pool, kind, queue, number); };
            if (!jxplatform::start_thread(thread, work, &reason))
            {
                jxlog_error(kTag, "(unable to start worker thread %u: %s)\n", number, reason.c_str());
                // The failed worker is skipped, and its queue's worker count stays lower, which
                // Push checks.
                continue;
            }
            pool->threads.Append(std::move(thread));
            // While this stays 0, Push runs the queue's jobs inline.
            ++queue->workers;
        }
        // Its jobs would wait for ever.
        if (group.count != 0 && group.queue->workers == 0)
            jxlog_error(kTag, "(no worker thread of the %s queue could start: its jobs run on the submitting thread)\n",
                        kQueueNames[group.kind]);
    }

    // h is the hardware concurrency; btl is the raised count, not the number of workers that
    // actually started.
    jxlog_info(kTag, "num threads=%u:  fth=%u  bth=%u  btl=%u\n", h, fth, bth, btl);
    out = pool;
}

void jxsysthread_pool::Destroy(jxsysthread_pool*& pool)
{
    if (pool == nullptr)
        return;
    // Cleared first, so that woken workers leave their loops.
    pool->running.exchange(0);
    for (jxsysthread_queue* queue : {&pool->frame, &pool->background_high, &pool->background_low})
    {
        // Notified under the queue mutex, so a worker between its predicate check and its wait
        // cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->condition.notify_all();
    }
    for (std::thread& thread : pool->threads)
    {
        // A worker finishes the job it is running before it re-reads running, so each join also
        // waits for that job.
        if (thread.joinable())
            thread.join();
    }

    // Jobs still queued never run: release them so no owner waits forever.
    uint32 dropped = 0;
    for (jxsysthread_queue* queue : {&pool->frame, &pool->background_high, &pool->background_low})
    {
        // Entries from read up to write are the jobs no worker took.
        for (uint64 i = queue->read; i != queue->write; i = Next(*queue, i))
        {
            ReleaseJob(pool, queue->entries[i].job);
            ++dropped;
        }
        // Each ring is left empty before Shutdown frees it.
        queue->read = queue->write;
    }
    if (dropped != 0)
        jxlog_error(kTag, "(pool destroyed with %u queued jobs; they were not run)\n", dropped);

    pool->frame.Shutdown();
    pool->background_high.Shutdown();
    pool->background_low.Shutdown();
    pool->threads.Free();
    delete pool;
    pool = nullptr;
}

void jxsysthread_pool::Submit(jxsysthread_pool*& pool, int32 kind, jxsysthread_job_ptr& job,
                              jxsysthread_job_function fn)
{
    if (pool == nullptr || job.job == nullptr)
    {
        jxlog_error(kTag, "(submit without a pool or a job)\n");
        return;
    }
    // A job marked busy by an earlier Push is refused, and its stored function stays unchanged.
    if (job.job->busy.load() != 0)
    {
        jxlog_error(kTag, "job is still busy.\n");
        return;
    }
    // The function is stored before Push; when the queue is full or the kind is unknown, the job
    // stays idle holding it and it does not run.
    job.job->callable.function = std::move(fn);
    pool->Push(kind, job.job);
}

void jxsysthread_pool::WaitForIdle(jxsysthread_pool*& pool, const jxsysthread_job_ptr* jobs, uint64 count)
{
    // True when at least one of the jobs is idle (a null job counts as idle), or when there are no
    // jobs.
    auto one_idle = [jobs, count] {
        for (uint64 i = 0; i < count; ++i)
        {
            if (!jxsysthread_job::IsBusy(jobs[i]))
                return true;
        }
        return count == 0;
    };
    if (pool == nullptr)
        return;  // no workers: nothing would ever end
    std::unique_lock<std::mutex> lock(pool->ended_mutex);
    // Rechecked each time ReleaseJob notifies ended, which happens for every finished or dropped
    // job.
    pool->ended.wait(lock, one_idle);
}

void jxsysthread_pool::Push(int32 kind, jxsysthread_job* job)
{
    jxsysthread_queue* queue;
    switch (kind)
    {
    case kThreadQueueFrame: queue = &frame; break;
    case kThreadQueueBackgroundHigh: queue = &background_high; break;
    case kThreadQueueBackgroundLow: queue = &background_low; break;
    // An unknown kind is dropped silently, leaving the job idle.
    default: return;
    }
    // Checked before busy is set, so a refused job stays idle.
    if (queue->IsFull())
    {
        jxlog_error(kTag, kQueueFullMessages[kind]);
        return;
    }
    {
        // Set under the job mutex, the same one WaitIdle waits on; from here on the job must reach
        // ReleaseJob.
        std::lock_guard<std::mutex> lock(job->mutex);
        job->busy.exchange(1);
    }
    // A queue whose workers all failed to start runs the job now, on the caller's thread, before
    // Push returns.
    if (queue->workers == 0)
    {
        RunJob(this, job);  // no worker would ever take it
        return;
    }
    // Push checks again under the queue's mutex; it can only fail when a
    // second thread submits to the same queue.
    if (!queue->Push({job, uint64(kind)}))
    {
        // On this late failure busy is cleared again, which wakes any waiter.
        ReleaseJob(this, job);
        jxlog_error(kTag, kQueueFullMessages[kind]);
    }
}

void jxsysthread_pool::WorkerMain(jxsysthread_pool* pool, uint64 /*kind*/,
                                  jxsysthread_queue* queue, uint32 /*number*/)
{
    while (pool->running.load() != 0)
    {
        jxsysthread_job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(queue->mutex);
            // Sleeps until an entry is queued or the pool stops.
            queue->condition.wait(lock, [&] {
                return queue->read != queue->write || pool->running.load() == 0;
            });
            // The continue goes back to the while test, which ends the loop once running is 0;
            // entries still queued are left for Destroy.
            if (pool->running.load() == 0 || queue->read == queue->write)
                continue;
            job = queue->entries[queue->read].job;
            queue->read = Next(*queue, queue->read);
        }
        // Run outside the queue mutex, so other workers can take entries meanwhile.
        RunJob(pool, job);
    }
}

}  // namespace jx
